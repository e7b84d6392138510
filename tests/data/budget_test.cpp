// SPDX-License-Identifier: GPL-3.0-or-later
// Budgets against the register's operations over a small register: a month,
// a range, the year; with and without remanente; overspent months; a yearly
// budget in twelfths; a category renamed and one deleted after their budgets
// were set; the refusals of bad budgets; the balance of every account at
// the end of every month.
#include <gtest/gtest.h>

#include "data/access/context.h"
#include "data/rules/budget.h"
#include "data/schema/tables.h"
#include "support/recording_presenter.h"
#include "support/temp_dir.h"

namespace fin::budget {
namespace {

Date day(int y, int m, int d) { return *Date::fromYmd(y, m, d); }

class Budgets : public ::testing::Test {
 protected:
  Budgets() : messages(presenter), ctx(dir.path(), messages) {}

  int64_t category(Kind kind, const char* name) {
    const TableId table = kind == Kind::Income ? TableId::CateIngr : TableId::CateEgre;
    TablesInUse open(ctx, {table});
    FileAccess& f = ctx.file(table);
    EXPECT_TRUE(f.prime());
    EXPECT_TRUE(f.buffer().setText(kind == Kind::Income ? cin::DESCRIPCION : ceg::DESCRIPCION, name));
    EXPECT_TRUE(f.insert());
    return f.currentRecno();
  }

  void operation(Date date, Kind kind, const char* category, int64_t amount, const char* account = "") {
    TablesInUse open(ctx, {TableId::Operacio});
    FileAccess& f = ctx.file(TableId::Operacio);
    ASSERT_TRUE(f.prime());
    Record& r = f.buffer();
    r.setDate(ope::FECHA, date);
    ASSERT_TRUE(r.setText(ope::TIPO, kindText(kind)));
    if (kind == Kind::Income) {
      ASSERT_TRUE(r.setText(ope::CATING, category));
      ASSERT_TRUE(r.setText(ope::INGRESOCUENTA, account));
      ASSERT_TRUE(r.setDecimal(ope::INGRESO, amount));
    } else {
      ASSERT_TRUE(r.setText(ope::CATEGR, category));
      ASSERT_TRUE(r.setText(ope::CUENTABANCARIAEGRESOS, account));
      ASSERT_TRUE(r.setDecimal(ope::EGRESO, amount));
    }
    ASSERT_TRUE(f.insert());
  }

  void renameOrDelete(int64_t recno, const char* newName) {
    TablesInUse open(ctx, {TableId::CateEgre});
    ASSERT_TRUE(ctx.file(TableId::CateEgre).fetchRecno(recno));
    if (newName) {
      ASSERT_TRUE(ctx.buffer(TableId::CateEgre).setText(ceg::DESCRIPCION, newName));
      ASSERT_TRUE(ctx.relation(TableId::CateEgre).update());
    } else {
      ASSERT_TRUE(ctx.relation(TableId::CateEgre).remove());
    }
  }

  int64_t budgetRecords() {
    TablesInUse open(ctx, {TableId::Presupuestos});
    int64_t n = 0;
    EXPECT_TRUE(ctx.file(TableId::Presupuestos).reader().countAll(n));
    return n;
  }

  // The small register of 2026 the table below reads.
  void fill() {
    const int64_t sueldo = category(Kind::Income, "Sueldo"), intereses = category(Kind::Income, "Intereses");
    const int64_t comida = category(Kind::Expense, "Comida"), renta = category(Kind::Expense, "Renta");
    const int64_t luz = category(Kind::Expense, "Luz"), viejo = category(Kind::Expense, "Viejo");
    category(Kind::Expense, "Regalos");
    CategoryBudget perMonth{.kind = Kind::Expense, .categoryId = renta, .category = "Renta", .period = Period::PerMonth};
    perMonth.months.fill(1000000);
    perMonth.months[5] = 1200000;  // June
    ASSERT_TRUE(saveYear(ctx, 2026,
                         {{.kind = Kind::Income, .categoryId = sueldo, .category = "Sueldo", .amount = 2500000},
                          {.kind = Kind::Income, .categoryId = intereses, .category = "Intereses",
                           .period = Period::Yearly, .amount = 10000},
                          {.kind = Kind::Expense, .categoryId = comida, .category = "Comida", .amount = 500000,
                           .carryOver = true},
                          perMonth,
                          {.kind = Kind::Expense, .categoryId = luz, .category = "Luz", .amount = 80000},
                          {.kind = Kind::Expense, .categoryId = viejo, .category = "Viejo", .amount = 10000}}));
    operation(day(2026, 1, 15), Kind::Income, "Sueldo", 2500000);
    operation(day(2026, 2, 15), Kind::Income, "sueldo", 2500000);  // letter case aside
    operation(day(2026, 3, 15), Kind::Income, "Sueldo", 2600000);
    operation(day(2026, 4, 15), Kind::Income, "Sueldo", 2000000);
    operation(day(2026, 1, 3), Kind::Expense, "Comida", 250000);
    operation(day(2026, 1, 31), Kind::Expense, "Comida", 150000);
    operation(day(2026, 2, 10), Kind::Expense, "Comida", 650000);
    operation(day(2026, 3, 1), Kind::Expense, "Comida", 500000);
    operation(Date(), Kind::Expense, "Comida", 9999999);         // undated: never counts
    operation(day(2025, 12, 31), Kind::Expense, "Comida", 7777);  // the year before
    operation(day(2026, 1, 1), Kind::Expense, "Renta", 1000000);
    operation(day(2026, 6, 1), Kind::Expense, "Renta", 1250000);
    operation(day(2026, 2, 20), Kind::Expense, "Regalos", 30000);
    operation(day(2026, 3, 5), Kind::Expense, "Luz", 90000);  // named before the rename
    operation(day(2026, 3, 8), Kind::Expense, "Viejo", 5000);
    renameOrDelete(luz, "Electricidad");
    renameOrDelete(viejo, nullptr);
    operation(day(2026, 3, 20), Kind::Expense, "Electricidad", 70000);
  }

  const Line* line(const Comparison& c, const std::string& category) {
    for (const Line& l : c.lines)
      if (l.category == category) return &l;
    return nullptr;
  }

  test::TempDir dir;
  test::RecordingPresenter presenter;
  Messages messages;
  Context ctx;
};

struct Case {
  const char* what;
  MonthRange range;
  const char* category;
  std::optional<int64_t> budget;
  int64_t actual;
  std::optional<int64_t> percent;
  bool off;
  bool deleted = false;
};

TEST_F(Budgets, AgainstTheRegisterByMonthRangeAndYear) {
  fill();
  const Case cases[] = {
      {"remanente, a month under budget", {2026, 1, 1}, "Comida", 500000, 400000, 80, false},
      {"remanente carries January's rest", {2026, 2, 2}, "Comida", 600000, 650000, 108, true},
      {"remanente takes February's overspending", {2026, 3, 3}, "Comida", 450000, 500000, 111, true},
      {"remanente over a range from January", {2026, 1, 3}, "Comida", 1500000, 1550000, 103, true},
      {"remanente carried into a range", {2026, 2, 3}, "Comida", 1100000, 1150000, 105, true},
      {"remanente over the year", {2026, 1, 12}, "Comida", 6000000, 1550000, 26, false},
      {"per month, on budget", {2026, 1, 1}, "Renta", 1000000, 1000000, 100, false},
      {"per month, its own June, overspent", {2026, 6, 6}, "Renta", 1200000, 1250000, 104, true},
      {"per month over the year", {2026, 1, 12}, "Renta", 12200000, 2250000, 18, false},
      {"a month with no operation", {2026, 5, 5}, "Renta", 1000000, 0, 0, false},
      {"yearly: January takes a hundredth more", {2026, 1, 1}, "Intereses", 834, 0, 0, true},
      {"yearly: May", {2026, 5, 5}, "Intereses", 833, 0, 0, true},
      {"yearly over the year: the whole amount", {2026, 1, 12}, "Intereses", 10000, 0, 0, true},
      {"income beyond its budget", {2026, 3, 3}, "Sueldo", 2500000, 2600000, 104, false},
      {"income short of its budget", {2026, 4, 4}, "Sueldo", 2500000, 2000000, 80, true},
      {"income, letter case aside", {2026, 2, 2}, "Sueldo", 2500000, 2500000, 100, false},
      {"operations and no budget", {2026, 2, 2}, "Regalos", std::nullopt, 30000, std::nullopt, false},
      {"renamed: the budget follows", {2026, 3, 3}, "Electricidad", 80000, 70000, 88, false},
      {"renamed: operations of the old name have none", {2026, 3, 3}, "Luz", std::nullopt, 90000, std::nullopt, false},
      {"deleted category: listed as such", {2026, 3, 3}, "Viejo", 10000, 5000, 50, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Comparison got;
    ASSERT_TRUE(compare(ctx, c.range, got));
    const Line* l = line(got, c.category);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->budget, c.budget);
    EXPECT_EQ(l->actual, c.actual);
    EXPECT_EQ(l->percentUsed(), c.percent);
    EXPECT_EQ(l->offBudget(), c.off);
    EXPECT_EQ(l->categoryDeleted, c.deleted);
    if (c.budget) {
      EXPECT_EQ(*l->difference(), l->kind == Kind::Expense ? *c.budget - c.actual : c.actual - *c.budget);
    }
  }
}

TEST_F(Budgets, TotalsAndTheMonthsResult) {
  fill();
  Comparison jan;
  ASSERT_TRUE(compare(ctx, {2026, 1, 1}, jan));
  EXPECT_EQ(jan.income.budget, 2500834);
  EXPECT_EQ(jan.income.actual, 2500000);
  EXPECT_EQ(jan.expense.budget, 500000 + 1000000 + 80000 + 10000);
  EXPECT_EQ(jan.expense.actual, 400000 + 1000000);
  EXPECT_EQ(jan.budgetResult(), 2500834 - 1590000);
  EXPECT_EQ(jan.actualResult(), 2500000 - 1400000);
  EXPECT_TRUE(jan.notice.empty());
  // Incomes first, then expenses, each by name.
  std::vector<std::string> order;
  for (const Line& l : jan.lines) order.push_back(l.category);
  EXPECT_EQ(order, (std::vector<std::string>{"Intereses", "Sueldo", "Comida", "Electricidad", "Renta", "Viejo"}));
}

TEST_F(Budgets, AYearWithoutBudgetOrOperationsSaysSo) {
  fill();
  Comparison before, far;
  ASSERT_TRUE(compare(ctx, {2025, 1, 12}, before));
  EXPECT_FALSE(before.hasBudget);
  EXPECT_EQ(before.notice, "No hay presupuesto para el año 2025: se muestran solo las operaciones.");
  ASSERT_NE(line(before, "Comida"), nullptr);
  EXPECT_EQ(line(before, "Comida")->actual, 7777);
  EXPECT_FALSE(line(before, "Comida")->budget) << "no zeros shown as a plan";
  ASSERT_TRUE(compare(ctx, {2040, 3, 3}, far));
  EXPECT_TRUE(far.lines.empty());
  EXPECT_EQ(far.notice, "No hay presupuesto ni operaciones para marzo de 2040.");
}

TEST_F(Budgets, BadBudgetsAreRefusedAndNothingIsWritten) {
  const int64_t comida = category(Kind::Expense, "Comida"), sueldo = category(Kind::Income, "Sueldo");
  ASSERT_TRUE(saveYear(ctx, 2026, {{.kind = Kind::Expense, .categoryId = comida, .category = "Comida", .amount = 100}}));
  CategoryBudget negativeMonth{.kind = Kind::Expense, .categoryId = comida, .category = "Comida",
                               .period = Period::PerMonth};
  negativeMonth.months[2] = -500;
  struct Bad {
    int year;
    std::vector<CategoryBudget> budgets;
    const char* says;
  };
  const Bad bad[] = {
      {2026, {{.kind = Kind::Expense, .categoryId = comida, .category = "Comida", .amount = -1}},
       "El presupuesto de «Comida» no puede ser negativo: -0.01"},
      {2026, {{.kind = Kind::Income, .categoryId = sueldo, .category = "Sueldo", .amount = -1}},
       "El presupuesto de «Sueldo» no puede ser negativo: -0.01"},
      {2026, {negativeMonth}, "El presupuesto de «Comida» no puede ser negativo en marzo: -5.00"},
      {2026, {{.kind = Kind::Expense, .categoryId = comida, .category = "Comida", .amount = 1000000000}},
       "El presupuesto de «Comida» (10000000.00) excede los 9 dígitos que admite: como mucho 9999999.99"},
      {2026,
       {{.kind = Kind::Expense, .categoryId = comida, .category = "Comida", .amount = 1},
        {.kind = Kind::Expense, .categoryId = comida, .category = "Comida", .amount = 2}},
       "La categoría «Comida» tiene dos presupuestos en 2026"},
      {1899, {}, "El año 1899 está fuera de los que admite un presupuesto (1900 a 2999)"},
      {2026, {{.kind = Kind::Expense, .category = "", .amount = 1}}, "Un presupuesto debe nombrar su categoría"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.says);
    const Status s = saveYear(ctx, b.year, b.budgets);
    EXPECT_FALSE(s);
    EXPECT_EQ(s.errorText().substr(0, std::string(b.says).size()), b.says);
    std::vector<CategoryBudget> kept;
    ASSERT_TRUE(loadYear(ctx, 2026, kept));
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].amount, 100) << "the year as it was";
  }
  EXPECT_EQ(budgetRecords(), 1);
}

TEST_F(Budgets, SavingAYearReplacesItAndLeavesTheOthers) {
  const int64_t comida = category(Kind::Expense, "Comida"), renta = category(Kind::Expense, "Renta");
  ASSERT_TRUE(saveYear(ctx, 2025, {{.kind = Kind::Expense, .categoryId = comida, .category = "Comida", .amount = 1}}));
  ASSERT_TRUE(saveYear(ctx, 2026, {{.kind = Kind::Expense, .categoryId = comida, .category = "Comida", .amount = 2},
                                   {.kind = Kind::Expense, .categoryId = renta, .category = "Renta", .amount = 3}}));
  ASSERT_TRUE(saveYear(ctx, 2026, {{.kind = Kind::Expense, .categoryId = renta, .category = "Renta", .amount = 4,
                                    .carryOver = true}}));
  std::vector<CategoryBudget> y25, y26;
  ASSERT_TRUE(loadYear(ctx, 2025, y25));
  ASSERT_TRUE(loadYear(ctx, 2026, y26));
  ASSERT_EQ(y25.size(), 1u);
  EXPECT_EQ(y25[0].amount, 1);
  ASSERT_EQ(y26.size(), 1u);
  EXPECT_EQ(y26[0].category, "Renta");
  EXPECT_EQ(y26[0].amount, 4);
  EXPECT_TRUE(y26[0].carryOver);
  EXPECT_EQ(budgetRecords(), 2);
}

TEST_F(Budgets, TheBalanceOfEveryAccountAtTheEndOfEveryMonth) {
  {
    TablesInUse open(ctx, {TableId::CuenBanc});
    for (const char* number : {"0011223344556", "0099"}) {
      ASSERT_TRUE(ctx.file(TableId::CuenBanc).prime());
      ASSERT_TRUE(ctx.buffer(TableId::CuenBanc).setText(cba::NUMERO, number));
      ASSERT_TRUE(ctx.file(TableId::CuenBanc).insert());
    }
  }
  operation(day(2025, 12, 1), Kind::Income, "Sueldo", 100000, "0011223344556");  // before the range: counts
  operation(day(2026, 1, 10), Kind::Income, "Sueldo", 50000, "0011223344556");
  operation(day(2026, 1, 20), Kind::Expense, "Comida", 30000, "0011223344");  // an expense keeps 10 characters
  operation(day(2026, 3, 1), Kind::Income, "Sueldo", 7000, "0099");
  operation(day(2026, 3, 2), Kind::Expense, "Comida", 1000, "0099");
  operation(day(2026, 4, 2), Kind::Expense, "Comida", 999, "");  // names no account
  Balances b;
  ASSERT_TRUE(balances(ctx, 2026 * 256 + 1, 2026 * 256 + 4, b));
  EXPECT_EQ(b.months, (std::vector<int32_t>{2026 * 256 + 1, 2026 * 256 + 2, 2026 * 256 + 3, 2026 * 256 + 4}));
  EXPECT_EQ(b.accounts, (std::vector<std::string>{"0011223344556", "0099"}));
  EXPECT_EQ(b.balance[0], (std::vector<int64_t>{120000, 120000, 120000, 120000}));
  EXPECT_EQ(b.balance[1], (std::vector<int64_t>{0, 0, 6000, 6000}));
  EXPECT_EQ(b.total, (std::vector<int64_t>{120000, 120000, 126000, 126000}));
  // Across a year's end.
  ASSERT_TRUE(balances(ctx, 2025 * 256 + 11, 2026 * 256 + 1, b));
  EXPECT_EQ(b.total, (std::vector<int64_t>{0, 100000, 120000}));
}

}  // namespace
}  // namespace fin::budget
