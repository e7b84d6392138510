// SPDX-License-Identifier: GPL-3.0-or-later
// The charts over the register of 1,000,000 operations: a category chart of
// one year and the annual chart of the register's last year, each beside two
// raw sqlite3 floors of the same sums on the same file: the streamed one, the
// least work (one statement reading two columns, the sums added in C), and
// SQLite's own GROUP BY over the same date range. The component is the
// recording double, so only our work is timed: the reads, the scratch
// table's transaction, the calls.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <array>
#include <string>
#include <string_view>
#include <unordered_map>

#include "bench_register.h"
#include "raw_sqlite.h"
#include "charts/annual_chart.h"
#include "charts/category_chart.h"
#include "charts/period_reader.h"
#include "data/access/context.h"
#include "data/store/store_file.h"
#include "data/schema/tables.h"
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

// A raw floor's statement over the year's operations of the chart's kind,
// prepared once on a connection of its own to the same file.
class RawYear {
 public:
  explicit RawYear(const std::string& sql) {
    sqlite3_open_v2((charts().dir / "kovar07.tps").c_str(), &db_, SQLITE_OPEN_READONLY, nullptr);
    Connection::registerCollation(db_);
    sqlite3_exec(db_, "PRAGMA cache_size = -32768", nullptr, nullptr, nullptr);  // as the store's long reads
    sqlite3_prepare_v2(db_, sql.c_str(), -1, &st_, nullptr);
  }
  ~RawYear() {
    sqlite3_finalize(st_);
    sqlite3_close(db_);
  }
  bool ok() const { return st_ != nullptr; }
  // The statement bound to the year (?1, ?2) and the kind (?3), to be stepped to its end.
  sqlite3_stmt* start(const charts::ChartDecl& decl) {
    sqlite3_reset(st_);
    sqlite3_bind_int64(st_, 1, kFirstDay.stored());
    sqlite3_bind_int64(st_, 2, kLastDay.stored());
    sqlite3_bind_text(st_, 3, decl.tipo.data(), static_cast<int>(decl.tipo.size()), SQLITE_STATIC);
    return st_;
  }
  // Steps the statement to its end; how many rows it gave.
  int64_t drain(const charts::ChartDecl& decl) {
    sqlite3_stmt* st = start(decl);
    int64_t rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      benchmark::DoNotOptimize(sqlite3_column_int64(st, 1));
      ++rows;
    }
    return rows;
  }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* st_ = nullptr;
};

std::string amountOf(const charts::ChartDecl& decl) { return decl.amount == ope::INGRESO ? "INGRESO" : "EGRESO"; }
std::string categoryOf(const charts::ChartDecl& decl) { return decl.category == ope::CATING ? "CATING" : "CATEGR"; }

// The year's operations of the kind, reading only `columns`.
std::string yearOfTheKind(const std::string& columns) {
  return "SELECT " + columns + " FROM Operacio WHERE FECHA <> 0 AND FECHA BETWEEN ?1 AND ?2 AND TIPO = ?3";
}


// A period's totals by category under the system's case rule: names folded
// (trailing spaces dropped) as keys; blank names apart, as the chart keeps
// each blank one as a total of its own.
struct FoldedTotals {
  std::unordered_map<std::string, int64_t> byName;
  int64_t blank = 0;
  int64_t blanks = 0;
  void add(const std::string& folded, int64_t amount) {
    if (folded.empty()) {
      blank += amount;
      ++blanks;
      return;
    }
    auto at = byName.find(folded);
    if (at == byName.end())
      byName.emplace(folded, amount);
    else
      at->second += amount;
  }
  bool operator==(const FoldedTotals&) const = default;
};

void BM_CategoryChartOfAYear(benchmark::State& state) {
  test::RecordingChart component;
  charts::CategoryChart chart(charts().ctx, component, nullptr, declOf(state));
  for (auto _ : state) {
    if (!chart.makeChart(kFirstDay, kLastDay)) state.SkipWithError("chart failed");
    component.clear();
  }
}
BENCHMARK(BM_CategoryChartOfAYear)->Arg(0)->Arg(1)->ArgNames({"expense"})->Unit(benchmark::kMillisecond);

// The totals the program's category chart leaves in its scratch table,
// made once for the year.
FoldedTotals chartTotals(const charts::ChartDecl& decl, const Utf8Fold& fold) {
  FoldedTotals totals;
  {
    test::RecordingChart component;
    charts::CategoryChart chart(charts().ctx, component, nullptr, decl);
    if (!chart.makeChart(kFirstDay, kLastDay)) return totals;
  }
  sqlite3* db = nullptr;
  sqlite3_open_v2((charts().dir / std::string(tableDef(TableId::GrafIngresosCateg).diskName)).c_str(), &db,
                  SQLITE_OPEN_READONLY, nullptr);
  Connection::registerCollation(db);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT CATEGORIA, TOTAL FROM GrafIngresosCateg", -1, &st, nullptr);
  std::string folded;
  while (st && sqlite3_step(st) == SQLITE_ROW) {
    fold.fold(textOf(st, 0), folded);
    totals.add(folded, sqlite3_column_int64(st, 1));
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return totals;
}

// The strongest floor: one prepared statement reading only the category and
// the amount of the year's operations of the kind, each name folded through
// the fold table and added into a hash of folded names, in plain C. Checked
// against the program's chart: the same categories after folding, the same
// totals.
void BM_CategoryChartOfAYearStreamedRaw(benchmark::State& state) {
  const charts::ChartDecl& decl = declOf(state);
  const Utf8Fold fold;
  const FoldedTotals expected = chartTotals(decl, fold);
  RawYear raw(yearOfTheKind(categoryOf(decl) + ", " + amountOf(decl)));
  if (!raw.ok()) state.SkipWithError("prepare failed");
  FoldedTotals totals;
  std::string folded;
  for (auto _ : state) {
    totals = {};
    sqlite3_stmt* st = raw.start(decl);
    while (sqlite3_step(st) == SQLITE_ROW) {
      fold.fold(textOf(st, 0), folded);
      totals.add(folded, sqlite3_column_int64(st, 1));
    }
  }
  state.counters["categories"] = static_cast<double>(totals.byName.size());
  if (totals.byName.empty() || !(totals == expected))
    state.SkipWithError("the floor's totals are not the chart's");
}
BENCHMARK(BM_CategoryChartOfAYearStreamedRaw)->Arg(0)->Arg(1)->ArgNames({"expense"})->Unit(benchmark::kMillisecond);

// The floor kept from before: SQLite's own GROUP BY of the category, which
// compares the names through the FIN_NOCASE collation. It measures SQLite's
// grouping, not the least work.
void BM_CategoryChartOfAYearGroupByRaw(benchmark::State& state) {
  const charts::ChartDecl& decl = declOf(state);
  RawYear raw(yearOfTheKind(categoryOf(decl) + ", SUM(" + amountOf(decl) + ")") + " GROUP BY " + categoryOf(decl));
  if (!raw.ok()) state.SkipWithError("prepare failed");
  for (auto _ : state) benchmark::DoNotOptimize(raw.drain(decl));
}
BENCHMARK(BM_CategoryChartOfAYearGroupByRaw)->Arg(0)->Arg(1)->ArgNames({"expense"})->Unit(benchmark::kMillisecond);

void BM_AnnualChartOfTheLastYear(benchmark::State& state) {
  test::RecordingChart component;
  charts::AnnualChart chart(charts().ctx, component, nullptr, declOf(state));
  for (auto _ : state) {
    if (!chart.makeChart(kYear)) state.SkipWithError("chart failed");
    component.clear();
  }
}
BENCHMARK(BM_AnnualChartOfTheLastYear)->Arg(0)->Arg(1)->ArgNames({"expense"})->Unit(benchmark::kMillisecond);

// The bars of the program's annual chart of the year, as the component was given them.
std::string chartBars(const charts::ChartDecl& decl) {
  test::RecordingChart component;
  charts::AnnualChart chart(charts().ctx, component, nullptr, decl);
  if (!chart.makeChart(kYear)) return {};
  for (const std::string& call : component.calls())
    if (call.starts_with("addBarSeries(")) return call;
  return {};
}

// The strongest floor: one prepared statement reading only the date and the
// amount of the year's operations of the kind, added into an array of 12 by
// the date's month, in plain C. Checked against the program's chart: the
// same twelve values given to the bars.
void BM_AnnualChartOfTheLastYearStreamedRaw(benchmark::State& state) {
  const charts::ChartDecl& decl = declOf(state);
  const std::string bars = chartBars(decl);
  RawYear raw(yearOfTheKind("FECHA, " + amountOf(decl)));
  if (!raw.ok()) state.SkipWithError("prepare failed");
  std::array<int64_t, 12> sums{};
  for (auto _ : state) {
    sums = {};
    sqlite3_stmt* st = raw.start(decl);
    while (sqlite3_step(st) == SQLITE_ROW)
      sums[((sqlite3_column_int64(st, 0) >> 8) & 0xFF) - 1] += sqlite3_column_int64(st, 1);
  }
  std::array<double, 12> values{};
  for (size_t m = 0; m < sums.size(); ++m) values[m] = charts::chartValue(sums[m]);
  if (bars.empty() || bars.find(test::RecordingChart::valuesText(values)) == std::string::npos)
    state.SkipWithError("the floor's months are not the chart's");
}
BENCHMARK(BM_AnnualChartOfTheLastYearStreamedRaw)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"expense"})
    ->Unit(benchmark::kMillisecond);

// The floor kept from before: SQLite's own GROUP BY of the month. It
// measures SQLite's grouping, not the least work.
void BM_AnnualChartOfTheLastYearGroupByRaw(benchmark::State& state) {
  const charts::ChartDecl& decl = declOf(state);
  RawYear raw(yearOfTheKind("(FECHA >> 8) & 255, SUM(" + amountOf(decl) + ")") + " GROUP BY 1");
  if (!raw.ok()) state.SkipWithError("prepare failed");
  for (auto _ : state) benchmark::DoNotOptimize(raw.drain(decl));
}
BENCHMARK(BM_AnnualChartOfTheLastYearGroupByRaw)->Arg(0)->Arg(1)->ArgNames({"expense"})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace fin::bench

BENCHMARK_MAIN();
