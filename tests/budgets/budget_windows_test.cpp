// SPDX-License-Identifier: GPL-3.0-or-later
// The budget windows driven as a user would, offscreen, with the recording
// chart component in place of Qt Charts: a month typed in the grid and
// saved, a refused amount, a copy of the year before; the budget against
// actual listing a category over its budget and charting the months; the
// balance of an account at the end of each month.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

#include "budgets/budget_windows.h"
#include "charts/qt_chart_component.h"
#include "data/rules/budget.h"
#include "data/schema/tables.h"
#include "support/gui_fixture.h"
#include "support/modal.h"
#include "support/recording_chart.h"

namespace fin::budgets {
namespace {

using budget::Kind;

class BudgetWindows : public test::GuiFixture {
 protected:
  // Each chart the window builds comes from this factory, and recorder keeps only the latest one
  // made, so a test reads the calls of the chart that was last shown.
  void SetUp() override {
    charts::setChartComponentFactory([this] {
      auto made = std::make_unique<test::RecordingChart>();
      recorder = made.get();
      return made;
    });
  }
  // The factory is cleared so later tests build charts in the default way.
  void TearDown() override { charts::setChartComponentFactory({}); }

  // A category record is inserted in the income or expense table according to the kind, and its
  // record number is returned to serve as the budget's category id.
  int64_t category(Kind kind, const char* name) {
    const TableId table = kind == Kind::Income ? TableId::CateIngr : TableId::CateEgre;
    TablesInUse open(ctx, {table});
    FileAccess& f = ctx.file(table);
    EXPECT_TRUE(f.prime());
    EXPECT_TRUE(f.buffer().setText(kind == Kind::Income ? cin::DESCRIPCION : ceg::DESCRIPCION, name));
    EXPECT_TRUE(f.insert());
    return f.currentRecno();
  }

  // Amounts are in hundredths, so 12345 is shown as 123.45. An empty account leaves the expense
  // without a bank account.
  void expense(Date date, const char* category, int64_t amount, const char* account = "") {
    TablesInUse open(ctx, {TableId::Operacio});
    FileAccess& f = ctx.file(TableId::Operacio);
    ASSERT_TRUE(f.prime());
    f.buffer().setDate(ope::FECHA, date);
    ASSERT_TRUE(f.buffer().setText(ope::TIPO, "EGRESO"));
    ASSERT_TRUE(f.buffer().setText(ope::CATEGR, category));
    ASSERT_TRUE(f.buffer().setText(ope::CUENTABANCARIAEGRESOS, account));
    ASSERT_TRUE(f.buffer().setDecimal(ope::EGRESO, amount));
    ASSERT_TRUE(f.insert());
  }

  // The callback is registered before the procedure is called, because the procedure blocks in its
  // modal window. The callback acts and then closes the window, which lets the procedure return.
  // Its response is discarded.
  void run(ui::Response (*procedure)(Context&, ui::Request), std::function<void(QWidget*)> act) {
    test::whenModal([act](QWidget* w) {
      act(w);
      w->close();
    });
    (void)procedure(ctx, ui::Request::None);
  }

  // Only column 0 is compared, with spaces trimmed, and empty cells are skipped. The result is -1
  // when no row matches.
  static int rowOf(QTableWidget* table, const QString& text) {
    for (int r = 0; r < table->rowCount(); ++r)
      if (table->item(r, 0) && table->item(r, 0)->text().trimmed() == text) return r;
    return -1;
  }

  // The button is found by object name and its click slot is invoked through the meta-object
  // system, so the concrete button class does not matter.
  static void click(QWidget* w, const char* name) { QMetaObject::invokeMethod(w->findChild<QObject*>(name), "click"); }

  test::RecordingChart* recorder = nullptr;
};

TEST_F(BudgetWindows, TheGridSavesAMonthTypedAndRefusesWhatIsNoAmount) {
  const int64_t comida = category(Kind::Expense, "Comida");
  category(Kind::Income, "Sueldo");
  // A monthly 700.00 budget for 2025 with carry-over is saved, which gives the copy below
  // something to take.
  ASSERT_TRUE(budget::saveYear(ctx, 2025, {{.kind = Kind::Expense, .categoryId = comida, .category = "Comida",
                                            .amount = 70000, .carryOver = true}}));
  run(Presupuesto, [&](QWidget* w) {
    child<QSpinBox>(w, "?ANO")->setValue(2026);
    auto* grid = child<QTableWidget>(w, "?REJILLA");
    auto* notice = child<QLabel>(w, "?AVISO");
    EXPECT_EQ(notice->text(), "No hay presupuesto para 2026.");
    const int row = rowOf(grid, "Comida");
    ASSERT_GE(row, 0);
    // Column 3 is March, so columns 1 to 12 hold the months, column 13 the row's total and column
    // 14 the carry-over check.
    grid->item(row, 3)->setText("1,234.50");  // March
    EXPECT_EQ(grid->item(row, 3)->text().trimmed(), "1,234.50");
    EXPECT_EQ(grid->item(row, 13)->text().trimmed(), "1,234.50") << "the row's total";
    grid->item(row, 4)->setText("-5");
    // A negative amount is refused with a notice, and the cell goes back to its previous value.
    EXPECT_TRUE(notice->text().startsWith("«-5» no es un importe de presupuesto")) << notice->text().toStdString();
    EXPECT_EQ(grid->item(row, 4)->text().trimmed(), "0.00") << "the month as it was";
    click(w, "?GUARDAR");
    EXPECT_EQ(notice->text(), "Presupuesto de 2026 guardado.");
  });
  std::vector<budget::CategoryBudget> saved;
  ASSERT_TRUE(budget::loadYear(ctx, 2026, saved));
  ASSERT_EQ(saved.size(), 1u) << "a category left at zero has no budget";
  // Only March was set, so the budget is kept as PerMonth with 123450 hundredths in month 3 and
  // the same total for the year.
  EXPECT_EQ(saved[0].period, budget::Period::PerMonth);
  EXPECT_EQ(saved[0].planOf(3), 123450);
  EXPECT_EQ(saved[0].planOfYear(), 123450);

  run(Presupuesto, [&](QWidget* w) {
    child<QSpinBox>(w, "?ANO")->setValue(2026);
    click(w, "?COPIAR");
    auto* grid = child<QTableWidget>(w, "?REJILLA");
    const int row = rowOf(grid, "Comida");
    EXPECT_EQ(grid->item(row, 13)->text().trimmed(), "8,400.00") << "700.00 a month, from 2025";
    EXPECT_EQ(grid->item(row, 14)->checkState(), Qt::Checked);
    click(w, "?GUARDAR");
  });
  ASSERT_TRUE(budget::loadYear(ctx, 2026, saved));
  ASSERT_EQ(saved.size(), 1u);
  // Copying 2025 brings back a single monthly amount of 70000. The year's total of 8,400.00 is 12
  // times 700.00.
  EXPECT_EQ(saved[0].period, budget::Period::Monthly);
  EXPECT_EQ(saved[0].amount, 70000);
}

TEST_F(BudgetWindows, TheBudgetAgainstActualMarksWhatWentOverAndChartsTheMonths) {
  const int64_t comida = category(Kind::Expense, "Comida"), renta = category(Kind::Expense, "Renta");
  ASSERT_TRUE(budget::saveYear(ctx, 2026,
                               {{.kind = Kind::Expense, .categoryId = comida, .category = "Comida", .amount = 50000},
                                {.kind = Kind::Expense, .categoryId = renta, .category = "Renta", .amount = 900000}}));
  expense(*Date::fromYmd(2026, 3, 2), "Comida", 60000);
  expense(*Date::fromYmd(2026, 3, 3), "Renta", 900000);
  expense(*Date::fromYmd(2026, 3, 4), "Regalos", 1500);
  run(PresupuestoContraReal, [&](QWidget* w) {
    child<QSpinBox>(w, "?ANO")->setValue(2026);
    // The indexes are 0-based, so index 2 selects March as both the first and the last month.
    child<QComboBox>(w, "?MES1")->setCurrentIndex(2);
    child<QComboBox>(w, "?MES2")->setCurrentIndex(2);
    click(w, "?MOSTRAR");
    auto* list = child<QTableWidget>(w, "?LISTA");
    const int comidaRow = rowOf(list, "Comida"), rentaRow = rowOf(list, "Renta"), regalos = rowOf(list, "Regalos");
    ASSERT_GE(comidaRow, 0);
    ASSERT_GE(rentaRow, 0);
    ASSERT_GE(regalos, 0);
    EXPECT_EQ(list->item(comidaRow, 1)->text().trimmed(), "500.00");
    EXPECT_EQ(list->item(comidaRow, 2)->text().trimmed(), "600.00");
    // The difference is budget minus actual, 500.00 - 600.00 = -100.00, and 600 / 500 gives 120 %.
    EXPECT_EQ(list->item(comidaRow, 3)->text().trimmed(), "-100.00");
    EXPECT_EQ(list->item(comidaRow, 4)->text(), "120 %");
    EXPECT_NE(list->item(comidaRow, 0)->background(), list->item(rentaRow, 0)->background()) << "over its budget";
    EXPECT_EQ(list->item(regalos, 1)->text(), "sin presupuesto");
    const int total = rowOf(list, "Total egresos");
    ASSERT_GE(total, 0);
    // The actual expenses are 600.00 + 9,000.00 + 15.00 = 9,615.00, and the unbudgeted Regalos is
    // included.
    EXPECT_EQ(list->item(total, 2)->text().trimmed(), "9,615.00");
    ASSERT_NE(recorder, nullptr);
    std::string calls;
    for (const std::string& c : recorder->calls()) calls += c + "\n";
    // Budget and actual of every month of all the expenses: March's actual is its whole.
    EXPECT_NE(calls.find("9500.0, 9500.0, 9500.0, 9500.0"), std::string::npos) << calls;
    EXPECT_NE(calls.find("0.0, 0.0, 9615.0, 0.0"), std::string::npos) << calls;

    // A line's operations: those of its category and range, summed.
    QString title, sum;
    // Passing w makes this callback wait for the modal window opened from the budget window, not
    // for w itself.
    test::whenModal(
        [&](QWidget* operations) {
          title = operations->windowTitle();
          sum = child<QLineEdit>(operations, "?LOC:SUMA")->text();
          operations->close();
        },
        w);
    emit list->cellDoubleClicked(comidaRow, 0);
    EXPECT_EQ(title, "Operaciones de Comida (01/03/2026 a 31/03/2026)");
    EXPECT_EQ(sum.trimmed(), "600.00");
  });
}

TEST_F(BudgetWindows, TheBalanceOfEachAccountAtTheEndOfEachMonth) {
  {
    TablesInUse open(ctx, {TableId::CuenBanc});
    ASSERT_TRUE(ctx.file(TableId::CuenBanc).prime());
    ASSERT_TRUE(ctx.buffer(TableId::CuenBanc).setText(cba::NUMERO, "0011"));
    ASSERT_TRUE(ctx.file(TableId::CuenBanc).insert());
  }
  // The February expense is charged to account 0011, so its balance goes from 0.00 at the end of
  // January to -123.45 from February on.
  expense(*Date::fromYmd(2026, 2, 10), "Renta", 12345, "0011");
  run(EvolucionSaldo, [&](QWidget* w) {
    child<QComboBox>(w, "?MES1")->setCurrentIndex(0);
    child<QSpinBox>(w, "?ANO1")->setValue(2026);
    child<QComboBox>(w, "?MES2")->setCurrentIndex(2);
    child<QSpinBox>(w, "?ANO2")->setValue(2026);
    click(w, "?MOSTRAR");
    auto* list = child<QTableWidget>(w, "?LISTA");
    // From January (index 0) to March (index 2) of 2026 gives one row per month, that is three
    // rows.
    ASSERT_EQ(list->rowCount(), 3);
    ASSERT_EQ(list->columnCount(), 3);
    EXPECT_EQ(list->horizontalHeaderItem(1)->text(), "0011");
    EXPECT_EQ(list->item(0, 1)->text().trimmed(), "0.00");
    EXPECT_EQ(list->item(1, 1)->text().trimmed(), "-123.45");
    EXPECT_EQ(list->item(2, 2)->text().trimmed(), "-123.45");
  });
}

}  // namespace
}  // namespace fin::budgets
