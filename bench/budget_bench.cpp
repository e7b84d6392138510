// SPDX-License-Identifier: GPL-3.0-or-later
// Budgets over the register of 1,000,000 operations (its copy with 100 bank
// accounts that every operation names): a year's budget of 40 categories
// against its actual, and the balance of every account at the end of each
// month of the register's ten years, each read from the sums the register
// keeps by month. Beside each, in the same run, its floor without them:
// SQLite's own GROUP BY over the same operations on a connection of its
// own, the least a program must do to sum them from the records.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>

#include "bench_register.h"
#include "raw_sqlite.h"
#include "data/access/context.h"
#include "data/rules/budget.h"
#include "data/schema/tables.h"

namespace fin::bench {
namespace {

// The register's last year (the generator ends it on 31 December 2026) and its first.
constexpr int kYear = 2026;
constexpr int kFirstYear = 2017;
constexpr int kCategories = 40;

struct Books {
  Books() : dir(accountsRegisterDir()), messages(presenter), ctx(dir, messages) { prepare(); }

  // 40 categories (the register's 26 and more expense ones) with a budget
  // each for the year, some carrying their rest over; the file receives its
  // sums by month here, at its first writable open, when it lacks them.
  void prepare() {
    std::vector<budget::CategoryBudget> budgets;
    if (budget::loadYear(ctx, kYear, budgets) && budgets.size() >= kCategories) {
      ready = true;  // a run before prepared them
      return;
    }
    if (!budget::fromActual(ctx, kYear - 1, budgets)) return;
    TablesInUse open(ctx, {TableId::CateEgre});
    for (int i = static_cast<int>(budgets.size()); i < kCategories; ++i) {
      FileAccess& f = ctx.file(TableId::CateEgre);
      if (!f.prime() || !f.buffer().setText(ceg::DESCRIPCION, "Categoría extra " + std::to_string(i)) || !f.insert())
        return;
      budgets.push_back({.kind = budget::Kind::Expense, .categoryId = f.currentRecno(),
                         .category = "Categoría extra " + std::to_string(i), .amount = 100000});
    }
    for (size_t i = 0; i < budgets.size(); i += 3) budgets[i].carryOver = true;
    ready = budget::saveYear(ctx, kYear, budgets).isOk();
  }

  std::filesystem::path dir;
  SilentPresenter presenter;
  Messages messages;
  Context ctx;
  bool ready = false;
};

Books& books() {
  static Books b;
  return b;
}

void BM_BudgetAgainstActual_Year(benchmark::State& state) {
  Books& b = books();
  if (!b.ready) return state.SkipWithError("the budgets could not be prepared");
  TablesInUse open(b.ctx, {TableId::Operacio, TableId::Presupuestos, TableId::CateIngr, TableId::CateEgre});
  size_t lines = 0;
  for (auto _ : state) {
    budget::Comparison c;
    if (!budget::compare(b.ctx, {kYear, 1, 12}, c)) return state.SkipWithError("compare failed");
    lines = c.lines.size();
    benchmark::DoNotOptimize(c.expense.actual);
  }
  state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_BudgetAgainstActual_Year)->Unit(benchmark::kMillisecond);

// The floor: the year's sums by category and month from the records.
void BM_BudgetAgainstActual_Floor_GroupedSql(benchmark::State& state) {
  RawConnection raw(books().dir / "kovar07.tps", {.longWork = true});
  const Date first = *Date::fromYmd(kYear, 1, 1), last = *Date::fromYmd(kYear, 12, 31);
  size_t rows = 0;
  for (auto _ : state) {
    rows = 0;
    for (const char* sql : {"SELECT CATING, FECHA >> 8, sum(INGRESO) FROM Operacio WHERE FECHA BETWEEN ?1 AND ?2 "
                            "GROUP BY 1, 2",
                            "SELECT CATEGR, FECHA >> 8, sum(EGRESO) FROM Operacio WHERE FECHA BETWEEN ?1 AND ?2 "
                            "GROUP BY 1, 2"}) {
      sqlite3_stmt* st = raw.prepare(sql);
      if (!st) return state.SkipWithError("the floor's statement");
      sqlite3_bind_int64(st, 1, first.stored());
      sqlite3_bind_int64(st, 2, last.stored());
      while (sqlite3_step(st) == SQLITE_ROW) {
        benchmark::DoNotOptimize(sqlite3_column_int64(st, 2));
        ++rows;
      }
      sqlite3_finalize(st);
    }
  }
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_BudgetAgainstActual_Floor_GroupedSql)->Unit(benchmark::kMillisecond);

void BM_Balances_TenYears(benchmark::State& state) {
  Books& b = books();
  TablesInUse open(b.ctx, {TableId::Operacio, TableId::CuenBanc});
  size_t accounts = 0;
  for (auto _ : state) {
    budget::Balances balances;
    if (!budget::balances(b.ctx, kFirstYear * 256 + 1, kYear * 256 + 12, balances))
      return state.SkipWithError("balances failed");
    accounts = balances.accounts.size();
    benchmark::DoNotOptimize(balances.total.back());
  }
  state.counters["accounts"] = static_cast<double>(accounts);
  state.counters["months"] = (kYear - kFirstYear + 1) * 12;
}
BENCHMARK(BM_Balances_TenYears)->Unit(benchmark::kMillisecond);

// The floor: every operation's sums by account and month from the records.
void BM_Balances_Floor_GroupedSql(benchmark::State& state) {
  RawConnection raw(books().dir / "kovar07.tps", {.longWork = true});
  size_t rows = 0;
  for (auto _ : state) {
    rows = 0;
    for (const char* sql : {"SELECT INGRESOCUENTA, FECHA >> 8, sum(INGRESO) FROM Operacio WHERE FECHA <> 0 "
                            "GROUP BY 1, 2",
                            "SELECT CUENTABANCARIAEGRESOS, FECHA >> 8, sum(EGRESO) FROM Operacio WHERE FECHA <> 0 "
                            "GROUP BY 1, 2"}) {
      sqlite3_stmt* st = raw.prepare(sql);
      if (!st) return state.SkipWithError("the floor's statement");
      while (sqlite3_step(st) == SQLITE_ROW) {
        benchmark::DoNotOptimize(sqlite3_column_int64(st, 2));
        ++rows;
      }
      sqlite3_finalize(st);
    }
  }
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_Balances_Floor_GroupedSql)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace fin::bench

BENCHMARK_MAIN();
