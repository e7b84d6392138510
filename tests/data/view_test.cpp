// SPDX-License-Identifier: GPL-3.0-or-later
// Views: keyset pages anywhere in a key, own orders (filters, field sorts),
// ordinals, the locator, searches and sums.
#include "data/access/view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "data/codecs/collation.h"
#include "data/access/context.h"
#include "data/schema/tables.h"
#include "support/recorded_context.h"
#include "support/recording_presenter.h"
#include "support/temp_dir.h"

namespace fin {
namespace {

// Every test starts from 250 operations inserted in one batch in a shuffled id order. Record
// numbers, and with them the ties of the date key, therefore do not follow the ids. The fixed seed
// 3 gives the same order on every run.
class ViewTest : public ::testing::Test {
 protected:
  // Ids 50, 100, 150, 200 and 250 get no date, so views on the date key hold 245 of them.
  static constexpr int kOps = 250;

  // Members are built in declaration order, so the temporary directory exists before the context.
  // The operations table is then open for the whole test before the body inserts into it.
  ViewTest() : ctx(dir.path()), open(ctx, {TableId::Operacio}) {
    FileAccess& f = ops();
    std::vector<int> ids(kOps);
    for (int i = 0; i < kOps; ++i) ids[i] = i + 1;
    std::shuffle(ids.begin(), ids.end(), std::mt19937(3));
    EXPECT_TRUE(f.beginBatch());
    for (int id : ids) {
      Record& r = f.buffer();
      r.clear();
      EXPECT_TRUE(r.setInteger(ope::ID, id));
      // Operation n is dated day n/3 from 1 January 2026 (three per day), 0 for every 50th.
      r.setDate(ope::FECHA, id % 50 == 0 ? Date() : Date::fromDayCount(Date::fromYmd(2026, 1, 1)->dayCount() + id / 3));
      // The 26 concepts cycle with the id, so ids with id % 26 == 2 get "Concepto c", the concept
      // the filter tests pick.
      EXPECT_TRUE(r.setText(ope::CONCEPTO, "Concepto " + std::string(1, static_cast<char>('a' + id % 26))));
      // Odd ids are income of id times 100 and even ids are expense of id. For example, id 7
      // brings in 700 and id 8 spends 8, so each record has one nonzero amount.
      EXPECT_TRUE(r.setDecimal(ope::INGRESO, id % 2 ? id * 100 : 0));
      EXPECT_TRUE(r.setDecimal(ope::EGRESO, id % 2 ? 0 : id));
      // Two fields that name an account, in several spellings.
      EXPECT_TRUE(r.setText(ope::INGRESOCUENTA, id % 4 == 0 ? "Cta" : id % 4 == 1 ? "cTA  " : "Otra"));
      // Every fifth operation names the account as "CTA" in the expense field. Together with the
      // income field's "Cta" and "cTA  ", this gives the scope test one account in three
      // spellings.
      EXPECT_TRUE(r.setText(ope::CUENTABANCARIAEGRESOS, id % 5 == 0 ? "CTA" : ""));
      EXPECT_TRUE(f.insert());
    }
    // The inserts only count once the batch commits.
    EXPECT_TRUE(f.commitBatch());
  }

  FileAccess& ops() { return ctx.file(TableId::Operacio); }

  // The ids of the whole view, read page by page forward.
  std::vector<int64_t> idsByPages(View& v, int pageSize) {
    // Pages start at 0, pageSize, 2·pageSize and so on while below count(), so the last page may
    // hold fewer rows. rows is refilled by each page call.
    std::vector<int64_t> out;
    std::vector<ViewRow> rows;
    for (int64_t first = 0; first < v.count(); first += pageSize) {
      EXPECT_TRUE(v.page(first, pageSize, rows));
      for (const ViewRow& r : rows) out.push_back(r.record.integer(ope::ID));
    }
    return out;
  }

  // The expected order of OPE:KEYFECHA: by date, then insertion.
  std::vector<int64_t> walkIds(KeyId key) {
    std::vector<int64_t> out;
    // Walking the key directly, without a View, gives the reference order that the view's pages
    // are checked against.
    EXPECT_TRUE(ops().set(key));
    while (ops().next()) out.push_back(ops().buffer().integer(ope::ID));
    return out;
  }

  test::TempDir dir;
  test::RecordedContext ctx;
  test::RecordingPresenter& presenter = ctx.presenter;
  Messages& messages = ctx.messages();
  // TablesInUse is declared last, so it is built after the context it opens tables in and
  // destroyed before it.
  TablesInUse open;
};

TEST_F(ViewTest, KeysetPagesCoverTheKeyInOrderFromEitherEnd) {
  View v(ops(), ope::KEYFECHA);
  ASSERT_TRUE(v.reload());
  EXPECT_EQ(v.count(), kOps - kOps / 50);
  const std::vector<int64_t> expected = walkIds(ope::KEYFECHA);
  // The 245 rows make 8 full pages of 30 and a short one of 5, while 7 divides 245 into 35 pages.
  // Both must give the walk's order.
  EXPECT_EQ(idsByPages(v, 30), expected);
  EXPECT_EQ(idsByPages(v, 7), expected);

  // Backwards, one row at a time, as scrolling up does.
  std::vector<int64_t> back;
  std::vector<ViewRow> rows;
  // Starts run 240, 239 … 0 with 5-row pages. Keeping each page's first row collects ordinals 240
  // down to 0, so reversed they equal the walk without its last 4 ids.
  for (int64_t first = v.count() - 5; first >= 0; --first) {
    ASSERT_TRUE(v.page(first, 5, rows));
    back.push_back(rows.front().record.integer(ope::ID));
  }
  std::reverse(back.begin(), back.end());
  EXPECT_EQ(back, std::vector<int64_t>(expected.begin(), expected.end() - 4));

  // Jumps: the last page, a page in the middle, an ordinal past the end.
  ASSERT_TRUE(v.page(v.count() - 30, 30, rows));
  // The page that ends at the last ordinal must end with the key's last record.
  EXPECT_EQ(rows.back().record.integer(ope::ID), expected.back());
  ASSERT_TRUE(v.page(101, 3, rows));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].record.integer(ope::ID), expected[101]);
  // Asking for 30 rows two before the end returns only the 2 that exist, without failing.
  ASSERT_TRUE(v.page(v.count() - 2, 30, rows));
  EXPECT_EQ(rows.size(), 2u);
}

TEST_F(ViewTest, OrdinalsLocatorAndSearch) {
  View v(ops(), ope::KEYFECHA);
  ASSERT_TRUE(v.reload());
  const std::vector<int64_t> expected = walkIds(ope::KEYFECHA);
  std::vector<ViewRow> rows;
  ASSERT_TRUE(v.page(120, 1, rows));
  int64_t ordinal = 0;
  // ordinalOf maps a record and its record number back to its position, so row 120 read back gives
  // 120.
  ASSERT_TRUE(v.ordinalOf(rows[0].record, rows[0].recno, ordinal));
  EXPECT_EQ(ordinal, 120);

  Record undated(TableId::Operacio);
  ASSERT_TRUE(undated.setInteger(ope::ID, 50));
  // Id 50 has no date, so whatever record number is passed, the view answers -1 rather than
  // failing.
  ASSERT_TRUE(v.ordinalOf(undated, 9999, ordinal));
  EXPECT_EQ(ordinal, -1) << "a record the key leaves out has no place";

  // Ids 30, 31 and 32 fall on day 10, 11 January. A date locate fills the second member with the
  // stored date and leaves the text empty.
  KeyValue day10{false, Date::fromYmd(2026, 1, 11)->stored(), {}};
  ASSERT_TRUE(v.locate(day10, ordinal));
  ASSERT_TRUE(v.page(ordinal, 1, rows));
  EXPECT_EQ(rows[0].record.date(ope::FECHA), *Date::fromYmd(2026, 1, 11));
  // The row before the located one is earlier, so locate gives the first row of that day.
  ASSERT_TRUE(v.page(ordinal - 1, 1, rows));
  EXPECT_LT(rows[0].record.date(ope::FECHA), *Date::fromYmd(2026, 1, 11));

  int64_t found = 0;
  auto isId = [](int64_t id) { return [id](const Record& r) { return r.integer(ope::ID) == id; }; };
  // The position of id 77 in the key's order is what find must report.
  const auto at = std::find(expected.begin(), expected.end(), 77) - expected.begin();
  ASSERT_TRUE(v.find(0, isId(77), found));
  EXPECT_EQ(found, at);
  // find scans forward from its start ordinal and gives -1 when nothing matches.
  ASSERT_TRUE(v.find(at + 1, isId(77), found));
  EXPECT_EQ(found, -1) << "a search that starts after the match does not find it";
}

TEST_F(ViewTest, AFilterKeepsItsOwnOrderAndSums) {
  View v(ops(), ope::KEYFECHA);
  // Each SumTerm lists field index and weight pairs. The first two total INGRESO and EGRESO, and
  // the third adds INGRESO and subtracts EGRESO. sums() returns the totals in this order.
  v.setSums({SumTerm{{{ope::INGRESO.index, 1}}}, SumTerm{{{ope::EGRESO.index, 1}}},
             SumTerm{{{ope::INGRESO.index, 1}, {ope::EGRESO.index, -1}}}});
  ASSERT_TRUE(v.reload());
  // The expected totals skip the five undated ids. All of them are even, so leaving them out
  // lowers only the expense.
  int64_t income = 0, expense = 0;
  for (int id = 1; id <= kOps; ++id) {
    if (id % 50 == 0) continue;  // not in the date view
    (id % 2 ? income : expense) += id % 2 ? id * 100 : id;
  }
  EXPECT_EQ(v.sums(), (std::vector<int64_t>{income, expense, income - expense}));

  // The filter keeps the ids with id % 26 == 2, whose concept letter is 'c'.
  v.setFilter([](const Record& r) { return r.text(ope::CONCEPTO) == "Concepto c"; });
  ASSERT_TRUE(v.reload());
  std::vector<int64_t> expected;
  int64_t filteredIncome = 0, filteredExpense = 0;
  for (int64_t id : walkIds(ope::KEYFECHA)) {
    if (id % 26 != 2) continue;
    expected.push_back(id);
    (id % 2 ? filteredIncome : filteredExpense) += id % 2 ? id * 100 : id;
  }
  EXPECT_EQ(v.count(), static_cast<int64_t>(expected.size()));
  EXPECT_EQ(idsByPages(v, 4), expected);
  // Sums follow the filter: they total only the rows it keeps.
  EXPECT_EQ(v.sums(), (std::vector<int64_t>{filteredIncome, filteredExpense, filteredIncome - filteredExpense}));
  std::vector<ViewRow> rows;
  ASSERT_TRUE(v.page(3, 1, rows));
  int64_t ordinal = 0;
  // In a filtered view the ordinal is the position among the kept rows, 3 here, not the record's
  // place in the whole key.
  ASSERT_TRUE(v.ordinalOf(rows[0].record, rows[0].recno, ordinal));
  EXPECT_EQ(ordinal, 3);

  // An empty function removes the filter, and the next reload counts and sums the whole key again.
  v.setFilter({});
  ASSERT_TRUE(v.reload());
  EXPECT_EQ(v.sums()[0], income) << "clearing the filter restores the totals of the whole view";
}

// A scope that a search filter narrows, a computed term, and a running sum
// read at the first, a middle and the last page against a plain sum.
TEST_F(ViewTest, AScopeWithARunningSumGivesEveryPageTheSumOfAllBeforeIt) {
  View v(ops(), ope::KEYFECHA);
  const auto inScope = [](const Record& r) { return r.integer(ope::ID) % 3 != 0; };
  // The scope keeps ids not divisible by 3. The second argument lists the field indexes the
  // predicate reads.
  v.setScope(inScope, {ope::ID.index});
  // Money in counts only for odd operations above 100 (as an account's income counts only when it names the account).
  const SumTerm moneyIn{{}, [](const Record& r) { return r.integer(ope::ID) > 100 ? r.number(ope::INGRESO.index) : 0; },
                        {ope::ID.index, ope::INGRESO.index}};
  // The running term adds the computed income and subtracts EGRESO, so each row's balance moves by
  // its income minus its expense.
  const SumTerm movement{{{ope::EGRESO.index, -1}}, moneyIn.compute, moneyIn.reads};
  // The plain sum totals only the computed income, while the running sum follows the whole
  // movement.
  v.setSums({moneyIn});
  v.setRunning(movement);
  ASSERT_TRUE(v.reload());

  std::vector<int64_t> ids;
  std::vector<int64_t> balances;
  int64_t balance = 0, in = 0;
  for (int64_t id : walkIds(ope::KEYFECHA)) {
    if (id % 3 == 0) continue;
    // Id 101 is in scope and brings 10100. Id 7 brings nothing because it is not above 100. Id 8
    // takes 8 off the balance.
    const int64_t income = id % 2 && id > 100 ? id * 100 : 0;
    in += income;
    balance += income - (id % 2 ? 0 : id);
    ids.push_back(id);
    // Each expected balance includes its own row's movement.
    balances.push_back(balance);
  }
  ASSERT_EQ(v.count(), static_cast<int64_t>(ids.size()));
  EXPECT_EQ(idsByPages(v, 7), ids);
  EXPECT_EQ(v.sums(), std::vector<int64_t>{in});
  const int64_t last = v.count() - 5;
  // Reading pages at the start, the middle and the end checks that a page's running values carry
  // the movement of every earlier row, not only the rows of that page.
  for (int64_t first : {int64_t{0}, v.count() / 2, last}) {
    std::vector<ViewRow> rows;
    ASSERT_TRUE(v.page(first, 5, rows));
    ASSERT_EQ(rows.size(), 5u);
    for (size_t i = 0; i < rows.size(); ++i)
      EXPECT_EQ(rows[i].running, balances[static_cast<size_t>(first) + i]) << "row " << first + i;
  }

  // A search filter narrows the scope; it never widens it.
  v.setFilter([](const Record& r) { return r.text(ope::CONCEPTO) == "Concepto c"; }, {ope::CONCEPTO.index});
  ASSERT_TRUE(v.reload());
  std::vector<int64_t> narrowed;
  // The expected rows are the scope's ids with id % 26 == 2, since the filter can only drop rows
  // of the scope.
  for (int64_t id : ids)
    if (id % 26 == 2) narrowed.push_back(id);
  EXPECT_EQ(idsByPages(v, 4), narrowed);
}

// Found through the keys of the fields that name the account, the scope's
// records come in the order of the view's key, as a walk of the key gives them.
TEST_F(ViewTest, AScopeFoundThroughItsSeeksMatchesAWalkOfTheKey) {
  // The predicate compares through the collation rather than with ==, so spellings that differ
  // from "CTA" and "cta" can still match.
  const auto names = [](const Record& r) {
    return collation::compareCp1252(r.rawText(ope::INGRESOCUENTA), "CTA") == 0 ||
           collation::compareCp1252(r.rawText(ope::CUENTABANCARIAEGRESOS), "cta") == 0;
  };
  const std::vector<uint16_t> reads{ope::INGRESOCUENTA.index, ope::CUENTABANCARIAEGRESOS.index};
  const SumTerm movement{{{ope::INGRESO.index, 1}, {ope::EGRESO.index, -1}}};
  View walked(ops(), ope::KEYFECHA), sought(ops(), ope::KEYFECHA);
  walked.setScope(names, reads);
  // The sought view also gets one seek per account field, each pairing a key with the account
  // spelled another way. It must find the same records, in the date key's order, as the view that
  // walks the whole key.
  sought.setScope(names, reads, {{ope::KEYINGRESOCUENTA, "cta"}, {ope::KEYCUENTAEGRESOS, "Cta"}});
  for (View* v : {&walked, &sought}) {
    v->setSums({movement});
    v->setRunning(movement);
    ASSERT_TRUE(v->reload());
  }
  // Ids with id % 4 of 0 or 1 alone give 123 dated records. Without "cTA  " matching, the scope
  // would hold only 95, so this bound needs that spelling to match.
  ASSERT_GT(sought.count(), 100);
  EXPECT_EQ(sought.count(), walked.count());
  EXPECT_EQ(idsByPages(sought, 9), idsByPages(walked, 9));
  EXPECT_EQ(sought.sums(), walked.sums());
  std::vector<ViewRow> a, b;
  ASSERT_TRUE(sought.page(sought.count() - 3, 3, a));
  ASSERT_TRUE(walked.page(walked.count() - 3, 3, b));
  ASSERT_EQ(a.size(), 3u);
  // The running balances of the last three rows must agree between the two views.
  for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].running, b[i].running);
  EXPECT_EQ(a.back().running, sought.sums()[0]) << "the last balance is the sum of the whole view";
}

TEST_F(ViewTest, AFieldSortOrdersTheKeysRecordsByThatField) {
  View v(ops(), ope::KEYFECHA);
  // With true the rows come by concept from highest to lowest, as the ASSERT_GE and the first row
  // "Concepto z" check.
  v.sortByField(ope::CONCEPTO.index, true);
  ASSERT_TRUE(v.reload());
  EXPECT_EQ(v.count(), kOps - kOps / 50);
  std::vector<ViewRow> rows;
  ASSERT_TRUE(v.page(0, static_cast<int>(v.count()), rows));
  for (size_t i = 1; i < rows.size(); ++i) {
    const std::string a = rows[i - 1].record.text(ope::CONCEPTO);
    const std::string b = rows[i].record.text(ope::CONCEPTO);
    ASSERT_GE(a, b);
    if (a == b) {
      EXPECT_LT(rows[i - 1].recno, rows[i].recno) << "ties keep insertion order";
    }
  }
  EXPECT_EQ(rows.front().record.text(ope::CONCEPTO), "Concepto z");
  // Clearing the sort returns the view to the key's own order.
  v.clearFieldSort();
  ASSERT_TRUE(v.reload());
  EXPECT_EQ(idsByPages(v, 50), walkIds(ope::KEYFECHA));
}

TEST_F(ViewTest, TextLocatorIgnoresCase) {
  TablesInUse banks(ctx, {TableId::Bancos});
  FileAccess& f = ctx.file(TableId::Bancos);
  // The six names are in mixed case. Ordered by name regardless of case, they are Azteca 0,
  // banorte 1, BBVA 2, Citi 3, HSBC 4 and Inbursa 5.
  for (const char* name : {"Azteca", "banorte", "BBVA", "Citi", "HSBC", "Inbursa"}) {
    f.buffer().clear();
    ASSERT_TRUE(f.buffer().setText(ban::NOMBRE, name));
    ASSERT_TRUE(f.insert());
  }
  View v(f, ban::KEYNOMBRE);
  ASSERT_TRUE(v.reload());
  int64_t ordinal = 0;
  // A text locate uses the third member. "B" lands on banorte, the first name from b on.
  ASSERT_TRUE(v.locate(KeyValue{true, 0, "B"}, ordinal));
  EXPECT_EQ(ordinal, 1);
  ASSERT_TRUE(v.locate(KeyValue{true, 0, "h"}, ordinal));
  EXPECT_EQ(ordinal, 4);
  // A value beyond every name gives count(), one past the last ordinal.
  ASSERT_TRUE(v.locate(KeyValue{true, 0, "z"}, ordinal));
  EXPECT_EQ(ordinal, v.count());
  // A filter that keeps every row makes the view locate over its own kept list. "c" must still
  // give Citi at 3.
  v.setFilter([](const Record&) { return true; });
  ASSERT_TRUE(v.reload());
  ASSERT_TRUE(v.locate(KeyValue{true, 0, "c"}, ordinal));
  EXPECT_EQ(ordinal, 3);
}

}  // namespace
}  // namespace fin
