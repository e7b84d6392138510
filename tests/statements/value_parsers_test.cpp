// SPDX-License-Identifier: GPL-3.0-or-later
// Dates and amounts as banks write them, and the surveys that decide a
// file's day-month order and decimal mark.
#include "statements/value_parsers.h"

#include <gtest/gtest.h>

namespace fin::statements {
namespace {

constexpr DateOrder DMY = DateOrder::DayMonthYear;
constexpr DateOrder MDY = DateOrder::MonthDayYear;
constexpr DateOrder YMD = DateOrder::YearMonthDay;

TEST(ReadDate, ReadsTheStylesBanksWrite) {
  struct Case {
    const char* text;
    DateOrder order;
    int y, m, d;  // y == 0: refused
    const char* refusal;
  } cases[] = {
      {"31/12/2026", DMY, 2026, 12, 31, ""},
      {"12/31/2026", MDY, 2026, 12, 31, ""},
      {"12/31'26", MDY, 2026, 12, 31, ""},     // Quicken: the apostrophe marks 20yy
      {"1/ 2'26", MDY, 2026, 1, 2, ""},        // Quicken pads with spaces
      {" 1/ 2/07", DMY, 2007, 2, 1, ""},
      {"2026-12-31", DMY, 2026, 12, 31, ""},   // year first is read so under any order
      {"2026-12-31", MDY, 2026, 12, 31, ""},
      {"2026/1/5", DMY, 2026, 1, 5, ""},
      {"31.12.2026", DMY, 2026, 12, 31, ""},
      {"31-12-2026", DMY, 2026, 12, 31, ""},
      {"31/12/26", DMY, 2026, 12, 31, ""},
      {"31/12/69", DMY, 2069, 12, 31, ""},     // two-digit years up to 69 are 20yy
      {"31/12/70", DMY, 1970, 12, 31, ""},     // from 70, 19yy
      {"26/12/31", YMD, 2026, 12, 31, ""},
      {"20261231", DMY, 2026, 12, 31, ""},
      {"29/02/2028", DMY, 2028, 2, 29, ""},
      {"31/12/2026 10:22", DMY, 2026, 12, 31, ""},
      {"2026-12-31T10:22:01", DMY, 2026, 12, 31, ""},
      {"31/12/2026 10:22:01.5", DMY, 2026, 12, 31, ""},
      {"31/02/2026", DMY, 0, 0, 0, "La fecha «31/02/2026» no existe"},
      {"29/02/2026", DMY, 0, 0, 0, "La fecha «29/02/2026» no existe"},
      {"12/31/2026", DMY, 0, 0, 0, "La fecha «12/31/2026» no existe"},
      {"31/12/2026", MDY, 0, 0, 0, "La fecha «31/12/2026» no existe"},
      {"00/12/2026", DMY, 0, 0, 0, "La fecha «00/12/2026» no existe"},
      {"", DMY, 0, 0, 0, "Falta la fecha"},
      {"   ", DMY, 0, 0, 0, "Falta la fecha"},
      {"ayer", DMY, 0, 0, 0, "«ayer» no es una fecha"},
      {"31/12", DMY, 0, 0, 0, "«31/12» no es una fecha"},
      {"31/12/2026x", DMY, 0, 0, 0, "«31/12/2026x» no es una fecha"},
      {"31/12/202", DMY, 0, 0, 0, "«31/12/202» no es una fecha"},
      {"311/12/2026", DMY, 0, 0, 0, "«311/12/2026» no es una fecha"},
      {"3112 2026", DMY, 0, 0, 0, "«3112 2026» no es una fecha"},
      {"31/12/2026 25h", DMY, 0, 0, 0, "«31/12/2026 25h» no es una fecha"},
      {"01/01/1850", DMY, 0, 0, 0, "La fecha «01/01/1850» no está entre los años 1900 y 2199"},
      // Months by name: the order does not matter.
      {"04 Nov 2009", MDY, 2009, 11, 4, ""},
      {"4-ene-2024", DMY, 2024, 1, 4, ""},
      {"04/nov./2024", DMY, 2024, 11, 4, ""},
      {"15-Jan-24", MDY, 2024, 1, 15, ""},
      {"15-JAN-1999", DMY, 1999, 1, 15, ""},
      {"1 enero 2024", DMY, 2024, 1, 1, ""},
      {"4 de enero de 2024", DMY, 2024, 1, 4, ""},
      {"30-sept.-2024", DMY, 2024, 9, 30, ""},
      {"30-set-2024", DMY, 2024, 9, 30, ""},
      {"30 setembre 2024", DMY, 2024, 9, 30, ""},
      {"1 març 2024", DMY, 2024, 3, 1, ""},
      {"1 mar\xE7 2024", DMY, 2024, 3, 1, ""},  // Windows-1252 "ç" in a survey of raw cells
      {"3. März 2024", DMY, 2024, 3, 3, ""},
      {"12 août 2024", DMY, 2024, 8, 12, ""},
      {"5-out-2024", DMY, 2024, 10, 5, ""},
      {"24-dic-2023 10:15", DMY, 2023, 12, 24, ""},
      {"Nov 4, 2009", DMY, 2009, 11, 4, ""},
      {"December 31, 2026", DMY, 2026, 12, 31, ""},
      {"2024-Feb-29", DMY, 2024, 2, 29, ""},
      {"31-feb-2024", DMY, 0, 0, 0, "La fecha «31-feb-2024» no existe"},
      {"29 Feb 2023", DMY, 0, 0, 0, "La fecha «29 Feb 2023» no existe"},
      {"4-foo-2024", DMY, 0, 0, 0, "«4-foo-2024» no es una fecha"},
      {"4ene2024", DMY, 0, 0, 0, "«4ene2024» no es una fecha"},
      {"ene 2024", DMY, 0, 0, 0, "«ene 2024» no es una fecha"},
      {"4 ene 2024 ene", DMY, 0, 0, 0, "«4 ene 2024 ene» no es una fecha"},
      {"4-ene-1752", DMY, 0, 0, 0, "La fecha «4-ene-1752» no está entre los años 1900 y 2199"},
  };
  for (const Case& c : cases) {
    const DateReading r = readDate(c.text, c.order);
    if (c.y == 0) {
      EXPECT_EQ(r.refusal, c.refusal) << c.text;
      EXPECT_TRUE(r.date.isNull()) << c.text;
    } else {
      EXPECT_TRUE(r.ok()) << c.text << ": " << r.refusal;
      EXPECT_EQ(r.date, Date::fromYmd(c.y, c.m, c.d).value()) << c.text;
    }
  }
}

TEST(ReadOfxDate, TakesTheDatePartAsWrittenAndRefusesWhatIsNoDay) {
  struct Case {
    const char* text;
    int y, m, d;  // y == 0: refused
    const char* refusal;
  } cases[] = {
      {"20240115", 2024, 1, 15, ""},
      {"20240115223000.000[-5:EST]", 2024, 1, 15, ""},  // late at night in New York: still the 15th
      {"20240115003000[+14:LINT]", 2024, 1, 15, ""},
      {"20240115120000", 2024, 1, 15, ""},
      {"20240229", 2024, 2, 29, ""},
      {"2024-01-15", 2024, 1, 15, ""},
      {"2024-01-15T23:30:00", 2024, 1, 15, ""},
      {"20240231", 0, 0, 0, "La fecha «20240231» no existe"},
      {"20241301", 0, 0, 0, "La fecha «20241301» no existe"},
      {"20230229", 0, 0, 0, "La fecha «20230229» no existe"},
      {"20240100", 0, 0, 0, "La fecha «20240100» no existe"},
      {"99991231", 0, 0, 0, "La fecha «99991231» no está entre los años 1900 y 2199"},
      {"17520914", 0, 0, 0, "La fecha «17520914» no está entre los años 1900 y 2199"},
      {"20240231120000[-5:EST]", 0, 0, 0, "La fecha «20240231120000[-5:EST]» no existe"},
      {"", 0, 0, 0, "Falta la fecha"},
      {"2024115", 0, 0, 0, "«2024115» no es una fecha"},
      {"15/01/2024", 0, 0, 0, "«15/01/2024» no es una fecha"},
      {"20240115x", 0, 0, 0, "«20240115x» no es una fecha"},
  };
  for (const Case& c : cases) {
    const DateReading r = readOfxDate(c.text);
    EXPECT_EQ(r.refusal, c.refusal) << c.text;
    if (c.y != 0) {
      EXPECT_EQ(r.date, Date::fromYmd(c.y, c.m, c.d).value()) << c.text;
    } else {
      EXPECT_TRUE(r.date.isNull()) << c.text;
    }
  }
}

TEST(ReadAmount, ReadsBothConventionsAndRefusesWhatIsNotMoney) {
  constexpr DecimalMark C = DecimalMark::Comma;
  constexpr DecimalMark P = DecimalMark::Point;
  struct Case {
    const char* text;
    DecimalMark mark;
    int64_t cents;
    const char* refusal;  // "" when read
  } cases[] = {
      {"-1,234.56", P, -123456, ""},
      {"1.234,56", C, 123456, ""},
      {"1234", C, 123400, ""},
      {"1234", P, 123400, ""},
      {"-12.5", P, -1250, ""},
      {"12,5", C, 1250, ""},
      {"+7,00", C, 700, ""},
      {"12,50-", C, -1250, ""},          // a sign after it
      {"(12.50)", P, -1250, ""},         // accountants' negative
      {"- 12,50", C, -1250, ""},
      {"12,50 €", C, 1250, ""},
      {"-€12,50", C, -1250, ""},
      {"$1,234.56", P, 123456, ""},
      {"1 234,56", C, 123456, ""},       // a space between thousands
      {"1\xC2\xA0" "234,56", C, 123456, ""},  // a no-break space
      {"1.234.567,89", C, 123456789, ""},
      {",50", C, 50, ""},
      {"0,00", C, 0, ""},
      {"12,500", C, 1250, ""},           // extra decimals that are zeros
      {"9.999.999,99", C, 999999999, ""},
      {"-9.999.999,99", C, -999999999, ""},
      {"0009999999.99", P, 999999999, ""},
      {"\xE2\x88\x92" "5,00", C, -500, ""},  // the minus sign U+2212
      {"", C, 0, "Falta el importe"},
      {"12a", C, 0, "El importe «12a» no es un número"},
      {"EUR 12,00", C, 0, "El importe «EUR 12,00» no es un número"},
      {"1.2.3", P, 0, "El importe «1.2.3» no es un número"},
      {"12,", C, 0, "El importe «12,» no es un número"},
      {"1.23.456,00", C, 0, "El importe «1.23.456,00» no es un número"},   // groups of three
      {"12,345", C, 0, "El importe «12,345» tiene más de dos decimales"},
      {"0.001", P, 0, "El importe «0.001» tiene más de dos decimales"},
      {"12.000.000,00", C, 0, "El importe «12.000.000,00» supera 9.999.999,99"},
      {"10000000", P, 0, "El importe «10000000» supera 9.999.999,99"},
      {"99999999999999999999999", P, 0, "El importe «99999999999999999999999» supera 9.999.999,99"},
      {"12.50", C, 0, "El importe «12.50» no está escrito con coma decimal"},
      {"1.234,56", P, 0, "El importe «1.234,56» no está escrito con punto decimal"},
      {"-", C, 0, "El importe «-» no es un número"},
  };
  for (const Case& c : cases) {
    const AmountReading r = readAmount(c.text, c.mark);
    EXPECT_EQ(r.refusal, c.refusal) << c.text;
    if (r.ok()) {
      EXPECT_EQ(r.cents, c.cents) << c.text;
    }
  }
}

DateOrderFinding orderOf(std::initializer_list<const char*> dates) {
  DateOrderSurvey survey;
  for (const char* d : dates) survey.add(d);
  return survey.finding();
}

TEST(DateOrderSurvey, DecidesFromTheDatesOnlyOneOrderReads) {
  auto dayFirst = orderOf({"01/02/2026", "03/04/2026", "25/04/2026", "05/06/2026"});
  EXPECT_EQ(dayFirst.order, DMY);
  EXPECT_FALSE(dayFirst.ambiguous);
  EXPECT_FALSE(dayFirst.conflicting);

  EXPECT_EQ(orderOf({"01/02/2026", "12/31'26"}).order, MDY);
  EXPECT_EQ(orderOf({"2026-01-02", "2026-12-31"}).order, YMD);

  auto ambiguous = orderOf({"01/02/2026", "12/12/2026", "03/04/2026"});
  EXPECT_FALSE(ambiguous.order);
  EXPECT_TRUE(ambiguous.ambiguous);

  auto mixed = orderOf({"25/01/2026", "26/01/2026", "01/25/2026"});
  EXPECT_EQ(mixed.order, DMY);
  EXPECT_TRUE(mixed.conflicting);

  auto tied = orderOf({"25/01/2026", "01/25/2026"});
  EXPECT_FALSE(tied.order);
  EXPECT_TRUE(tied.conflicting);

  // A day equal to its month, or a month's name, reads one day under both
  // orders: nothing to ask.
  auto sameBothWays = orderOf({"1/ 1'00", "2/ 2'00", "12/12/2026", "4-ene-2024"});
  EXPECT_FALSE(sameBothWays.ambiguous);
  EXPECT_FALSE(sameBothWays.order);
  EXPECT_EQ(orderOf({"1/ 1'00", "12/31'00"}).order, MDY);
  EXPECT_TRUE(orderOf({"1/ 1'00", "3/ 4'00"}).ambiguous);

  auto none = orderOf({"ayer", "", "31/02/2026"});  // not dates, or a day no order reads
  EXPECT_FALSE(none.order);
  EXPECT_FALSE(none.ambiguous);
}

DecimalFinding markOf(std::initializer_list<const char*> amounts) {
  DecimalSurvey survey;
  for (const char* a : amounts) survey.add(a);
  return survey.finding();
}

TEST(DecimalSurvey, DecidesFromWhatTheAmountsSay) {
  EXPECT_EQ(markOf({"12", "-1.234,56", "7"}).mark, DecimalMark::Comma);
  EXPECT_EQ(markOf({"-12,5"}).mark, DecimalMark::Comma);
  EXPECT_EQ(markOf({"-12.5", "1,234.56"}).mark, DecimalMark::Point);
  EXPECT_EQ(markOf({"1.234.567"}).mark, DecimalMark::Comma);  // a mark twice separates thousands
  EXPECT_EQ(markOf({"1.234"}).mark, DecimalMark::Comma);      // weakly: three decimals are no money
  EXPECT_EQ(markOf({"1,234", "2,50"}).mark, DecimalMark::Comma);  // the certain one wins over the weak
  EXPECT_FALSE(markOf({"12", "-1234"}).mark);
  auto mixed = markOf({"1,50", "2,50", "3.50"});
  EXPECT_EQ(mixed.mark, DecimalMark::Comma);
  EXPECT_TRUE(mixed.conflicting);

  DecimalSurvey a, b;
  a.add("1,50");
  b.add("2.50");
  b.add("3.50");
  a.merge(b);
  EXPECT_EQ(a.finding().mark, DecimalMark::Point);
}

}  // namespace
}  // namespace fin::statements
