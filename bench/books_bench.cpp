// The debtors' list over 100,000 debtors and the receivables' list over the
// 100,000 documents of the benchmark register, run as the real windows
// offscreen, each beside its raw floor: the same rows, counts and sums read
// with the plain sqlite3 C API from the same file in the same run.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cctype>
#include <fstream>
#include <string>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "bench_register.h"
#include "data/context.h"
#include "data/store_file.h"
#include "data/tables.h"
#include "masterdata/debtors_creditors.h"
#include "receivables/cxc.h"
#include "ui/list_window.h"

namespace fin::bench {
namespace {

constexpr int kDebtors = 100000;
constexpr int kPage = 30;  // rows the floor reads for a first page (the window shows fewer)

std::filesystem::path debtorsDir() {
  return generatedTable("finanzas-bench-debtors", TableId::Deudores, kDebtors, [](Record& r, int i) {
    (void)r.setText(deu::NOMBRE, "Cliente " + std::to_string(1000000 + i * 7919 % kDebtors));
    (void)r.setDecimal(deu::DEBE, 10000 + i % 997 * 131);
    (void)r.setDecimal(deu::HABER, i % 3 * 5000);
  });
}

struct Raw {
  explicit Raw(const std::filesystem::path& file) {
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    StoreFile::registerCollation(db);
  }
  ~Raw() { sqlite3_close(db); }
  // Steps `sql` to its end reading every column; a checksum of what was read.
  int64_t drain(const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    int64_t sum = 0;
    while (sqlite3_step(st) == SQLITE_ROW)
      for (int c = 0; c < sqlite3_column_count(st); ++c)
        sum += sqlite3_column_type(st, c) == SQLITE_TEXT ? sqlite3_column_bytes(st, c) : sqlite3_column_int64(st, c);
    sqlite3_finalize(st);
    return sum;
  }
  sqlite3* db = nullptr;
};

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

// --- BrowseDeudores: count, three totals, first page ---

void BM_BrowseDeudoresOpen(benchmark::State& state) { openBench(state, debtorsDir(), masterdata::deudoresList); }
BENCHMARK(BM_BrowseDeudoresOpen)->Unit(benchmark::kMillisecond);

void BM_BrowseDeudoresOpenRaw(benchmark::State& state) {
  const auto file = debtorsDir() / "kovar06.tps";
  for (auto _ : state) {
    Raw raw(file);
    benchmark::DoNotOptimize(
        raw.drain("SELECT COUNT(*), SUM(DEBE), SUM(HABER), SUM(DEBE - HABER) FROM Deudores NOT INDEXED "
                  "WHERE NOMBRE <> ''"));
    benchmark::DoNotOptimize(raw.drain("SELECT * FROM Deudores WHERE NOMBRE <> '' ORDER BY NOMBRE COLLATE FIN_NOCASE, "
                                       "RECNO LIMIT " + std::to_string(kPage)));
  }
}
BENCHMARK(BM_BrowseDeudoresOpenRaw)->Unit(benchmark::kMillisecond);

// --- Browsecxc: count, three totals, first page by reference ---

void BM_BrowsecxcOpen(benchmark::State& state) { openBench(state, registerDir(), receivables::cxcList); }
BENCHMARK(BM_BrowsecxcOpen)->Unit(benchmark::kMillisecond);

void BM_BrowsecxcOpenRaw(benchmark::State& state) {
  const auto file = registerDir() / "kovar04.tps";
  for (auto _ : state) {
    Raw raw(file);
    benchmark::DoNotOptimize(raw.drain("SELECT COUNT(*), SUM(IMPORTE), SUM(ABONOS), SUM(IMPORTE - ABONOS) FROM cxc "
                                       "NOT INDEXED WHERE REFERENCIA <> ''"));
    benchmark::DoNotOptimize(raw.drain("SELECT * FROM cxc WHERE REFERENCIA <> '' ORDER BY REFERENCIA COLLATE "
                                       "FIN_NOCASE, RECNO LIMIT " + std::to_string(kPage)));
  }
}
BENCHMARK(BM_BrowsecxcOpenRaw)->Unit(benchmark::kMillisecond);

// --- Browsecxc: Ctrl+T on "Deudor", the totals following the filter ---

constexpr const char* kDebtor = "Cliente 7";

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
    // Ctrl+T, then the column "Deudor", the name and "Siguiente" in the search window.
    QTimer::singleShot(0, [] {
      QWidget* find = QApplication::activeModalWidget();
      auto* fields = find->findChild<QComboBox*>("?SEARCHFIELDS");
      fields->setCurrentIndex(fields->findText("Deudor"));
      find->findChild<QLineEdit*>("?SEARCHVALUE")->setText(kDebtor);
      find->findChild<QPushButton*>("?FINDNEXT")->click();
    });
    QTest::keyClick(list, Qt::Key_T, Qt::ControlModifier);
    matches = w->view().count();
  }
  state.counters["matches"] = static_cast<double>(matches);
  if (matches == 0 || matches == kReceivables) state.SkipWithError("the filter did not filter");
  closeAll();
}
BENCHMARK(BM_BrowsecxcFilterDeudor)->Unit(benchmark::kMillisecond);

// The floor: every document read in reference order, the debtor compared
// without regard to case, the matches' record numbers kept and summed.
void BM_BrowsecxcFilterDeudorRaw(benchmark::State& state) {
  Raw raw(registerDir() / "kovar04.tps");
  const std::string wanted = kDebtor;
  int64_t matches = 0;
  for (auto _ : state) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(raw.db,
                       "SELECT RECNO, DEUDOR, IMPORTE, ABONOS FROM cxc WHERE REFERENCIA <> '' ORDER BY REFERENCIA "
                       "COLLATE FIN_NOCASE, RECNO",
                       -1, &st, nullptr);
    std::vector<int64_t> order;
    int64_t sums[3] = {0, 0, 0};
    while (sqlite3_step(st) == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
      const std::string deudor = text ? text : "";
      if (deudor.size() != wanted.size() ||
          !std::equal(deudor.begin(), deudor.end(), wanted.begin(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) ==
                                                  std::tolower(static_cast<unsigned char>(b)); }))
        continue;
      order.push_back(sqlite3_column_int64(st, 0));
      sums[0] += sqlite3_column_int64(st, 2);
      sums[1] += sqlite3_column_int64(st, 3);
      sums[2] += sqlite3_column_int64(st, 2) - sqlite3_column_int64(st, 3);
    }
    sqlite3_finalize(st);
    matches = static_cast<int64_t>(order.size());
    benchmark::DoNotOptimize(sums);
  }
  state.counters["matches"] = static_cast<double>(matches);
}
BENCHMARK(BM_BrowsecxcFilterDeudorRaw)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace fin::bench
