// SPDX-License-Identifier: GPL-3.0-or-later
// Norma 43: files built here record by record from the norm's columns, read
// through the survey and the reader — every record type, several accounts,
// the framing banks get wrong, the balance checks and each refusal.
#include "statements/norma43_statement.h"

#include <gtest/gtest.h>

#include <fstream>

#include "statements/reading.h"
#include "support/temp_dir.h"

namespace fin::statements {
namespace {

using test::readAll;
using test::ymd;

std::string digits(int64_t n, size_t width) {
  std::string text = std::to_string(n);
  return std::string(width - std::min(width, text.size()), '0') + text;
}
std::string padded(std::string text, size_t width) {
  text.resize(width, ' ');
  return text;
}

std::string header11(const std::string& account, const std::string& from, const std::string& to, char sign, int64_t cents,
                     const std::string& currency, const std::string& name, const std::string& bank = "00491234") {
  return "11" + bank + account + from + to + sign + digits(cents, 14) + currency + "3" + padded(name, 26) + "   ";
}
std::string move22(const std::string& date, const std::string& value, const std::string& common, const std::string& own,
                   char sign, int64_t cents, const std::string& document = "0000000000",
                   const std::string& reference1 = "000000000000", const std::string& reference2 = "0000000000000000") {
  return "22    1234" + date + value + common + own + sign + digits(cents, 14) + document + reference1 + reference2;
}
std::string concept23(const std::string& code, const std::string& first, const std::string& second = "") {
  return "23" + code + padded(first, 38) + padded(second, 38);
}
std::string currency24(const std::string& currency, int64_t cents) {
  return padded("2401" + currency + digits(cents, 14), 80);
}
std::string end33(const std::string& account, int debits, int64_t debitSum, int credits, int64_t creditSum, char sign,
                  int64_t closing, const std::string& currency, const std::string& bank = "00491234") {
  return "33" + bank + account + digits(debits, 5) + digits(debitSum, 14) + digits(credits, 5) + digits(creditSum, 14) +
         sign + digits(closing, 14) + currency + "    ";
}
std::string end88(int records) { return padded("88" + std::string(18, '9') + digits(records, 6), 80); }

// Two accounts with every record type; "Cuenta nómina" and "María" in Latin-1.
std::vector<std::string> twoAccounts() {
  return {
      header11("0123456789", "260101", "260131", '2', 100000, "978", "Cuenta n\xF3mina"),
      move22("260105", "260105", "15", "123", '2', 150000),
      concept23("01", "NOMINA ENERO", "EMPRESA S.L."),
      concept23("02", "Paga de Mar\xED" "a"),
      move22("260110", "260111", "12", "408", '1', 4567, "0000012345", "000000000000", "5540XXXXXXXX3014"),
      move22("260115", "260115", "11", "000", '1', 6000),
      move22("260120", "260120", "13", "010", '1', 2000),
      concept23("01", "COMPRA AMAZON.COM"),
      currency24("840", 2350),
      end33("0123456789", 3, 12567, 1, 150000, '2', 237433, "978"),
      header11("9999999999", "260201", "260228", '1', 5000, "840", "Dolares", "21000001"),
      move22("260201", "000000", "01", "001", '1', 10000, "0000000777"),
      end33("9999999999", 1, 10000, 0, 0, '1', 15000, "840", "21000001"),
      end88(13),
  };
}

std::string joined(const std::vector<std::string>& records, const std::string& end) {
  std::string text;
  for (const std::string& r : records) text += r + end;
  return text;
}

class Norma43Test : public ::testing::Test {
 protected:
  StatementFile write(const std::string& text) {
    const auto path = dir_ / ("s" + std::to_string(++files_) + ".n43");
    std::ofstream(path, std::ios::binary) << text;
    return StatementFile{.path = path.string(), .format = Format::Csv, .encoding = Encoding::Windows1252,
                         .size = static_cast<int64_t>(text.size()), .textStart = 0};
  }
  Norma43Survey& survey(const StatementFile& file) {
    survey_ = std::make_unique<Norma43Survey>(file);
    survey_->finish();
    return *survey_;
  }

  fin::test::TempDir dir_;
  int files_ = 0;
  std::unique_ptr<Norma43Survey> survey_;
};

TEST_F(Norma43Test, ListsEveryAccountWithItsBalancesAndReadsEachRecordType) {
  const StatementFile file = write(joined(twoAccounts(), "\r\n"));
  Norma43Survey& s = survey(file);
  ASSERT_EQ(s.failure(), "");
  EXPECT_TRUE(s.warnings().empty()) << s.warnings().front();
  EXPECT_EQ(s.bytesRead(), s.totalBytes());
  ASSERT_EQ(s.accounts().size(), 2u);
  const Norma43Account& a = s.accounts()[0];
  EXPECT_EQ(a.displayNumber(), "0049 1234 0123456789");
  EXPECT_EQ(a.currency, "EUR");
  EXPECT_EQ(a.name, "Cuenta nómina");
  EXPECT_EQ(a.from, ymd(2026, 1, 1));
  EXPECT_EQ(a.to, ymd(2026, 1, 31));
  EXPECT_EQ(a.count, 4);
  EXPECT_EQ(a.line, 1);
  EXPECT_EQ(a.opening.cents, 100000);
  ASSERT_TRUE(a.closing);
  EXPECT_EQ(a.closing->cents, 237433);
  EXPECT_EQ(a.closing->date, ymd(2026, 1, 31));
  const Norma43Account& b = s.accounts()[1];
  EXPECT_EQ(b.displayNumber(), "2100 0001 9999999999");
  EXPECT_EQ(b.currency, "USD");
  EXPECT_EQ(b.opening.cents, -5000);  // debe: the account owed
  EXPECT_EQ(b.closing->cents, -15000);

  Norma43Reader reader(file, 0);
  EXPECT_EQ(reader.closingBalance(), std::nullopt);  // not before the reading
  const std::vector<Transaction> t = readAll(reader);
  EXPECT_EQ(reader.failure(), "");
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[0].ordinal, 1);
  EXPECT_EQ(t[0].line, 2);
  EXPECT_EQ(t[0].date, ymd(2026, 1, 5));
  EXPECT_EQ(t[0].cents, 150000);
  EXPECT_EQ(t[0].conceptText, "NOMINA ENERO EMPRESA S.L. Paga de María");  // the 23 lines joined
  EXPECT_EQ(t[0].category, "Nóminas");
  EXPECT_EQ(t[0].reference, "");  // all zeros
  EXPECT_EQ(t[0].bankId, "");
  EXPECT_EQ(t[0].refusal, "");

  EXPECT_EQ(t[1].cents, -4567);
  EXPECT_EQ(t[1].valueDate, ymd(2026, 1, 11));
  EXPECT_EQ(t[1].conceptText, "5540XXXXXXXX3014");  // no 23: reference 2
  EXPECT_EQ(t[1].reference, "0000012345");
  EXPECT_EQ(t[1].kind, PaymentKind::Card);
  EXPECT_EQ(t[1].line, 5);

  EXPECT_EQ(t[2].kind, PaymentKind::Cash);
  EXPECT_EQ(t[2].category, "Cajero");
  EXPECT_EQ(t[2].conceptText, "Cajero 000");  // nothing else: the concepts' codes

  EXPECT_EQ(t[3].conceptText, "COMPRA AMAZON.COM (23,50 USD)");  // the 24's amount after the text
  EXPECT_EQ(t[3].category, "Extranjero");
  EXPECT_EQ(t[3].kind, PaymentKind::Unstated);
  EXPECT_EQ(reader.openingBalance()->cents, 100000);
  ASSERT_TRUE(reader.closingBalance());
  EXPECT_EQ(reader.closingBalance()->cents, 237433);
  EXPECT_TRUE(reader.warnings().empty());
  EXPECT_EQ(reader.bytesRead(), reader.totalBytes());

  Norma43Reader second(file, 1);
  const std::vector<Transaction> u = readAll(second);
  ASSERT_EQ(u.size(), 1u);
  EXPECT_EQ(u[0].ordinal, 5);  // among all the file's movements
  EXPECT_EQ(u[0].kind, PaymentKind::Check);
  EXPECT_EQ(u[0].reference, "0000000777");
  EXPECT_EQ(u[0].valueDate, Date());  // "000000": none
  EXPECT_EQ(u[0].conceptText, "Talones 001");
  EXPECT_EQ(second.closingBalance()->cents, -15000);

  Norma43Reader none(file, 2);
  EXPECT_TRUE(readAll(none).empty());
  EXPECT_EQ(none.failure(), "El archivo no tiene la cuenta número 3.");
}

// The same statement framed as different banks write it reads the same.
TEST_F(Norma43Test, ReadsTheFramingsBanksUse) {
  auto trimmedRecords = [] {
    std::vector<std::string> records = twoAccounts();
    for (std::string& r : records) r.erase(r.find_last_not_of(' ') + 1);
    return records;
  };
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"CR LF, 80 columns", joined(twoAccounts(), "\r\n")},
      {"LF, trailing spaces left out", joined(trimmedRecords(), "\n")},
      {"CR LF trimmed, blank lines and a DOS end mark", joined(trimmedRecords(), "\r\n") + "\r\n\x1A"},
      {"a line of 80 spaces", std::string(80, ' ') + "\n" + joined(twoAccounts(), "\n") + std::string(80, ' ') + "\n"},
      {"no line end after the 88", joined(twoAccounts(), "\n").substr(0, joined(twoAccounts(), "\n").size() - 1)},
      {"spaces past column 80", joined(twoAccounts(), "   \n")},
  };
  for (const Case& c : cases) {
    const StatementFile file = write(c.text);
    Norma43Survey& s = survey(file);
    EXPECT_EQ(s.failure(), "") << c.what;
    EXPECT_TRUE(s.warnings().empty()) << c.what << ": " << s.warnings().front();
    ASSERT_EQ(s.accounts().size(), 2u) << c.what;
    EXPECT_EQ(s.accounts()[0].name, "Cuenta nómina") << c.what;
    Norma43Reader reader(file, 0);
    const std::vector<Transaction> t = readAll(reader);
    ASSERT_EQ(t.size(), 4u) << c.what;
    EXPECT_EQ(t[1].cents, -4567) << c.what;
    EXPECT_EQ(t[0].conceptText, "NOMINA ENERO EMPRESA S.L. Paga de María") << c.what;
    EXPECT_EQ(reader.closingBalance()->cents, 237433) << c.what;
  }
}

TEST_F(Norma43Test, WarnsOfCountsAndBalancesThatDoNotAddUpAndReadsOn) {
  auto with = [](size_t index, std::string record) {
    std::vector<std::string> records = twoAccounts();
    records[index] = std::move(record);
    return records;
  };
  auto without = [](size_t index) {
    std::vector<std::string> records = twoAccounts();
    records.erase(records.begin() + static_cast<std::ptrdiff_t>(index));
    if (index + 1 < twoAccounts().size()) records.back() = end88(12);  // the count stays right
    return records;
  };
  struct Case {
    const char* what;
    std::vector<std::string> records;
    std::string warning;
  } cases[] = {
      {"an 88 that counts 12", with(13, end88(12)),
       "El registro de fin de archivo (línea 14) cuenta 12 registros y el archivo tiene 13: puede faltar o sobrar alguno."},
      {"a closing balance off by a cent", with(9, end33("0123456789", 3, 12567, 1, 150000, '2', 237434, "978")),
       "Cuenta 0049 1234 0123456789: el saldo final 2.374,34 no es el saldo inicial 1.000,00 más los movimientos "
       "(1.374,33), que dan 2.374,33: faltan o sobran movimientos."},
      {"a closing balance of the other sign", with(12, end33("9999999999", 1, 10000, 0, 0, '2', 15000, "840", "21000001")),
       "Cuenta 2100 0001 9999999999: el saldo final 150,00 no es el saldo inicial -50,00 más los movimientos (-100,00), "
       "que dan -150,00: faltan o sobran movimientos."},
      {"a 33 that counts another debit", with(9, end33("0123456789", 4, 12567, 1, 150000, '2', 237433, "978")),
       "Cuenta 0049 1234 0123456789: el registro 33 (línea 10) cuenta «00004» cargos por «00000000012567» y «00001» "
       "abonos por «00000000150000»; se leyeron 3 cargos por 125,67 y 1 abonos por 1.500,00."},
      {"an account without its 33", without(9),
       "Cuenta 0049 1234 0123456789: no tiene registro final (33): el archivo puede estar cortado."},
      {"a file without its 88", without(13),
       "El archivo no termina con el registro de fin de archivo (88): puede estar cortado."},
  };
  for (const Case& c : cases) {
    const StatementFile file = write(joined(c.records, "\n"));
    Norma43Survey& s = survey(file);
    EXPECT_EQ(s.failure(), "") << c.what;
    ASSERT_EQ(s.warnings().size(), 1u) << c.what;
    EXPECT_EQ(s.warnings()[0], c.warning) << c.what;
    EXPECT_EQ(s.accounts().size(), 2u) << c.what;
    int64_t movements = 0;
    for (size_t account : {0u, 1u}) {
      Norma43Reader reader(file, account);
      movements += static_cast<int64_t>(readAll(reader).size());
      EXPECT_EQ(reader.failure(), "") << c.what;
    }
    EXPECT_EQ(movements, 5) << c.what;
  }
  // The reader tells the warnings of its own account only, and a balance it could not check.
  const StatementFile file = write(joined(with(9, end33("0123456789", 3, 12567, 1, 150000, '2', 237434, "978")), "\n"));
  Norma43Reader first(file, 0), second(file, 1);
  readAll(first);
  readAll(second);
  EXPECT_EQ(first.warnings().size(), 1u);
  EXPECT_EQ(first.closingBalance()->cents, 237434);  // as the bank states it
  EXPECT_TRUE(second.warnings().empty());
  const StatementFile noEnd = write(joined(without(9), "\n"));
  Norma43Reader cut(noEnd, 0);
  EXPECT_EQ(readAll(cut).size(), 4u);
  EXPECT_EQ(cut.closingBalance(), std::nullopt);
  EXPECT_EQ(cut.warnings().size(), 1u);
}

// A movement that cannot be read is given refused, naming its value and line; the next one is read.
TEST_F(Norma43Test, RefusesAMovementItCannotReadAndGoesOn) {
  const std::string good = move22("260105", "260105", "15", "123", '2', 150000);
  struct Case {
    const char* what;
    std::string record;
    std::string refusal;
  } cases[] = {
      {"81 characters", good + "X", "El movimiento tiene 81 caracteres; un registro tiene 80 (línea 2)"},
      {"cut before its amount", good.substr(0, 35), "El movimiento está cortado antes de su importe: tiene 35 caracteres (línea 2)"},
      {"letters in the amount", move22("260105", "260105", "15", "123", '2', 0).replace(30, 3, "1O0"),
       "El importe «001O0000000000» no es un número (línea 2)"},
      {"a 30 February", move22("260230", "260230", "15", "123", '2', 150000),
       "La fecha de la operación «260230» no existe (línea 2)"},
      {"a value date in month 13", move22("260105", "261301", "15", "123", '2', 150000),
       "La fecha valor «261301» no existe (línea 2)"},
      {"a debe/haber key of 3", move22("260105", "260105", "15", "123", '3', 150000),
       "La clave de debe o haber «3» no es 1 (debe) ni 2 (haber) (línea 2)"},
      {"beyond 9.999.999,99", move22("260105", "260105", "15", "123", '2', 1000000000),
       "El importe 10.000.000,00 supera 9.999.999,99 (línea 2)"},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> records = {
        header11("0123456789", "260101", "260131", '2', 0, "978", "X"), c.record,
        move22("260106", "260106", "99", "000", '1', 100),
        end33("0123456789", 1, 100, 0, 0, '1', 100, "978"), end88(4)};
    const StatementFile file = write(joined(records, "\n"));
    Norma43Reader reader(file, 0);
    const std::vector<Transaction> t = readAll(reader);
    EXPECT_EQ(reader.failure(), "") << c.what;
    ASSERT_EQ(t.size(), 2u) << c.what;
    EXPECT_EQ(t[0].refusal, c.refusal) << c.what;
    EXPECT_EQ(t[0].ordinal, 1) << c.what;
    EXPECT_EQ(t[1].refusal, "") << c.what;
    EXPECT_EQ(t[1].cents, -100) << c.what;
    EXPECT_EQ(t[1].category, "Varios") << c.what;
  }
}

TEST_F(Norma43Test, FailsAFileItCannotFollowNamingTheLine) {
  const std::string h = header11("0123456789", "260101", "260131", '2', 0, "978", "X");
  const std::string m = move22("260105", "260105", "15", "123", '2', 100);
  const std::string e = end33("0123456789", 0, 0, 1, 100, '2', 100, "978");
  struct Case {
    const char* what;
    std::vector<std::string> records;
    std::string failure;
    size_t accounts;
    bool afterTheAccount = false;  // the reader of the first account has ended by then
  } cases[] = {
      {"an unknown record", {h, m, padded("55XYZ", 80), e}, "El registro (línea 3) es de un tipo que la norma 43 no tiene: «55».", 1},
      {"a movement before any header", {m, h, e}, "El registro 22 (línea 1) no sigue a ninguna cabecera de cuenta (registro 11).", 0},
      {"a movement after the account's end", {h, e, m}, "El registro 22 (línea 3) no sigue a ninguna cabecera de cuenta (registro 11).", 1, true},
      {"a concept line with no movement", {h, concept23("01", "X"), e}, "El registro 23 (línea 2) no sigue a ningún movimiento (registro 22).", 1},
      {"a header of 81 characters", {h + "9", m, e}, "La cabecera de cuenta (línea 1) tiene 81 caracteres; un registro tiene 80.", 0},
      {"a header cut short", {h.substr(0, 40), m, e}, "La cabecera de cuenta (línea 1) está cortada: tiene 40 caracteres.", 0},
      {"a header of 31 April", {header11("0123456789", "260431", "260131", '2', 0, "978", "X"), m, e},
       "La cabecera de cuenta (línea 1) tiene una fecha que no existe: «260431».", 0},
      {"a header's balance with letters", {header11("0123456789", "260101", "260131", '2', 0, "978", "X").replace(40, 1, "A"), m, e},
       "La cabecera de cuenta (línea 1) tiene un saldo inicial que no se lee: «20000000A000000».", 0},
      {"an end of account cut short", {h, m, e.substr(0, 60)}, "El final de cuenta (línea 3) está cortado: tiene 60 caracteres.", 1},
      {"a record after the end of file", {h, m, e, end88(3), m}, "El registro (línea 5) sigue al final del archivo (registro 88) sin una nueva cabecera de cuenta (11).", 1, true},
      {"no header at all", {end88(0)}, "El archivo no tiene ninguna cuenta (registro 11): no es un extracto de la norma 43.", 0},
  };
  for (const Case& c : cases) {
    const StatementFile file = write(joined(c.records, "\r\n"));
    Norma43Survey& s = survey(file);
    EXPECT_EQ(s.failure(), c.failure) << c.what;
    EXPECT_EQ(s.accounts().size(), c.accounts) << c.what;
    Norma43Reader reader(file, 0);
    readAll(reader);
    EXPECT_EQ(reader.failure(), c.afterTheAccount ? "" : c.failure) << c.what;
    EXPECT_EQ(reader.closingBalance().has_value(), c.afterTheAccount) << c.what;
  }
}

TEST_F(Norma43Test, ReadsFilesOneAfterAnother) {
  std::vector<std::string> records = twoAccounts();
  records.insert(records.end(), {header11("0123456789", "260201", "260228", '2', 237433, "978", "Cuenta n\xF3mina"),
                                 move22("260203", "260203", "03", "100", '1', 3300),
                                 end33("0123456789", 1, 3300, 0, 0, '2', 234133, "978"), end88(3)});
  Norma43Survey& s = survey(write(joined(records, "\n")));
  EXPECT_EQ(s.failure(), "");
  EXPECT_TRUE(s.warnings().empty()) << s.warnings().front();
  ASSERT_EQ(s.accounts().size(), 3u);
  EXPECT_EQ(s.accounts()[2].from, ymd(2026, 2, 1));
  EXPECT_EQ(s.accounts()[2].count, 1);
}

TEST(Norma43Sniff, KnowsAHeaderLineAndNothingElse) {
  const std::string header = header11("0123456789", "260101", "260131", '2', 100000, "978", "Cuenta");
  struct Case {
    const char* what;
    std::string head;
    bool is;
  } cases[] = {
      {"a header and more", header + "\r\n" + move22("260105", "260105", "15", "123", '2', 1), true},
      {"a trimmed header", header.substr(0, 51) + "\n", true},
      {"a header of 81 characters", header + "X\n", false},
      {"a debe/haber key of 0", std::string(header).replace(32, 1, "0"), false},
      {"a movement first", move22("260105", "260105", "15", "123", '2', 1), false},
      {"a CSV line", "11;Fecha;Concepto;Importe;Saldo;Referencia;Otra;Columna;Mas\n", false},
      {"an OFX header", "OFXHEADER:100\nDATA:OFXSGML\n", false},
      {"nothing", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(looksLikeNorma43(c.head), c.is) << c.what;
}

}  // namespace
}  // namespace fin::statements
