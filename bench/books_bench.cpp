// SPDX-License-Identifier: GPL-3.0-or-later
// The debtors' list over 100,000 debtors and the receivables' list over the
// 100,000 documents of the benchmark register, run as the real windows
// offscreen, each beside its raw floor: the same rows, counts and sums read
// with the plain sqlite3 C API from the same file in the same run, by the
// least work that gives them (checked against what the window shows).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "bench_register.h"
#include "raw_sqlite.h"
#include "data/codecs/collation.h"
#include "data/access/context.h"
#include "data/store/store_file.h"
#include "data/schema/tables.h"
#include "masterdata/debtors_creditors.h"
#include "receivables/cxc.h"
#include "ui/list_window.h"
#include "ui/record_list_model.h"

namespace fin::bench {
namespace {

constexpr int kDebtors = 100000;

std::filesystem::path debtorsDir() {
  return generatedTable("finanzas-bench-debtors", TableId::Deudores, kDebtors, [](Record& r, int i) {
    (void)r.setText(deu::NOMBRE, "Cliente " + std::to_string(1000000 + i * 7919 % kDebtors));
    (void)r.setDecimal(deu::DEBE, 10000 + i % 997 * 131);
    (void)r.setDecimal(deu::HABER, i % 3 * 5000);
  });
}

using Raw = RawConnection;


ui::ListWindow* openList(const std::filesystem::path& dir, Messages& messages, ui::ListDecl decl) {
  const std::string name = decl.procedure;
  if (!ui::ListWindow::startOnItsOwn(std::make_unique<Context>(dir, messages), std::move(decl))) return nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QString::fromStdString(name) && w->isVisible()) return qobject_cast<ui::ListWindow*>(w);
  return nullptr;
}

void closeAll() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible()) w->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void openBench(benchmark::State& state, const std::filesystem::path& dir, ui::ListDecl (*decl)()) {
  SilentPresenter p;
  Messages m(p);
  int64_t rows = 0;
  for (auto _ : state) {
    ui::ListWindow* w = openList(dir, m, decl());
    if (!w || w->model()->rowCount() == 0 || w->totals().empty()) {
      state.SkipWithError("no first page");
      break;
    }
    rows = w->view().count();
    state.PauseTiming();
    closeAll();
    state.ResumeTiming();
  }
  state.counters["rows"] = static_cast<double>(rows);
}

// What an opening of the window shows: its count, its totals and the record
// numbers of its first page.
struct Shown {
  int64_t count = 0;
  std::vector<int64_t> totals;
  std::vector<int64_t> page;
  bool operator==(const Shown&) const = default;
};

// The window opened once, as the benchmark opens it, and what it shows.
Shown programShows(const std::filesystem::path& dir, ui::ListDecl (*decl)()) {
  SilentPresenter p;
  Messages m(p);
  Shown shown;
  if (ui::ListWindow* w = openList(dir, m, decl())) {
    shown.count = w->view().count();
    shown.totals = w->totals();
    for (int i = 0; i < w->model()->rowCount(); ++i) shown.page.push_back(w->model()->row(i)->recno);
  }
  closeAll();
  return shown;
}

// A floor's opening: on a connection of its own (the window opens its table
// in a context of its own), one statement for the count and the two sums,
// one for the rows of the first page (record number and the columns the
// window shows), each prepared once in that connection.
Shown rawOpening(const std::filesystem::path& file, const char* sumsSql, const char* pageSql, size_t pageRows) {
  Raw raw(file);
  Shown shown;
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(raw.db, sumsSql, -1, &st, nullptr);
  if (sqlite3_step(st) == SQLITE_ROW) {
    shown.count = sqlite3_column_int64(st, 0);
    const int64_t first = sqlite3_column_int64(st, 1), second = sqlite3_column_int64(st, 2);
    shown.totals = {first, second, first - second};
  }
  sqlite3_finalize(st);
  sqlite3_prepare_v2(raw.db, pageSql, -1, &st, nullptr);
  sqlite3_bind_int64(st, 1, static_cast<int64_t>(pageRows));
  int64_t read = 0;
  while (sqlite3_step(st) == SQLITE_ROW) {
    shown.page.push_back(sqlite3_column_int64(st, 0));
    for (int c = 1; c < sqlite3_column_count(st); ++c)
      read += sqlite3_column_type(st, c) == SQLITE_TEXT ? sqlite3_column_bytes(st, c) : sqlite3_column_int64(st, c);
  }
  sqlite3_finalize(st);
  benchmark::DoNotOptimize(read);
  return shown;
}

// Times `rawOpening` and checks that it shows what the window showed.
void rawOpenBench(benchmark::State& state, const std::filesystem::path& dir, ui::ListDecl (*decl)(),
                  const std::filesystem::path& file, const char* sumsSql, const char* pageSql) {
  const Shown expected = programShows(dir, decl);
  Shown shown;
  for (auto _ : state) shown = rawOpening(file, sumsSql, pageSql, expected.page.size());
  state.counters["rows"] = static_cast<double>(shown.count);
  if (expected.page.empty() || !(shown == expected)) state.SkipWithError("the floor shows other rows or totals");
}

// --- BrowseDeudores: count, three totals, first page ---

void BM_BrowseDeudoresOpen(benchmark::State& state) { openBench(state, debtorsDir(), masterdata::deudoresList); }
BENCHMARK(BM_BrowseDeudoresOpen)->Unit(benchmark::kMillisecond);

// The floor: Deudores keeps no sums, so the count and the two sums read the
// table in its own order (the third total is their difference). The store
// writes texts without trailing spaces, so a blank name is the empty text:
// the floor compares bytes, not through the collation.
void BM_BrowseDeudoresOpenRaw(benchmark::State& state) {
  rawOpenBench(state, debtorsDir(), masterdata::deudoresList, debtorsDir() / "kovar06.tps",
               "SELECT COUNT(*), SUM(DEBE), SUM(HABER) FROM Deudores NOT INDEXED WHERE NOMBRE <> '' COLLATE BINARY",
               "SELECT RECNO, NOMBRE, DEBE, HABER FROM Deudores WHERE NOMBRE <> '' ORDER BY NOMBRE, RECNO LIMIT ?1");
}
BENCHMARK(BM_BrowseDeudoresOpenRaw)->Unit(benchmark::kMillisecond);

// --- Browsecxc: count, three totals, first page by reference ---

void BM_BrowsecxcOpen(benchmark::State& state) { openBench(state, registerDir(), receivables::cxcList); }
BENCHMARK(BM_BrowsecxcOpen)->Unit(benchmark::kMillisecond);

const char* const kCxcPageSql =
    "SELECT RECNO, REFERENCIA, DEUDOR, FECHA, VENCIMIENTO, NOFACTURA, CONCEPTO, IMPORTE, ABONOS FROM cxc "
    "WHERE REFERENCIA <> '' ORDER BY REFERENCIA, RECNO LIMIT ?1";

// The floor: the count and the two sums of the documents by reference read
// from the one row the file keeps of them (cxc_sumas), as the window reads
// them, and the first page.
void BM_BrowsecxcOpenRaw(benchmark::State& state) {
  rawOpenBench(state, registerDir(), receivables::cxcList, registerDir() / "kovar04.tps",
               "SELECT CUENTA, IMPORTE, ABONOS FROM cxc_sumas WHERE CONJUNTO = 'KEYREFERENCIA'", kCxcPageSql);
}
BENCHMARK(BM_BrowsecxcOpenRaw)->Unit(benchmark::kMillisecond);

// The floor kept from before, which measures what the window no longer
// does: the count and the sums summed from the 100,000 documents.
void BM_BrowsecxcOpenSummedRaw(benchmark::State& state) {
  rawOpenBench(state, registerDir(), receivables::cxcList, registerDir() / "kovar04.tps",
               "SELECT COUNT(*), SUM(IMPORTE), SUM(ABONOS) FROM cxc NOT INDEXED WHERE REFERENCIA <> '' COLLATE BINARY",
               kCxcPageSql);
}
BENCHMARK(BM_BrowsecxcOpenSummedRaw)->Unit(benchmark::kMillisecond);

// --- Browsecxc: Ctrl+T on "Deudor", the totals following the filter ---

constexpr const char* kDebtor = "Cliente 7";

// Runs Ctrl+T on "Deudor" = kDebtor in the open list.
void filterByDebtor(QWidget* list) {
  // Ctrl+T, then the column "Deudor", the name and "Siguiente" in the search window.
  QTimer::singleShot(0, [] {
    QWidget* find = QApplication::activeModalWidget();
    auto* fields = find->findChild<QComboBox*>("?SEARCHFIELDS");
    fields->setCurrentIndex(fields->findText("Deudor"));
    find->findChild<QLineEdit*>("?SEARCHVALUE")->setText(kDebtor);
    find->findChild<QPushButton*>("?FINDNEXT")->click();
  });
  QTest::keyClick(list, Qt::Key_T, Qt::ControlModifier);
}

void BM_BrowsecxcFilterDeudor(benchmark::State& state) {
  SilentPresenter p;
  Messages m(p);
  ui::ListWindow* w = openList(registerDir(), m, receivables::cxcList());
  if (!w) {
    state.SkipWithError("the list did not open");
    return;
  }
  QWidget* list = w->findChild<QWidget*>("?BROWSE:1");
  int64_t matches = 0;
  for (auto _ : state) {
    filterByDebtor(list);
    matches = w->view().count();
  }
  state.counters["matches"] = static_cast<double>(matches);
  if (matches == 0 || matches == kReceivables) state.SkipWithError("the filter did not filter");
  closeAll();
}
BENCHMARK(BM_BrowsecxcFilterDeudor)->Unit(benchmark::kMillisecond);

// What the window shows after the filter: the count, the totals and the
// record numbers of its first page.
Shown programFilter() {
  SilentPresenter p;
  Messages m(p);
  Shown shown;
  if (ui::ListWindow* w = openList(registerDir(), m, receivables::cxcList())) {
    filterByDebtor(w->findChild<QWidget*>("?BROWSE:1"));
    shown.count = w->view().count();
    shown.totals = w->totals();
    for (int i = 0; i < w->model()->rowCount(); ++i) shown.page.push_back(w->model()->row(i)->recno);
  }
  closeAll();
  return shown;
}

// Steps `st` (RECNO, DEUDOR, IMPORTE, ABONOS, REFERENCIA) to its end, keeps
// the documents whose debtor holds the typed name (the search window looks
// for "*Cliente 7*") and that have a reference (the reference order leaves
// blank ones out), sums their amounts, and puts only them (about 2,500) in
// reference order by the system's comparison, in C.
Shown matchesInReferenceOrder(sqlite3_stmt* st, FoldedRun& debtor, size_t pageRows) {
  struct Match {
    std::string reference;
    int64_t recno;
  };
  std::vector<Match> order;
  int64_t importe = 0, abonos = 0;
  while (sqlite3_step(st) == SQLITE_ROW) {
    if (!debtor.in(textOf(st, 1))) continue;
    std::string_view reference = textOf(st, 4);
    while (!reference.empty() && reference.back() == ' ') reference.remove_suffix(1);
    if (reference.empty()) continue;
    order.push_back({std::string(reference), sqlite3_column_int64(st, 0)});
    importe += sqlite3_column_int64(st, 2);
    abonos += sqlite3_column_int64(st, 3);
  }
  sqlite3_reset(st);
  std::sort(order.begin(), order.end(), [](const Match& a, const Match& b) {
    const int c = collation::compareUtf8(a.reference, b.reference);
    return c != 0 ? c < 0 : a.recno < b.recno;
  });
  Shown shown{.count = static_cast<int64_t>(order.size()), .totals = {importe, abonos, importe - abonos}, .page = {}};
  for (size_t i = 0; i < pageRows && i < order.size(); ++i) shown.page.push_back(order[i].recno);
  return shown;
}

// Times a filter floor over `sql`, prepared once (the window's connection
// stays open between filters), and checks it against the window's filter.
void filterFloorBench(benchmark::State& state, const char* sql) {
  const Shown expected = programFilter();
  Raw raw(registerDir() / "kovar04.tps");
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(raw.db, sql, -1, &st, nullptr);
  const std::string candidates = trigramQuery(kDebtor);
  if (sqlite3_bind_parameter_count(st) > 0)
    sqlite3_bind_text(st, 1, candidates.c_str(), static_cast<int>(candidates.size()), SQLITE_STATIC);
  FoldedRun debtor(kDebtor);
  Shown shown;
  for (auto _ : state) shown = matchesInReferenceOrder(st, debtor, expected.page.size());
  sqlite3_finalize(st);
  state.counters["matches"] = static_cast<double>(shown.count);
  if (!st) state.SkipWithError("prepare failed");
  if (expected.count == 0 || !(shown == expected)) state.SkipWithError("the floor finds other documents or totals");
}

// The floor, the least work that gives the same documents in the same
// order: the text index's candidates for the typed name's trigrams joined to
// the table, only the columns the filter needs read, each debtor matched
// through the fold table, then only the matches put in reference order.
void BM_BrowsecxcFilterDeudorRaw(benchmark::State& state) {
  filterFloorBench(state,
                   "SELECT RECNO, DEUDOR, IMPORTE, ABONOS, REFERENCIA FROM (SELECT rowid AS h FROM cxc_texto "
                   "WHERE cxc_texto MATCH ?1) CROSS JOIN cxc ON RECNO = h");
}
BENCHMARK(BM_BrowsecxcFilterDeudorRaw)->Unit(benchmark::kMillisecond);

// The strongest floor without an index: every document read in the
// table's own order, only the columns the filter needs, each debtor matched
// through the fold table.
void BM_BrowsecxcFilterDeudorPlainWalk(benchmark::State& state) {
  filterFloorBench(state, "SELECT RECNO, DEUDOR, IMPORTE, ABONOS, REFERENCIA FROM cxc NOT INDEXED");
}
BENCHMARK(BM_BrowsecxcFilterDeudorPlainWalk)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace fin::bench
