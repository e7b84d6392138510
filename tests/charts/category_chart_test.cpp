// SPDX-License-Identifier: GPL-3.0-or-later
// The category charts: the calls made at opening and for each chart, the
// totals and legend they carry, and the scratch table left on disk.
#include <gtest/gtest.h>

#include <cstdio>

#include "charts/chart_fixture.h"

namespace fin::test {
namespace {

using charts::CategoryChart;
using charts::ChartPass;

// The ten values of a chart as the double writes them; missing ones are 0.
std::string ten(std::vector<double> values) {
  // Pads with zeros up to kTopCount, so ten({17.5, 3}) is 17.5, 3 and eight zeros; a longer list
  // would be cut to kTopCount.
  values.resize(CategoryChart::kTopCount, 0.0);
  // The recording double writes the series as a bracketed list such as "[0.05, 0.03, 0.0, ...]",
  // so expected values must go through the same formatting.
  return RecordingChart::valuesText(values);
}

// Zero-pads to two digits, so 5 gives "05" and the names below read "C05" and "Categoría 05".
std::string twoDigits(int n) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", n);
  return buf;
}

// One table-driven case: the operations written to the register, the period asked for, the income
// or expense declaration, and the expected series and legend; the defaulted members let designated
// initializers leave them out.
struct CategoryCase {
  const char* name;
  std::vector<Op> ops{};
  Date from;
  Date to;
  const charts::ChartDecl* decl;
  std::string values{};  // the series as the double writes it
  std::string legend{};
};

std::vector<CategoryCase> categoryCases() {
  std::vector<CategoryCase> cases;
  {
    // Twelve categories, written out of order: the ten largest, largest first.
    CategoryCase c{.name = "twelve categories chart the ten largest",
                   .from = day(2014, 1, 1),
                   .to = day(2014, 12, 31),
                   .decl = &charts::kIncomeCharts,
                   .values = ten({120, 110, 100, 90, 80, 70, 60, 50, 40, 30}),
                   .legend = "C12*C11*C10*C09*C08*C07*C06*C05*C04*C03*"};
    // Months are written out of order with amounts of i*1000 hundredths, so C12 totals 120 and C03
    // totals 30, while C02 (20) and C01 (10) fall outside the ten.
    for (int i : {5, 12, 1, 9, 3, 7, 11, 2, 8, 4, 10, 6})
      c.ops.push_back(income(day(2014, i, 10), "C" + twoDigits(i), i * 1000));
    cases.push_back(c);
  }
  // Amounts are hundredths: ventas 1000+250+500 = 1750 gives 17.5, médico 100+200 = 300 gives 3;
  // "ventas" has the earliest date (3/1) and MÉDICO (3/2) comes before médico (3/4), so the merge
  // also folds the accented capital.
  cases.push_back({.name = "letter case merges into the name first met in the period",
                   .ops = {income(day(2014, 3, 3), "VENTAS", 500), income(day(2014, 3, 1), "ventas", 1000),
                           income(day(2014, 3, 2), "Ventas", 250), income(day(2014, 3, 2), "MÉDICO", 100),
                           income(day(2014, 3, 4), "médico", 200)},
                   .from = day(2014, 3, 1),
                   .to = day(2014, 3, 31),
                   .decl = &charts::kIncomeCharts,
                   .values = ten({17.5, 3}),
                   .legend = "ventas*MÉDICO*"});
  // Ajuste nets 5000-5000 = 0 and disappears; Rentas 1 hundredth charts as 0.01 ahead of
  // Devoluciones at -20.
  cases.push_back({.name = "zero totals are left out, negative totals come after the positive",
                   .ops = {income(day(2014, 5, 1), "Devoluciones", -2000), income(day(2014, 5, 2), "Ajuste", 5000),
                           income(day(2014, 5, 3), "Sueldo", 10000), income(day(2014, 5, 4), "Ajuste", -5000),
                           income(day(2014, 5, 5), "Rentas", 1)},
                   .from = day(2014, 5, 1),
                   .to = day(2014, 5, 31),
                   .decl = &charts::kIncomeCharts,
                   .values = ten({100, 0.01, -20}),
                   .legend = "Sueldo*Rentas*Devoluciones*"});
  // The three blank operations stay separate rows of 30, 25 and 20; Sueldo's 25 (6/2) is met
  // before the blank 25 (6/4), so it comes first, and each empty label still ends with "*".
  cases.push_back({.name = "a blank category is a row of its own each time, with an empty label",
                   .ops = {income(day(2014, 6, 1), "", 3000), income(day(2014, 6, 2), "Sueldo", 2500),
                           income(day(2014, 6, 3), "", 2000), income(day(2014, 6, 4), "", 2500)},
                   .from = day(2014, 6, 1),
                   .to = day(2014, 6, 30),
                   .decl = &charts::kIncomeCharts,
                   .values = ten({30, 25, 25, 20}),
                   .legend = "*Sueldo***"});
  // Primera is written second but dated 7/1, so it is met first and its 40 precedes Segunda's.
  cases.push_back({.name = "equal totals keep the order in which their categories were first met",
                   .ops = {income(day(2014, 7, 2), "Segunda", 4000), income(day(2014, 7, 1), "Primera", 4000),
                           income(day(2014, 7, 3), "Mayor", 9000)},
                   .from = day(2014, 7, 1),
                   .to = day(2014, 7, 31),
                   .decl = &charts::kIncomeCharts,
                   .values = ten({90, 40, 40}),
                   .legend = "Mayor*Primera*Segunda*"});
  {
    // Ten names of 29 characters: each label is cut to 20, and the legend to
    // 199 characters (not bytes: "í" is one), so the tenth loses its end and its "*".
    CategoryCase c{.name = "long names are cut to 20 characters and the legend to 199",
                   .from = day(2015, 1, 1),
                   .to = day(2015, 1, 31),
                   .decl = &charts::kIncomeCharts};
    // Totals are (20-i)*100 hundredths, that is 19 down to 10, already largest first.
    std::vector<double> values;
    for (int i = 1; i <= 10; ++i) {
      // "Categoría " is 10 characters and the number 2 more, so the cut at 20 keeps "Categoría 01
      // con nom".
      const std::string name = "Categoría " + twoDigits(i) + " con nombre largo";
      c.ops.push_back(income(day(2015, 1, i), name, (20 - i) * 100));
      values.push_back(20 - i);
      // Nine labels of 20 characters plus "*" make 189 characters, leaving 10 of the 199 for the
      // tenth: exactly "Categoría ", with no "*".
      c.legend += i < 10 ? "Categoría " + twoDigits(i) + " con nom*" : "Categoría ";
    }
    c.values = ten(values);
    cases.push_back(c);
  }
  // Only the two "Dentro" operations count, 200+300 = 500 hundredths, which charts as 5; the
  // undated one is outside even though its category matches nothing else.
  cases.push_back({.name = "both ends of the period are included, the days around it and undated operations not",
                   .ops = {income(day(2014, 2, 28), "Fuera", 100), income(day(2014, 3, 1), "Dentro", 200),
                           income(day(2014, 3, 31), "Dentro", 300), income(day(2014, 4, 1), "Fuera", 400),
                           income(Date(), "Fuera", 500)},
                   .from = day(2014, 3, 1),
                   .to = day(2014, 3, 31),
                   .decl = &charts::kIncomeCharts,
                   .values = ten({5}),
                   .legend = "Dentro*"});
  // Shared by the next two cases so that only the period decides the empty result.
  const std::vector<Op> some = {income(day(2014, 3, 1), "Sueldo", 100), income(day(2014, 3, 31), "Sueldo", 100)};
  // From after to: the period holds no day, so both operations are skipped despite lying on its
  // ends.
  cases.push_back({.name = "dates in the wrong order chart ten zeros with an empty legend",
                   .ops = some,
                   .from = day(2014, 3, 31),
                   .to = day(2014, 3, 1),
                   .decl = &charts::kIncomeCharts,
                   .values = ten({}),
                   .legend = ""});
  cases.push_back({.name = "blank dates chart ten zeros with an empty legend",
                   .ops = some,
                   .from = Date(),
                   .to = Date(),
                   .decl = &charts::kIncomeCharts,
                   .values = ten({}),
                   .legend = ""});
  // Renta 700000 and renta 100 merge to 7001, Luz 45050 gives 450.5, and the income on the same
  // day is ignored by the expense chart.
  cases.push_back({.name = "the expense chart adds the expenses by their own category",
                   .ops = {expense(day(2014, 8, 1), "Renta", 700000), income(day(2014, 8, 1), "Sueldo", 900000),
                           expense(day(2014, 8, 2), "Luz", 45050), expense(day(2014, 8, 3), "renta", 100)},
                   .from = day(2014, 8, 1),
                   .to = day(2014, 8, 31),
                   .decl = &charts::kExpenseCharts,
                   .values = ten({7001, 450.5}),
                   .legend = "Renta*Luz*"});
  // Only the first Renta counts, 7000; the TRASPASO and APERTURA operations are dropped even where
  // they share its category.
  cases.push_back({.name = "transfers and opening balances are neither income nor expense",
                   .ops = {expense(day(2014, 8, 1), "Renta", 700000),
                           paidAs(expense(day(2014, 8, 1), "Renta", 500000), "TRASPASO"),
                           paidAs(expense(day(2014, 8, 2), "Ahorro", 100), "TRASPASO"),
                           paidAs(expense(day(2014, 8, 2), "Luz", 300), "APERTURA")},
                   .from = day(2014, 8, 1),
                   .to = day(2014, 8, 31),
                   .decl = &charts::kExpenseCharts,
                   .values = ten({7000}),
                   .legend = "Renta*"});
  return cases;
}

// Each case gets a fresh register, so the expected calls are the opening, then the deletion of the
// chart the opening made, then the top-ten drawing; an empty presenter shows no message box was
// raised.
TEST(CategoryChart, MakesTheCallsOfEachChartWithItsTotalsAndLegend) {
  for (const CategoryCase& c : categoryCases()) {
    SCOPED_TRACE(c.name);
    ChartRegister reg;
    reg.add(c.ops);
    CategoryChart chart(reg.ctx, reg.component, &reg.window, *c.decl);
    chart.open();
    ASSERT_TRUE(chart.makeChart(c.from, c.to));
    const std::string caption = c.decl == &charts::kIncomeCharts ? kIncomeCaption : kExpenseCaption;
    EXPECT_EQ(reg.component.calls(),
              concat(openingCalls(), concat({"deleteChart(10)"}, topTenCalls(c.values, c.legend, caption))));
    EXPECT_TRUE(reg.presenter.boxes.empty());
  }
}

// Two entries: one for the opening's createChart and one for the chart's own, both in the window
// passed to the constructor.
TEST(CategoryChart, TheChartIsMadeInTheWindowItWasGiven) {
  ChartRegister reg;
  CategoryChart chart(reg.ctx, reg.component, &reg.window, charts::kIncomeCharts);
  chart.open();
  ASSERT_TRUE(chart.makeChart(day(2014, 1, 1), day(2014, 12, 31)));
  EXPECT_EQ(reg.component.windows(), (std::vector<const QWidget*>{&reg.window, &reg.window}));
}

// The scratch table keeps one row per category met, zero totals and blank
// names included, in the order met; a later chart replaces them all.
TEST(CategoryChart, TheRowsOfTheLastChartStayInTheScratchTable) {
  // No open() is called here: makeChart alone fills the scratch table.
  ChartRegister reg;
  // Ajuste and ajuste net to 0 yet keep a row under the first name met; the two blank names get
  // one row each; Rentas in June is outside the May period.
  reg.add({income(day(2014, 5, 1), "Ajuste", 5000), income(day(2014, 5, 2), "", 100),
           income(day(2014, 5, 3), "ajuste", -5000), income(day(2014, 5, 4), "", 200),
           income(day(2014, 5, 5), "Sueldo", 900), income(day(2014, 6, 1), "Rentas", 300)});
  CategoryChart chart(reg.ctx, reg.component, &reg.window, charts::kIncomeCharts);
  ASSERT_TRUE(chart.makeChart(day(2014, 5, 1), day(2014, 5, 31)));
  EXPECT_EQ(reg.scratchRows(),
            (std::vector<ScratchRow>{{"Ajuste", 0}, {"", 100}, {"", 200}, {"Sueldo", 900}}));

  // The June chart leaves only its own row: nothing of May survives.
  ASSERT_TRUE(chart.makeChart(day(2014, 6, 1), day(2014, 6, 30)));
  EXPECT_EQ(reg.scratchRows(), (std::vector<ScratchRow>{{"Rentas", 300}}));
}

// The previous chart is deleted once a call has been made to the component,
// whatever it answered: a window's first chart deletes nothing, and a part
// the component refused still leaves a chart that the next one replaces.
// A refused part is not the chart's failure: its data was sound.
TEST(CategoryChart, DeletesTheStandingChartOnceACallHasBeenMade) {
  ChartRegister reg;
  reg.add({income(day(2014, 5, 1), "Sueldo", 100)});
  CategoryChart chart(reg.ctx, reg.component, &reg.window, charts::kIncomeCharts);
  // Every component call now answers with an error, from the opening onwards.
  reg.component.answer(Status::error(Code::Invalid, "refused"));
  chart.open();
  // The opening calls are recorded though refused, and no deleteChart precedes them.
  EXPECT_EQ(reg.component.calls(), openingCalls()) << "nothing stood before the first call";

  reg.component.clear();
  // Succeeds although each drawing call is refused; deleteChart(10) appears because the opening
  // made calls.
  ASSERT_TRUE(chart.makeChart(day(2014, 5, 1), day(2014, 5, 31)));
  EXPECT_EQ(reg.component.calls(), concat({"deleteChart(10)"}, topTenCalls(ten({1}), "Sueldo*", kIncomeCaption)));
  EXPECT_TRUE(reg.presenter.boxes.empty());

  // A new chart object has made no call yet, so its first chart deletes nothing.
  CategoryChart fresh(reg.ctx, reg.component, &reg.window, charts::kIncomeCharts);
  reg.component.clear();
  reg.component.answer(Status::ok());
  ASSERT_TRUE(fresh.makeChart(day(2014, 5, 1), day(2014, 5, 31)));
  EXPECT_EQ(reg.component.calls(), topTenCalls(ten({1}), "Sueldo*", kIncomeCaption));
}

// Each pass starts at 0 with its upper bound and moves by one for each row:
// the rows of the chart before, every operation read in the period (out of
// all the register's), the rows read for the top ten.
TEST(CategoryChart, ReportsEachPassToTheProgressBar) {
  // Five operations in all, three of them dated in May, including an expense that the income chart
  // reads but does not chart.
  ChartRegister reg;
  reg.add({income(day(2014, 4, 30), "A", 100), income(day(2014, 5, 1), "A", 100),
           expense(day(2014, 5, 2), "Luz", 100), income(day(2014, 5, 3), "B", 100),
           income(day(2014, 6, 1), "C", 100)});
  CategoryChart chart(reg.ctx, reg.component, &reg.window, charts::kIncomeCharts);
  // The April chart leaves one row, category A, for the next chart to empty.
  ASSERT_TRUE(chart.makeChart(day(2014, 4, 1), day(2014, 4, 30)));  // leaves one row

  std::vector<std::string> seen;
  // Indexed by the pass's integer value, so this order must follow the order of ChartPass's
  // values.
  const char* names[] = {"vaciar", "reunir", "diez"};
  ASSERT_TRUE(chart.makeChart(day(2014, 5, 1), day(2014, 5, 31), [&](ChartPass pass, int64_t at, int64_t upper) {
    seen.push_back(std::string(names[static_cast<int>(pass)]) + " " + std::to_string(at) + "/" +
                   std::to_string(upper));
  }));
  // vaciar empties the one April row; reunir's bound is all five operations, but it stops at 3,
  // the May ones read; diez reads the two rows, A and B.
  EXPECT_EQ(seen, (std::vector<std::string>{"vaciar 0/1", "vaciar 1/1", "reunir 0/5", "reunir 1/5", "reunir 2/5",
                                            "reunir 3/5", "diez 0/2", "diez 1/2", "diez 2/2"}));
}

// A second makeChart started from inside the progress callback of a running one must not disturb
// it.
TEST(CategoryChart, AChartAskedForWhileOneIsBeingMadeIsRefused) {
  ChartRegister reg;
  reg.add({income(day(2014, 5, 1), "Sueldo", 100)});
  CategoryChart chart(reg.ctx, reg.component, &reg.window, charts::kIncomeCharts);
  Status inner;
  ASSERT_TRUE(chart.makeChart(day(2014, 5, 1), day(2014, 5, 31), [&](ChartPass pass, int64_t at, int64_t) {
    // Fires once, when the gathering pass has read its first operation.
    if (pass == ChartPass::Gathering && at == 1) inner = chart.makeChart(day(2014, 5, 1), day(2014, 5, 31));
  }));
  // The inner request is refused as cancelled, while the outer one still succeeds and draws alone;
  // no box is shown for the refusal.
  EXPECT_EQ(inner.code(), Code::Cancelled);
  EXPECT_EQ(reg.component.calls(), topTenCalls(ten({1}), "Sueldo*", kIncomeCaption));
  EXPECT_TRUE(reg.presenter.boxes.empty());
}

}  // namespace
}  // namespace fin::test
