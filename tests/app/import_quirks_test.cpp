// SPDX-License-Identifier: GPL-3.0-or-later
// Every quirk of real bank files met so far, each in a small file of its own
// written here from the format's published structure, imported by the real
// program (`finanzas --importar`) into an empty register: what was stored
// (dates, amounts with their sign, forms of payment, concepts), how many,
// and which transactions were refused with which reason.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <span>
#include <sstream>
#include <vector>

#include "data/access/context.h"
#include "data/schema/tables.h"
#include "support/raw_db.h"
#include "support/recording_presenter.h"
#include "support/temp_dir.h"

namespace fin {
namespace {

constexpr const char* kAccount = "051234567892";

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// An OFX 1 statement of the account holding `transactions` (each a whole <STMTTRN>...</STMTTRN>).
std::string ofx(const std::string& transactions) {
  return "OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\nSECURITY:NONE\r\nENCODING:USASCII\r\nCHARSET:1252\r\n"
         "COMPRESSION:NONE\r\nOLDFILEUID:NONE\r\nNEWFILEUID:NONE\r\n\r\n<OFX>\r\n<BANKMSGSRSV1>\r\n<STMTTRNRS>\r\n"
         "<TRNUID>1\r\n<STATUS>\r\n<CODE>0\r\n<SEVERITY>INFO\r\n</STATUS>\r\n<STMTRS>\r\n<CURDEF>EUR\r\n"
         "<BANKACCTFROM>\r\n<BANKID>0049\r\n<ACCTID>" +
         std::string(kAccount) + "\r\n<ACCTTYPE>CHECKING\r\n</BANKACCTFROM>\r\n<BANKTRANLIST>\r\n" + transactions +
         "</BANKTRANLIST>\r\n</STMTRS>\r\n</STMTTRNRS>\r\n</BANKMSGSRSV1>\r\n</OFX>\r\n";
}

// A transaction; `before` goes before its NAME (a CHECKNUM), `memo` after it.
std::string trn(const std::string& type, const std::string& posted, const std::string& amount, const std::string& fitid,
                const std::string& name, const std::string& before = {}, const std::string& memo = {}) {
  return "<STMTTRN>\r\n<TRNTYPE>" + type + "\r\n<DTPOSTED>" + posted + "\r\n<TRNAMT>" + amount + "\r\n<FITID>" + fitid +
         "\r\n" + before + "<NAME>" + name + "\r\n" + (memo.empty() ? "" : "<MEMO>" + memo + "\r\n") +
         "</STMTTRN>\r\n";
}

struct Quirk {
  std::string file;      // its name (the extension says nothing: content is sniffed)
  std::string content;
  std::string stored;    // each operation "AAAA-MM-DD ±cents FORMA CONCEPTO", in number order, joined by "|"
  std::vector<std::string> refusals;  // "movimiento N: reason" lines expected on stderr
  int duplicates = 0;                  // transactions found to be ones already in
};

// An empty register holding the bank account only.
void makeRegister(const std::filesystem::path& dir) {
  test::RecordingPresenter presenter;
  Messages messages(presenter);
  Context ctx(dir, messages);
  TablesInUse open(ctx, {TableId::CuenBanc, TableId::Operacio});
  EXPECT_TRUE(ctx.file(TableId::Operacio).use());
  FileAccess& f = ctx.file(TableId::CuenBanc);
  f.buffer().clear();
  EXPECT_TRUE(f.buffer().setText(cba::NUMERO, kAccount));
  EXPECT_TRUE(f.insert());
}

struct ProgramRun {
  int exitCode = -1;
  std::string output;
  std::string errors;
};

// The program run on the file, into the register of `dir`.
ProgramRun import(const std::filesystem::path& dir, const std::filesystem::path& file) {
  ProgramRun r;
  const auto errorsFile = dir / "stderr.txt";
  const std::string command = std::string(FINANZAS_PROGRAM) + " --data-dir " + quoted(dir.string()) + " --importar " +
                              quoted(file.string()) + " --cuenta " + kAccount + " 2>" + quoted(errorsFile.string());
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return r;
  std::array<char, 4096> buffer{};
  while (size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) r.output.append(buffer.data(), n);
  const int status = pclose(pipe);
  std::ifstream in(errorsFile);
  r.errors.assign(std::istreambuf_iterator<char>(in), {});
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// What the register holds, as Quirk::stored says it.
std::string stored(const std::filesystem::path& dir) {
  test::RawDb db(dir / "kovar07.tps");
  return db.text(
      "SELECT coalesce(group_concat(printf('%04d-%02d-%02d %+d %s %s', FECHA >> 16, (FECHA >> 8) & 255, FECHA & 255,"
      " INGRESO - EGRESO, FORMA, CONCEPTO), '|'), '')"
      " FROM (SELECT FECHA, INGRESO, EGRESO, FORMA, CONCEPTO FROM Operacio ORDER BY ID)");
}

// An investment statement: the cash movement comes in, the trade is refused.
std::string investments() {
  return "OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\nSECURITY:NONE\r\nENCODING:USASCII\r\nCHARSET:1252\r\n"
         "COMPRESSION:NONE\r\nOLDFILEUID:NONE\r\nNEWFILEUID:NONE\r\n\r\n<OFX>\r\n<INVSTMTMSGSRSV1>\r\n<INVSTMTTRNRS>\r\n"
         "<TRNUID>1\r\n<STATUS>\r\n<CODE>0\r\n<SEVERITY>INFO\r\n</STATUS>\r\n<INVSTMTRS>\r\n<DTASOF>20240131\r\n"
         "<CURDEF>EUR\r\n<INVACCTFROM>\r\n<BROKERID>broker.example\r\n<ACCTID>" +
         std::string(kAccount) +
         "\r\n</INVACCTFROM>\r\n<INVTRANLIST>\r\n<DTSTART>20240101\r\n<DTEND>20240131\r\n"
         "<BUYSTOCK>\r\n<INVBUY>\r\n<INVTRAN>\r\n<FITID>I1\r\n<DTTRADE>20240110\r\n</INVTRAN>\r\n<SECID>\r\n"
         "<UNIQUEID>ES0000000001\r\n<UNIQUEIDTYPE>ISIN\r\n</SECID>\r\n<UNITS>10\r\n<UNITPRICE>5.00\r\n<TOTAL>-50.00\r\n"
         "<SUBACCTSEC>CASH\r\n<SUBACCTFUND>CASH\r\n</INVBUY>\r\n<BUYTYPE>BUY\r\n</BUYSTOCK>\r\n"
         "<INVBANKTRAN>\r\n<STMTTRN>\r\n<TRNTYPE>CREDIT\r\n<DTPOSTED>20240105\r\n<TRNAMT>200.00\r\n<FITID>I2\r\n"
         "<NAME>INGRESO\r\n</STMTTRN>\r\n<SUBACCTFUND>CASH\r\n</INVBANKTRAN>\r\n</INVTRANLIST>\r\n</INVSTMTRS>\r\n"
         "</INVSTMTTRNRS>\r\n</INVSTMTMSGSRSV1>\r\n</OFX>\r\n";
}

std::vector<Quirk> quirksWithInvestments(std::span<const Quirk> quirks) {
  std::vector<Quirk> all(quirks.begin(), quirks.end());
  all.push_back({"inversion.ofx", investments(), "2024-01-05 +20000 DEPOSITO INGRESO",
                 {"movimiento 1: Es una operación de inversión (compra de acciones)"}});
  return all;
}

TEST(ImportQuirks, EachQuirkIsStoredExactlyOrRefusedWithItsReason) {
  const std::string longMemo = "COMPRA TARJETA 4B EN FARMACIA LOS ALAMOS SUCURSAL 12 DE MADRID";
  const Quirk quirks[] = {
      // The day the bank wrote, whatever its time zone.
      {"zona_horaria.ofx",
       ofx(trn("DEBIT", "20240115223000.000[-5:EST]", "-12.34", "A1", "CENA") +
           trn("CREDIT", "20240229120000[+1:CET]", "100.00", "A2", "BIZUM")),
       "2024-01-15 -1234 DEPOSITO CENA|2024-02-29 +10000 DEPOSITO BIZUM",
       {}},
      // Dates that do not exist are refused, never rolled over; a dashed one is read.
      {"fechas.ofx",
       ofx(trn("DEBIT", "20240231", "-1.00", "B1", "UNO") + trn("DEBIT", "20241301", "-2.00", "B2", "DOS") +
           trn("DEBIT", "20230229", "-3.00", "B3", "TRES") + trn("DEBIT", "2024-01-15", "-4.00", "B4", "CUATRO")),
       "2024-01-15 -400 DEPOSITO CUATRO",
       {"movimiento 1: La fecha «20240231» no existe", "movimiento 2: La fecha «20241301» no existe",
        "movimiento 3: La fecha «20230229» no existe"}},
      // One FITID for three transactions: two differ, so both come in; the identical one is a duplicate.
      {"fitid.ofx",
       ofx(trn("DEBIT", "20240105", "-5.00", "0000", "PAN") + trn("DEBIT", "20240106", "-7.00", "0000", "LECHE") +
           trn("DEBIT", "20240105", "-5.00", "0000", "PAN")),
       "2024-01-05 -500 DEPOSITO PAN|2024-01-06 -700 DEPOSITO LECHE",
       {},
       1},
      // How it was paid, as the file says.
      {"formas.ofx",
       ofx(trn("CHECK", "20240110", "-250.00", "C1", "ALQUILER", "<CHECKNUM>4711\r\n") +
           trn("ATM", "20240111", "-60.00", "C2", "CAJERO")),
       "2024-01-10 -25000 CHEQUE ALQUILER|2024-01-11 -6000 EFECTIVO CAJERO",
       {}},
      // A concept longer than 40 characters is cut in the register; the whole text is kept beside it.
      {"texto_largo.ofx",
       ofx(trn("DEBIT", "20240103", "-12.50", "D1", "FARMACIA", {}, longMemo)),
       "2024-01-03 -1250 DEPOSITO " + longMemo.substr(0, 40),
       {}},
      // A QBO that ends in one NUL byte is the OFX it holds.
      {"extracto.qbo", ofx(trn("DEBIT", "20240120", "-9.99", "E1", "LIBRERIA")) + std::string(1, '\0'),
       "2024-01-20 -999 DEPOSITO LIBRERIA",
       {}},
      // Comment lines before !Type; a day equal to its month is not ambiguous.
      {"comentarios.qif", "# exportado por el banco\n# enero\n!Type:Bank\nD1/ 1'00\nT-10.00\nPCAFE\n^\n",
       "2000-01-01 -1000 DEPOSITO CAFE",
       {}},
      // Month names, Spanish and English, in every form.
      {"meses.csv", "Fecha;Concepto;Importe\n04 Nov 2009;UNO;-1,00\n4-ene-2024;DOS;2,00\n04/nov./2024;TRES;-3,00\n",
       "2009-11-04 -100 DEPOSITO UNO|2024-01-04 +200 DEPOSITO DOS|2024-11-04 -300 DEPOSITO TRES",
       {}},
      // The first row's date cannot be read: that row is refused and counted, the rest come in.
      {"primera_fecha.csv", "Fecha;Concepto;Importe\n31/02/2024;MALA;-1,00\n15/03/2024;BUENA;-2,00\n28/03/2024;OTRA;-3,00\n",
       "2024-03-15 -200 DEPOSITO BUENA|2024-03-28 -300 DEPOSITO OTRA",
       {"movimiento 1: La fecha «31/02/2024» no existe"}},
      // A German bank's names: the withdrawals stay withdrawals.
      {"bank.csv", "Buchungstag;Verwendungszweck;Betrag\n15.01.2024;MIETE;-500,00\n28.01.2024;GEHALT;1.800,00\n",
       "2024-01-15 -50000 DEPOSITO MIETE|2024-01-28 +180000 DEPOSITO GEHALT",
       {}},
  };
  for (const Quirk& q : quirksWithInvestments(quirks)) {
    SCOPED_TRACE(q.file);
    test::TempDir dir;
    makeRegister(dir.path());
    const auto file = dir / q.file;
    std::ofstream(file, std::ios::binary) << q.content;
    const ProgramRun run = import(dir.path(), file);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(stored(dir.path()), q.stored);
    const size_t count = q.stored.empty() ? 0 : static_cast<size_t>(std::count(q.stored.begin(), q.stored.end(), '|') + 1);
    EXPECT_EQ(run.output, "Se importaron " + std::to_string(count) + " operaciones de " + q.file + " a la cuenta " +
                              kAccount + " (" + std::to_string(q.duplicates) + " duplicadas, " +
                              std::to_string(q.refusals.size()) + " rechazadas).\n");
    // One line a refused transaction, each with its reason.
    size_t lines = 0;
    std::istringstream said(run.errors);
    for (std::string line; std::getline(said, line);)
      if (line.starts_with("  movimiento ")) ++lines;
    EXPECT_EQ(lines, q.refusals.size()) << run.errors;
    for (const std::string& refusal : q.refusals) EXPECT_NE(run.errors.find(refusal), std::string::npos) << run.errors;
    if (q.file == "texto_largo.ofx") {
      test::RawDb texts(dir / "TEXTOBAN");
      EXPECT_EQ(texts.text("SELECT group_concat(TEXTO, '|') FROM TextosBanco"), longMemo);
    }
  }
}

}  // namespace
}  // namespace fin
