// SPDX-License-Identifier: GPL-3.0-or-later
// The main window over the generated register of 1,000,000 operations:
// a start up to the window ready (also over 10,000 and 5,000,000), opening
// with its first page and its three totals, the jump to the end,
// a Ctrl+T filter over the million, the resident memory, and its close with
// the day's backup under way beside it (also over 5,000,000).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <fstream>
#include <thread>

#include "app/daily_backup.h"
#include "bench_register.h"
#include "raw_sqlite.h"
#include "data/recovery/backup.h"
#include "data/access/context.h"
#include "data/rules/criterion.h"
#include "data/access/view.h"
#include "ledger/browse_operacio.h"
#include "ui/globals.h"
#include "ui/search_binding.h"

namespace fin::bench {
namespace {

// Resident memory of this process, in MiB.
double residentMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

struct Session {
  // The user has been let in: the window opens without the access window.
  explicit Session(int64_t operations = kOperations)
      : dir(registerDir(operations)), messages(presenter), ctx(dir, messages) {
    ui::globals().acceso = 1;
  }
  std::filesystem::path dir;
  SilentPresenter presenter;
  Messages messages;
  Context ctx;
};

void BM_MainWindowOpen(benchmark::State& state) {
  Session s;
  double rss = 0;
  for (auto _ : state) {
    ledger::MainWindow w(s.ctx);
    if (!w.open(ui::Request::None) || w.model()->rowCount() == 0) state.SkipWithError("no first page");
    w.show();
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(w.totals());
    state.PauseTiming();
    rss = std::max(rss, residentMiB());
    w.hide();
    state.ResumeTiming();
  }
  state.counters["rss_MiB"] = rss;
}
BENCHMARK(BM_MainWindowOpen)->Unit(benchmark::kMillisecond)->Iterations(5);

// From the start to the main window ready, at a register's size: a context
// of its own (every file opened anew, as at a start), the window opened
// with its first page and its three totals, and shown. The totals are the
// sums the file keeps, so the size should hardly show.
void BM_StartToMainWindow(benchmark::State& state) {
  {  // generated, and an older file upgraded, before the clock
    Session warm(state.range(0));
    ledger::MainWindow w(warm.ctx);
    if (!w.open(ui::Request::None)) state.SkipWithError("no window");
  }
  for (auto _ : state) {
    auto s = std::make_unique<Session>(state.range(0));
    auto w = std::make_unique<ledger::MainWindow>(s->ctx);
    if (!w->open(ui::Request::None) || w->model()->rowCount() == 0) state.SkipWithError("no first page");
    w->show();
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(w->totals());
    state.PauseTiming();
    w.reset();
    s.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartToMainWindow)
    ->ArgName("operations")
    ->Arg(10000)
    ->Arg(kOperations)
    ->Arg(5 * kOperations)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// What the start no longer does: the three totals summed from the dated
// operations, one prepared statement on a connection of its own.
void BM_TotalsSummedFromTheRecords(benchmark::State& state) {
  RawConnection raw(registerDir(state.range(0)) / "kovar07.tps");
  sqlite3_stmt* st = raw.prepare("SELECT count(*), sum(INGRESO), sum(EGRESO) FROM Operacio NOT INDEXED WHERE FECHA <> 0");
  if (!st) state.SkipWithError(sqlite3_errmsg(raw.db));
  for (auto _ : state) {
    if (!st || sqlite3_step(st) != SQLITE_ROW) state.SkipWithError("no sums");
    benchmark::DoNotOptimize(sqlite3_column_int64(st, 1));
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
}
BENCHMARK(BM_TotalsSummedFromTheRecords)
    ->ArgName("operations")
    ->Arg(10000)
    ->Arg(kOperations)
    ->Arg(5 * kOperations)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void BM_MainWindowJumpToEnd(benchmark::State& state) {
  Session s;
  ledger::MainWindow w(s.ctx);
  (void)w.open(ui::Request::None);
  w.show();
  QWidget* list = w.findChild<QWidget*>("?BROWSE:1");
  for (auto _ : state) {
    QTest::keyClick(list, Qt::Key_End);
    if (w.firstOrdinal() + w.pageSize() < w.view().count()) state.SkipWithError("not at the end");
    state.PauseTiming();
    QTest::keyClick(list, Qt::Key_Home);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_MainWindowJumpToEnd)->Unit(benchmark::kMillisecond);

// Ctrl+T with "*súper*" in the Concepto column and "Siguiente": about one in
// seven operations matches; the totals follow the filter.
void BM_MainWindowFilter(benchmark::State& state) {
  Session s;
  ledger::MainWindow w(s.ctx);
  (void)w.open(ui::Request::None);
  w.show();
  QWidget* list = w.findChild<QWidget*>("?BROWSE:1");
  double rss = 0;
  for (auto _ : state) {
    QTimer::singleShot(0, [] {
      QWidget* find = QApplication::activeModalWidget();
      auto* fields = find->findChild<QComboBox*>("?SEARCHFIELDS");
      fields->setCurrentIndex(fields->findText("Concepto"));
      find->findChild<QLineEdit*>("?SEARCHVALUE")->setText(QString::fromUtf8("*súper*"));
      find->findChild<QPushButton*>("?FINDNEXT")->click();
    });
    QTest::keyClick(list, Qt::Key_T, Qt::ControlModifier);
    state.PauseTiming();
    rss = std::max(rss, residentMiB());
    state.ResumeTiming();
  }
  state.counters["matches"] = static_cast<double>(w.view().count());
  state.counters["rss_MiB"] = rss;
}
BENCHMARK(BM_MainWindowFilter)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same filter on a view of the same key with the same three totals,
// without the window, in the same process and run: what the window adds.
void BM_ViewFilterBeside(benchmark::State& state) {
  Session s;
  View view(s.ctx.file(TableId::Operacio), ope::KEYFECHA);
  view.setSums({{{{ope::INGRESO.index, 1}}}, {{{ope::EGRESO.index, 1}}},
                {{{ope::INGRESO.index, 1}, {ope::EGRESO.index, -1}}}});
  TablesInUse open(s.ctx, {TableId::Operacio});
  for (auto _ : state) {
    auto compiled = ui::compileCriterion(Criterion::build("ope:Concepto", "*súper*"),
                                         s.ctx.file(TableId::Operacio).def(), {},
                                         ui::parseSearchColumns("Concepto|@s40|ope:Concepto|"));
    view.setFilter(compiled->filter, compiled->reads, compiled->probe);
    if (!view.reload()) state.SkipWithError("read failed");
  }
  state.counters["matches"] = static_cast<double>(view.count());
}
BENCHMARK(BM_ViewFilterBeside)->Unit(benchmark::kMillisecond)->Iterations(3);

bool backupUnderWay(const std::filesystem::path& root) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(root, ec))
    if (e.path().filename().string().find(".parcial-") != std::string::npos) return true;
  return false;
}

// "Salir" with the day's backup under way beside the window (backup:1) and,
// as the floor, with the day's backup made already (backup:0): from the
// window's close to its tables closed and the backup's thread ended, as the
// program does on its way out. The backup has run 2 s when "Salir" comes.
void BM_SalirWithTheDaysBackup(benchmark::State& state) {
  Session s(state.range(0));
  const std::filesystem::path root = s.dir / backup::kFolder;
  const bool backupRuns = state.range(1) != 0;
  const std::string today = QDate::currentDate().toString(Qt::ISODate).toStdString();
  double windowMs = 0, stopMs = 0;  // the close of the window and its tables; the backup's stop
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(root);
    if (!backupRuns) std::filesystem::create_directories(root / today);
    auto w = std::make_unique<ledger::MainWindow>(s.ctx);
    if (!w->open(ui::Request::None)) state.SkipWithError("no window");
    w->show();
    app::DailyBackup daily(s.dir, s.messages);
    daily.start();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < until) {
      QCoreApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (backupUnderWay(root) != backupRuns) state.SkipWithError("the backup not as intended");
    state.ResumeTiming();
    const auto salir = std::chrono::steady_clock::now();
    w.reset();
    const auto closed = std::chrono::steady_clock::now();
    daily.stop();
    windowMs += std::chrono::duration<double, std::milli>(closed - salir).count();
    stopMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - closed).count();
  }
  state.counters["window_ms"] = windowMs / static_cast<double>(state.iterations());
  state.counters["backup_ms"] = stopMs / static_cast<double>(state.iterations());
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_SalirWithTheDaysBackup)
    ->ArgsProduct({{kOperations, 5 * kOperations}, {1, 0}})
    ->ArgNames({"operations", "backup"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

}  // namespace
}  // namespace fin::bench
