// SPDX-License-Identifier: GPL-3.0-or-later
// OFX and QFX through libofx: accounts, the mapping of each element, texts
// in UTF-8 whatever the file's charset, amounts exact, and a file cut short.
#include "statements/ofx_statement.h"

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
  EXPECT_EQ(t[2].refusal, "El importe «-12345678» supera 9.999.999,99");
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
                                            "0.07", "1.10", "19.99", "-0.29", "10000000.00", "12.3400", "0.0001"};
  std::vector<Transaction> t = readOfx(ofxWith("USASCII", "1252", {}, amounts));
  ASSERT_EQ(t.size(), amounts.size());
  const int64_t cents[] = {1, -1, 10, 123456789, -999999999, 0, 7, 110, 1999, -29, 0, 1234, 0};
  const char* refusals[] = {"", "", "", "", "", "El importe «9999999.994» tiene más de dos decimales", "", "", "", "",
                            "El importe «10000000» supera 9.999.999,99", "",
                            "El importe «0.0001» tiene más de dos decimales"};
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

}  // namespace
}  // namespace fin::statements
