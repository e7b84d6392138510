// SPDX-License-Identifier: GPL-3.0-or-later
// Scheduled operations over the register of 1,000,000 operations with 100
// bank accounts (a copy, <register>-scheduled, that also holds 1,000
// templates, made once and kept):
//   - the check at start of what is due (scheduled::dueOccurrences, through
//     the templates' stored next days), beside the start without it: the
//     register opened, its first page of 18 operations by date read and its
//     kept totals read, as the main window opens;
//   - the 90-day forecast of 10 accounts, one account at a time, beside its
//     floor: one read of the five fields it needs of every operation.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <fstream>

#include "bench_register.h"
#include "data/access/context.h"
#include "data/schema/tables.h"
#include "scheduled/forecast.h"
#include "scheduled/posting.h"

namespace fin::bench {
namespace {

const Date kToday = *Date::fromYmd(2026, 3, 16);
constexpr int kTemplates = 1000;

// The copy with the templates: monthly on days 1-28 from 2020 onwards, each
// posted up to yesterday, from accounts of the register.
std::filesystem::path scheduledDir() {
  std::filesystem::path dir = registerDir();
  dir += "-scheduled";
  const auto done = dir / "templates";
  if (std::filesystem::exists(done)) return dir;
  std::fprintf(stderr, "writing %d templates into a copy of the register in %s ...\n", kTemplates, dir.c_str());
  std::filesystem::remove_all(dir);
  std::filesystem::copy(accountsRegisterDir(), dir, std::filesystem::copy_options::recursive);
  SilentPresenter presenter;
  Messages messages(presenter);
  Context ctx(dir, messages);
  {
    TablesInUse open(ctx, {TableId::Programadas});
    FileAccess& f = ctx.file(TableId::Programadas);
    if (!f.beginBatch()) std::exit(1);
    for (int i = 0; i < kTemplates; ++i) {
      Record& r = f.buffer();
      r.clear();
      const int day = 1 + i % 28;
      // The last occurrence posted: this month's when its day has passed, else last month's.
      const Date last = day < kToday.day() ? *Date::fromYmd(2026, 3, day) : *Date::fromYmd(2026, 2, day);
      bool ok = r.setInteger(prg::ID, i + 1).isOk() &&
                r.setText(prg::DESCRIPCION, "Plantilla " + std::to_string(i + 1)).isOk() &&
                r.setText(prg::CLASE, "OPERACION").isOk() && r.setText(prg::TIPO, "EGRESO").isOk() &&
                r.setText(prg::FORMA, "DEPOSITO").isOk() && r.setDecimal(prg::IMPORTE, 10000 + i).isOk() &&
                r.setText(prg::CUENTA, accountNumber(i % kAccounts)).isOk() &&
                r.setText(prg::REGLA, "FREQ=MONTHLY;BYMONTHDAY=" + std::to_string(day)).isOk() &&
                r.setText(prg::MODO, "AUTOMATICO").isOk() && r.setInteger(prg::AVISO, i % 4).isOk();
      r.setDate(prg::INICIO, *Date::fromYmd(2020, 1, 1));
      r.setDate(prg::ULTIMA, last);
      if (!ok || !f.insert()) std::exit(1);
    }
    if (!f.commitBatch()) std::exit(1);
  }
  if (!scheduled::refreshAllTemplates(ctx)) std::exit(1);
  {
    // The register's file brought to this version here (its kept sums), not in a measured run.
    TablesInUse open(ctx, {TableId::Operacio});
    if (!ctx.file(TableId::Operacio).use()) std::exit(1);
  }
  std::ofstream(done) << "ok\n";
  return dir;
}

struct Books {
  Books() : messages(presenter), ctx(scheduledDir(), messages) {}
  SilentPresenter presenter;
  Messages messages;
  Context ctx;
};

// The start without the check: the register's first page by date and its kept totals.
void BM_StartWithoutTheCheck(benchmark::State& state) {
  Books books;
  Record scratch(TableId::Operacio);
  for (auto _ : state) {
    TablesInUse open(books.ctx, {TableId::Operacio});
    int rows = 0;
    if (!books.ctx.file(TableId::Operacio).reader().scan(ope::KEYFECHA, Direction::Forward, nullptr, false, scratch,
                                                         [&](const Record&, int64_t) { return ++rows < 18; }))
      state.SkipWithError("read");
    int64_t count = 0;
    if (!books.ctx.file(TableId::Operacio).reader().count(ope::KEYFECHA, count)) state.SkipWithError("count");
    benchmark::DoNotOptimize(count);
  }
}
BENCHMARK(BM_StartWithoutTheCheck)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(3);

// What is due today of the 1,000 templates (nothing posted: the check alone).
void BM_DueCheckAtStart(benchmark::State& state) {
  Books books;
  size_t due = 0;
  for (auto _ : state) {
    scheduled::DueList list;
    if (!scheduled::dueOccurrences(books.ctx, kToday, list)) state.SkipWithError("due");
    due = list.items.size();
  }
  state.counters["due"] = static_cast<double>(due);
}
BENCHMARK(BM_DueCheckAtStart)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(3);

// The floor of the forecast: the five fields of every operation read once.
void BM_ForecastFloorOneRead(benchmark::State& state) {
  Books books;
  const std::array<uint16_t, 5> fields{ope::TIPO.index, ope::INGRESOCUENTA.index, ope::CUENTABANCARIAEGRESOS.index,
                                       ope::INGRESO.index, ope::EGRESO.index};
  Record scratch(TableId::Operacio);
  for (auto _ : state) {
    TablesInUse open(books.ctx, {TableId::Operacio});
    int64_t sum = 0;
    if (!books.ctx.file(TableId::Operacio).reader().scanInFileOrder(std::nullopt, 0, fields, scratch,
                                                                    [&](const Record& r, int64_t) {
                                                                      sum += r.decimal(ope::INGRESO);
                                                                      return true;
                                                                    }))
      state.SkipWithError("read");
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_ForecastFloorOneRead)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);

// The 90-day forecast of 10 accounts, one at a time.
void BM_ForecastTenAccounts(benchmark::State& state) {
  Books books;
  for (auto _ : state) {
    for (int i = 0; i < 10; ++i) {
      scheduled::Forecast f;
      if (!scheduled::makeForecast(books.ctx, accountNumber(i), kToday, scheduled::kForecastDays, f))
        state.SkipWithError("forecast");
      benchmark::DoNotOptimize(f.lowest);
    }
  }
}
BENCHMARK(BM_ForecastTenAccounts)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

}  // namespace
}  // namespace fin::bench

BENCHMARK_MAIN();
