// The reports over the generated register: ReporteCXC over its 100,000
// receivable documents, and the two operation reports over one year
// (about 100,000 operations) and over the whole million. Each run gives the
// time to the first page (the walk and layout, timer-driven as in the
// progress window, then page 1 drawn as the preview draws it), the time to
// write the whole PDF, the page count, the memory the pages hold and the
// peak resident memory of the run, and beside them the raw floor measured
// in the same run: a plain sqlite3 walk of the same rows in the same order.
//
// Run one report per process for its own peak (VmHWM is reset at the start
// of each benchmark, but memory a former one freed may still be resident):
//   build/bench/bench_reports --benchmark_filter=ReporteCXC
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <filesystem>
#include <fstream>

#include "ui/globals.h"
#include "bench_register.h"
#include "data/context.h"
#include "data/store_file.h"
#include "reports/declarations.h"
#include "reports/render.h"
#include "reports/report_job.h"
#include "reports/report_output.h"
#include "ui/job_runner.h"

namespace fin::bench {
namespace {

using reports::Report;

// The peak resident memory since the last reset, in MiB.
double peakResidentMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Seconds of a plain sqlite3 walk of `sql` over `file`, reading every column.
double rawWalkSeconds(const std::filesystem::path& file, const std::string& sql, int64_t& rows) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  StoreFile::registerCollation(db);
  sqlite3_exec(db, "PRAGMA cache_size = -32768", nullptr, nullptr, nullptr);  // as quick-scan sets
  QElapsedTimer t;
  t.start();
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
  rows = 0;
  int64_t sum = 0;
  const int columns = sqlite3_column_count(st);
  while (sqlite3_step(st) == SQLITE_ROW) {
    ++rows;
    for (int c = 0; c < columns; ++c) {
      if (sqlite3_column_type(st, c) == SQLITE_TEXT) {
        sqlite3_column_text(st, c);
        sum += sqlite3_column_bytes(st, c);
      } else {
        sum += sqlite3_column_int64(st, c);
      }
    }
  }
  benchmark::DoNotOptimize(sum);
  sqlite3_finalize(st);
  const double seconds = t.nsecsElapsed() / 1e9;
  sqlite3_close(db);
  return seconds;
}

struct Scenario {
  Report report;
  reports::ReportRange range;
  const char* table;  // the file of the raw walk
  std::string rawSql;
};

Date yearStart() { return *Date::fromYmd(2026, 1, 1); }
Date yearEnd() { return *Date::fromYmd(2026, 12, 31); }
std::string stored(Date d) { return std::to_string(d.stored()); }

Scenario scenario(Report report, bool wholeRegister) {
  const reports::ReportRange range = wholeRegister ? reports::ReportRange{Date(), *Date::fromYmd(9999, 12, 31)}
                                                   : reports::ReportRange{yearStart(), yearEnd()};
  switch (report) {
    case Report::ReporteCXC: return {report, {}, "kovar04.tps", "SELECT * FROM cxc ORDER BY FECHA, RECNO"};
    case Report::ReporteOperaciones:
      return {report, range, "kovar07.tps",
              "SELECT * FROM Operacio WHERE FECHA <> 0 AND FECHA BETWEEN " + stored(range.initial) + " AND " +
                  stored(range.final) + " ORDER BY FECHA, RECNO"};
    default: return {report, range, "kovar07.tps", "SELECT * FROM Operacio ORDER BY CATEGR, RECNO"};
  }
}

void runScenario(benchmark::State& state, const Scenario& s) {
  const std::filesystem::path dir = registerDir();
  SilentPresenter presenter;
  Messages messages(presenter);
  Context ctx(dir, messages);
  ui::globals().nombre = "Ana María Pérez";
  ui::globals().fecha = *Date::fromYmd(2026, 12, 11);
  const std::filesystem::path pdf = std::filesystem::temp_directory_path() / "finanzas-bench-report.pdf";
  for (auto _ : state) {
    resetPeakResident();
    QElapsedTimer clock;
    clock.start();
    auto job = std::make_shared<reports::ReportJob>(ctx, reports::declOf(s.report), s.range);
    ui::JobRunner runner;  // at the pace of the progress window
    QEventLoop loop;
    runner.start(job, {.slice = reports::ReportJob::kSlice, .period = reports::ReportJob::kTick},
                 [&loop](ui::JobRunner::End) { loop.quit(); });
    loop.exec();
    if (job->outcome() != reports::ReportJob::Outcome::Ready) {
      state.SkipWithError("the report printed nothing");
      return;
    }
    const auto doc = job->document();
    QImage page(850, 1100, QImage::Format_RGB32);  // page 1 at 100 % on a 100 dpi screen
    page.fill(Qt::white);
    {
      QPainter painter(&page);
      reports::paintPage(painter, *doc, 0, 100);
    }
    const double firstPage = clock.nsecsElapsed() / 1e9;
    clock.restart();
    if (!reports::savePdf(*doc, QString::fromStdString(pdf.string()))) state.SkipWithError("the PDF failed");
    const double pdfSeconds = clock.nsecsElapsed() / 1e9;
    const double peak = peakResidentMiB();
    int64_t rawRows = 0;
    const double raw = rawWalkSeconds(dir / s.table, s.rawSql, rawRows);

    state.counters["first_page_s"] = firstPage;
    state.counters["pdf_s"] = pdfSeconds;
    state.counters["raw_walk_s"] = raw;
    state.counters["first_page_x_raw"] = firstPage / raw;
    state.counters["pdf_x_raw"] = pdfSeconds / raw;
    state.counters["pages"] = doc->pageCount();
    state.counters["rows_walked_raw"] = static_cast<double>(rawRows);
    state.counters["pages_MiB"] = doc->storedBytes() / 1048576.0;
    state.counters["peak_MiB"] = peak;
    state.counters["pdf_MiB"] = std::filesystem::file_size(pdf) / 1048576.0;
  }
  std::filesystem::remove(pdf);
}

void BM_ReporteCXC(benchmark::State& state) { runScenario(state, scenario(Report::ReporteCXC, false)); }
BENCHMARK(BM_ReporteCXC)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_ReporteOperaciones(benchmark::State& state) {
  runScenario(state, scenario(Report::ReporteOperaciones, state.range(0) == 1));
}
BENCHMARK(BM_ReporteOperaciones)->ArgName("whole")->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_ReporteOperacionesEgresos(benchmark::State& state) {
  runScenario(state, scenario(Report::ReporteOperacionesEgresos, state.range(0) == 1));
}
BENCHMARK(BM_ReporteOperacionesEgresos)
    ->ArgName("whole")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace
}  // namespace fin::bench
