// SPDX-License-Identifier: GPL-3.0-or-later
// camt.053: documents written here from the ISO 20022 message structure, in
// each version read (001.02, 001.04, 001.08), through the survey and the
// reader — accounts, balances and their check, batches, the entries refused
// and the documents refused, hostile ones among them.
#include "statements/camt_statement.h"

#include <gtest/gtest.h>

#include <fstream>

#include "statements/reading.h"
#include "support/temp_dir.h"

namespace fin::statements {
namespace {

using test::readAll;
using test::ymd;

std::string document(const std::string& version, const std::string& statements) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053." + version + "\">\n"
         "<BkToCstmrStmt>\n<GrpHdr><MsgId>M1</MsgId><CreDtTm>2026-02-01T08:00:00</CreDtTm></GrpHdr>\n" +
         statements + "</BkToCstmrStmt>\n</Document>\n";
}

std::string balance(const std::string& type, const std::string& amount, const std::string& sign, const std::string& date,
                    const std::string& currency = "EUR") {
  return "<Bal><Tp><CdOrPrtry><Cd>" + type + "</Cd></CdOrPrtry></Tp><Amt Ccy=\"" + currency + "\">" + amount +
         "</Amt><CdtDbtInd>" + sign + "</CdtDbtInd><Dt><Dt>" + date + "</Dt></Dt></Bal>\n";
}

std::string statement(const std::string& account, const std::string& currency, const std::string& balances,
                      const std::string& entries) {
  return "<Stmt><Id>S</Id>\n<Acct><Id>" + account + "</Id><Ccy>" + currency + "</Ccy><Nm>Cuenta corriente</Nm></Acct>\n" +
         balances + entries + "</Stmt>\n";
}

struct Party {
  std::string role;  // "Cdtr" or "Dbtr"
  std::string name;
  std::string iban;
};

// One TxDtls as the version writes it: its amount in AmtDtls (001.02) or
// in Amt with its own sign (001.04 on), the party's name under Pty (001.08).
std::string detail(const std::string& version, const std::string& amount, const std::string& sign, const Party& party,
                   const std::string& remittance, const std::string& endToEnd = "NOTPROVIDED") {
  std::string d = "<TxDtls><Refs><EndToEndId>" + endToEnd + "</EndToEndId></Refs>";
  if (!amount.empty()) {
    if (version == "001.02") d += "<AmtDtls><TxAmt><Amt Ccy=\"EUR\">" + amount + "</Amt></TxAmt></AmtDtls>";
    else d += "<Amt Ccy=\"EUR\">" + amount + "</Amt><CdtDbtInd>" + sign + "</CdtDbtInd>";
  }
  const std::string name = version == "001.08" ? "<Pty><Nm>" + party.name + "</Nm></Pty>" : "<Nm>" + party.name + "</Nm>";
  d += "<RltdPties><" + party.role + ">" + name + "</" + party.role + "><" + party.role + "Acct><Id><IBAN>" + party.iban +
       "</IBAN></Id></" + party.role + "Acct></RltdPties>";
  if (!remittance.empty()) d += "<RmtInf>" + remittance + "</RmtInf>";
  return d + "</TxDtls>";
}

std::string entry(const std::string& version, const std::string& amount, const std::string& sign, const std::string& status,
                  const std::string& booked, const std::string& reference, const std::string& details,
                  const std::string& more = "", const std::string& currency = "EUR") {
  const std::string sts = version == "001.08" ? "<Sts><Cd>" + status + "</Cd></Sts>" : "<Sts>" + status + "</Sts>";
  std::string e = "<Ntry><Amt Ccy=\"" + currency + "\">" + amount + "</Amt><CdtDbtInd>" + sign + "</CdtDbtInd>" + sts +
                  "<BookgDt>" + booked + "</BookgDt><ValDt><Dt>2026-01-06</Dt></ValDt>";
  if (!reference.empty()) e += "<AcctSvcrRef>" + reference + "</AcctSvcrRef>";
  e += "<BkTxCd/>";
  if (!details.empty()) e += "<NtryDtls>" + details + "</NtryDtls>";
  return e + more + "</Ntry>\n";
}

// Two accounts: a euro account with a card payment, a batch of two credits,
// a pending payment and interest; a dollar account in debt.
std::string twoAccounts(const std::string& v) {
  const std::string euros = statement(
      "<IBAN>ES9121000418450200051332</IBAN>", "EUR",
      balance("OPBD", "1000.00", "CRDT", "2026-01-01") + balance("CLBD", "1279.50", "CRDT", "2026-01-31"),
      entry(v, "45.50", "DBIT", "BOOK", "<Dt>2026-01-05</Dt>", "REF1",
            detail(v, "45.50", "DBIT", {"Cdtr", "Supermercado Núñez", "ES7620770024003102575766"},
                   "<Ustrd>Compra</Ustrd><Ustrd>ticket 42</Ustrd>", "E2E-1")) +
          entry(v, "300.00", "CRDT", "BOOK", "<DtTm>2026-01-10T23:30:00+01:00</DtTm>", "REF2",
                "<Btch><NbOfTxs>2</NbOfTxs></Btch>" +
                    detail(v, "100.00", "CRDT", {"Dbtr", "Ana", "ES1000492352082414205416"}, "<Ustrd>Alquiler</Ustrd>") +
                    detail(v, "200.00", "CRDT", {"Dbtr", "Luis", "ES6000491500051234567892"}, "")) +
          entry(v, "20.00", "DBIT", "PDNG", "<Dt>2026-01-30</Dt>", "REF3", "") +
          entry(v, "25.00", "CRDT", "BOOK", "<Dt>2026-01-31</Dt>", "REF4", "", "<AddtlNtryInf>Intereses</AddtlNtryInf>"));
  const std::string dollars =
      statement("<Othr><Id>12345678</Id></Othr>", "USD",
                balance("OPBD", "10.00", "DBIT", "2026-01-01", "USD") + balance("CLBD", "15.00", "DBIT", "2026-01-31", "USD"),
                entry(v, "5.00", "DBIT", "BOOK", "<Dt>2026-01-15</Dt>", "", "", "", "USD"));
  return document(v, euros + dollars);
}

class CamtTest : public ::testing::Test {
 protected:
  StatementFile write(const std::string& text) {
    const auto path = dir_ / ("s" + std::to_string(++files_) + ".xml");
    std::ofstream(path, std::ios::binary) << text;
    return StatementFile{.path = path.string(), .format = Format::Csv, .encoding = Encoding::Utf8,
                         .size = static_cast<int64_t>(text.size()), .textStart = 0};
  }
  CamtSurvey& survey(const StatementFile& file) {
    survey_ = std::make_unique<CamtSurvey>(file);
    survey_->finish();
    return *survey_;
  }

  fin::test::TempDir dir_;
  int files_ = 0;
  std::unique_ptr<CamtSurvey> survey_;
};

TEST_F(CamtTest, ReadsEachVersionAlike) {
  for (const std::string version : {"001.02", "001.04", "001.08"}) {
    SCOPED_TRACE(version);
    const StatementFile file = write(twoAccounts(version));
    CamtSurvey& s = survey(file);
    ASSERT_EQ(s.failure(), "");
    EXPECT_EQ(s.version(), version);
    EXPECT_TRUE(s.warnings().empty()) << s.warnings().front();
    EXPECT_EQ(s.bytesRead(), s.totalBytes());
    ASSERT_EQ(s.accounts().size(), 2u);
    const CamtAccount& a = s.accounts()[0];
    EXPECT_EQ(a.id, "ES9121000418450200051332");
    EXPECT_EQ(a.currency, "EUR");
    EXPECT_EQ(a.name, "Cuenta corriente");
    EXPECT_EQ(a.count, 5);  // the batch's two details each
    EXPECT_EQ(a.opening->cents, 100000);
    EXPECT_EQ(a.closing->cents, 127950);
    EXPECT_EQ(a.closing->date, ymd(2026, 1, 31));
    EXPECT_EQ(s.accounts()[1].id, "12345678");
    EXPECT_EQ(s.accounts()[1].opening->cents, -1000);
    EXPECT_EQ(s.accounts()[1].closing->cents, -1500);

    CamtReader reader(file, 0);
    const std::vector<Transaction> t = readAll(reader);
    EXPECT_EQ(reader.failure(), "");
    ASSERT_EQ(t.size(), 5u);
    EXPECT_EQ(t[0].ordinal, 1);
    EXPECT_EQ(t[0].date, ymd(2026, 1, 5));
    EXPECT_EQ(t[0].valueDate, ymd(2026, 1, 6));
    EXPECT_EQ(t[0].cents, -4550);
    EXPECT_EQ(t[0].payee, "Supermercado Núñez");  // the creditor of money out
    EXPECT_EQ(t[0].counterpartyAccount, "ES7620770024003102575766");
    EXPECT_EQ(t[0].conceptText, "Compra ticket 42");
    EXPECT_EQ(t[0].reference, "E2E-1");
    EXPECT_EQ(t[0].bankId, "REF1");
    EXPECT_EQ(t[0].refusal, "");

    EXPECT_EQ(t[1].date, ymd(2026, 1, 10));  // the date part as written, not moved to UTC
    EXPECT_EQ(t[1].cents, 10000);
    EXPECT_EQ(t[1].payee, "Ana");  // the debtor of money in
    EXPECT_EQ(t[1].bankId, "REF2/1");
    EXPECT_EQ(t[1].conceptText, "Alquiler");
    EXPECT_EQ(t[1].reference, "");  // NOTPROVIDED
    EXPECT_EQ(t[2].cents, 20000);
    EXPECT_EQ(t[2].bankId, "REF2/2");
    EXPECT_EQ(t[2].counterpartyAccount, "ES6000491500051234567892");
    EXPECT_EQ(t[2].line, t[1].line);  // the entry's line

    EXPECT_EQ(t[3].refusal, "El apunte está pendiente (PDNG): aún no está contabilizado");
    EXPECT_EQ(t[3].cents, -2000);
    EXPECT_EQ(t[4].conceptText, "Intereses");  // no details: AddtlNtryInf
    EXPECT_EQ(t[4].bankId, "REF4");
    EXPECT_EQ(reader.closingBalance()->cents, 127950);
    EXPECT_EQ(reader.openingBalance()->cents, 100000);
    EXPECT_TRUE(reader.warnings().empty());

    CamtReader dollars(file, 1);
    const std::vector<Transaction> u = readAll(dollars);
    ASSERT_EQ(u.size(), 1u);
    EXPECT_EQ(u[0].ordinal, 6);
    EXPECT_EQ(u[0].cents, -500);
    EXPECT_EQ(u[0].bankId, "");
    EXPECT_EQ(dollars.closingBalance()->cents, -1500);
  }
}

TEST_F(CamtTest, JoinsTheStatementsOfOneAccountAndChecksEach) {
  const std::string v = "001.04";
  const std::string day1 = statement("<IBAN>ES9121000418450200051332</IBAN>", "EUR",
                                     balance("OPBD", "100.00", "CRDT", "2026-01-01") + balance("CLBD", "90.00", "CRDT", "2026-01-01"),
                                     entry(v, "10.00", "DBIT", "BOOK", "<Dt>2026-01-01</Dt>", "A", ""));
  const std::string day2 = statement("<IBAN>ES9121000418450200051332</IBAN>", "EUR",
                                     balance("OPBD", "90.00", "CRDT", "2026-01-02") + balance("CLBD", "95.00", "CRDT", "2026-01-02"),
                                     entry(v, "4.00", "CRDT", "BOOK", "<Dt>2026-01-02</Dt>", "B", ""));
  const StatementFile file = write(document(v, day1 + day2));
  CamtSurvey& s = survey(file);
  ASSERT_EQ(s.accounts().size(), 1u);
  EXPECT_EQ(s.accounts()[0].statements, 2);
  EXPECT_EQ(s.accounts()[0].count, 2);
  EXPECT_EQ(s.accounts()[0].opening->cents, 10000);
  EXPECT_EQ(s.accounts()[0].closing->cents, 9500);
  ASSERT_EQ(s.warnings().size(), 1u);
  EXPECT_EQ(s.warnings()[0],
            "Cuenta ES9121000418450200051332: el saldo final 95,00 (extracto de la línea 11) no es el saldo inicial 90,00 "
            "más los apuntes (4,00), que dan 94,00: faltan o sobran apuntes.");
  CamtReader reader(file, 0);
  EXPECT_EQ(readAll(reader).size(), 2u);
  EXPECT_EQ(reader.closingBalance()->cents, 9500);  // the last statement's, as the bank states it
  EXPECT_EQ(reader.warnings(), s.warnings());
}

TEST_F(CamtTest, WarnsOfABatchWhoseDetailsDoNotAddUp) {
  const std::string v = "001.08";
  const StatementFile file = write(document(
      v, statement("<IBAN>ES9121000418450200051332</IBAN>", "EUR", "",
                   entry(v, "300.00", "CRDT", "BOOK", "<Dt>2026-01-10</Dt>", "R",
                         detail(v, "100.00", "CRDT", {"Dbtr", "Ana", "ES1"}, "") +
                             detail(v, "150.00", "CRDT", {"Dbtr", "Luis", "ES2"}, "")))));
  CamtSurvey& s = survey(file);
  ASSERT_EQ(s.warnings().size(), 1u);
  EXPECT_EQ(s.warnings()[0], "Cuenta ES9121000418450200051332: el lote de la línea 7 suma 250,00 en sus detalles y 300,00 en el apunte.");
}

// An entry that cannot be imported is given refused, and the next one is read.
TEST_F(CamtTest, RefusesAnEntryItCannotImportAndGoesOn) {
  const std::string v = "001.04";
  struct Case {
    const char* what;
    std::string entry;
    std::string refusal;
  } cases[] = {
      {"another currency", entry(v, "10.00", "DBIT", "BOOK", "<Dt>2026-01-05</Dt>", "X", "", "", "USD"),
       "El importe está en USD y la cuenta en EUR"},
      {"three decimals", entry(v, "10.005", "DBIT", "BOOK", "<Dt>2026-01-05</Dt>", "X", ""),
       "El importe «10.005» tiene más de dos decimales"},
      {"a decimal comma", entry(v, "10,50", "DBIT", "BOOK", "<Dt>2026-01-05</Dt>", "X", ""),
       "El importe «10,50» no es un número"},
      {"beyond 9.999.999,99", entry(v, "10000000.00", "CRDT", "BOOK", "<Dt>2026-01-05</Dt>", "X", ""),
       "El importe «10000000.00» supera 9.999.999,99"},
      {"a 30 February", entry(v, "10.00", "DBIT", "BOOK", "<Dt>2026-02-30</Dt>", "X", ""),
       "La fecha «2026-02-30» no existe"},
      {"information only", entry(v, "10.00", "DBIT", "INFO", "<Dt>2026-01-05</Dt>", "X", ""),
       "El apunte no está contabilizado: su estado es «INFO»"},
      {"no sign", entry(v, "10.00", "", "BOOK", "<Dt>2026-01-05</Dt>", "X", ""),
       "El indicador de cargo o abono «» no es CRDT ni DBIT"},
      {"a batch detail without amount",
       entry(v, "10.00", "DBIT", "BOOK", "<Dt>2026-01-05</Dt>", "X",
             detail(v, "10.00", "DBIT", {"Cdtr", "A", "ES1"}, "") + detail(v, "", "DBIT", {"Cdtr", "B", "ES2"}, "")),
       "El detalle 2 del lote no tiene importe"},
  };
  for (const Case& c : cases) {
    const std::string good = entry(v, "1.00", "CRDT", "BOOK", "<Dt>2026-01-07</Dt>", "G", "");
    const StatementFile file = write(document(v, statement("<IBAN>ES91</IBAN>", "EUR", "", c.entry + good)));
    CamtReader reader(file, 0);
    const std::vector<Transaction> t = readAll(reader);
    EXPECT_EQ(reader.failure(), "") << c.what;
    ASSERT_GE(t.size(), 2u) << c.what;
    EXPECT_EQ(t[t.size() - 2].refusal, c.refusal) << c.what;
    EXPECT_EQ(t.back().refusal, "") << c.what;
    EXPECT_EQ(t.back().cents, 100) << c.what;
  }
}

TEST_F(CamtTest, RefusesDocumentsItCannotTrust) {
  const std::string v = "001.02";
  const std::string good = twoAccounts(v);
  std::string deep = "<AddtlNtryInf>x</AddtlNtryInf>";
  for (int i = 0; i < 70; ++i) deep = "<X>" + deep + "</X>";
  struct Case {
    const char* what;
    std::string text;
    std::string failure;
  } cases[] = {
      {"entities declared in a DTD",
       "<?xml version=\"1.0\"?>\n<!DOCTYPE Document [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]>\n"
       "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.02\"><BkToCstmrStmt>&b;</BkToCstmrStmt></Document>",
       "El archivo XML declara un tipo de documento (<!DOCTYPE>, línea 2), que puede declarar entidades: no se lee un "
       "documento así."},
      {"nesting 70 deep", document(v, statement("<IBAN>ES91</IBAN>", "EUR", "", "<Ntry>" + deep + "</Ntry>")),
       "El archivo XML anida más de 64 elementos (línea 7): se rechaza."},
      {"cut short", good.substr(0, good.size() / 2), "El archivo XML termina antes de tiempo (línea 10): puede estar cortado."},
      {"a version not read", document("001.10", ""),
       "El extracto camt.053 es de la versión «001.10», que no se lee; se leen las versiones 001.02, 001.04 y 001.08."},
      {"an account report (camt.052)",
       "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.052.001.02\"><BkToCstmrAcctRpt/></Document>",
       "El archivo XML no es un extracto camt.053: su documento es «Document» de "
       "«urn:iso:std:iso:20022:tech:xsd:camt.052.001.02»."},
      {"tags that do not match", document(v, "<Stmt></Stmnt>"),
       "El archivo XML no es XML bien formado (línea 5): mismatched tag."},
      {"a statement without account", document(v, "<Stmt><Id>S</Id>" + entry(v, "1.00", "CRDT", "BOOK", "<Dt>2026-01-07</Dt>", "G", "") + "</Stmt>"),
       "El extracto de la línea 5 no dice su cuenta (Acct/Id)."},
      {"no statement", document(v, ""), "El extracto camt.053 no tiene ninguna cuenta (Stmt)."},
  };
  for (const Case& c : cases) {
    const StatementFile file = write(c.text);
    CamtSurvey& s = survey(file);
    EXPECT_EQ(s.failure(), c.failure) << c.what;
    CamtReader reader(file, 0);
    readAll(reader);
    const bool noStatement = std::string(c.what) == "no statement";
    EXPECT_EQ(reader.failure(), noStatement ? "El archivo no tiene la cuenta número 1." : c.failure) << c.what;
    EXPECT_EQ(reader.closingBalance(), std::nullopt) << c.what;
  }
}

TEST(CamtSniff, KnowsACamt053Document) {
  struct Case {
    const char* what;
    std::string head;
    bool is;
  } cases[] = {
      {"with a prologue", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.08\" "
                          "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">", true},
      {"a byte order mark and blank lines first", "\xEF\xBB\xBF\n\n  <Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.02\">", true},
      {"a version not read (the survey says why)", "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.10\">", true},
      {"a payment order", "<?xml version=\"1.0\"?><Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:pain.001.001.03\">", false},
      {"OFX 2", "<?xml version=\"1.0\"?><?OFX OFXHEADER=\"200\"?><OFX>", false},
      {"a CSV", "Fecha;Concepto;Importe\n", false},
  };
  for (const Case& c : cases) EXPECT_EQ(looksLikeCamt053(c.head), c.is) << c.what;
}

}  // namespace
}  // namespace fin::statements
