// SPDX-License-Identifier: GPL-3.0-or-later
// QIF: the survey of a file's accounts and conventions, the records of its
// bank, card and cash sections, and the sections it passes over or fails on.
#include "statements/qif_statement.h"

#include <gtest/gtest.h>

#include <fstream>

#include "statements/reading.h"
#include "support/temp_dir.h"

namespace fin::statements {
namespace {

using test::fixture;
using test::readAll;
using test::sniffed;
using test::ymd;

QifReadOptions usOptions() { return {.dateOrder = DateOrder::MonthDayYear, .decimals = DecimalMark::Point, .account = {}}; }

TEST(QifStatement, ReadsEveryLineOfABankRecord) {
  const StatementFile file = sniffed(fixture("qif_bank_mdy.qif"));
  QifSurvey survey(file);
  survey.finish();
  ASSERT_EQ(survey.failure(), "");
  EXPECT_EQ(survey.transactions(), 5);
  EXPECT_EQ(survey.dateOrder().order, DateOrder::MonthDayYear);  // 12/31 and 11/15 say so
  EXPECT_EQ(survey.decimals().mark, DecimalMark::Point);
  ASSERT_EQ(survey.accounts().size(), 1u);
  EXPECT_EQ(survey.accounts()[0].name, "");
  EXPECT_EQ(survey.accounts()[0].type, "Bank");
  EXPECT_EQ(survey.bytesRead(), survey.totalBytes());

  auto reader = openQifReader(file, usOptions());
  std::vector<Transaction> t = readAll(*reader);
  EXPECT_EQ(reader->failure(), "");
  ASSERT_EQ(t.size(), 5u);

  EXPECT_EQ(t[0].ordinal, 1);
  EXPECT_EQ(t[0].line, 2);
  EXPECT_EQ(t[0].date, ymd(2026, 12, 31));
  EXPECT_EQ(t[0].cents, -123456);  // T, the same as U
  EXPECT_EQ(t[0].payee, "Home Depot");
  EXPECT_EQ(t[0].conceptText, "Paint and brushes");
  EXPECT_EQ(t[0].reference, "1042");
  EXPECT_EQ(t[0].kind, PaymentKind::Check);  // a number of digits
  EXPECT_EQ(t[0].category, "Home:Repairs");

  EXPECT_EQ(t[1].date, ymd(2027, 1, 2));  // "1/ 2'27"
  EXPECT_EQ(t[1].cents, 25000);           // U when there is no T
  EXPECT_EQ(t[1].reference, "DEP");
  EXPECT_EQ(t[1].kind, PaymentKind::Unstated);
  EXPECT_EQ(t[1].conceptText, "Payroll");  // no M: the payee
  EXPECT_EQ(t[1].transfer, "Savings");
  EXPECT_EQ(t[1].category, "");

  EXPECT_EQ(t[2].cents, -1250);
  EXPECT_EQ(t[2].category, "Food");  // the class after "/" is dropped
  EXPECT_EQ(t[2].line, 17);

  EXPECT_EQ(t[3].refusal, "La fecha «2/30/2026» no existe");
  EXPECT_EQ(t[3].cents, 1000);

  EXPECT_EQ(t[4].cents, -10000);  // the split's lines do not change the record's amount
  EXPECT_EQ(t[4].category, "Groceries");
  EXPECT_EQ(t[4].refusal, "");
}

TEST(QifStatement, ReadsAccountsSectionsAndTheSurveyedConventions) {
  const StatementFile file = sniffed(fixture("qif_dmy_accounts_1252.qif"));
  QifSurvey survey(file);
  survey.finish();
  ASSERT_EQ(survey.failure(), "");
  EXPECT_EQ(survey.dateOrder().order, DateOrder::DayMonthYear);
  EXPECT_EQ(survey.decimals().mark, DecimalMark::Comma);
  ASSERT_EQ(survey.accounts().size(), 3u);  // the AutoSwitch list names none of them
  EXPECT_EQ(survey.accounts()[0].name, "Cuenta corriente");
  EXPECT_EQ(survey.accounts()[0].count, 2);
  EXPECT_EQ(survey.accounts()[1].name, "Tarjeta Visa");
  EXPECT_EQ(survey.accounts()[1].type, "CCard");
  EXPECT_EQ(survey.accounts()[2].name, "Caja");
  EXPECT_EQ(survey.accounts()[2].type, "Cash");
  EXPECT_TRUE(survey.skipped().empty());  // the category list matters to no account

  QifReadOptions options{.dateOrder = DateOrder::DayMonthYear, .decimals = DecimalMark::Comma, .account = {}};
  std::vector<Transaction> all = readAll(*openQifReader(file, options));
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0].date, ymd(2026, 12, 31));
  EXPECT_EQ(all[0].cents, -123456);
  EXPECT_EQ(all[0].payee, "Ferretería López");  // Windows-1252 in the file
  EXPECT_EQ(all[0].kind, PaymentKind::Check);
  EXPECT_EQ(all[1].conceptText, "Nómina");
  EXPECT_EQ(all[2].date, ymd(2026, 12, 13));
  EXPECT_EQ(all[2].kind, PaymentKind::Card);
  EXPECT_EQ(all[3].date, ymd(2026, 12, 1));
  EXPECT_EQ(all[3].cents, -500);
  EXPECT_EQ(all[3].kind, PaymentKind::Cash);

  options.account = "Tarjeta Visa";
  std::vector<Transaction> card = readAll(*openQifReader(file, options));
  ASSERT_EQ(card.size(), 1u);
  EXPECT_EQ(card[0].ordinal, 3);
  EXPECT_EQ(card[0].payee, "Gasolinera");
}

TEST(QifStatement, FailsOnASectionItDoesNotKnowNamingIt) {
  const StatementFile file = sniffed(fixture("qif_unknown_type.qif"));
  QifSurvey survey(file);
  survey.finish();
  EXPECT_EQ(survey.failure(), "El archivo QIF tiene una sección de un tipo que no se conoce: «!Type:Foo» (línea 6).");
  auto reader = openQifReader(file, usOptions());
  std::vector<Transaction> t = readAll(*reader);
  EXPECT_EQ(t.size(), 1u);  // what came before it
  EXPECT_EQ(reader->failure(), survey.failure());
}

TEST(QifStatement, FailsAFileWithoutBankSectionsSayingWhatItHas) {
  const StatementFile file = sniffed(fixture("qif_invest_only.qif"));
  QifSurvey survey(file);
  survey.finish();
  EXPECT_EQ(survey.failure(),
            "El archivo QIF no tiene ninguna sección de banco, tarjeta o efectivo; tiene «!Type:Invst» (inversiones), "
            "línea 1.");
  auto reader = openQifReader(file, usOptions());
  EXPECT_TRUE(readAll(*reader).empty());
  EXPECT_EQ(reader->failure(), survey.failure());
}

std::vector<Transaction> readQif(const std::string& text, const QifReadOptions& options, std::string* failure = nullptr) {
  fin::test::TempDir dir;
  std::ofstream(dir / "s.qif", std::ios::binary) << text;
  auto reader = openQifReader(sniffed((dir / "s.qif").string()), options);
  std::vector<Transaction> t = readAll(*reader);
  if (failure) *failure = reader->failure();
  return t;
}

// Files as programs and banks really write them: each read to one transaction.
TEST(QifStatement, ReadsTheVariantsOfRealFiles) {
  struct Case {
    const char* what;
    const char* text;
    DateOrder order;
    DecimalMark mark;
    int y, m, d;
    int64_t cents;
  } cases[] = {
      {"Quicken US, apostrophe year", "!Type:Bank\nD12/31'26\nT-1,234.56\n^\n", DateOrder::MonthDayYear,
       DecimalMark::Point, 2026, 12, 31, -123456},
      {"padded day and month", "!Type:Bank\nD 1/ 2'26\nT5.00\n^\n", DateOrder::MonthDayYear, DecimalMark::Point, 2026,
       1, 2, 500},
      {"European, comma decimals", "!Type:Bank\nD31/12/2026\nT-1.234,56\n^\n", DateOrder::DayMonthYear,
       DecimalMark::Comma, 2026, 12, 31, -123456},
      {"ISO dates", "!Type:Bank\nD2026-12-31\nT12\n^\n", DateOrder::DayMonthYear, DecimalMark::Point, 2026, 12, 31, 1200},
      {"dotted dates", "!Type:Bank\nD31.12.2026\nT-12,5\n^\n", DateOrder::DayMonthYear, DecimalMark::Comma, 2026, 12, 31,
       -1250},
      {"two-digit year", "!Type:Bank\nD12/31/26\nT1\n^\n", DateOrder::MonthDayYear, DecimalMark::Point, 2026, 12, 31, 100},
      {"Windows line ends", "!Type:Bank\r\nD31/12/2026\r\nT-3,00\r\n^\r\n", DateOrder::DayMonthYear,
       DecimalMark::Comma, 2026, 12, 31, -300},
      {"old Mac line ends", "!Type:Bank\rD31/12/2026\rT-3,00\r^\r", DateOrder::DayMonthYear, DecimalMark::Comma, 2026,
       12, 31, -300},
      {"lower-case header, trailing spaces", "!type:bank  \nD31/12/2026  \nT-3,00 \n^\n", DateOrder::DayMonthYear,
       DecimalMark::Comma, 2026, 12, 31, -300},
      {"blank lines between records", "!Type:Bank\n\nD31/12/2026\n\nT1,00\n^\n\n", DateOrder::DayMonthYear,
       DecimalMark::Comma, 2026, 12, 31, 100},
      {"no caret after the last record", "!Type:Bank\nD31/12/2026\nT1,00\n", DateOrder::DayMonthYear,
       DecimalMark::Comma, 2026, 12, 31, 100},
      {"other liability account", "!Type:Oth L\nD31/12/2026\nT-1,00\n^\n", DateOrder::DayMonthYear,
       DecimalMark::Comma, 2026, 12, 31, -100},
      {"an account block without its caret", "!Account\nNAhorro\nTBank\n!Type:Bank\nD31/12/2026\nT1,00\n^\n",
       DateOrder::DayMonthYear, DecimalMark::Comma, 2026, 12, 31, 100},
      {"a memorized list after the records", "!Type:Bank\nD31/12/2026\nT1,00\n^\n!Type:Memorized\nPX\nT5\n^\n",
       DateOrder::DayMonthYear, DecimalMark::Comma, 2026, 12, 31, 100},
  };
  for (const Case& c : cases) {
    std::string failure;
    std::vector<Transaction> t = readQif(c.text, {.dateOrder = c.order, .decimals = c.mark, .account = {}}, &failure);
    EXPECT_EQ(failure, "") << c.what;
    ASSERT_EQ(t.size(), 1u) << c.what;
    EXPECT_EQ(t[0].date, ymd(c.y, c.m, c.d)) << c.what;
    EXPECT_EQ(t[0].cents, c.cents) << c.what;
    const bool cut = std::string(c.what) == "no caret after the last record";
    EXPECT_EQ(t[0].refusal, cut ? "El registro no termina con «^»: el archivo puede estar cortado" : "") << c.what;
  }
}

TEST(QifStatement, RefusesRecordsItCannotReadAndGoesOn) {
  std::string failure;
  std::vector<Transaction> t = readQif("!Type:Bank\nT1,00\n^\nD31/12/2026\n^\nD31/12/2026\nT1,2,3\n^\nD1/1/2026\nT2\n^\n",
                                       {.dateOrder = DateOrder::DayMonthYear, .decimals = DecimalMark::Comma, .account = {}},
                                       &failure);
  EXPECT_EQ(failure, "");
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[0].refusal, "Falta la fecha");
  EXPECT_EQ(t[1].refusal, "Falta el importe");
  EXPECT_EQ(t[2].refusal, "El importe «1,2,3» no es un número");
  EXPECT_EQ(t[3].refusal, "");
  EXPECT_EQ(t[3].ordinal, 4);
}

TEST(QifStatement, FailsOnRecordsOutsideASectionAndOnUnknownHeaders) {
  std::string failure;
  readQif("!Account\nNX\n^\n!Clear:AutoSwitch\n!Foo\n", usOptions(), &failure);
  EXPECT_EQ(failure, "El archivo QIF tiene una cabecera que no se conoce: «!Foo» (línea 5).");
  readQif("!Option:AutoSwitch\nD1/1/26\nT1\n^\n", usOptions(), &failure);
  EXPECT_EQ(failure, "El archivo QIF tiene datos fuera de una sección «!Type:» (línea 2).");
}

TEST(QifSurvey, AdvancesASliceAtATime) {
  std::string text = "!Type:Bank\n";
  for (int i = 0; i < 2000; ++i) text += "D13/01/2026\nT-1,50\nPTienda\n^\n";
  fin::test::TempDir dir;
  std::ofstream(dir / "s.qif", std::ios::binary) << text;
  QifSurvey survey(sniffed((dir / "s.qif").string()));
  int slices = 0;
  while (survey.advance(4096)) {
    ++slices;
    EXPECT_LT(survey.bytesRead(), survey.totalBytes());
  }
  EXPECT_GT(slices, 5);
  EXPECT_TRUE(survey.done());
  EXPECT_EQ(survey.transactions(), 2000);
  EXPECT_EQ(survey.dateOrder().order, DateOrder::DayMonthYear);
  EXPECT_EQ(survey.decimals().mark, DecimalMark::Comma);
}

// A date whose day is its month, or whose month is a name, reads one day
// under both orders: the survey does not ask because of it.
TEST(QifSurvey, AsksTheOrderOnlyWhenSomeDateReadsAsTwoDays) {
  struct Case {
    const char* what;
    const char* dates;  // one D line each
    bool ambiguous;
    std::optional<DateOrder> order;
  } cases[] = {
      {"days equal to their months", "D1/ 1'00\nD2/ 2'00\nD12/12'00\n", false, std::nullopt},
      {"and one a single order reads", "D1/ 1'00\nD12/31'00\n", false, DateOrder::MonthDayYear},
      {"and one read as two days", "D1/ 1'00\nD3/ 4'00\n", true, std::nullopt},
      {"months by name", "D4 ene 2024\nD04/nov./2024\nD15-Jan-24\n", false, std::nullopt},
  };
  fin::test::TempDir dir;
  for (const Case& c : cases) {
    std::string text = "!Type:Bank\n";
    for (std::string_view rest = c.dates; !rest.empty();) {
      const size_t end = rest.find('\n');
      text += std::string(rest.substr(0, end)) + "\nT-1.00\n^\n";
      rest.remove_prefix(end + 1);
    }
    std::ofstream(dir / "s.qif", std::ios::binary) << text;
    const StatementFile file = sniffed((dir / "s.qif").string());
    QifSurvey survey(file);
    survey.finish();
    ASSERT_EQ(survey.failure(), "") << c.what;
    EXPECT_EQ(survey.dateOrder().ambiguous, c.ambiguous) << c.what;
    EXPECT_EQ(survey.dateOrder().order, c.order) << c.what;
  }

  // Read under either order, the names give the same days.
  std::ofstream(dir / "s.qif", std::ios::binary) << "!Type:Bank\nD4 ene 2024\nT-1.00\n^\nD1/ 1'00\nT-2.00\n^\n";
  for (DateOrder order : {DateOrder::DayMonthYear, DateOrder::MonthDayYear}) {
    std::vector<Transaction> t =
        readAll(*openQifReader(sniffed((dir / "s.qif").string()), {.dateOrder = order, .decimals = DecimalMark::Point, .account = {}}));
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].date, ymd(2024, 1, 4));
    EXPECT_EQ(t[1].date, ymd(2000, 1, 1));
  }
}

}  // namespace
}  // namespace fin::statements
