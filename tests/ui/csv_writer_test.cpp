// SPDX-License-Identifier: GPL-3.0-or-later
// The CSV cells a spreadsheet reads: separators and decimals by the user's
// number convention, quoting, dates, amounts unformatted, accents.
#include "ui/csv_writer.h"

#include <gtest/gtest.h>

#include <functional>

#include "data/codecs/record.h"
#include "data/schema/tables.h"

namespace fin::ui {
namespace {

constexpr CsvStyle kSpain = {.separator = ';', .decimal = ','};
constexpr CsvStyle kMexico = {.separator = ',', .decimal = '.'};

TEST(CsvWriter, TheStyleFollowsTheNumberConvention) {
  EXPECT_EQ(csvStyleFor(kCommaDecimals), kSpain);
  EXPECT_EQ(csvStyleFor(kPointDecimals), kMexico);
}

TEST(CsvWriter, WritesEachKindOfCellInBothConventions) {
  struct Case {
    const char* what;
    std::function<void(CsvWriter&)> cells;
    const char* spain;
    const char* mexico;
  } cases[] = {
      {"plain texts", [](CsvWriter& w) { w.text("Renta"); w.text("Luz"); }, "Renta;Luz\r\n", "Renta,Luz\r\n"},
      {"trailing spaces go, leading ones stay", [](CsvWriter& w) { w.text("  Pago   "); w.text("   "); },
       "  Pago;\r\n", "  Pago,\r\n"},
      {"the separator quotes the cell", [](CsvWriter& w) { w.text("Uno; dos, tres"); },
       "\"Uno; dos, tres\"\r\n", "\"Uno; dos, tres\"\r\n"},
      {"only the convention's separator quotes", [](CsvWriter& w) { w.text("a,b"); w.text("c;d"); },
       "a,b;\"c;d\"\r\n", "\"a,b\",c;d\r\n"},
      {"quotes are doubled", [](CsvWriter& w) { w.text("El \"súper\""); },
       "\"El \"\"súper\"\"\"\r\n", "\"El \"\"súper\"\"\"\r\n"},
      {"line breaks stay inside quotes", [](CsvWriter& w) { w.text("Calle 1\nCol. Centro\r\nCP 01000"); },
       "\"Calle 1\nCol. Centro\r\nCP 01000\"\r\n", "\"Calle 1\nCol. Centro\r\nCP 01000\"\r\n"},
      {"amounts without thousands separator", [](CsvWriter& w) { w.number(123456789, 2); },
       "1234567,89\r\n", "1234567.89\r\n"},
      {"negative amounts with a leading minus", [](CsvWriter& w) { w.number(-123456, 2); w.number(-5, 2); },
       "-1234,56;-0,05\r\n", "-1234.56,-0.05\r\n"},
      {"zero keeps its decimals", [](CsvWriter& w) { w.number(0, 2); }, "0,00\r\n", "0.00\r\n"},
      {"whole numbers have no decimal sign", [](CsvWriter& w) { w.number(-42, 0); }, "-42\r\n", "-42\r\n"},
      {"the most negative number", [](CsvWriter& w) { w.number(INT64_MIN, 2); },
       "-92233720368547758,08\r\n", "-92233720368547758.08\r\n"},
      {"dates as día/mes/año", [](CsvWriter& w) { w.date(*Date::fromYmd(2026, 3, 7)); w.date(Date()); },
       "07/03/2026;\r\n", "07/03/2026,\r\n"},
      {"a number shown 1.234,56 goes out unformatted",
       [](CsvWriter& w) { w.shownNumber("  -1.234.567,89", kCommaDecimals); w.shownNumber("", kCommaDecimals); },
       "-1234567,89;\r\n", "-1234567.89,\r\n"},
      {"a number shown 1,234.56 goes out unformatted", [](CsvWriter& w) { w.shownNumber("1,234.50", kPointDecimals); },
       "1234,50\r\n", "1234.50\r\n"},
      {"blank cells keep their place", [](CsvWriter& w) { w.empty(); w.text("x"); w.empty(); },
       ";x;\r\n", ",x,\r\n"},
  };
  for (const Case& c : cases) {
    for (const auto& [style, expected] : {std::pair{kSpain, c.spain}, std::pair{kMexico, c.mexico}}) {
      CsvWriter w(style);
      c.cells(w);
      w.endRow();
      EXPECT_EQ(w.bytes(), expected) << c.what << " with '" << style.separator << "'";
    }
  }
}

// Records keep Windows-1252; the file is UTF-8, so a spreadsheet shows the accents.
TEST(CsvWriter, TextsOfWindows1252RecordsBecomeUtf8) {
  Record r(TableId::Operacio);
  ASSERT_TRUE(r.setRawText(ope::CONCEPTO, "Caf\xE9 \xD1" "and\xFA \x80 5; \x93nuevo\x94"));
  CsvWriter w(kSpain);
  w.text(r.text(ope::CONCEPTO));
  w.endRow();
  EXPECT_EQ(w.bytes(), "\"Café Ñandú € 5; “nuevo”\"\r\n");
  EXPECT_EQ(w.rows(), 1);
}

// A spreadsheet runs a cell that begins as a formula: such a text goes out
// after an apostrophe, quoted or not; a number is never touched.
TEST(CsvWriter, ATextASpreadsheetWouldRunIsKeptAText) {
  struct Case {
    std::string typed;
    std::string written;
  };
  const std::vector<Case> cases{
      {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
      {"+cmd|' /C calc'!A0", "'+cmd|' /C calc'!A0"},
      {"-2+3", "'-2+3"},
      {"@SUM(1)", "'@SUM(1)"},
      {"\tTAB", "'\tTAB"},
      {"\r=1", "\"'\r=1\""},
      {"Pago = 3", "Pago = 3"},
      {"a-b", "a-b"},
      {"", ""},
  };
  for (const Case& c : cases) {
    CsvWriter w(kMexico);
    w.text(c.typed);
    w.number(-12345, 2);
    w.endRow();
    EXPECT_EQ(w.bytes(), c.written + ",-123.45\r\n") << c.typed;
  }
}

}  // namespace
}  // namespace fin::ui
