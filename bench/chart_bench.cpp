// The charts over the register of 1,000,000 operations: a category chart of
// one year and the annual chart of the register's last year, each beside the
// raw sqlite3 floor of the same sums (one GROUP BY over the same date range
// of the same file). The component is the recording double, so only our
// work is timed: the reads, the scratch table's transaction, the calls.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>

#include "bench_register.h"
#include "charts/annual_chart.h"
#include "charts/category_chart.h"
#include "data/context.h"
#include "data/store_file.h"
#include "support/recording_chart.h"

namespace fin::bench {
namespace {

// The register's last year (the generator ends it on 31 December 2026).
constexpr int kYear = 2026;
const Date kFirstDay = *Date::fromYmd(kYear, 1, 1);
const Date kLastDay = *Date::fromYmd(kYear, 12, 31);

const charts::ChartDecl& declOf(const benchmark::State& state) {
  return state.range(0) == 0 ? charts::kIncomeCharts : charts::kExpenseCharts;
}

struct Charts {
  Charts() : dir(registerDir()), messages(presenter), ctx(dir, messages) {}
  std::filesystem::path dir;
  SilentPresenter presenter;
  Messages messages;
  Context ctx;
};

Charts& charts() {
  static Charts c;
  return c;
}

// The raw floor: the same sums by one statement on the same file.
class RawSums {
 public:
  explicit RawSums(const std::string& sql) {
    sqlite3_open_v2((charts().dir / "kovar07.tps").c_str(), &db_, SQLITE_OPEN_READONLY, nullptr);
    StoreFile::registerCollation(db_);
    sqlite3_exec(db_, "PRAGMA cache_size = -32768", nullptr, nullptr, nullptr);  // as the store's long reads
    sqlite3_prepare_v2(db_, sql.c_str(), -1, &st_, nullptr);
  }
  ~RawSums() {
    sqlite3_finalize(st_);
    sqlite3_close(db_);
  }
  // Runs the statement over the year for the kind of operation; returns its rows.
  int64_t run(const charts::ChartDecl& decl) {
    sqlite3_bind_int64(st_, 1, kFirstDay.stored());
    sqlite3_bind_int64(st_, 2, kLastDay.stored());
    sqlite3_bind_text(st_, 3, decl.tipo.data(), static_cast<int>(decl.tipo.size()), SQLITE_STATIC);
    int64_t rows = 0;
    while (sqlite3_step(st_) == SQLITE_ROW) {
      benchmark::DoNotOptimize(sqlite3_column_int64(st_, 1));
      ++rows;
    }
    sqlite3_reset(st_);
    return rows;
  }
  bool ok() const { return st_ != nullptr; }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* st_ = nullptr;
};

std::string amountOf(const charts::ChartDecl& decl) { return decl.amount == ope::INGRESO ? "INGRESO" : "EGRESO"; }
std::string categoryOf(const charts::ChartDecl& decl) { return decl.category == ope::CATING ? "CATING" : "CATEGR"; }

void BM_CategoryChartOfAYear(benchmark::State& state) {
  test::RecordingChart component;
  charts::CategoryChart chart(charts().ctx, component, nullptr, declOf(state));
  for (auto _ : state) {
    if (!chart.makeChart(kFirstDay, kLastDay)) state.SkipWithError("chart failed");
    component.clear();
  }
}
BENCHMARK(BM_CategoryChartOfAYear)->Arg(0)->Arg(1)->ArgNames({"expense"})->Unit(benchmark::kMillisecond);

void BM_CategoryChartOfAYearRaw(benchmark::State& state) {
  const charts::ChartDecl& decl = declOf(state);
  RawSums raw("SELECT " + categoryOf(decl) + ", SUM(" + amountOf(decl) +
              ") FROM Operacio WHERE FECHA <> 0 AND FECHA BETWEEN ?1 AND ?2 AND TIPO = ?3 GROUP BY " +
              categoryOf(decl));
  if (!raw.ok()) state.SkipWithError("prepare failed");
  for (auto _ : state) benchmark::DoNotOptimize(raw.run(decl));
}
BENCHMARK(BM_CategoryChartOfAYearRaw)->Arg(0)->Arg(1)->ArgNames({"expense"})->Unit(benchmark::kMillisecond);

void BM_AnnualChartOfTheLastYear(benchmark::State& state) {
  test::RecordingChart component;
  charts::AnnualChart chart(charts().ctx, component, nullptr, declOf(state));
  for (auto _ : state) {
    if (!chart.makeChart(kYear)) state.SkipWithError("chart failed");
    component.clear();
  }
}
BENCHMARK(BM_AnnualChartOfTheLastYear)->Arg(0)->Arg(1)->ArgNames({"expense"})->Unit(benchmark::kMillisecond);

void BM_AnnualChartOfTheLastYearRaw(benchmark::State& state) {
  const charts::ChartDecl& decl = declOf(state);
  RawSums raw("SELECT (FECHA >> 8) & 255, SUM(" + amountOf(decl) +
              ") FROM Operacio WHERE FECHA <> 0 AND FECHA BETWEEN ?1 AND ?2 AND TIPO = ?3 GROUP BY 1");
  if (!raw.ok()) state.SkipWithError("prepare failed");
  for (auto _ : state) benchmark::DoNotOptimize(raw.run(decl));
}
BENCHMARK(BM_AnnualChartOfTheLastYearRaw)->Arg(0)->Arg(1)->ArgNames({"expense"})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace fin::bench

BENCHMARK_MAIN();
