// SPDX-License-Identifier: GPL-3.0-or-later
// The demonstration register: amounts a person or a small business meets,
// so that the totals derived from a million operations fit their fields.
#include <gtest/gtest.h>

#include <map>

#include "data/access/context.h"
#include "data/rules/budget.h"
#include "data/rules/demo_register.h"
#include "data/schema/tables.h"
#include "support/recorded_context.h"
#include "support/recording_presenter.h"
#include "support/temp_dir.h"

namespace fin {
namespace {

TEST(DemoRegister, AmountsAreEverydayOnesAndAMillionOperationsFitTheTotals) {
  test::TempDir dir;
  test::RecordedContext ctx(dir.path());
  const int64_t operations = 20000;
  ASSERT_TRUE(generateDemoRegister(ctx, DemoSize{.operations = operations, .receivables = 200, .payables = 100}));

  TablesInUse open(ctx, {TableId::Operacio});
  FileAccess& f = ctx.file(TableId::Operacio);
  ASSERT_TRUE(f.set(ope::KEYID));
  std::map<std::string, int64_t> incomeByCategory;
  int64_t n = 0;
  while (f.next()) {
    const Record& r = f.buffer();
    const int64_t amount = r.decimal(ope::INGRESO) + r.decimal(ope::EGRESO);
    EXPECT_GE(amount, 1000) << "at least 10.00";
    EXPECT_LE(amount, 600000) << "at most a few thousands";
    incomeByCategory[r.text(ope::CATING)] += r.decimal(ope::INGRESO);
    ++n;
  }
  EXPECT_EQ(n, operations);
  // A register fifty times larger keeps every category total within its 11 digits.
  const int64_t largestBalance = 99999999999;
  for (const auto& [category, total] : incomeByCategory) EXPECT_LT(total * 50, largestBalance) << category;
}

// The register's last year has a budget for every category the year before
// had operations in, each month the rounded actual of the same month before
// (the food: the same every month, its rest carried; the taxes: one for the
// year); a second run over the same files adds no budget.
TEST(DemoRegister, HoldsAYearOfBudgetsMadeFromTheYearBefore) {
  test::TempDir dir;
  test::RecordingPresenter presenter;
  Messages messages(presenter);
  Context ctx(dir.path(), messages);
  const DemoSize size{.operations = 3000, .receivables = 10, .payables = 10, .years = 2};
  ASSERT_TRUE(generateDemoRegister(ctx, size));
  std::vector<budget::CategoryBudget> budgets;
  ASSERT_TRUE(budget::loadYear(ctx, 2026, budgets));
  EXPECT_EQ(budgets.size(), 8u + 18u) << "every category had operations in 2025";
  budget::Comparison last;
  ASSERT_TRUE(budget::compare(ctx, {2025, 1, 12}, last));
  for (const budget::CategoryBudget& b : budgets) {
    SCOPED_TRACE(b.category);
    EXPECT_FALSE(b.categoryDeleted);
    int64_t actual = 0;
    for (const budget::Line& l : last.lines)
      if (l.category == b.category && l.kind == b.kind) actual = l.actual;
    EXPECT_LE(std::abs(b.planOfYear() - actual), b.period == budget::Period::Monthly ? 1200 + 12 * 100 : 600);
    EXPECT_EQ(b.carryOver, b.category == "Alimentos");
    EXPECT_EQ(b.period == budget::Period::Yearly, b.category == "Impuestos");
  }
  ASSERT_TRUE(generateDemoRegister(ctx, size));
  std::vector<budget::CategoryBudget> again;
  ASSERT_TRUE(budget::loadYear(ctx, 2026, again));
  EXPECT_EQ(again.size(), budgets.size());
}

}  // namespace
}  // namespace fin
