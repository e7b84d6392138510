// SPDX-License-Identifier: GPL-3.0-or-later
// BrowseBancos over 100,000 banks: opening to the first page, the jump to
// the end, and a Ctrl+T filter that reads the whole table; and the sum of a
// category list. Each beside its raw floor, the least sqlite3 C API work
// that gives the same rows, count or sum (one statement prepared once, only
// the columns needed, names matched through the fold table), checked against
// what the program shows.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "bench_register.h"
#include "raw_sqlite.h"
#include "data/access/context.h"
#include "data/store/store_file.h"
#include "data/schema/tables.h"
#include "data/access/view.h"
#include "masterdata/bancos.h"
#include "ui/list_window.h"
#include "ui/record_list_model.h"

namespace fin::bench {
namespace {

constexpr int kBanks = 100000;

std::filesystem::path banksDir() {
  return generatedTable("finanzas-bench-banks", TableId::Bancos, kBanks, [](Record& r, int i) {
    (void)r.setText(ban::NOMBRE,
                    "Banco " + std::to_string(1000000 + i * 7919 % kBanks) + (i % 10 == 0 ? " del Sur" : " de Comercio"));
  });
}

ui::ListWindow* openBanks(Messages& messages) {
  if (!masterdata::StartBrowseBancos(banksDir(), messages)) return nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "BrowseBancos" && w->isVisible()) return qobject_cast<ui::ListWindow*>(w);
  return nullptr;
}

void closeAll() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible()) w->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The record numbers of the rows the window shows.
std::vector<int64_t> rowsShown(ui::ListWindow& w) {
  std::vector<int64_t> recnos;
  for (int i = 0; i < w.model()->rowCount(); ++i) recnos.push_back(w.model()->row(i)->recno);
  return recnos;
}

using Raw = RawConnection;  // read-only


// Steps `st` (RECNO, NOMBRE) to its end: the record numbers, each name read.
std::vector<int64_t> recnosOf(sqlite3_stmt* st) {
  std::vector<int64_t> recnos;
  size_t read = 0;
  while (sqlite3_step(st) == SQLITE_ROW) {
    recnos.push_back(sqlite3_column_int64(st, 0));
    read += textOf(st, 1).size();
  }
  sqlite3_reset(st);
  benchmark::DoNotOptimize(read);
  return recnos;
}

const char* const kFirstPageSql = "SELECT RECNO, NOMBRE FROM Bancos WHERE NOMBRE <> '' ORDER BY NOMBRE, RECNO LIMIT ?1";

void BM_BrowseBancosOpen(benchmark::State& state) {
  banksDir();
  SilentPresenter p;
  Messages m(p);
  for (auto _ : state) {
    ui::ListWindow* w = openBanks(m);
    if (!w || w->model()->rowCount() == 0) state.SkipWithError("no first page");
    state.PauseTiming();
    closeAll();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BrowseBancosOpen)->Unit(benchmark::kMillisecond);

// The floor of an opening: the window opens its table in a context of its
// own, so the floor opens a connection of its own, counts the banks (the
// key's index is the smallest tree that holds them) and reads the first
// page's record numbers and names, each statement prepared once in it.
void BM_BrowseBancosOpenRaw(benchmark::State& state) {
  SilentPresenter p;
  Messages m(p);
  ui::ListWindow* w = openBanks(m);
  const int64_t count = w ? w->view().count() : -1;
  const std::vector<int64_t> page = w ? rowsShown(*w) : std::vector<int64_t>{};
  closeAll();
  int64_t counted = 0;
  std::vector<int64_t> read;
  for (auto _ : state) {
    Raw raw(banksDir() / std::string(tableDef(TableId::Bancos).diskName));
    sqlite3_stmt* st = raw.prepare("SELECT COUNT(*) FROM Bancos WHERE NOMBRE <> ''");
    counted = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
    st = raw.prepare(kFirstPageSql);
    sqlite3_bind_int64(st, 1, static_cast<int64_t>(page.size()));
    read = recnosOf(st);
    sqlite3_finalize(st);
  }
  if (page.empty() || counted != count || read != page) state.SkipWithError("the floor shows other rows or count");
}
BENCHMARK(BM_BrowseBancosOpenRaw)->Unit(benchmark::kMillisecond);

void BM_BrowseBancosJumpToEnd(benchmark::State& state) {
  SilentPresenter p;
  Messages m(p);
  ui::ListWindow* w = openBanks(m);
  QWidget* list = w->findChild<QWidget*>("?BROWSE:1");
  for (auto _ : state) {
    QTest::keyClick(list, Qt::Key_End);
    if (w->firstOrdinal() + w->pageSize() < kBanks) state.SkipWithError("not at the end");
    state.PauseTiming();
    QTest::keyClick(list, Qt::Key_Home);
    state.ResumeTiming();
  }
  closeAll();
}
BENCHMARK(BM_BrowseBancosJumpToEnd)->Unit(benchmark::kMillisecond);

// The floor of the jump: the last page read backward from the end of the
// key by one statement prepared once (the window's connection stays open).
void BM_BrowseBancosJumpToEndRaw(benchmark::State& state) {
  SilentPresenter p;
  Messages m(p);
  ui::ListWindow* w = openBanks(m);
  std::vector<int64_t> page;
  if (w) {
    QTest::keyClick(w->findChild<QWidget*>("?BROWSE:1"), Qt::Key_End);
    page = rowsShown(*w);
  }
  closeAll();
  Raw raw(banksDir() / std::string(tableDef(TableId::Bancos).diskName));
  sqlite3_stmt* st =
      raw.prepare("SELECT RECNO, NOMBRE FROM Bancos WHERE NOMBRE <> '' ORDER BY NOMBRE DESC, RECNO DESC LIMIT ?1");
  sqlite3_bind_int64(st, 1, static_cast<int64_t>(page.size()));
  std::vector<int64_t> read;
  for (auto _ : state) read = recnosOf(st);
  sqlite3_finalize(st);
  std::reverse(read.begin(), read.end());
  if (page.empty() || read != page) state.SkipWithError("the floor shows other rows");
}
BENCHMARK(BM_BrowseBancosJumpToEndRaw)->Unit(benchmark::kMillisecond);

void BM_BrowseBancosFilter(benchmark::State& state) {
  SilentPresenter p;
  Messages m(p);
  ui::ListWindow* w = openBanks(m);
  QWidget* list = w->findChild<QWidget*>("?BROWSE:1");
  int64_t matches = 0;
  for (auto _ : state) {
    // Ctrl+T, then "sur" and "Siguiente" in the search window.
    QTimer::singleShot(0, [] {
      QWidget* find = QApplication::activeModalWidget();
      auto* value = find->findChild<QLineEdit*>("?SEARCHVALUE");
      value->setText("sur");
      find->findChild<QPushButton*>("?FINDNEXT")->click();
    });
    QTest::keyClick(list, Qt::Key_T, Qt::ControlModifier);
    matches = w->view().count();
  }
  state.counters["matches"] = static_cast<double>(matches);
  if (matches != kBanks / 10) state.SkipWithError("wrong number of matches");
  closeAll();
}
BENCHMARK(BM_BrowseBancosFilter)->Unit(benchmark::kMillisecond);

// The floor of the filter (the search window looks for "*sur*"): the key's
// index walked in its order (it holds the name, so no row of the table is
// read) by one statement prepared once, each name matched through the fold
// table, the matches kept in that order. Bancos has no text index.
void BM_BrowseBancosFilterRaw(benchmark::State& state) {
  SilentPresenter p;
  Messages m(p);
  ui::ListWindow* w = openBanks(m);
  int64_t count = -1;
  std::vector<int64_t> page;
  if (w) {
    QTimer::singleShot(0, [] {
      QWidget* find = QApplication::activeModalWidget();
      find->findChild<QLineEdit*>("?SEARCHVALUE")->setText("sur");
      find->findChild<QPushButton*>("?FINDNEXT")->click();
    });
    QTest::keyClick(w->findChild<QWidget*>("?BROWSE:1"), Qt::Key_T, Qt::ControlModifier);
    count = w->view().count();
    page = rowsShown(*w);
  }
  closeAll();
  Raw raw(banksDir() / std::string(tableDef(TableId::Bancos).diskName));
  sqlite3_stmt* st = raw.prepare("SELECT RECNO, NOMBRE FROM Bancos WHERE NOMBRE <> '' ORDER BY NOMBRE, RECNO");
  FoldedRun run("sur");
  std::vector<int64_t> kept;
  for (auto _ : state) {
    kept.clear();
    while (sqlite3_step(st) == SQLITE_ROW)
      if (run.in(textOf(st, 1))) kept.push_back(sqlite3_column_int64(st, 0));
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  state.counters["matches"] = static_cast<double>(kept.size());
  const bool samePage = kept.size() >= page.size() && std::equal(page.begin(), page.end(), kept.begin());
  if (page.empty() || static_cast<int64_t>(kept.size()) != count || !samePage)
    state.SkipWithError("the floor finds other banks");
}
BENCHMARK(BM_BrowseBancosFilterRaw)->Unit(benchmark::kMillisecond);

// The "Suma:" of a category list: the sum of CIN:TOTALINGRESOS over the
// whole view, as every reload of BrowseCateIngr computes it.
std::filesystem::path categoriesDir() {
  return generatedTable("finanzas-bench-categories", TableId::CateIngr, 100000, [](Record& r, int i) {
    (void)r.setText(cin::DESCRIPCION, "Categoría " + std::to_string(i));
    (void)r.setDecimal(cin::TOTALINGRESOS, 1000 + i % 997 * 13);
  });
}

void BM_CategorySum(benchmark::State& state) {
  const auto dir = categoriesDir();
  SilentPresenter p;
  Messages m(p);
  Context ctx(dir, m);
  TablesInUse open(ctx, {TableId::CateIngr});
  View view(ctx.file(TableId::CateIngr), cin::KEYDESCRIPCION);
  view.setSums({SumTerm{{{cin::TOTALINGRESOS.index, 1}}}});
  for (auto _ : state) {
    if (!view.reload()) state.SkipWithError("reload failed");
    benchmark::DoNotOptimize(view.sums()[0]);
  }
  state.counters["categories"] = static_cast<double>(view.count());
}
BENCHMARK(BM_CategorySum)->Unit(benchmark::kMillisecond);

// The floor of the sum: CateIngr keeps no sums, so the count and the sum
// read the table in its own order by one statement prepared once (the
// view's file stays open). The store writes texts without trailing spaces,
// so a blank name is the empty text: compared by its bytes, not through the
// collation. Checked against the view's count and sum.
void BM_CategorySumRaw(benchmark::State& state) {
  const auto dir = categoriesDir();
  int64_t count = -1, sum = -1;
  {
    SilentPresenter p;
    Messages m(p);
    Context ctx(dir, m);
    TablesInUse open(ctx, {TableId::CateIngr});
    View view(ctx.file(TableId::CateIngr), cin::KEYDESCRIPCION);
    view.setSums({SumTerm{{{cin::TOTALINGRESOS.index, 1}}}});
    if (view.reload()) {
      count = view.count();
      sum = view.sums()[0];
    }
  }
  Raw raw(dir / std::string(tableDef(TableId::CateIngr).diskName));
  sqlite3_stmt* st = raw.prepare(
      "SELECT COUNT(*), SUM(TOTALINGRESOS) FROM CateIngr NOT INDEXED WHERE DESCRIPCION <> '' COLLATE BINARY");
  int64_t counted = -2, summed = -2;
  for (auto _ : state) {
    if (sqlite3_step(st) == SQLITE_ROW) {
      counted = sqlite3_column_int64(st, 0);
      summed = sqlite3_column_int64(st, 1);
    }
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  if (counted != count || summed != sum) state.SkipWithError("the floor's count or sum is not the view's");
}
BENCHMARK(BM_CategorySumRaw)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace fin::bench
