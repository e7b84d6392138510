// SPDX-License-Identifier: GPL-3.0-or-later
// The demonstration register: amounts a person or a small business meets,
// so that the totals derived from a million operations fit their fields.
#include <gtest/gtest.h>

#include <map>

#include "data/access/context.h"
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

}  // namespace
}  // namespace fin
