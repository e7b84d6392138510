// SPDX-License-Identifier: GPL-3.0-or-later
// Bank spreadsheets: .xlsx books written here with libzip from the Office
// Open XML parts a book needs, and .xls books made with xlwt
// (fixtures/make_xls.py) — the header past the bank's rows, typed cells as
// exact text, both date systems, the 29 February 1900 that never was, and
// the books refused.
#include "statements/spreadsheet_statement.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <fstream>
#include <map>

#include "statements/reading.h"
#include "support/temp_dir.h"

namespace fin::statements {
namespace {

using test::fixture;
using test::readAll;
using test::ymd;

int64_t serial(int y, int m, int d) { return ymd(y, m, d).dayCount() + 25569; }

// A cell: a shared string, an inline string, a number with a style.
std::string shared(const std::string& ref, int index) { return "<c r=\"" + ref + "\" t=\"s\"><v>" + std::to_string(index) + "</v></c>"; }
std::string inlineText(const std::string& ref, const std::string& text) {
  return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}
std::string number(const std::string& ref, const std::string& value, int style = 0) {
  return "<c r=\"" + ref + "\" s=\"" + std::to_string(style) + "\"><v>" + value + "</v></c>";
}
std::string row(int r, const std::string& cells) { return "<row r=\"" + std::to_string(r) + "\">" + cells + "</row>"; }
std::string sheet(const std::string& rows) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" +
         rows + "</sheetData></worksheet>";
}

// The parts of a book: its sheets (name, XML), shared strings, and the 1904 flag.
struct Book {
  std::vector<std::pair<std::string, std::string>> sheets;
  std::vector<std::string> strings;
  bool system1904 = false;
  std::map<std::string, std::string> replaced;  // parts written instead of the made ones ("" leaves one out)
};

// Styles: 0 general, 1 the built-in date 14, 2 a custom "dd/mm/yyyy hh:mm", 3 a custom "#,##0.00 [$€]".
const char* kStyles =
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><numFmts count=\"2\">"
    "<numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\\ hh:mm\"/><numFmt numFmtId=\"165\" formatCode=\"#,##0.00\\ [$€-C0A]\"/>"
    "</numFmts><cellStyleXfs count=\"1\"><xf numFmtId=\"14\"/></cellStyleXfs><cellXfs count=\"4\"><xf numFmtId=\"0\"/>"
    "<xf numFmtId=\"14\" applyNumberFormat=\"1\"/><xf numFmtId=\"164\"/><xf numFmtId=\"165\"/></cellXfs></styleSheet>";

void writeXlsx(const std::filesystem::path& path, const Book& book) {
  std::map<std::string, std::string> parts;
  std::string sheets, relations;
  for (size_t i = 0; i < book.sheets.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    sheets += "<sheet name=\"" + book.sheets[i].first + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    relations += "<Relationship Id=\"rId" + n +
                 "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                 "Target=\"worksheets/sheet" + n + ".xml\"/>";
    parts["xl/worksheets/sheet" + n + ".xml"] = book.sheets[i].second;
  }
  parts["[Content_Types].xml"] = "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>";
  parts["xl/workbook.xml"] =
      "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><workbookPr" +
      std::string(book.system1904 ? " date1904=\"1\"" : "") + "/><sheets>" + sheets + "</sheets></workbook>";
  parts["xl/_rels/workbook.xml.rels"] =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + relations + "</Relationships>";
  parts["xl/styles.xml"] = kStyles;
  std::string strings;
  for (const std::string& s : book.strings) strings += "<si>" + (s.starts_with("<") ? s : "<t>" + s + "</t>") + "</si>";
  parts["xl/sharedStrings.xml"] = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" + strings + "</sst>";
  for (const auto& [name, text] : book.replaced) parts[name] = text;

  int error = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_TRUE(zip);
  for (const auto& [name, text] : parts) {
    if (text.empty()) continue;
    zip_source_t* source = zip_source_buffer(zip, text.data(), text.size(), 0);
    ASSERT_GE(zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8), 0);
  }
  ASSERT_EQ(zip_close(zip), 0);  // copies the buffers while `parts` is alive
}

// A bank's book: a first sheet of notes only, then the movements under the
// bank's rows, with every kind of cell.
Book bankBook() {
  Book book;
  book.strings = {"Banco de Pruebas",   "Fecha",  "Concepto", "Importe", "Saldo", "Recibo luz",
                  "<r><t>Nómina </t></r><r><rPr><b/></rPr><t>enero</t></r><rPh><t>ノミナ</t></rPh>",
                  "Cuenta ES91 2100 0418 4502 0005 1332"};
  book.sheets.emplace_back("Notas", sheet(row(1, shared("A1", 0)) + row(2, inlineText("A2", "Sin movimientos"))));
  const std::string d = std::to_string(serial(2026, 1, 5));
  book.sheets.emplace_back(
      "Movimientos",
      sheet(row(1, shared("A1", 0)) + row(2, shared("A2", 7)) +
            row(4, shared("A4", 1) + shared("B4", 2) + shared("C4", 3) + shared("D4", 4)) +
            row(5, number("A5", d, 1) + shared("B5", 5) + number("C5", "-50") + number("D5", "950", 3)) +
            row(6, number("A6", std::to_string(serial(2026, 1, 31)) + ".75", 2) + shared("B6", 6) + number("C6", "1234.56") +
                       number("D6", "2184.56")) +
            row(7, inlineText("A7", "03/02/2026") + inlineText("B7", "Texto") + inlineText("C7", "-12,50")) +
            row(8, number("A8", d, 1) + inlineText("B8", "Suma") + number("C8", "0.30000000000000004")) +
            row(9, "") +  // formatted but empty: passed over
            row(10, number("A10", d, 1) + inlineText("B10", "Tres decimales") + number("C10", "12.345")) +
            row(11, number("A11", "60", 1) + inlineText("B11", "Día que no existió") + number("C11", "1")) +
            row(12, number("A12", "59", 1) + inlineText("B12", "Antiguo") + number("C12", "1E-3"))));
  return book;
}

class SpreadsheetTest : public ::testing::Test {
 protected:
  std::string write(const Book& book) {
    const auto path = dir_ / ("b" + std::to_string(++files_) + ".xlsx");
    writeXlsx(path, book);
    return path.string();
  }
  std::string writeBytes(const std::string& bytes) {
    const auto path = dir_ / ("b" + std::to_string(++files_) + ".xlsx");
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
  fin::test::TempDir dir_;
  int files_ = 0;
};

TEST_F(SpreadsheetTest, FindsTheHeaderPastTheBanksRowsAndReadsEveryKindOfCell) {
  const std::string path = write(bankBook());
  const SpreadsheetSample sample = sampleSpreadsheet(path);
  ASSERT_EQ(sample.failure, "");
  EXPECT_EQ(sample.sheet, 1u);  // the notes have no header
  EXPECT_EQ(sample.sheetName, "Movimientos");
  EXPECT_EQ(sample.headerRow, 4);
  EXPECT_EQ(sample.columnNames, (std::vector<std::string>{"Fecha", "Concepto", "Importe", "Saldo"}));
  EXPECT_EQ(sample.layout.dateColumn, 0);
  EXPECT_EQ(sample.layout.conceptColumn, 1);
  EXPECT_EQ(sample.layout.amountColumn, 2);
  EXPECT_EQ(sample.layout.problem(), "");
  EXPECT_EQ(sample.layout.decimals, DecimalMark::Comma);  // the one amount written as text says so
  ASSERT_GE(sample.rows.size(), 2u);
  EXPECT_EQ(sample.rows[0], (std::vector<std::string>{"2026-01-05", "Recibo luz", "-50", "950"}));
  EXPECT_EQ(sample.rows[1][0], "2026-01-31");  // a date and time: its date

  auto reader = openSpreadsheetReader(path, sample, sample.layout);
  const std::vector<Transaction> t = readAll(*reader);
  EXPECT_EQ(reader->failure(), "");
  ASSERT_EQ(t.size(), 7u);
  EXPECT_EQ(t[0].line, 5);
  EXPECT_EQ(t[0].date, ymd(2026, 1, 5));
  EXPECT_EQ(t[0].cents, -5000);
  EXPECT_EQ(t[0].conceptText, "Recibo luz");
  EXPECT_EQ(t[1].date, ymd(2026, 1, 31));
  EXPECT_EQ(t[1].cents, 123456);  // a number cell with a point, read so whatever the layout's mark
  EXPECT_EQ(t[1].conceptText, "Nómina enero");  // the runs joined, the phonetic reading left out
  EXPECT_EQ(t[2].date, ymd(2026, 2, 3));
  EXPECT_EQ(t[2].cents, -1250);  // a text amount, by the layout's mark
  EXPECT_EQ(t[3].cents, 30);     // the sum's rounding noise is no decimal of its own
  EXPECT_EQ(t[3].refusal, "");
  EXPECT_EQ(t[4].line, 10);      // the empty row 9 passed over
  EXPECT_EQ(t[4].refusal, "El importe «12.345» tiene más de dos decimales");
  EXPECT_EQ(t[5].refusal, "La fecha «1900-02-29» no existe");
  EXPECT_EQ(t[6].date, ymd(1900, 2, 28));  // below 60 the serials count from 31 December 1899
  EXPECT_EQ(t[6].refusal, "El importe «0.001» tiene más de dos decimales");
  EXPECT_EQ(t[6].ordinal, 7);
}

TEST_F(SpreadsheetTest, ReadsTheRowsOfASheetAsTypedText) {
  SpreadsheetRows rows(write(bankBook()), 1);
  ASSERT_EQ(rows.sheetNames(), (std::vector<std::string>{"Notas", "Movimientos"}));
  const CsvRow* r = nullptr;
  while ((r = rows.next()) && r->line < 5) {
  }
  ASSERT_TRUE(r);
  EXPECT_EQ(r->count, 4u);
  EXPECT_EQ(rows.kind(0), CellKind::Date);
  EXPECT_EQ(rows.kind(1), CellKind::Text);
  EXPECT_EQ(rows.kind(2), CellKind::Number);
  EXPECT_EQ(r->cell(3), "950");  // a currency format is no date
  EXPECT_EQ(rows.kind(3), CellKind::Number);
  EXPECT_EQ(rows.failure(), "");
}

TEST_F(SpreadsheetTest, ReadsTheDateSystemTheBookSays) {
  struct Case {
    const char* what;
    bool system1904;
    std::string serial;
    std::string text;
  } cases[] = {
      {"1900: 1 January 1900", false, "1", "1900-01-01"},
      {"1900: the day after the day that never was", false, "61", "1900-03-01"},
      {"1900: a day of 2026", false, std::to_string(serial(2026, 12, 31)), "2026-12-31"},
      {"1900: day 0", false, "0", "1900-01-00"},
      {"1904: day 0", true, "0", "1904-01-01"},
      {"1904: a day of 2026", true, std::to_string(serial(2026, 12, 31) - 1462), "2026-12-31"},
      {"a negative serial is no date", false, "-3", "-3"},
  };
  for (const Case& c : cases) {
    Book book;
    book.system1904 = c.system1904;
    book.sheets.emplace_back("H", sheet(row(1, number("A1", c.serial, 1))));
    SpreadsheetRows rows(write(book), 0);
    const CsvRow* r = rows.next();
    ASSERT_TRUE(r) << c.what << ": " << rows.failure();
    EXPECT_EQ(r->cell(0), c.text) << c.what;
  }
}

TEST_F(SpreadsheetTest, ReadsIncomeAndExpenseColumns) {
  Book book;
  book.strings = {"Fecha", "Descripción", "Cargo", "Abono"};
  const std::string d = std::to_string(serial(2026, 3, 1));
  book.sheets.emplace_back("Hoja1", sheet(row(1, shared("A1", 0) + shared("B1", 1) + shared("C1", 2) + shared("D1", 3)) +
                                          row(2, number("A2", d, 1) + inlineText("B2", "Gasto") + number("C2", "20.5")) +
                                          row(3, number("A3", d, 1) + inlineText("B3", "Ingreso") + number("D3", "100"))));
  const std::string path = write(book);
  const SpreadsheetSample sample = sampleSpreadsheet(path);
  ASSERT_EQ(sample.failure, "");
  EXPECT_EQ(sample.headerRow, 1);
  EXPECT_EQ(sample.layout.expenseColumn, 2);
  EXPECT_EQ(sample.layout.incomeColumn, 3);
  const std::vector<Transaction> t = readAll(*openSpreadsheetReader(path, sample, sample.layout));
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].cents, -2050);
  EXPECT_EQ(t[1].cents, 10000);
}

// A compound file whose directory holds an encrypted package, as a book saved with a password is.
std::string encryptedBook() {
  std::string file(512 * 3, '\0');
  const std::string signature = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
  file.replace(0, 8, signature);
  auto put16 = [&](size_t at, uint16_t v) {
    file[at] = static_cast<char>(v & 0xFF);
    file[at + 1] = static_cast<char>(v >> 8);
  };
  auto put32 = [&](size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) file[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  put16(0x1A, 3);       // version
  put16(0x1C, 0xFFFE);  // little-endian
  put16(0x1E, 9);       // 512-byte sectors
  put16(0x20, 6);
  put32(0x2C, 1);  // one FAT sector
  put32(0x30, 1);  // the directory at sector 1
  for (size_t i = 0; i < 109; ++i) put32(0x4C + 4 * i, 0xFFFFFFFF);
  put32(0x4C, 0);  // the FAT at sector 0
  const size_t fat = 512, directory = 1024;
  for (size_t i = 0; i < 128; ++i) put32(fat + 4 * i, 0xFFFFFFFF);
  put32(fat, 0xFFFFFFFD);      // sector 0: the FAT
  put32(fat + 4, 0xFFFFFFFE);  // sector 1: the directory's end
  const std::u16string names[] = {u"Root Entry", u"EncryptionInfo", u"EncryptedPackage"};
  for (size_t e = 0; e < 3; ++e) {
    const size_t at = directory + 128 * e;
    for (size_t i = 0; i < names[e].size(); ++i) put16(at + 2 * i, names[e][i]);
    put16(at + 0x40, static_cast<uint16_t>((names[e].size() + 1) * 2));
    file[at + 0x42] = e == 0 ? 5 : 2;
  }
  return file;
}

TEST_F(SpreadsheetTest, RefusesBooksItCannotRead) {
  Book noHeader;
  noHeader.sheets.emplace_back("Hoja1", sheet(row(1, inlineText("A1", "Día") + inlineText("B1", "Texto"))));
  Book twoWithoutHeader = noHeader;
  twoWithoutHeader.sheets.push_back(noHeader.sheets[0]);
  Book doctype = bankBook();
  doctype.sheets[1].second = "<!DOCTYPE worksheet [<!ENTITY x \"y\">]><worksheet>&x;</worksheet>";
  Book noWorkbook = bankBook();
  noWorkbook.replaced["xl/workbook.xml"] = "";
  Book cutSheet = bankBook();
  cutSheet.sheets[1].second = cutSheet.sheets[1].second.substr(0, 500);
  const std::string good = [&] {
    std::ifstream in(write(bankBook()), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  struct Case {
    const char* what;
    std::string path;
    std::string failure;
  } cases[] = {
      {"a sheet without header", write(noHeader), "La hoja del libro no tiene una fila de títulos con la fecha y el importe."},
      {"sheets without header", write(twoWithoutHeader),
       "Ninguna hoja del libro tiene una fila de títulos con la fecha y el importe."},
      {"a sheet that declares entities", write(doctype),
       "La hoja «Movimientos» declara un tipo de documento (<!DOCTYPE>, línea 1), que puede declarar entidades: no se "
       "lee un documento así."},
      {"a book without its workbook part", write(noWorkbook), "El libro está incompleto: le falta «xl/workbook.xml»."},
      {"a sheet cut short", write(cutSheet), "La hoja «Movimientos» termina antes de tiempo (línea 2): puede estar cortado."},
      {"a ZIP cut in half", writeBytes(good.substr(0, good.size() / 2)), ""},
      {"an encrypted book", writeBytes(encryptedBook()),
       "El libro está cifrado con contraseña: ábralo en la hoja de cálculo y guárdelo sin ella."},
      {"a damaged compound file", writeBytes(encryptedBook().substr(0, 700)), ""},
  };
  for (const Case& c : cases) {
    const SpreadsheetSample sample = sampleSpreadsheet(c.path);
    if (c.failure.empty()) EXPECT_NE(sample.failure, "") << c.what;  // the library's words follow ours
    else EXPECT_EQ(sample.failure, c.failure) << c.what;
  }
  EXPECT_EQ(sampleSpreadsheet(cases[5].path).failure.rfind("El archivo «b", 0), 0u) << sampleSpreadsheet(cases[5].path).failure;
  EXPECT_EQ(sampleSpreadsheet(cases[7].path).failure.rfind("El archivo «b", 0), 0u) << sampleSpreadsheet(cases[7].path).failure;
}

// .xls books made by xlwt: the same statement in both date systems.
TEST(SpreadsheetXls, ReadsAnOldBookInEitherDateSystem) {
  for (const char* name : {"xls_bank_1900.xls", "xls_bank_1904.xls"}) {
    SCOPED_TRACE(name);
    const std::string path = fixture(name);
    const SpreadsheetSample sample = sampleSpreadsheet(path);
    ASSERT_EQ(sample.failure, "");
    EXPECT_EQ(sample.sheetName, "Movimientos");
    EXPECT_EQ(sample.headerRow, 4);
    auto reader = openSpreadsheetReader(path, sample, sample.layout);
    const std::vector<Transaction> t = readAll(*reader);
    EXPECT_EQ(reader->failure(), "");
    ASSERT_EQ(t.size(), 5u);
    EXPECT_EQ(t[0].date, ymd(2026, 1, 5));
    EXPECT_EQ(t[0].cents, -5000);
    EXPECT_EQ(t[1].date, ymd(2026, 2, 28));
    EXPECT_EQ(t[1].cents, 123456);
    EXPECT_EQ(t[1].conceptText, "Nómina");
    EXPECT_EQ(t[2].date, ymd(2026, 2, 3));
    EXPECT_EQ(t[2].cents, -1250);
    EXPECT_EQ(t[3].refusal, "El importe «12.345» tiene más de dos decimales");
    // The 1904 system's first day: FreeXL gives it as the second, so it cannot be told from it.
    const bool system1904 = std::string(name).find("1904") != std::string::npos;
    EXPECT_EQ(t[4].date, system1904 ? Date() : ymd(1900, 3, 1));
    EXPECT_EQ(t[4].refusal, system1904 ? "«fecha ambigua 1904-01-02» no es una fecha" : "");
  }
}

TEST(SpreadsheetSniff, KnowsBooksByTheirFirstBytes) {
  EXPECT_TRUE(looksLikeXlsx(std::string("PK\x03\x04", 4) + std::string(26, '\0') + "[Content_Types].xml....xl/workbook.xml"));
  EXPECT_FALSE(looksLikeXlsx(std::string("PK\x03\x04", 4) + "mimetypeapplication/vnd.oasis.opendocument.spreadsheet"));
  EXPECT_TRUE(looksLikeXls("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 and more"));
  EXPECT_FALSE(looksLikeXls("Fecha;Importe\n"));
}

}  // namespace
}  // namespace fin::statements
