// SPDX-License-Identifier: GPL-3.0-or-later
// The annual charts: the calls made for each year's chart and the twelve
// monthly sums they carry.
#include <gtest/gtest.h>

#include "charts/chart_fixture.h"

namespace fin::test {
namespace {

using charts::AnnualChart;

// This builds the calls expected for one year's chart. Between cases, only the caption, the twelve
// bar values and the axis text change.
std::vector<std::string> annualCalls(const std::string& caption, const std::vector<double>& months,
                                     const std::string& axisText) {
  return {R"(createChart(window, 10, 10, 12, 950, 509, 0, 3, 0, "", ""))",
          R"(addRegion(10, 0, 0, 0, 0, ")" + caption + R"(", 1))",
          "addGrid(10, 1, 0, 0, 0, 0, 0, 0)",
          R"(addLabelAxis(10, 1, "Ene|Feb|Mar|Abr|May|Jun|Jul|Ago|Sep|Oct|Nov|Dic", 2, 0, 0, 0, 0, 0, 0, 0, ")" +
              axisText + "\")",
          R"(addDataAxis(10, 1, 0, 0.0, 0.0, 0, 0, 0, 0, 0, 2, "", ""))",
          "addBarSeries(10, 1, " + RecordingChart::valuesText(months) + ", 12, 1, 7, 1, 0, 0, 0, 2, 0, 0)",
          "draw(10)"};
}

// Month numbers run from 1 to 12, and any month not given stays 0. For example, {6, 123.45} sets
// m[5].
std::vector<double> months(std::initializer_list<std::pair<int, double>> values) {
  std::vector<double> m(12, 0.0);
  for (auto [month, v] : values) m[static_cast<size_t>(month - 1)] = v;
  return m;
}

struct AnnualCase {
  const char* name;
  std::vector<Op> ops;
  int year;
  const charts::ChartDecl* decl;
  std::vector<double> months;
  std::string axisText;
};

// For 2014 the incomes come to January 100 + 250 hundredths = 3.50, June 123.45 and December 0.01.
// The 2013 and 2015 operations fall outside the year, and Date() leaves one operation undated.
std::vector<AnnualCase> annualCases() {
  const std::vector<Op> register2014 = {
      income(day(2013, 12, 31), "Sueldo", 99900), income(day(2014, 1, 1), "Sueldo", 100),
      income(day(2014, 1, 31), "Ventas", 250),    expense(day(2014, 1, 15), "Luz", 7000),
      income(day(2014, 6, 15), "Sueldo", 12345),  income(day(2014, 12, 31), "Sueldo", 1),
      expense(day(2014, 12, 31), "Renta", 3000),  income(day(2015, 1, 1), "Sueldo", 55500),
      expense(day(2015, 1, 1), "Renta", 66600),   income(Date(), "Sueldo", 77700)};
  return {
      {.name = "the year's incomes by month, 31 December in the twelfth bar, the years around it left out",
       .ops = register2014,
       .year = 2014,
       .decl = &charts::kIncomeCharts,
       .months = months({{1, 3.5}, {6, 123.45}, {12, 0.01}}),
       .axisText = "Ingresos 2014"},
      {.name = "the expense chart takes only the year's expenses",
       .ops = register2014,
       .year = 2014,
       .decl = &charts::kExpenseCharts,
       .months = months({{1, 70}, {12, 30}}),
       .axisText = "Egresos 2014"},
      {.name = "the first day of the next year starts that year's chart",
       .ops = register2014,
       .year = 2015,
       .decl = &charts::kIncomeCharts,
       .months = months({{1, 555}}),
       .axisText = "Ingresos 2015"},
      {.name = "a year before the first operation gives twelve zero bars",
       .ops = register2014,
       .year = 1999,
       .decl = &charts::kIncomeCharts,
       .months = months({}),
       .axisText = "Ingresos 1999"},
      {.name = "year 0 gives twelve zero bars, undated operations are never read",
       .ops = register2014,
       .year = 0,
       .decl = &charts::kIncomeCharts,
       .months = months({}),
       .axisText = "Ingresos 0"},
      {.name = "negative amounts are added as they are and may give a bar below zero",
       .ops = {income(day(2020, 3, 1), "Ajuste", -5000), income(day(2020, 3, 2), "Sueldo", 2000),
               income(day(2020, 4, 1), "Ajuste", -1)},
       .year = 2020,
       .decl = &charts::kIncomeCharts,
       .months = months({{3, -30}, {4, -0.01}}),
       .axisText = "Ingresos 2020"},
      {.name = "transfers and opening balances are neither income nor expense",
       .ops = {income(day(2020, 3, 1), "Sueldo", 2000), paidAs(income(day(2020, 3, 2), "", 50000), "TRASPASO"),
               paidAs(income(day(2020, 5, 2), "", 800000), "APERTURA")},
       .year = 2020,
       .decl = &charts::kIncomeCharts,
       .months = months({{3, 20}}),
       .axisText = "Ingresos 2020"},
  };
}

TEST(AnnualChart, MakesTheCallsOfEachYearWithItsTwelveMonths) {
  for (const AnnualCase& c : annualCases()) {
    SCOPED_TRACE(c.name);
    // Each case builds a fresh register, so no operation or call carries over from the case before
    // it.
    ChartRegister reg;
    reg.add(c.ops);
    AnnualChart chart(reg.ctx, reg.component, &reg.window, *c.decl);
    ASSERT_TRUE(chart.makeChart(c.year));
    EXPECT_EQ(reg.component.calls(), annualCalls(std::string(c.decl->monthsCaption), c.months, c.axisText));
    EXPECT_TRUE(reg.presenter.boxes.empty());
  }
}

// Each chart replaces the one before: after a call whose result is non-zero
// the standing chart is deleted first.
TEST(AnnualChart, EachYearReplacesTheChartBefore) {
  ChartRegister reg;
  // The 2013 expense of 100 hundredths makes February's bar 1, and the 2014 expense of 200 makes
  // it 2.
  reg.add({expense(day(2013, 2, 1), "Renta", 100), expense(day(2014, 2, 1), "Renta", 200)});
  AnnualChart chart(reg.ctx, reg.component, &reg.window, charts::kExpenseCharts);
  ASSERT_TRUE(chart.makeChart(2013));
  ASSERT_TRUE(chart.makeChart(2014));
  EXPECT_EQ(reg.component.calls(),
            concat(concat(annualCalls("Meses (sin traspasos)", months({{2, 1}}), "Egresos 2013"), {"deleteChart(10)"}),
                   annualCalls("Meses (sin traspasos)", months({{2, 2}}), "Egresos 2014")));
  // Both charts are built on the same window.
  EXPECT_EQ(reg.component.windows(), (std::vector<const QWidget*>{&reg.window, &reg.window}));

  // A part the component refused still leaves a chart to be replaced; the year's sums were sound.
  reg.component.clear();
  // An error answer makes the component refuse a call, yet makeChart still succeeds and the whole
  // year's calls are recorded.
  reg.component.answer(Status::error(Code::Invalid, "refused"));
  ASSERT_TRUE(chart.makeChart(2014));
  reg.component.answer(Status::ok());
  ASSERT_TRUE(chart.makeChart(2014));
  const std::vector<std::string> year = annualCalls("Meses (sin traspasos)", months({{2, 2}}), "Egresos 2014");
  // Each block starts with deleteChart(10) because a chart from the call before is still standing,
  // including the one after the refusal.
  EXPECT_EQ(reg.component.calls(), concat(concat({"deleteChart(10)"}, year), concat({"deleteChart(10)"}, year)));
  EXPECT_TRUE(reg.presenter.boxes.empty());
}

}  // namespace
}  // namespace fin::test
