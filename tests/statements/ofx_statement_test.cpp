// SPDX-License-Identifier: GPL-3.0-or-later
// OFX and QFX through libofx: accounts, the mapping of each element, texts
// in UTF-8 whatever the file's charset, amounts exact, and a file cut short.
#include "statements/ofx_statement.h"

#include "statements/ofx_scan.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "statements/reading.h"
#include "support/temp_dir.h"

namespace fin::statements {
namespace {

using test::fixture;
using test::readAll;
using test::sniffed;
using test::ymd;

TEST(OfxStatement, MapsEveryElementOfABankStatement) {
  OfxStatement statement(sniffed(fixture("ofx1_bank_1252.ofx")));
  ASSERT_EQ(statement.failure(), "");
  ASSERT_EQ(statement.accounts().size(), 1u);
  const OfxAccount& account = statement.accounts()[0];
  EXPECT_EQ(account.number, "00491500051234567892");
  EXPECT_EQ(account.type, OfxAccountType::Checking);
  EXPECT_EQ(account.currency, "EUR");
  EXPECT_EQ(account.count, 4);

  auto reader = statement.reader(0);
  std::vector<Transaction> t = readAll(*reader);
  EXPECT_EQ(reader->failure(), "");
  EXPECT_EQ(reader->bytesRead(), reader->totalBytes());
  ASSERT_EQ(t.size(), 4u);

  EXPECT_EQ(t[0].ordinal, 1);
  EXPECT_EQ(t[0].date, ymd(2026, 12, 3));
  EXPECT_EQ(t[0].cents, -4510);
  EXPECT_EQ(t[0].payee, "Supermercado Día");  // Windows-1252 in the file, UTF-8 here
  EXPECT_EQ(t[0].conceptText, "Compra con tarjeta 4B");
  EXPECT_EQ(t[0].bankId, "2026120300001");
  EXPECT_EQ(t[0].reference, "");
  EXPECT_EQ(t[0].kind, PaymentKind::Unstated);
  EXPECT_EQ(t[0].refusal, "");

  EXPECT_EQ(t[1].date, ymd(2026, 12, 5));  // a time and a zone
  EXPECT_EQ(t[1].cents, -12000);
  EXPECT_EQ(t[1].reference, "0004711");  // CHECKNUM
  EXPECT_EQ(t[1].kind, PaymentKind::Check);
  EXPECT_EQ(t[1].conceptText, "Cheque a Muñoz");  // no MEMO: the NAME

  EXPECT_EQ(t[2].date, ymd(2026, 12, 30));  // DTPOSTED, not DTUSER
  EXPECT_EQ(t[2].cents, 234567);
  EXPECT_EQ(t[2].reference, "NOM-2026-12");  // REFNUM
  EXPECT_EQ(t[2].conceptText, "Transferencia recibida €");
  EXPECT_EQ(t[2].payee, "Nómina diciembre");

  EXPECT_EQ(t[3].refusal, "El importe «-1.005» tiene más de dos decimales");
  EXPECT_EQ(t[3].date, ymd(2026, 12, 31));  // what could be read stays for the preview
  EXPECT_EQ(t[3].ordinal, 4);
}

TEST(OfxStatement, GivesTheAccountsOfAFileAndTheTransactionsOfTheOneChosen) {
  OfxStatement statement(sniffed(fixture("ofx1_two_accounts.ofx")));
  ASSERT_EQ(statement.failure(), "");
  ASSERT_EQ(statement.accounts().size(), 2u);
  EXPECT_EQ(statement.accounts()[0].type, OfxAccountType::Checking);
  EXPECT_EQ(statement.accounts()[0].count, 4);
  const OfxAccount& card = statement.accounts()[1];
  EXPECT_EQ(card.number, "4111000011112222");
  EXPECT_EQ(card.type, OfxAccountType::CreditCard);
  EXPECT_EQ(std::string(accountTypeName(card.type)), "Tarjeta de crédito");
  EXPECT_EQ(card.count, 2);
  EXPECT_NE(card.id, statement.accounts()[0].id);

  auto reader = statement.reader(1);
  std::vector<Transaction> t = readAll(*reader);
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].ordinal, 5);  // the file's fifth transaction
  EXPECT_EQ(t[0].payee, "Gasolinera");
  EXPECT_EQ(t[0].cents, -3000);
  EXPECT_EQ(t[0].kind, PaymentKind::Card);  // a credit card statement
  EXPECT_EQ(t[1].cents, 3000);
  EXPECT_EQ(t[1].bankId, "CC-2");

  EXPECT_EQ(readAll(*statement.reader(0)).size(), 4u);
}

TEST(OfxStatement, ReadsOfx2XmlAsQuickenWritesIt) {
  OfxStatement statement(sniffed(fixture("ofx2_savings.qfx")));
  ASSERT_EQ(statement.failure(), "");
  ASSERT_EQ(statement.accounts().size(), 1u);
  EXPECT_EQ(statement.accounts()[0].type, OfxAccountType::Savings);
  EXPECT_EQ(statement.accounts()[0].currency, "USD");
  std::vector<Transaction> t = readAll(*statement.reader(0));
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].payee, "Café Olé");
  EXPECT_EQ(t[0].conceptText, "Point of sale");
  EXPECT_EQ(t[0].cents, -1234);
  EXPECT_EQ(t[1].cents, 100000);
  EXPECT_EQ(t[2].refusal, "El importe «-12345678.00» supera 9.999.999,99");  // as the file writes it
}

TEST(OfxStatement, RefusesAFileCutShortBeforeGivingAnything) {
  OfxStatement statement(sniffed(fixture("ofx1_truncated.ofx")));
  EXPECT_EQ(statement.failure(),
            "El archivo OFX está incompleto: termina antes de cerrar </OFX> (quizá la descarga se cortó). "
            "No se ha leído ninguna transacción.");
  EXPECT_TRUE(statement.accounts().empty());
}

// Writes an OFX 1 file with `texts` as NAMEs under the given header
// charset, its bytes as they are.
std::string ofxWith(const std::string& encoding, const std::string& charset, const std::vector<std::string>& names,
                    const std::vector<std::string>& amounts = {}) {
  std::string text = "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nSECURITY:NONE\nENCODING:" + encoding +
                     "\nCHARSET:" + charset +
                     "\nCOMPRESSION:NONE\nOLDFILEUID:NONE\nNEWFILEUID:NONE\n\n<OFX><BANKMSGSRSV1><STMTTRNRS><TRNUID>1"
                     "<STATUS><CODE>0<SEVERITY>INFO</STATUS><STMTRS><CURDEF>EUR<BANKACCTFROM><BANKID>1<ACCTID>2"
                     "<ACCTTYPE>CHECKING</BANKACCTFROM><BANKTRANLIST><DTSTART>20260101<DTEND>20260131\n";
  for (size_t i = 0; i < std::max(names.size(), amounts.size()); ++i) {
    text += "<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20260102<TRNAMT>" + (i < amounts.size() ? amounts[i] : "-1.00") +
            "<FITID>F" + std::to_string(i) + "<NAME>" + (i < names.size() ? names[i] : "x") + "</STMTTRN>\n";
  }
  return text + "</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>\n";
}

std::vector<Transaction> readOfx(const std::string& bytes) {
  fin::test::TempDir dir;
  std::ofstream(dir / "s.ofx", std::ios::binary) << bytes;
  OfxStatement statement(sniffed((dir / "s.ofx").string()));
  EXPECT_EQ(statement.failure(), "");
  if (statement.accounts().empty()) return {};
  return readAll(*statement.reader(0));
}

TEST(OfxStatement, GivesUtf8WhateverTheHeaderSays) {
  struct Case {
    const char* what;
    std::string encoding, charset, name;
  } cases[] = {
      {"UTF-8 as the header says", "UTF-8", "NONE", "Ñandú \xE2\x82\xAC"},
      {"UTF-8 under a header saying 1252", "USASCII", "1252", "Ñandú \xE2\x82\xAC"},
      {"Windows-1252 as the header says", "USASCII", "1252", "\xD1" "and\xFA \x80"},
      {"Windows-1252 under a header saying ISO-8859-1", "USASCII", "ISO-8859-1", "\xD1" "and\xFA \x80"},
      {"Windows-1252 under a header saying UTF-8", "UTF-8", "NONE", "\xD1" "and\xFA \x80"},
  };
  for (const Case& c : cases) {
    std::vector<Transaction> t = readOfx(ofxWith(c.encoding, c.charset, {c.name}));
    ASSERT_EQ(t.size(), 1u) << c.what;
    EXPECT_EQ(t[0].payee, "Ñandú €") << c.what;
  }
}

TEST(OfxStatement, TurnsAmountsIntoExactHundredths) {
  const std::vector<std::string> amounts = {"0.01", "-0.01", "0.1", "1234567.89", "-9999999.99", "9999999.994",
                                            "0.07", "1.10", "19.99", "-0.29", "10000000.00", "12.3400", "0.0001",
                                            "-12,50", "+7.00", "1,234.56", "1.234,56", "1.234", "12a"};
  std::vector<Transaction> t = readOfx(ofxWith("USASCII", "1252", {}, amounts));
  ASSERT_EQ(t.size(), amounts.size());
  const int64_t cents[] = {1, -1, 10, 123456789, -999999999, 0, 7, 110, 1999, -29, 0, 1234, 0, -1250, 700, 123456, 123456,
                           0, 0};
  const char* refusals[] = {"", "", "", "", "", "El importe «9999999.994» tiene más de dos decimales", "", "", "", "",
                            "El importe «10000000.00» supera 9.999.999,99", "",
                            "El importe «0.0001» tiene más de dos decimales", "", "", "", "",
                            "El importe «1.234» tiene más de dos decimales", "El importe «12a» no es un número"};
  for (size_t i = 0; i < amounts.size(); ++i) {
    EXPECT_EQ(t[i].refusal, refusals[i]) << amounts[i];
    if (t[i].refusal.empty()) {
      EXPECT_EQ(t[i].cents, cents[i]) << amounts[i];
    }
  }
}

TEST(OfxStatement, TakesTheUserDateWhenThereIsNoPostedOne) {
  std::string bytes = ofxWith("USASCII", "1252", {"Sin fecha contable", "Sin fechas"});
  bytes.replace(bytes.find("<DTPOSTED>20260102"), 18, "<DTUSER>20260111");
  bytes.replace(bytes.find("<DTPOSTED>20260102"), 18, "");
  std::vector<Transaction> t = readOfx(bytes);
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].date, ymd(2026, 1, 11));
  EXPECT_EQ(t[0].refusal, "");
  EXPECT_TRUE(t[1].date.isNull());
  EXPECT_EQ(t[1].refusal, "La transacción no tiene fecha (DTPOSTED)");
}

TEST(OfxStatement, SaysNothingOnTheStandardError) {
  // libofx reports its parser's complaints on stderr unless told not to.
  fin::test::TempDir dir;
  std::string bytes = ofxWith("USASCII", "1252", {"Uno"});
  bytes.replace(bytes.find("<TRNTYPE>DEBIT"), 14, "<TRNTYPE>DEBIT<NOTANELEMENT>1");
  std::ofstream(dir / "s.ofx", std::ios::binary) << bytes;
  const int saved = dup(STDERR_FILENO);
  FILE* capture = std::fopen((dir / "stderr.txt").c_str(), "w");
  dup2(fileno(capture), STDERR_FILENO);
  OfxStatement statement(sniffed((dir / "s.ofx").string()));
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  std::fclose(capture);
  EXPECT_EQ(statement.failure(), "");
  EXPECT_EQ(std::filesystem::file_size(dir / "stderr.txt"), 0u);
}

// An OFX file of one checking account whose transactions hold `bodies`
// (what goes between <STMTTRN> and </STMTTRN>), in OFX 1 SGML or OFX 2 XML.
std::string ofxOf(const std::vector<std::string>& bodies, bool xml) {
  std::string text = xml ? "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<?OFX OFXHEADER=\"200\" VERSION=\"220\" "
                           "SECURITY=\"NONE\" OLDFILEUID=\"NONE\" NEWFILEUID=\"NONE\"?>\n"
                         : "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nSECURITY:NONE\nENCODING:USASCII\nCHARSET:1252\n"
                           "COMPRESSION:NONE\nOLDFILEUID:NONE\nNEWFILEUID:NONE\n\n";
  text += xml ? "<OFX><BANKMSGSRSV1><STMTTRNRS><TRNUID>1</TRNUID><STATUS><CODE>0</CODE><SEVERITY>INFO</SEVERITY>"
                "</STATUS><STMTRS><CURDEF>EUR</CURDEF><BANKACCTFROM><BANKID>1</BANKID><ACCTID>2</ACCTID><ACCTTYPE>"
                "CHECKING</ACCTTYPE></BANKACCTFROM><BANKTRANLIST><DTSTART>20240101</DTSTART><DTEND>20241231</DTEND>\n"
              : "<OFX><BANKMSGSRSV1><STMTTRNRS><TRNUID>1<STATUS><CODE>0<SEVERITY>INFO</STATUS><STMTRS><CURDEF>EUR"
                "<BANKACCTFROM><BANKID>1<ACCTID>2<ACCTTYPE>CHECKING</BANKACCTFROM><BANKTRANLIST><DTSTART>20240101"
                "<DTEND>20241231\n";
  for (const std::string& body : bodies) text += "<STMTTRN>" + body + "</STMTTRN>\n";
  return text + "</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>\n";
}

// One element of a transaction's body: "<X>v" in SGML, "<X>v</X>" in XML.
std::string element(const std::string& name, const std::string& value, bool xml) {
  return "<" + name + ">" + value + (xml ? "</" + name + ">" : "\n");
}

// The date as the bank wrote it: never moved by a time zone, never rolled over.
TEST(OfxStatement, ReadsTheBanksDateAsWritten) {
  struct Case {
    const char* posted;  // DTPOSTED; "" for none
    const char* user;    // DTUSER; "" for none
    int y, m, d;         // y == 0: refused
    const char* refusal;
  } cases[] = {
      {"20240115", "", 2024, 1, 15, ""},
      {"20240115223000.000[-5:EST]", "", 2024, 1, 15, ""},  // the 16th in UTC
      {"20240115003000[+14:LINT]", "", 2024, 1, 15, ""},    // the 14th in UTC
      {"20240115120000", "20240110", 2024, 1, 15, ""},
      {"20240229", "", 2024, 2, 29, ""},
      {"2024-01-15", "", 2024, 1, 15, ""},  // libofx answers "today"
      {"", "20240111", 2024, 1, 11, ""},
      {"20240231", "", 0, 0, 0, "La fecha «20240231» no existe"},  // libofx gives 2 March
      {"20241301", "", 0, 0, 0, "La fecha «20241301» no existe"},
      {"20230229", "", 0, 0, 0, "La fecha «20230229» no existe"},
      {"99991231", "", 0, 0, 0, "La fecha «99991231» no está entre los años 1900 y 2199"},
      {"17520914", "", 0, 0, 0, "La fecha «17520914» no está entre los años 1900 y 2199"},
      {"15/01/2024", "", 0, 0, 0, "«15/01/2024» no es una fecha"},
      {"", "", 0, 0, 0, "La transacción no tiene fecha (DTPOSTED)"},
  };
  for (bool xml : {false, true}) {
    std::vector<std::string> bodies;
    for (size_t i = 0; i < std::size(cases); ++i) {
      const Case& c = cases[i];
      std::string body = element("TRNTYPE", "DEBIT", xml);
      if (*c.posted) body += element("DTPOSTED", c.posted, xml);
      if (*c.user) body += element("DTUSER", c.user, xml);
      body += element("TRNAMT", "-1.00", xml) + element("FITID", "F" + std::to_string(i), xml) + element("NAME", "x", xml);
      bodies.push_back(body);
    }
    std::vector<Transaction> t = readOfx(ofxOf(bodies, xml));
    ASSERT_EQ(t.size(), std::size(cases)) << xml;
    for (size_t i = 0; i < t.size(); ++i) {
      const Case& c = cases[i];
      EXPECT_EQ(t[i].refusal, c.refusal) << c.posted << (xml ? " XML" : " SGML");
      if (c.y != 0) {
        EXPECT_EQ(t[i].date, ymd(c.y, c.m, c.d)) << c.posted << (xml ? " XML" : " SGML");
      } else {
        EXPECT_TRUE(t[i].date.isNull()) << c.posted;
      }
      EXPECT_EQ(t[i].cents, -100) << c.posted;
      EXPECT_EQ(t[i].bankId, "F" + std::to_string(i));
    }
  }
}

// A FITID met twice with other values is two transactions, each with its own values.
TEST(OfxStatement, GivesEachTransactionOfARepeatedFitidItsOwnValues) {
  const std::vector<std::string> bodies = {
      "<TRNTYPE>DEBIT<DTPOSTED>20240105<TRNAMT>-1.00<FITID>SAME<NAME>Uno\n",
      "<TRNTYPE>DEBIT<DTPOSTED>20240106<TRNAMT>-2.00<FITID>SAME<NAME>Dos\n",
      "<TRNTYPE>DEBIT<DTPOSTED>20240107<TRNAMT>-3.00<NAME>Sin FITID\n",
      "<TRNTYPE>DEBIT<DTPOSTED>20240108<TRNAMT>-4.00<FITID>SAME<NAME>Tres\n",
  };
  std::vector<Transaction> t = readOfx(ofxOf(bodies, false));
  ASSERT_EQ(t.size(), 4u);
  for (size_t i = 0; i < t.size(); ++i) {
    EXPECT_EQ(t[i].date, ymd(2024, 1, static_cast<int>(5 + i))) << i;
    EXPECT_EQ(t[i].cents, -100 * static_cast<int64_t>(i + 1)) << i;
    EXPECT_EQ(t[i].refusal, "") << i;
  }
  EXPECT_EQ(t[2].bankId, "");
  EXPECT_EQ(t[3].bankId, "SAME");
}

// Only an investment account's cash comes in; each trade is given refused and counted.
TEST(OfxStatement, RefusesInvestmentTradesAndReadsTheirAccountsCash) {
  OfxStatement statement(sniffed(fixture("ofx1_investment.ofx")));
  ASSERT_EQ(statement.failure(), "");
  ASSERT_EQ(statement.accounts().size(), 1u);
  EXPECT_EQ(statement.accounts()[0].type, OfxAccountType::Investment);
  EXPECT_EQ(statement.accounts()[0].count, 8);
  std::vector<Transaction> t = readAll(*statement.reader(0));
  ASSERT_EQ(t.size(), 8u);
  struct Expected {
    const char* bankId;
    const char* refusal;  // "" for cash read
  } expected[] = {
      {"INV-1", ""},
      {"INV-2", "Es una operación de inversión (compra de acciones), no un movimiento de dinero de la cuenta: solo se "
                "importan los movimientos de efectivo"},
      {"INV-3", "Es una operación de inversión (compra de participaciones de un fondo), no un movimiento de dinero de "
                "la cuenta: solo se importan los movimientos de efectivo"},
      {"INV-4", "Es una operación de inversión (reinversión de rendimientos), no un movimiento de dinero de la cuenta: "
                "solo se importan los movimientos de efectivo"},
      {"INV-5", ""},
      {"INV-6", "Es una operación de inversión (rendimiento de un valor), no un movimiento de dinero de la cuenta: solo "
                "se importan los movimientos de efectivo"},
      {"INV-7", "Es una operación de inversión (venta de acciones), no un movimiento de dinero de la cuenta: solo se "
                "importan los movimientos de efectivo"},
      {"INV-8", "Es una operación de inversión (traspaso de valores), no un movimiento de dinero de la cuenta: solo se "
                "importan los movimientos de efectivo"},
  };
  for (size_t i = 0; i < t.size(); ++i) {
    EXPECT_EQ(t[i].bankId, expected[i].bankId) << i;
    EXPECT_EQ(t[i].refusal, expected[i].refusal) << i;
    EXPECT_EQ(t[i].ordinal, static_cast<int64_t>(i + 1));
  }
  EXPECT_EQ(t[0].date, ymd(2024, 1, 2));
  EXPECT_EQ(t[0].cents, 500000);
  EXPECT_EQ(t[0].payee, "Transfer in");
  EXPECT_EQ(t[4].date, ymd(2024, 1, 15));  // late on the 15th in New York
  EXPECT_EQ(t[4].cents, -999);
  EXPECT_EQ(t[1].date, ymd(2024, 1, 5));  // a trade's settlement day, shown beside its refusal
  EXPECT_EQ(t[1].cents, -150500);
}

// Two accounts of one number are told apart by type, currency and bank;
// two statements of one account are one account.
TEST(OfxStatement, TellsApartAccountsOfOneNumber) {
  OfxStatement statement(sniffed(fixture("ofx1_same_number.ofx")));
  ASSERT_EQ(statement.failure(), "");
  const std::vector<OfxAccount>& a = statement.accounts();
  ASSERT_EQ(a.size(), 4u);
  struct Expected {
    OfxAccountType type;
    const char* currency;
    const char* bank;
    int64_t count;
    const char* label;
  } expected[] = {
      {OfxAccountType::Checking, "EUR", "0049", 9, "111, cuenta corriente, EUR, 9 movimientos, banco 0049"},
      {OfxAccountType::Savings, "EUR", "0049", 1, "111, cuenta de ahorro, EUR, 1 movimiento"},
      {OfxAccountType::Checking, "USD", "0049", 1, "111, cuenta corriente, USD, 1 movimiento"},
      {OfxAccountType::Checking, "EUR", "2100", 1, "111, cuenta corriente, EUR, 1 movimiento, banco 2100"},
  };
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].number, "111") << i;
    EXPECT_EQ(a[i].type, expected[i].type) << i;
    EXPECT_EQ(a[i].currency, expected[i].currency) << i;
    EXPECT_EQ(a[i].bank, expected[i].bank) << i;
    EXPECT_EQ(a[i].count, expected[i].count) << i;
    EXPECT_EQ(statement.accountLabel(i), expected[i].label) << i;
  }
  std::vector<Transaction> first = readAll(*statement.reader(0));
  ASSERT_EQ(first.size(), 9u);
  EXPECT_EQ(first[8].payee, "Febrero");  // the same account's second statement
  EXPECT_EQ(first[8].ordinal, 11);  // its place among all the file's transactions
  std::vector<Transaction> dollars = readAll(*statement.reader(2));
  ASSERT_EQ(dollars.size(), 1u);
  EXPECT_EQ(dollars[0].payee, "Dollars");
}

// LEDGERBAL is the balance each account closes with: of several statements, the latest.
TEST(OfxStatement, StatesTheBalanceEachAccountClosesWith) {
  OfxStatement statement(sniffed(fixture("ofx1_same_number.ofx")));
  ASSERT_EQ(statement.failure(), "");
  struct Expected {
    std::optional<int64_t> cents;
    int y, m, d;
  } expected[] = {
      {122956, 2024, 2, 29},  // the February statement's, not January's 1.234,56
      {500000, 2024, 1, 31},
      {std::nullopt, 0, 0, 0},  // no LEDGERBAL
      {std::nullopt, 0, 0, 0},  // "99.9x" cannot be read: no balance rather than libofx's 99.9
  };
  for (size_t i = 0; i < std::size(expected); ++i) {
    auto reader = statement.reader(i);
    (void)readAll(*reader);
    const std::optional<StatedBalance> closing = reader->closingBalance();
    ASSERT_EQ(closing.has_value(), expected[i].cents.has_value()) << i;
    EXPECT_EQ(statement.accounts()[i].closingBalance.has_value(), expected[i].cents.has_value()) << i;
    if (closing) {
      EXPECT_EQ(closing->cents, *expected[i].cents) << i;
      EXPECT_EQ(closing->date, ymd(expected[i].y, expected[i].m, expected[i].d)) << i;
    }
  }

  OfxStatement card(sniffed(fixture("ofx2_card.qfx")));
  ASSERT_EQ(card.failure(), "");
  auto reader = card.reader(0);
  (void)readAll(*reader);
  ASSERT_TRUE(reader->closingBalance());
  EXPECT_EQ(reader->closingBalance()->cents, -8000);
  EXPECT_EQ(reader->closingBalance()->date, ymd(2024, 1, 31));  // 23:59:59 in New York is still the 31st
}

// How money went out, as the file says it; the other party's account where it is given.
TEST(OfxStatement, TakesHowItWasPaidAndTheOtherPartysAccountFromTheFile) {
  OfxStatement statement(sniffed(fixture("ofx1_same_number.ofx")));
  ASSERT_EQ(statement.failure(), "");
  std::vector<Transaction> t = readAll(*statement.reader(0));
  ASSERT_EQ(t.size(), 9u);
  struct Expected {
    PaymentKind kind;
    const char* reference;
    const char* counterparty;
  } expected[] = {
      {PaymentKind::Check, "4711", ""},      // CHECK with its CHECKNUM
      {PaymentKind::Check, "4712", ""},      // a CHECKNUM alone
      {PaymentKind::Cash, "", ""},           // ATM
      {PaymentKind::Cash, "", ""},           // CASH
      {PaymentKind::Unstated, "", ""},       // POS of a bank account
      {PaymentKind::Unstated, "", "ES7600491500051234567899"},  // BANKACCTTO
      {PaymentKind::Unstated, "", "4111000011112222"},          // CCACCTTO
      {PaymentKind::Cash, "", ""},           // money in at a cash machine
      {PaymentKind::Unstated, "", ""},
  };
  for (size_t i = 0; i < t.size(); ++i) {
    EXPECT_EQ(t[i].kind, expected[i].kind) << i;
    EXPECT_EQ(t[i].reference, expected[i].reference) << i;
    EXPECT_EQ(t[i].counterpartyAccount, expected[i].counterparty) << i;
    EXPECT_EQ(t[i].refusal, "") << i;
  }
  EXPECT_EQ(t[5].cents, -30000);

  OfxStatement card(sniffed(fixture("ofx2_card.qfx")));
  ASSERT_EQ(card.failure(), "");
  ASSERT_EQ(card.accounts().size(), 1u);
  EXPECT_EQ(card.accounts()[0].type, OfxAccountType::CreditCard);
  std::vector<Transaction> c = readAll(*card.reader(0));
  ASSERT_EQ(c.size(), 5u);
  EXPECT_EQ(c[0].kind, PaymentKind::Card);
  EXPECT_EQ(c[0].date, ymd(2024, 1, 15));
  EXPECT_EQ(c[1].kind, PaymentKind::Cash);  // a cash advance
  EXPECT_EQ(c[2].date, ymd(2024, 1, 20));   // "2024-01-20"
  EXPECT_EQ(c[2].valueDate, ymd(2024, 1, 22));
  EXPECT_EQ(c[2].payee, "Payment & thanks");
  EXPECT_EQ(c[2].cents, 4500);
  EXPECT_EQ(c[3].refusal, "La fecha «20240231» no existe");
  EXPECT_EQ(c[4].kind, PaymentKind::Check);
  EXPECT_EQ(c[4].reference, "101");
  for (size_t i : {0u, 1u, 2u, 4u}) EXPECT_EQ(c[i].refusal, "") << i;
}

OfxScan scanText(const std::string& text) {
  fin::test::TempDir dir;
  std::ofstream(dir / "s.ofx", std::ios::binary) << text;
  StatementFile file{.path = (dir / "s.ofx").string(), .format = Format::Ofx, .size = static_cast<int64_t>(text.size())};
  return scanOfx(file);
}

// The scan of the file's own text: SGML and XML alike, whatever stands between the values.
TEST(OfxScan, TakesEachValueAsWrittenWhereverItStands) {
  const std::string account = "<STMTRS><BANKACCTFROM><BANKID>9<ACCTID>ES11</BANKACCTFROM><BANKTRANLIST>";
  const std::string close = "</BANKTRANLIST><LEDGERBAL><BALAMT>10.50<DTASOF>20240131</LEDGERBAL></STMTRS>";
  struct Case {
    const char* what;
    std::string text;
    const char* posted;
    const char* amount;
    const char* fitId;
    const char* counterparty;
  } cases[] = {
      {"SGML on one line", account + "<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20240105<TRNAMT>-1.00<FITID>A</STMTTRN>" + close,
       "20240105", "-1.00", "A", ""},
      {"XML", account + "<STMTTRN><TRNTYPE>DEBIT</TRNTYPE><DTPOSTED>20240105</DTPOSTED><TRNAMT>-1.00</TRNAMT>"
                        "<FITID>A</FITID></STMTTRN>" + close,
       "20240105", "-1.00", "A", ""},
      {"lower case, spaces and line ends", account + "<stmttrn>\n  <dtposted> 20240105 \n  <trnamt>\n-1.00\n<fitid>A\n</stmttrn>" + close,
       "20240105", "-1.00", "A", ""},
      {"an empty leaf", account + "<STMTTRN><MEMO><DTPOSTED>20240105<NAME><TRNAMT>-1.00<FITID>A</STMTTRN>" + close,
       "20240105", "-1.00", "A", ""},
      {"a comment", account + "<STMTTRN><!-- <FITID>B <DTPOSTED>19991231 --><DTPOSTED>20240105<TRNAMT>-1.00<FITID>A</STMTTRN>" + close,
       "20240105", "-1.00", "A", ""},
      {"entities", account + "<STMTTRN><DTPOSTED>20240105<TRNAMT>-1.00<FITID>A&amp;B&#59;</STMTTRN>" + close, "20240105",
       "-1.00", "A&B;", ""},
      {"a < in a text", account + "<STMTTRN><NAME>A < B\n<DTPOSTED>20240105<TRNAMT>-1.00<FITID>A</STMTTRN>" + close,
       "20240105", "-1.00", "A", ""},
      {"the other party's account", account + "<STMTTRN><DTPOSTED>20240105<BANKACCTTO><BANKID>1<ACCTID>ES22<ACCTTYPE>"
                                            "SAVINGS</BANKACCTTO><TRNAMT>-1.00<FITID>A</STMTTRN>" + close,
       "20240105", "-1.00", "A", "ES22"},
      {"CDATA", account + "<STMTTRN><DTPOSTED>20240105<TRNAMT>-1.00<FITID><![CDATA[A>]]></FITID></STMTTRN>" + close,
       "20240105", "-1.00", "A>", ""},
  };
  for (const Case& c : cases) {
    const OfxScan scan = scanText("OFXHEADER:100\nDATA:OFXSGML\n\n<OFX>" + c.text + "</OFX>\n");
    ASSERT_EQ(scan.failure, "") << c.what;
    ASSERT_EQ(scan.transactions.size(), 1u) << c.what;
    const OfxScannedTransaction& t = scan.transactions[0];
    EXPECT_EQ(t.element, "STMTTRN") << c.what;
    EXPECT_FALSE(t.isTrade()) << c.what;
    EXPECT_EQ(t.posted, c.posted) << c.what;
    EXPECT_EQ(t.amount, c.amount) << c.what;
    EXPECT_EQ(t.fitId, c.fitId) << c.what;
    EXPECT_EQ(t.counterpartyAccount, c.counterparty) << c.what;
    EXPECT_EQ(t.account, 0u) << c.what;
    ASSERT_EQ(scan.accounts.size(), 1u) << c.what;
    EXPECT_EQ(scan.accounts[0].number, "ES11") << c.what;  // never the other party's
    EXPECT_EQ(scan.accounts[0].balanceAmount, "10.50") << c.what;
    EXPECT_EQ(scan.accounts[0].balanceDate, "20240131") << c.what;
  }
}

TEST(OfxScan, GivesTradesAndTheAccountEachTransactionFollows) {
  const OfxScan scan = scanText(
      "<OFX><ACCTINFORS><BANKACCTINFO><BANKACCTFROM><ACCTID>LIST</BANKACCTFROM></BANKACCTINFO></ACCTINFORS>"
      "<INVSTMTRS><INVACCTFROM><BROKERID>b<ACCTID>INV</INVACCTFROM><INVTRANLIST>"
      "<INVBANKTRAN><STMTTRN><TRNTYPE>CREDIT<DTPOSTED>20240102<TRNAMT>5.00<FITID>C</STMTTRN></INVBANKTRAN>"
      "<BUYSTOCK><INVBUY><INVTRAN><FITID>T<DTTRADE>20240103<DTSETTLE>20240105</INVTRAN><TOTAL>-10.00</INVBUY></BUYSTOCK>"
      "</INVTRANLIST></INVSTMTRS>"
      "<STMTRS><BANKACCTFROM><ACCTID>BANK</BANKACCTFROM><BANKTRANLIST>"
      "<STMTTRN><DTPOSTED>20240106<TRNAMT>-1.00<FITID>B</STMTTRN></BANKTRANLIST></STMTRS></OFX>");
  ASSERT_EQ(scan.accounts.size(), 3u);
  EXPECT_EQ(scan.accounts[0].number, "LIST");
  EXPECT_EQ(scan.accounts[1].number, "INV");
  EXPECT_EQ(scan.accounts[2].number, "BANK");
  ASSERT_EQ(scan.transactions.size(), 3u);
  EXPECT_EQ(scan.transactions[0].fitId, "C");
  EXPECT_EQ(scan.transactions[0].account, 1u);
  EXPECT_FALSE(scan.transactions[0].isTrade());
  EXPECT_EQ(scan.transactions[1].element, "BUYSTOCK");
  EXPECT_TRUE(scan.transactions[1].isTrade());
  EXPECT_EQ(scan.transactions[1].fitId, "T");
  EXPECT_EQ(scan.transactions[1].posted, "20240105");
  EXPECT_EQ(scan.transactions[1].initiated, "20240103");
  EXPECT_EQ(scan.transactions[1].amount, "-10.00");
  EXPECT_EQ(scan.transactions[2].account, 2u);
}

}  // namespace
}  // namespace fin::statements
