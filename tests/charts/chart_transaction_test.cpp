// SPDX-License-Identifier: GPL-3.0-or-later
// The category chart fills and reads the scratch table in one write
// transaction: two copies of the program never mix their rows, and a chart
// that fails leaves the table as it was, shows nothing and says why.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>

#include "charts/chart_fixture.h"
#include "data/store/store_file.h"

namespace fin::test {
namespace {

using charts::CategoryChart;
using charts::ChartPass;

bool contains(const std::vector<std::string>& calls, const std::string& call) {
  return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// A second process that holds the write lock of a file until told to let go.
class LockHolder {
 public:
  explicit LockHolder(const std::filesystem::path& file) {
    int locked[2];
    int release[2];
    EXPECT_EQ(pipe(locked), 0);
    EXPECT_EQ(pipe(release), 0);
    pid_ = fork();
    if (pid_ == 0) {
      close(locked[0]);
      close(release[1]);
      sqlite3* db = nullptr;
      char ok = 0;
      if (sqlite3_open(file.c_str(), &db) == SQLITE_OK &&
          sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK)
        ok = 1;
      if (write(locked[1], &ok, 1) != 1) _exit(2);
      char go;
      if (read(release[0], &go, 1) != 1) _exit(3);
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      sqlite3_close(db);
      _exit(0);
    }
    close(locked[1]);
    close(release[0]);
    release_ = release[1];
    char ok = 0;
    EXPECT_EQ(read(locked[0], &ok, 1), 1);
    close(locked[0]);
    EXPECT_EQ(ok, 1) << "the other process could not take the lock";
  }
  ~LockHolder() { letGo(); }

  void letGo() {
    if (pid_ <= 0) return;
    char go = 1;
    EXPECT_EQ(write(release_, &go, 1), 1);
    close(release_);
    int status = 0;
    waitpid(pid_, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
};

TEST(ChartTransaction, WhileAnotherProcessWritesTheScratchTableNoChartIsDrawn) {
  ChartRegister reg;
  reg.add({income(day(2014, 3, 1), "Sueldo", 1000), income(day(2014, 4, 1), "Rentas", 500)});
  CategoryChart chart(reg.ctx, reg.component, &reg.window, charts::kIncomeCharts);
  chart.open();
  ASSERT_TRUE(chart.makeChart(day(2014, 3, 1), day(2014, 3, 31)));
  const std::vector<ScratchRow> before = reg.scratchRows();
  reg.component.clear();
  reg.presenter.answer({kNo, kNo, kNo});  // should a write ask to be tried again, the test fails instead of waiting
  {
    LockHolder other(reg.dir / "GRAFINGR");
    const Status s = chart.makeChart(day(2014, 4, 1), day(2014, 4, 30));
    EXPECT_EQ(s.code(), Code::Locked);
    EXPECT_TRUE(s.reported());
    EXPECT_EQ(reg.presenter.numbers(), std::vector<uint16_t>{24});
    // The chart of March is taken down, and no chart of April is drawn.
    EXPECT_EQ(reg.component.calls(), std::vector<std::string>{"deleteChart(10)"});
  }
  EXPECT_EQ(reg.scratchRows(), before);

  // Once the other process lets go, the chart is made.
  reg.component.clear();
  ASSERT_TRUE(chart.makeChart(day(2014, 4, 1), day(2014, 4, 30)));
  EXPECT_TRUE(contains(reg.component.calls(), R"(addLegend(10, 1, "Rentas*", 15, 0, 0, 0, 0, 0))"));
  EXPECT_EQ(reg.scratchRows(), (std::vector<ScratchRow>{{"Rentas", 500}}));
}

// Two copies of the program (two contexts on the same files) chart at the
// same time: the second one asks while the first is gathering. It waits for
// the lock and gives up, drawing nothing; the first chart holds only its own
// period. Run one after the other, each sees only its own rows.
TEST(ChartTransaction, TwoChartsMadeAtOnceNeverMixTheirRows) {
  ChartRegister reg;
  reg.add({income(day(2014, 3, 1), "Sueldo", 1000), income(day(2014, 3, 2), "Ventas", 700),
           income(day(2014, 4, 1), "Sueldo", 5), income(day(2014, 4, 2), "Intereses", 3)});
  Context otherCopy(reg.dir.path(), reg.messages);
  RecordingChart otherComponent;
  CategoryChart first(reg.ctx, reg.component, &reg.window, charts::kIncomeCharts);
  CategoryChart second(otherCopy, otherComponent, &reg.window, charts::kIncomeCharts);

  Status secondResult;
  ASSERT_TRUE(first.makeChart(day(2014, 3, 1), day(2014, 3, 31), [&](ChartPass pass, int64_t at, int64_t) {
    if (pass == ChartPass::Gathering && at == 1) secondResult = second.makeChart(day(2014, 4, 1), day(2014, 4, 30));
  }));
  EXPECT_EQ(secondResult.code(), Code::Locked);
  EXPECT_TRUE(otherComponent.calls().empty());
  EXPECT_EQ(reg.presenter.numbers(), std::vector<uint16_t>{24});
  EXPECT_TRUE(contains(reg.component.calls(), R"(addLegend(10, 1, "Sueldo*Ventas*", 15, 0, 0, 0, 0, 0))"));
  EXPECT_EQ(reg.scratchRows(), (std::vector<ScratchRow>{{"Sueldo", 1000}, {"Ventas", 700}}));

  ASSERT_TRUE(second.makeChart(day(2014, 4, 1), day(2014, 4, 30)));
  EXPECT_TRUE(contains(otherComponent.calls(), R"(addLegend(10, 1, "Sueldo*Intereses*", 15, 0, 0, 0, 0, 0))"));
  EXPECT_TRUE(contains(otherComponent.calls(), "addGridlessSeries(10, 1, [0.05, 0.03, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, "
                                               "0.0, 0.0], 10, 0, 0, 53, 0, -2, 1, 1, 0)"));
  EXPECT_EQ(reg.scratchRows(), (std::vector<ScratchRow>{{"Sueldo", 5}, {"Intereses", 3}}));
}

// A category total beyond what the scratch table holds (999,999,999.99) is
// reported, never cut: the table keeps the chart before, nothing is drawn.
TEST(ChartTransaction, ATotalTooLargeForTheTableIsReportedAndRolledBack) {
  ChartRegister reg;
  std::vector<Op> ops;
  for (int k = 0; k < 100; ++k) ops.push_back(income(day(2015, 1 + k / 28, 1 + k % 28), "Ventas", 999999999));
  ops.push_back(income(day(2015, 6, 1), "Ventas", 999999999));  // the 101st 9,999,999.99
  reg.add(ops);
  CategoryChart chart(reg.ctx, reg.component, &reg.window, charts::kIncomeCharts);
  ASSERT_TRUE(chart.makeChart(day(2015, 1, 1), day(2015, 5, 31)));  // a hundred fit: 999,999,999.00
  EXPECT_EQ(reg.scratchRows(), (std::vector<ScratchRow>{{"Ventas", 99999999900}}));
  reg.component.clear();

  const Status s = chart.makeChart(day(2015, 1, 1), day(2015, 6, 30));
  EXPECT_EQ(s.code(), Code::Invalid);
  EXPECT_TRUE(s.reported());
  ASSERT_EQ(reg.presenter.numbers(), std::vector<uint16_t>{18});
  EXPECT_EQ(reg.presenter.boxes[0].text, "El valor de GIC:TOTAL debe ser entre -999999999.99 y 999999999.99.");
  EXPECT_EQ(reg.component.calls(), std::vector<std::string>{"deleteChart(10)"});
  EXPECT_EQ(reg.scratchRows(), (std::vector<ScratchRow>{{"Ventas", 99999999900}}));
}

// The page of `file` that a query names (its first column), as SQLite's
// page statistics give it, or 0.
int64_t pageOf(const std::filesystem::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  int64_t page = 0;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_open(file.c_str(), &db) == SQLITE_OK && sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW)
    page = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  sqlite3_close(db);
  return page;
}

// Writes garbage over one page of a file that no connection has open.
void damagePage(const std::filesystem::path& file, int64_t page) {
  const int64_t pageSize = pageOf(file, "PRAGMA page_size");
  ASSERT_GT(page, 1);
  ASSERT_GT(pageSize, 0);
  std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp((page - 1) * pageSize);
  const std::string garbage(static_cast<size_t>(pageSize), '\xA5');
  f.write(garbage.data(), pageSize);
  ASSERT_TRUE(f.good());
}

std::vector<Op> aYearOfIncomes(int count) {
  std::vector<Op> ops;
  for (int i = 0; i < count; ++i)
    ops.push_back(income(day(2014, 1 + i % 12, 1 + i % 28), i % 2 ? "Sueldo" : "Ventas", 100 + i));
  return ops;
}

// The register's table damaged past repair (every page of it overwritten:
// a repair saves the records of every intact page): the read fails, the
// scratch table keeps the chart before and nothing is drawn.
TEST(ChartTransaction, AnUnreadableRegisterLeavesTheScratchTableAsItWas) {
  ChartRegister reg;
  reg.add(aYearOfIncomes(3000));
  std::vector<ScratchRow> before;
  {
    CategoryChart chart(reg.ctx, reg.component, &reg.window, charts::kIncomeCharts);
    ASSERT_TRUE(chart.makeChart(day(2014, 1, 1), day(2014, 1, 31)));
    before = reg.scratchRows();
  }
  ASSERT_FALSE(before.empty());
  const auto file = reg.dir / "kovar07.tps";
  std::vector<int64_t> pages;
  for (int64_t page = 0; (page = pageOf(file, "SELECT pageno FROM dbstat WHERE name = 'Operacio' LIMIT 1 OFFSET " +
                                                  std::to_string(pages.size()))) > 0;)
    pages.push_back(page);
  ASSERT_GT(pages.size(), 1u);
  for (int64_t page : pages) damagePage(file, page);

  reg.component.clear();
  CategoryChart chart(reg.ctx, reg.component, &reg.window, charts::kIncomeCharts);
  chart.open();
  const Status s = chart.makeChart(day(2014, 1, 1), day(2014, 12, 31));
  EXPECT_FALSE(s);
  EXPECT_TRUE(s.reported());
  ASSERT_FALSE(reg.presenter.numbers().empty());
  // Not one record can be read and no backup holds the file: told once what
  // to do ("Archivo Ilegible"), and the chart's read fails with no box more.
  EXPECT_EQ(reg.presenter.numbers(), std::vector<uint16_t>{msg::Unrecoverable});
  EXPECT_EQ(reg.component.calls(), concat(openingCalls(), {"deleteChart(10)"}));
  EXPECT_EQ(reg.scratchRows(), before);
}

// A damaged page in the middle of the date key: the read meets it half way,
// the keys are rebuilt and the read starts again; every operation is still
// counted once.
TEST(ChartTransaction, AReadStartedAgainAfterTheKeysAreRebuiltCountsEachOperationOnce) {
  ChartRegister reg;
  reg.add(aYearOfIncomes(6000));
  std::vector<std::string> sound;
  {
    charts::AnnualChart chart(reg.ctx, reg.component, &reg.window, charts::kIncomeCharts);
    ASSERT_TRUE(chart.makeChart(2014));
    sound = reg.component.calls();
  }
  const auto file = reg.dir / "kovar07.tps";
  damagePage(file, pageOf(file, "SELECT pageno FROM dbstat WHERE name = 'KEYFECHA' AND pagetype = 'leaf' "
                                "ORDER BY path LIMIT 1 OFFSET (SELECT count(*) / 2 FROM dbstat "
                                "WHERE name = 'KEYFECHA' AND pagetype = 'leaf')"));

  reg.component.clear();
  charts::AnnualChart chart(reg.ctx, reg.component, &reg.window, charts::kIncomeCharts);
  ASSERT_TRUE(chart.makeChart(2014));
  EXPECT_EQ(reg.presenter.numbers(), std::vector<uint16_t>{msg::KeysRepaired});  // the damaged key rebuilt, told once
  EXPECT_EQ(reg.component.calls(), sound);
}

// A chart is made a batch of rows at a time; one cancelled half way through
// the period's operations rolls the scratch table back, draws nothing (the
// chart before stands), tells nothing and lets the next chart be made.
TEST(ChartTransaction, ACategoryChartCancelledWhileReadingTheRegisterLeavesEverythingAsItWas) {
  ChartRegister reg;
  reg.add(aYearOfIncomes(10000));
  CategoryChart chart(reg.ctx, reg.component, &reg.window, charts::kIncomeCharts);
  chart.open();
  ASSERT_TRUE(chart.makeChart(day(2014, 1, 1), day(2014, 1, 31)));
  const std::vector<ScratchRow> before = reg.scratchRows();
  reg.component.clear();

  ChartPass pass = ChartPass::Emptying;
  int64_t at = 0, upper = 0;
  const std::unique_ptr<charts::ChartJob> job =
      chart.makeJob(day(2014, 1, 1), day(2014, 12, 31), [&](ChartPass p, int64_t position, int64_t bound) {
        pass = p;
        at = position;
        upper = bound;
      });
  Step step = job->stepFor(std::chrono::hours(1));
  EXPECT_EQ(at, 0) << "the first slice only begins";
  EXPECT_TRUE(reg.ctx.file(TableId::GrafIngresosCateg).inBatch());
  while (step.running() && (pass != ChartPass::Gathering || at == 0)) step = job->stepFor({});
  ASSERT_TRUE(step.running());
  ASSERT_EQ(pass, ChartPass::Gathering);
  ASSERT_LT(at, upper) << "cancelled half way through the register";
  EXPECT_EQ(step.position, at);
  EXPECT_EQ(step.bound, upper);
  job->cancel();

  EXPECT_EQ(job->status().code(), Code::Cancelled);
  EXPECT_FALSE(job->stepFor(std::chrono::hours(1)).running());
  EXPECT_TRUE(reg.component.calls().empty()) << "the chart before stands";
  EXPECT_TRUE(reg.presenter.boxes.empty());
  EXPECT_FALSE(reg.ctx.file(TableId::GrafIngresosCateg).inBatch());
  EXPECT_EQ(reg.scratchRows(), before);
  ASSERT_TRUE(chart.makeChart(day(2014, 1, 1), day(2014, 12, 31))) << "the next chart is made";
  EXPECT_EQ(reg.component.calls().back(), "draw(10)");
}

TEST(ChartTransaction, AnAnnualChartCancelledWhileReadingTheYearDrawsNothing) {
  ChartRegister reg;
  reg.add(aYearOfIncomes(10000));
  charts::AnnualChart chart(reg.ctx, reg.component, &reg.window, charts::kIncomeCharts);
  const std::unique_ptr<charts::ChartJob> job = chart.makeJob(2014);
  EXPECT_EQ(job->stepFor(std::chrono::hours(1)).position, 0) << "the first slice only begins";
  const Step step = job->stepFor({});
  ASSERT_TRUE(step.running());
  EXPECT_GT(step.position, 0);
  EXPECT_LT(step.position, 10000) << "cancelled half way through the year";
  job->cancel();
  EXPECT_EQ(job->status().code(), Code::Cancelled);
  EXPECT_TRUE(reg.component.calls().empty());
  ASSERT_TRUE(chart.makeChart(2014)) << "the next chart is made";
  EXPECT_EQ(reg.component.calls().back(), "draw(10)");
}

}  // namespace
}  // namespace fin::test
