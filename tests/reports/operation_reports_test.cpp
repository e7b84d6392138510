// SPDX-License-Identifier: GPL-3.0-or-later
// The operations report and the expenses report over a range of dates:
// both ends included, blank dates, incomes and zero expenses, categories
// grouped with their subtotals and a grand total.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "reports/report_fixture.h"

namespace fin::test {
namespace {

using reports::BandKind;
using reports::Report;
using reports::ReportJob;
using reports::ReportRange;
using ::testing::UnorderedElementsAreArray;
using Rows = std::vector<std::vector<std::string>>;

class OperationReports : public ReportFixture {
 protected:
  // An operation: an income when `ingreso` is given, an expense otherwise.
  void operation(std::optional<Date> fecha, const std::string& concepto, int64_t ingreso, int64_t egreso,
                 const std::string& categoria = {}, const std::string& forma = "EFECTIVO") {
    add(TableId::Operacio, [&](Record& r) {
      if (fecha) r.setDate(ope::FECHA, *fecha);
      ASSERT_TRUE(r.setText(ope::TIPO, ingreso ? "INGRESO" : "EGRESO"));
      ASSERT_TRUE(r.setText(ope::FORMA, forma));
      ASSERT_TRUE(r.setText(ope::CONCEPTO, concepto));
      ASSERT_TRUE(r.setText(ope::CATEGR, categoria));
      ASSERT_TRUE(r.setDecimal(ope::INGRESO, ingreso));
      ASSERT_TRUE(r.setDecimal(ope::EGRESO, egreso));
    });
  }

  void expenseCategory(const std::string& name) {
    add(TableId::CateEgre, [&](Record& r) { ASSERT_TRUE(r.setText(ceg::DESCRIPCION, name)); });
  }

  // The concepts of the detail rows (the fourth text of each), in order.
  static std::vector<std::string> concepts(const reports::ReportDocument& doc) {
    std::vector<std::string> out;
    for (const auto& row : rows(doc)) out.push_back(row[3]);
    return out;
  }
};

TEST_F(OperationReports, TheOperationsReportPrintsItsRangeWithBothEndsIncluded) {
  operation(day(2026, 1, 9), "antes", 0, 100);
  operation(day(2026, 1, 10), "primer día", 150000, 0);
  operation(day(2026, 1, 15), "en medio", 0, 2550);
  operation(day(2026, 1, 20), "último día", 0, 1000);
  operation(day(2026, 1, 21), "después", 100, 0);
  // Neither income nor expense: a transfer's half and an opening balance.
  operation(day(2026, 1, 12), "al ahorro", 0, 90000, {}, "TRASPASO");
  operation(day(2026, 1, 13), "saldo inicial", 70000, 0, {}, "APERTURA");
  const ReportRun r = run(Report::ReporteOperaciones, {day(2026, 1, 10), day(2026, 1, 20)});
  ASSERT_EQ(r.outcome, ReportJob::Outcome::Ready);
  ASSERT_EQ(r.doc->pageCount(), 1);

  const std::vector<BandOnPage> b = bands(*r.doc, 0);
  ASSERT_EQ(b.size(), 5u);  // header, three details, totals
  EXPECT_THAT(b[0].texts, UnorderedElementsAreArray(std::vector<Placed>{
                              {"Ana María Pérez", 1813, 21}, {"1", 7563, 21}, {"Reporte de operaciones", 3406, 292},
                              {"15/03/2026", 7083, 292}, {"Fecha", 260, 833}, {"Tipo", 760, 833},
                              {"Forma", 1281, 833}, {"Concepto", 1875, 833}, {"Ingresos", 6729, 833},
                              {"Egresos", 7531, 833}}));
  EXPECT_EQ(b[1].top, 250 + 1115);
  // An income shows under "Ingresos" and nothing under "Egresos" (@n12.2b).
  EXPECT_THAT(b[1].texts, UnorderedElementsAreArray(std::vector<Placed>{
                              {"10/01/2026", 115, 31}, {"INGRESO", 760, 31}, {"EFECTIVO", 1281, 31},
                              {"primer día", 1875, 31}, {"1,500.00", 6438, 31}, {"", 7219, 31}}));
  EXPECT_THAT(b[2].texts, ::testing::Contains(Placed{"", 6438, 31}));
  EXPECT_THAT(b[2].texts, ::testing::Contains(Placed{"25.50", 7219, 31}));
  EXPECT_EQ(b[3].texts[0], (Placed{"20/01/2026", 115, 31}));
  EXPECT_EQ(b[4].kind, BandKind::Totals);
  EXPECT_EQ(b[4].top, 250 + 1115 + 3 * 229);
  // The sums add only the printed operations, and say what they leave out.
  EXPECT_THAT(b[4].texts, UnorderedElementsAreArray(std::vector<Placed>{{"Sin traspasos ni saldos iniciales", 115, 146},
                                                                        {"Sumas:", 5979, 146},
                                                                        {"1,500.00", 6438, 146},
                                                                        {"35.50", 7219, 146}}));
}

TEST_F(OperationReports, ARangeThatSelectsNothingPrintsNothing) {
  operation(day(2026, 1, 9), "uno", 100, 0);
  // Both dates blank: the range is day 0 alone, which the date key never holds.
  EXPECT_EQ(run(Report::ReporteOperaciones).outcome, ReportJob::Outcome::NoRecords);
  // An initial date after the final one.
  EXPECT_EQ(run(Report::ReporteOperaciones, {day(2026, 2, 1), day(2026, 1, 1)}).outcome,
            ReportJob::Outcome::NoRecords);
  EXPECT_EQ(run(Report::ReporteOperacionesEgresos, {day(2026, 1, 1), day(2026, 12, 31)}).outcome,
            ReportJob::Outcome::NoRecords);  // read, but an income is never an expense
  EXPECT_TRUE(presenter.boxes.empty());      // message 25 is the caller's to show
}

TEST_F(OperationReports, AnOperationWithoutADateIsOnlyEverInTheExpensesOfBlankDates) {
  operation(std::nullopt, "sin fecha", 0, 700);
  operation(day(2026, 5, 5), "fechada", 0, 300);
  const ReportRun all = run(Report::ReporteOperaciones, {Date(), day(2026, 12, 31)});
  ASSERT_EQ(all.outcome, ReportJob::Outcome::Ready);
  EXPECT_EQ(concepts(*all.doc), std::vector<std::string>{"fechada"});

  const ReportRun blank = run(Report::ReporteOperacionesEgresos);
  ASSERT_EQ(blank.outcome, ReportJob::Outcome::Ready);
  EXPECT_EQ(concepts(*blank.doc), std::vector<std::string>{"sin fecha"});
  const ReportRun dated = run(Report::ReporteOperacionesEgresos, {day(2026, 1, 1), day(2026, 12, 31)});
  ASSERT_EQ(dated.outcome, ReportJob::Outcome::Ready);
  EXPECT_EQ(concepts(*dated.doc), std::vector<std::string>{"fechada"});
}

TEST_F(OperationReports, AZeroExpenseIsInTheOperationsReportOnlyAndIncomesNeverInTheExpenses) {
  expenseCategory("Comida");
  operation(day(2026, 4, 1), "ingreso", 5000, 0, "Comida");
  operation(day(2026, 4, 2), "gasto cero", 0, 0, "Comida");
  operation(day(2026, 4, 3), "reembolso", 0, -1200, "Comida");  // a negative expense prints
  operation(day(2026, 4, 4), "gasto", 0, 3000, "Comida");
  const ReportRange april{day(2026, 4, 1), day(2026, 4, 30)};

  const ReportRun ops = run(Report::ReporteOperaciones, april);
  ASSERT_EQ(ops.outcome, ReportJob::Outcome::Ready);
  const Rows printed = rows(*ops.doc);
  ASSERT_EQ(printed.size(), 4u);
  EXPECT_EQ(printed[1], (std::vector<std::string>{"02/04/2026", "EGRESO", "EFECTIVO", "gasto cero", "", ""}));

  const ReportRun egresos = run(Report::ReporteOperacionesEgresos, april);
  ASSERT_EQ(egresos.outcome, ReportJob::Outcome::Ready);
  EXPECT_EQ(concepts(*egresos.doc), (std::vector<std::string>{"reembolso", "gasto"}));
  EXPECT_EQ(rows(*egresos.doc)[0][4], "-12.00");
}

TEST_F(OperationReports, ExpensesAreGroupedByCategoryWithSubtotalsAndAGrandTotal) {
  expenseCategory("Comida");
  expenseCategory("Renta");
  expenseCategory("Viajes");
  const ReportRange march{day(2026, 3, 1), day(2026, 3, 31)};
  operation(day(2026, 3, 2), "renta marzo", 0, 800000, "Renta");
  operation(day(2026, 3, 3), "súper", 0, 123456, "comida");  // the key's case rule: the same category
  operation(day(2026, 3, 5), "fonda", 0, 9950, "COMIDA");
  operation(day(2026, 2, 5), "viaje de febrero", 0, 50000, "Viajes");  // only outside the range
  operation(day(2026, 3, 6), "café", 0, 4500, "");                     // without a category: first
  operation(day(2026, 3, 7), "taller", 0, 30000, "Mecánico");          // not in CateEgre
  const ReportRun r = run(Report::ReporteOperacionesEgresos, march);
  ASSERT_EQ(r.outcome, ReportJob::Outcome::Ready);
  ASSERT_EQ(r.doc->pageCount(), 1);

  const std::vector<BandOnPage> b = bands(*r.doc, 0);
  std::vector<BandKind> kinds;
  for (const BandOnPage& band : b) kinds.push_back(band.kind);
  using K = BandKind;
  EXPECT_EQ(kinds, (std::vector<K>{K::PageHeader, K::GroupHeader, K::Detail, K::GroupFooter, K::GroupHeader,
                                   K::Detail, K::Detail, K::GroupFooter, K::GroupHeader, K::Detail, K::GroupFooter,
                                   K::GroupHeader, K::Detail, K::GroupFooter, K::Totals}));
  EXPECT_THAT(b[0].texts, UnorderedElementsAreArray(std::vector<Placed>{
                              {"Ana María Pérez", 1813, 21}, {"1", 7708, 63}, {"Reporte de egresos", 3500, 292},
                              {"15/03/2026", 7333, 292}, {"Fecha", 260, 833}, {"Tipo", 760, 833},
                              {"Forma", 1281, 833}, {"Concepto", 1875, 833}, {"Egresos", 7531, 833}}));
  // Group headers show the category as CateEgre holds it, or as the operation names it when it is not there.
  EXPECT_EQ(b[1].texts, (std::vector<Placed>{{"", 115, 63}}));
  EXPECT_EQ(b[4].texts, (std::vector<Placed>{{"Comida", 115, 63}}));
  EXPECT_EQ(b[8].texts, (std::vector<Placed>{{"Mecánico", 115, 63}}));
  EXPECT_EQ(b[11].texts, (std::vector<Placed>{{"Renta", 115, 63}}));
  EXPECT_THAT(b[5].texts, UnorderedElementsAreArray(std::vector<Placed>{
                              {"03/03/2026", 115, 31}, {"EGRESO", 760, 31}, {"EFECTIVO", 1281, 31},
                              {"súper", 1875, 31}, {"1,234.56", 7219, 31}}));
  const std::vector<std::string> subtotals{"45.00", "1,334.06", "300.00", "8,000.00"};
  const std::vector<size_t> footers{3, 7, 10, 13};
  for (size_t i = 0; i < footers.size(); ++i)
    EXPECT_EQ(b[footers[i]].texts,
              (std::vector<Placed>{{"Sub total por categoría:", 5688, 104}, {subtotals[i], 7219, 104}}));
  EXPECT_EQ(b[14].texts, (std::vector<Placed>{
                            {"Sin traspasos ni saldos iniciales", 115, 146}, {"TOTAL:", 6469, 146}, {"9,679.06", 7219, 146}}));
  EXPECT_EQ(occurrences(*r.doc, "viaje de febrero"), 0);
  EXPECT_EQ(occurrences(*r.doc, "Viajes"), 0);
}

TEST_F(OperationReports, TheGrandTotalEqualsTheSumOfTheSubtotalsOverManyPages) {
  expenseCategory("Alfa");
  expenseCategory("Beta");
  addMany(TableId::Operacio, 120, [](Record& r, int i) {
    r.setDate(ope::FECHA, *Date::fromYmd(2026, 6, 1 + i % 28));
    ASSERT_TRUE(r.setText(ope::TIPO, "EGRESO"));
    ASSERT_TRUE(r.setText(ope::CATEGR, i % 3 ? "Alfa" : "Beta"));
    ASSERT_TRUE(r.setDecimal(ope::EGRESO, 1001 * (i + 1)));
  });
  const ReportRun r = run(Report::ReporteOperacionesEgresos, {day(2026, 6, 1), day(2026, 6, 30)});
  ASSERT_EQ(r.outcome, ReportJob::Outcome::Ready);
  EXPECT_GT(r.doc->pageCount(), 2);
  int64_t alfa = 0, beta = 0;
  for (int i = 0; i < 120; ++i) (i % 3 ? alfa : beta) += 1001 * (i + 1);
  const Rows footers = rows(*r.doc, BandKind::GroupFooter);
  ASSERT_EQ(footers.size(), 2u);
  EXPECT_EQ(footers[0][1], money(alfa));
  EXPECT_EQ(footers[1][1], money(beta));
  EXPECT_EQ(rows(*r.doc, BandKind::Totals), (Rows{{"Sin traspasos ni saldos iniciales", "TOTAL:", money(alfa + beta)}}));
  // Every page but the first starts again under its page header, numbered.
  for (int p = 0; p < r.doc->pageCount(); ++p) EXPECT_TRUE(bands(*r.doc, p)[0].has({std::to_string(p + 1), 7708, 63}));
}

}  // namespace
}  // namespace fin::test
