// SPDX-License-Identifier: GPL-3.0-or-later
// The sums a file keeps of itself: after every kind of write, by the program,
// by another copy of it and by another tool, they equal a real sum of the
// records, for every record and for the dated ones the date order shows;
// the daily check finds and mends sums written past the triggers.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>

#include "data/access/context.h"
#include "data/access/view.h"
#include "data/kept/daily_check.h"
#include "data/kept/kept_sums.h"
#include "data/schema/tables.h"
#include "support/killed_batch.h"
#include "support/earlier_version.h"
#include "support/raw_db.h"
#include "support/recorded_context.h"
#include "support/recording_presenter.h"
#include "support/temp_dir.h"

namespace fin {
namespace {

class KeptSums : public ::testing::Test, protected test::RecordedMessages {
 protected:
  std::filesystem::path operacio() const { return dir / "kovar07.tps"; }

  static int64_t add(FileAccess& f, Date date, int64_t income, int64_t expense, std::string_view forma = "EFECTIVO") {
    EXPECT_TRUE(f.prime());
    f.buffer().setDate(ope::FECHA, date);
    EXPECT_TRUE(f.buffer().setText(ope::FORMA, forma));
    EXPECT_TRUE(f.buffer().setDecimal(ope::INGRESO, income));
    EXPECT_TRUE(f.buffer().setDecimal(ope::EGRESO, expense));
    EXPECT_TRUE(f.insert());
    return f.currentRecno();
  }

  // The count and the two sums as the file keeps them, read by a plain
  // tool, beside the same summed from the records, for every record ("")
  // and for the dated ones ("KEYFECHA").
  struct Both {
    std::array<int64_t, 3> kept, real;
  };
  // With `apart`, the same of the transfers and opening balances alone,
  // which the file keeps in Operacio_traspasos.
  Both both(const std::string& set, bool apart = false) {
    test::RawDb raw(operacio());
    std::string where = set.empty() ? "" : " WHERE FECHA <> 0";
    if (apart) where += std::string(where.empty() ? " WHERE " : " AND ") + "FORMA IN ('TRASPASO', 'APERTURA')";
    const std::string table = apart ? "Operacio_traspasos" : "Operacio_sumas";
    Both b{};
    const char* kept[] = {"CUENTA", "INGRESO", "EGRESO"};
    const char* real[] = {"count(*)", "coalesce(sum(INGRESO), 0)", "coalesce(sum(EGRESO), 0)"};
    for (size_t i = 0; i < 3; ++i) {
      b.kept[i] = raw.scalar(std::string("SELECT ") + kept[i] + " FROM " + table + " WHERE CONJUNTO = '" + set + "'");
      b.real[i] = raw.scalar(std::string("SELECT ") + real[i] + " FROM Operacio" + where);
    }
    return b;
  }

  // The kept sums equal the real ones, and the program reads what is kept.
  void expectKeptAsReal(FileAccess& f, const char* after) {
    SCOPED_TRACE(after);
    const std::array<uint16_t, 2> fields{ope::INGRESO.index, ope::EGRESO.index};
    std::array<int64_t, 2> sums{};
    int64_t n = 0;
    ASSERT_TRUE(f.reader().sum(ope::KEYFECHA, fields, sums));
    ASSERT_TRUE(f.reader().count(ope::KEYFECHA, n));
    EXPECT_EQ((std::array<int64_t, 3>{n, sums[0], sums[1]}), both("KEYFECHA").real);
    ASSERT_TRUE(f.reader().sum(ope::KEYFECHA, fields, sums, &tableDef(TableId::Operacio).keptSubsets[0]));
    EXPECT_EQ((std::array<int64_t, 2>{sums[0], sums[1]}),
              (std::array<int64_t, 2>{both("KEYFECHA", true).real[1], both("KEYFECHA", true).real[2]}));
    for (const std::string set : {"", "KEYFECHA"}) {
      for (bool apart : {false, true}) {
        const Both b = both(set, apart);
        EXPECT_EQ(b.kept, b.real) << "set '" << set << "'" << (apart ? " of the transfers" : "");
      }
    }
  }

  test::TempDir dir;
};

TEST_F(KeptSums, EqualARealSumAfterEveryKindOfWrite) {
  const Date d1 = *Date::fromYmd(2026, 3, 1), d2 = *Date::fromYmd(2026, 4, 2);
  Context ctx(dir.path(), messages);
  TablesInUse open(ctx, {TableId::Operacio});
  FileAccess& f = ctx.file(TableId::Operacio);

  const int64_t dated = add(f, d1, 100050, 0);
  const int64_t undated = add(f, Date(), 0, 2500, "TRASPASO");
  add(f, d2, -700, 99999);
  const int64_t opening = add(f, d1, 500000, 0, "APERTURA");
  add(f, d2, 0, 1200, "TRASPASO");
  add(f, d2, 1200, 0, "traspaso");  // not the program's mark: an ordinary operation
  expectKeptAsReal(f, "inserts, one undated");

  ASSERT_TRUE(f.fetchRecno(opening));
  ASSERT_TRUE(f.buffer().setText(ope::FORMA, "DEPOSITO"));
  ASSERT_TRUE(ctx.relation(TableId::Operacio).update());
  ASSERT_TRUE(f.fetchRecno(dated));
  ASSERT_TRUE(f.buffer().setText(ope::FORMA, "TRASPASO"));
  ASSERT_TRUE(ctx.relation(TableId::Operacio).update());
  expectKeptAsReal(f, "a form of payment changed into and out of the marks");

  ASSERT_TRUE(f.fetchRecno(dated));
  ASSERT_TRUE(f.buffer().setDecimal(ope::INGRESO, 4));
  f.buffer().setDate(ope::FECHA, Date());
  ASSERT_TRUE(ctx.relation(TableId::Operacio).update());
  ASSERT_TRUE(f.fetchRecno(undated));
  f.buffer().setDate(ope::FECHA, d2);
  ASSERT_TRUE(ctx.relation(TableId::Operacio).update());
  expectKeptAsReal(f, "an amount changed, a record undated and another dated");

  ASSERT_TRUE(f.fetchRecno(undated));
  ASSERT_TRUE(ctx.relation(TableId::Operacio).remove());
  expectKeptAsReal(f, "a deletion");

  ASSERT_TRUE(f.beginBatch());
  for (int i = 0; i < 50; ++i) add(f, d1, 1000 + i, 0);
  f.rollbackBatch();
  expectKeptAsReal(f, "a batch rolled back");

  ASSERT_TRUE(f.beginBatch());
  for (int i = 0; i < 50; ++i) add(f, i % 2 ? d1 : Date(), 1000 + i, i, i % 3 ? "EFECTIVO" : "TRASPASO");
  ASSERT_TRUE(f.commitBatch());
  expectKeptAsReal(f, "a batch committed");

  // Another copy of the program, a process of its own, writes while this
  // one has the file open.
  const pid_t child = fork();
  if (child == 0) {
    test::RecordedContext other(dir.path());
    TablesInUse use(other, {TableId::Operacio});
    FileAccess& g = other.file(TableId::Operacio);
    for (int i = 0; i < 20; ++i) add(g, d2, 77, 11, i % 2 ? "TRASPASO" : "CHEQUE");
    const bool ok = g.fetchRecno(dated) && other.relation(TableId::Operacio).remove();
    _exit(ok && !::testing::Test::HasFailure() ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  expectKeptAsReal(f, "another copy's inserts and deletion");
}

// A program killed in the middle of a batch leaves the sums of what it
// committed: the tally of the batch it never committed goes with it.
TEST_F(KeptSums, AKillDuringABatchLeavesTheSumsOfWhatWasCommitted) {
  ASSERT_TRUE(test::killInTheMiddleOfABatch(dir.path(), 300, 1000, [](FileAccess& f, int i, bool committing) {
    if (committing)
      add(f, i % 3 ? *Date::fromYmd(2026, 5, 1) : Date(), 100 + i, i);
    else
      add(f, *Date::fromYmd(2026, 6, 1), 5000, 1);
  }));
  for (const std::string set : {"", "KEYFECHA"}) {
    const Both b = both(set);
    EXPECT_EQ(b.kept, b.real) << "set '" << set << "'";
  }
  EXPECT_EQ(both("").real[0], 300);
}

// A tool's changes and deletions move the sums through the triggers; its
// inserts, which no trigger follows, are summed the next time the program
// opens the file for writing.
TEST_F(KeptSums, FollowAnotherToolsWrites) {
  {
    Context ctx(dir.path(), messages);
    TablesInUse open(ctx, {TableId::Operacio});
    for (int i = 1; i <= 10; ++i) add(ctx.file(TableId::Operacio), *Date::fromYmd(2026, 1, i), 100 * i, i);
  }
  {
    test::RawDb raw(operacio());
    ASSERT_EQ(raw.exec("UPDATE Operacio SET INGRESO = INGRESO * 3 WHERE RECNO % 2 = 0"), SQLITE_OK);
    ASSERT_EQ(raw.exec("UPDATE Operacio SET FECHA = 0 WHERE RECNO = 3"), SQLITE_OK);
    ASSERT_EQ(raw.exec("DELETE FROM Operacio WHERE RECNO = 5"), SQLITE_OK);
  }
  for (const std::string set : {"", "KEYFECHA"}) {
    const Both b = both(set);
    EXPECT_EQ(b.kept, b.real) << "set '" << set << "'";
  }
  {
    test::RawDb raw(operacio());
    ASSERT_EQ(raw.exec("INSERT INTO Operacio (FECHA, INGRESO, EGRESO) VALUES (132779019, 123456, 7)"), SQLITE_OK);
  }
  EXPECT_NE(both("").kept, both("").real) << "no trigger follows an insert";
  Context ctx(dir.path(), messages);
  TablesInUse open(ctx, {TableId::Operacio});
  expectKeptAsReal(ctx.file(TableId::Operacio), "a tool's insert, at the next open");
}

// A file written before the sums of the transfers were kept receives them,
// summed from its records, the first time the program opens it for
// writing; until then a total that leaves them out sums the records.
TEST_F(KeptSums, AnEarlierFileReceivesTheSumsOfTheTransfers) {
  const Date d = *Date::fromYmd(2026, 2, 3);
  {
    Context ctx(dir.path(), messages);
    TablesInUse open(ctx, {TableId::Operacio});
    for (int i = 1; i <= 6; ++i) add(ctx.file(TableId::Operacio), d, 100 * i, i, i % 2 ? "TRASPASO" : "EFECTIVO");
  }
  {
    test::RawDb raw(operacio());
    test::makeVersion4(raw);
  }
  const KeptSubset* transfers = &tableDef(TableId::Operacio).keptSubsets[0];
  {
    Context reading(dir.path(), messages);
    TablesInUse open(reading, {TableId::Operacio});
    View view(reading.file(TableId::Operacio), ope::KEYFECHA);
    view.setSums({SumTerm{{{ope::INGRESO.index, 1}}}, SumTerm{{{ope::EGRESO.index, 1}}}});
    view.setSumsLeaveOut(transfers);
    ASSERT_TRUE(view.reload());
    EXPECT_EQ(view.sums(), (std::vector<int64_t>{200 + 400 + 600, 2 + 4 + 6}));
  }
  EXPECT_EQ(test::RawDb(operacio()).scalar("PRAGMA user_version"), kSchemaVersion) << "upgraded by that writable open";
  const Both b = both("KEYFECHA", true);
  EXPECT_EQ(b.kept, b.real);
  EXPECT_EQ(b.kept[0], 3);
}

// A list's totals that leave the transfers out are the same whether they
// are read from the kept sums (the list by date) or summed in the list's
// own pass (a search filter); the rows themselves are all there.
TEST_F(KeptSums, TotalsLeaveTheTransfersOutByEitherWay) {
  Context ctx(dir.path(), messages);
  TablesInUse open(ctx, {TableId::Operacio});
  FileAccess& f = ctx.file(TableId::Operacio);
  const Date d = *Date::fromYmd(2026, 5, 5);
  add(f, d, 10000, 0);
  add(f, d, 0, 2500, "TRASPASO");
  add(f, d, 2500, 0, "TRASPASO");
  add(f, d, 700000, 0, "APERTURA");
  add(f, d, 0, 300, "TC");
  add(f, Date(), 0, 99, "EFECTIVO");  // undated: not in the list by date
  View view(f, ope::KEYFECHA);
  view.setSums({SumTerm{{{ope::INGRESO.index, 1}}}, SumTerm{{{ope::EGRESO.index, 1}}},
                SumTerm{{{ope::INGRESO.index, 1}, {ope::EGRESO.index, -1}}}});
  view.setSumsLeaveOut(&tableDef(TableId::Operacio).keptSubsets[0]);
  ASSERT_TRUE(view.reload());
  EXPECT_EQ(view.count(), 5);
  EXPECT_EQ(view.sums(), (std::vector<int64_t>{10000, 300, 9700}));
  view.setFilter([](const Record&) { return true; }, {ope::FECHA.index});
  ASSERT_TRUE(view.reload());
  EXPECT_EQ(view.count(), 5);
  EXPECT_EQ(view.sums(), (std::vector<int64_t>{10000, 300, 9700}));
  view.setSumsLeaveOut(nullptr);
  ASSERT_TRUE(view.reload());
  EXPECT_EQ(view.sums(), (std::vector<int64_t>{10000 + 2500 + 700000, 300 + 2500, 10000 + 2500 + 700000 - 2800}));
}

// Sums written past the triggers (a tool that dropped them) are found by
// the daily check and summed again; sound ones are left as they are.
TEST_F(KeptSums, TheDailyCheckMendsSumsThatDiffer) {
  {
    Context ctx(dir.path(), messages);
    TablesInUse open(ctx, {TableId::Operacio, TableId::cxc});
    for (int i = 1; i <= 5; ++i) add(ctx.file(TableId::Operacio), *Date::fromYmd(2026, 2, i), 10 * i, 0);
  }
  std::vector<std::string> mended;
  std::string error;
  ASSERT_TRUE(kept::checkFiles(dir.path(), {}, mended, error)) << error;
  EXPECT_TRUE(mended.empty());
  {
    test::RawDb raw(operacio());
    ASSERT_EQ(raw.exec("UPDATE Operacio_sumas SET INGRESO = INGRESO + 1 WHERE CONJUNTO = 'KEYFECHA'"), SQLITE_OK);
  }
  ASSERT_TRUE(kept::checkFiles(dir.path(), {}, mended, error)) << error;
  EXPECT_EQ(mended, std::vector<std::string>{"kovar07.tps"});
  const Both b = both("KEYFECHA");
  EXPECT_EQ(b.kept, b.real);
  mended.clear();
  ASSERT_TRUE(kept::checkFiles(dir.path(), [] { return true; }, mended, error));
  EXPECT_TRUE(mended.empty()) << "stopped before the first file";
}

}  // namespace
}  // namespace fin
