// SPDX-License-Identifier: GPL-3.0-or-later
// Sniffing: the format and encoding a file's first blocks show, and the
// files refused as no statement.
#include "statements/statement_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "statements/ofx_statement.h"
#include "statements/qif_statement.h"
#include "statements/reading.h"
#include "support/temp_dir.h"

namespace fin::statements {
namespace {

using test::fixture;

void write(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(SniffStatement, TellsTheFormatAndEncodingOfTheFixtures) {
  struct Case {
    const char* file;
    Format format;
    Encoding encoding;
    int64_t textStart;
  } cases[] = {
      {"ofx1_bank_1252.ofx", Format::Ofx, Encoding::Windows1252, 0},  // "€" is 0x80
      {"ofx2_savings.qfx", Format::Ofx, Encoding::Utf8, 0},
      {"ofx1_truncated.ofx", Format::Ofx, Encoding::Latin1, 0},      // cut before its "€": only 0xA0-0xFF
      {"qif_bank_mdy.qif", Format::Qif, Encoding::Utf8, 0},         // plain ASCII
      {"qif_dmy_accounts_1252.qif", Format::Qif, Encoding::Latin1, 0},
      {"csv_semicolon_1252.csv", Format::Csv, Encoding::Windows1252, 0},
      {"csv_comma_bom.csv", Format::Csv, Encoding::Utf8, 3},
      {"csv_tab_ymd.csv", Format::Csv, Encoding::Utf8, 0},
  };
  for (const Case& c : cases) {
    SniffResult found = sniffStatement(fixture(c.file));
    ASSERT_TRUE(found.file) << c.file << ": " << found.refusal;
    EXPECT_EQ(found.file->format, c.format) << c.file;
    EXPECT_EQ(found.file->encoding, c.encoding) << c.file;
    EXPECT_EQ(found.file->textStart, c.textStart) << c.file;
    EXPECT_EQ(found.file->size, static_cast<int64_t>(std::filesystem::file_size(fixture(c.file)))) << c.file;
  }
}

TEST(SniffStatement, TellsFormatsByContentAloneWhateverTheName) {
  fin::test::TempDir dir;
  struct Case {
    const char* bytes;
    Format format;
  } cases[] = {
      {"\n\n  OFXHEADER:100\nDATA:OFXSGML\n", Format::Ofx},
      {"<OFX>\n<SIGNONMSGSRSV1>", Format::Ofx},
      {"<?xml version=\"1.0\"?>\n<?OFX OFXHEADER=\"200\" VERSION=\"220\"?>\n<OFX>", Format::Ofx},
      {"!type:bank\nD1/1/26\n", Format::Qif},
      {"!Account\nNCuenta\n^\n", Format::Qif},
      {"!Option:AutoSwitch\n", Format::Qif},
      {"!Clear:AutoSwitch\n", Format::Qif},
      {"Fecha;Importe\n01/01/2026;1,00\n", Format::Csv},
      {"!Nota;Fecha\n", Format::Csv},  // a "!" that begins no QIF header
      {"<!-- Generado por la banca en línea -->\nOFXHEADER:100\nDATA:OFXSGML\n\n<OFX>", Format::Ofx},
      {"<!--\nOFXHEADER:100\nDATA:OFXSGML\n-->\n<OFX>\n<SIGNONMSGSRSV1>", Format::Ofx},  // the header in a comment
      {"\n<!-- a -->\n<!-- b -->\n<OFX>", Format::Ofx},
      {"# Exportado por Mi Programa\n#\n!Type:Bank\nD1/1/26\n", Format::Qif},
      {"# Extracto\nFecha;Importe\n01/01/2026;1,00\n", Format::Csv},
      {"Fecha;Concepto\n01/01/2026;Pago <OFX>\n", Format::Csv},  // "<OFX>" in a cell is no OFX body
      // Norma 43: an account header, whether its trailing spaces were kept or trimmed
      {"11004915000123456789260101260131200000000123450978" "3Cuenta nómina                \r\n88", Format::Norma43},
      {"11004915000123456789260101260131100000000123450978" "3Cuenta\n", Format::Norma43},
      {"11;Fecha;Concepto;Importe;Saldo;Referencia;Otra;Columna;Mas\n", Format::Csv},  // "11" begins a CSV row too
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.08\">",
       Format::Camt053},
      {"<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.02\"><BkToCstmrStmt>", Format::Camt053},
      {"PK\x03\x04\x14\x06[Content_Types].xml xl/workbook.xml", Format::Spreadsheet},
      {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 rest", Format::Spreadsheet},  // .xls, or an encrypted book: the reader tells
  };
  for (const Case& c : cases) {
    write(dir / "statement.txt", c.bytes);
    SniffResult found = sniffStatement((dir / "statement.txt").string());
    ASSERT_TRUE(found.file) << c.bytes << ": " << found.refusal;
    EXPECT_EQ(found.file->format, c.format) << c.bytes;
  }
}

// Files as programs and banks write them, which libofx (or the QIF reader)
// reads: each is recognised and its one transaction read.
TEST(SniffStatement, RecognisesByContentWhatTheReadersRead) {
  const std::string header =
      "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nSECURITY:NONE\nENCODING:USASCII\nCHARSET:1252\n"
      "COMPRESSION:NONE\nOLDFILEUID:NONE\nNEWFILEUID:NONE\n";
  const std::string body =
      "<OFX><BANKMSGSRSV1><STMTTRNRS><TRNUID>1<STATUS><CODE>0<SEVERITY>INFO</STATUS><STMTRS><CURDEF>USD"
      "<BANKACCTFROM><BANKID>1<ACCTID>5<ACCTTYPE>CHECKING</BANKACCTFROM><BANKTRANLIST><DTSTART>20240101"
      "<DTEND>20240131\n<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20240115<TRNAMT>-1.00<FITID>X1<NAME>a</STMTTRN>\n"
      "</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>\n";
  struct Case {
    const char* what;
    std::string bytes;
    Format format;
  } cases[] = {
      {"a QBO padded with one NUL byte", header + "\n" + body + std::string(1, '\0'), Format::Ofx},
      {"a QBO padded with several", header + "\n" + body + std::string(7, '\0'), Format::Ofx},
      {"a comment before the header", "<!-- Banca en línea -->\n" + header + "\n" + body, Format::Ofx},
      {"the header inside a comment", "<!--\n" + header + "-->\n" + body, Format::Ofx},
      {"no header, a comment", "<!-- x -->\n" + body, Format::Ofx},
      {"QIF after comment lines", "# Exportado\n# por Mi Programa\n\n!Type:Bank\nD01/15/2024\nT-1.00\n^\n", Format::Qif},
  };
  fin::test::TempDir dir;
  for (const Case& c : cases) {
    write(dir / "s.ofx", c.bytes);
    SniffResult found = sniffStatement((dir / "s.ofx").string());
    ASSERT_TRUE(found.file) << c.what << ": " << found.refusal;
    ASSERT_EQ(found.file->format, c.format) << c.what;
    std::vector<Transaction> read;
    if (c.format == Format::Ofx) {
      OfxStatement statement(*found.file);
      ASSERT_EQ(statement.failure(), "") << c.what;
      read = test::readAll(*statement.reader(0));
    } else {
      QifSurvey survey(*found.file);
      survey.finish();
      ASSERT_EQ(survey.failure(), "") << c.what;
      auto reader = openQifReader(*found.file, {.dateOrder = *survey.dateOrder().order, .decimals = DecimalMark::Point, .account = {}});
      read = test::readAll(*reader);
      EXPECT_EQ(reader->failure(), "") << c.what;
    }
    ASSERT_EQ(read.size(), 1u) << c.what;
    EXPECT_EQ(read[0].date, test::ymd(2024, 1, 15)) << c.what;
    EXPECT_EQ(read[0].cents, -100) << c.what;
    EXPECT_EQ(read[0].refusal, "") << c.what;
  }
}

TEST(SniffStatement, TellsLatin1FromWindows1252AndUtf8FromBoth) {
  fin::test::TempDir dir;
  struct Case {
    std::string bytes;
    Encoding encoding;
  } cases[] = {
      {"Fecha;Concepto\n01/01/2026;Caf\xC3\xA9\n", Encoding::Utf8},
      {"Fecha;Concepto\n01/01/2026;Caf\xE9\n", Encoding::Latin1},           // é alone: both agree
      {"Fecha;Concepto\n01/01/2026;Caf\xE9 \x80 \x93\n", Encoding::Windows1252},  // € and a dash
      {"\xEF\xBB\xBF" "Fecha;Concepto\n01/01/2026;Caf\xC3\xA9\n", Encoding::Utf8},
      {"Fecha;Concepto\n01/01/2026;Caf\xC3\n", Encoding::Latin1},            // a cut sequence at the very end
  };
  for (const Case& c : cases) {
    write(dir / "s.csv", c.bytes);
    SniffResult found = sniffStatement((dir / "s.csv").string());
    ASSERT_TRUE(found.file) << found.refusal;
    EXPECT_EQ(found.file->encoding, c.encoding) << c.bytes;
  }
}

TEST(SniffStatement, ReadsOnlyTheFirstBlocks) {
  // A UTF-8 sequence cut by the end of the block is no proof of another encoding,
  // and what lies after the block is not looked at.
  fin::test::TempDir dir;
  std::string text = "Fecha;Concepto\n";
  while (text.size() < static_cast<size_t>(kSniffBytes) - 1) text += "01/01/2026;Caf\xC3\xA9\n";
  text.resize(static_cast<size_t>(kSniffBytes) - 1);
  text += std::string("\xC3\xA9 and later \xFF\x00 binary", 22);
  write(dir / "s.csv", text);
  SniffResult found = sniffStatement((dir / "s.csv").string());
  ASSERT_TRUE(found.file) << found.refusal;
  EXPECT_EQ(found.file->encoding, Encoding::Utf8);
}

TEST(SniffStatement, RefusesWhatIsNoStatementSayingWhatItIs) {
  fin::test::TempDir dir;
  struct Case {
    std::string bytes;
    const char* refusal;
  } cases[] = {
      {"", "El archivo está vacío."},
      {"\n  \r\n\t\n", "El archivo está vacío."},
      {"\xEF\xBB\xBF", "El archivo está vacío."},
      {"%PDF-1.7\n%\xE2\xE3\xCF\xD3\n", "El archivo no es un extracto bancario: es un documento PDF."},
      {std::string("PK\x03\x04\x14\x00\x06\x00", 8),
       "El archivo no es un extracto bancario: es un archivo ZIP (un libro de LibreOffice .ods también lo es); "
       "guárdelo como CSV o .xlsx."},
      {"\xFF\xD8\xFF\xE0 JFIF", "El archivo no es un extracto bancario: es una imagen JPEG."},
      {"GIF89a....", "El archivo no es un extracto bancario: es una imagen GIF."},
      {std::string("\xFF\xFE" "F\0e\0c\0h\0a\0", 12),
       "El archivo no es un extracto bancario: está escrito en UTF-16; guárdelo como UTF-8 o Windows-1252."},
      {std::string("Fecha;Importe\n01/01/2026;1\0\0\0", 30),
       "El archivo no es un extracto bancario: es un archivo binario, no de texto."},
      {"ab\x01\x02\x03\x04\x05\x06\x07\x08\x0E\x0F", "El archivo no es un extracto bancario: es un archivo binario, no de texto."},
      {"<!DOCTYPE html>\n<html><body><table>",
       "El archivo no es un extracto bancario: es una página web (HTML); descárguelo del banco como OFX, QIF o CSV."},
      {"<?xml version=\"1.0\"?>\n<factura/>",
       "El archivo no es un extracto bancario: es un documento XML que no es OFX ni camt.053."},
      {"<?xml version=\"1.0\"?>\n<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:pain.001.001.03\">",
       "El archivo no es un extracto bancario: es un documento XML que no es OFX ni camt.053."},
      {"<!-- portal -->\n<!DOCTYPE html>\n<html><body><OFX>",
       "El archivo no es un extracto bancario: es una página web (HTML); descárguelo del banco como OFX, QIF o CSV."},
      {std::string("Fecha;Importe\n01/01/2026;1,00\n\0", 31),  // padding is let be in OFX only
       "El archivo no es un extracto bancario: es un archivo binario, no de texto."},
      {std::string("<OFX>\0</OFX>\n", 13), "El archivo no es un extracto bancario: es un archivo binario, no de texto."},
      {std::string("\0\0\0", 3), "El archivo no es un extracto bancario: es un archivo binario, no de texto."},
  };
  for (const Case& c : cases) {
    write(dir / "s.csv", c.bytes);
    SniffResult found = sniffStatement((dir / "s.csv").string());
    EXPECT_FALSE(found.file) << c.refusal;
    EXPECT_EQ(found.refusal, c.refusal);
  }
  SniffResult image = sniffStatement(fixture("image.png"));
  EXPECT_EQ(image.refusal, "El archivo no es un extracto bancario: es una imagen PNG.");
  EXPECT_EQ(sniffStatement(fixture("empty.csv")).refusal, "El archivo está vacío.");
  EXPECT_EQ(sniffStatement(fixture("blank_lines.csv")).refusal, "El archivo está vacío.");
}

TEST(SniffStatement, SaysWhyAFileCannotBeOpened) {
  fin::test::TempDir dir;
  EXPECT_EQ(sniffStatement((dir / "no-such.csv").string()).refusal,
            "No se puede abrir el archivo «no-such.csv»: no existe.");
  EXPECT_EQ(sniffStatement(dir.path().string()).refusal,
            "No se puede abrir el archivo «" + dir.path().filename().string() + "»: es una carpeta, no un archivo.");
  // A file its reader may not read: root reads anything, so a child that has
  // become nobody tries it.
  write(dir / "locked.csv", "Fecha;Importe\n");
  chmod((dir / "locked.csv").c_str(), 0);
  chmod(dir.path().c_str(), 0755);
  const std::string expected = "No se puede abrir el archivo «locked.csv»: no tiene permiso para leerlo.";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    _exit(sniffStatement((dir / "locked.csv").string()).refusal == expected ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the child did not get: " << expected;
}

}  // namespace
}  // namespace fin::statements
