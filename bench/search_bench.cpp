// SPDX-License-Identifier: GPL-3.0-or-later
// Searching the register of 1,000,000 operations as the lists do: the
// Ctrl+T filter "*súper*" on Concepto with the three totals, and Ctrl+F
// finding an operation near the end by its date. Each beside its raw floor,
// the least sqlite3 C API work that gives the same answer (one prepared
// statement, only the columns needed, texts folded through a table made
// once), and beside the floors kept from before that run the program's own
// matching rule raw (the text in Windows-1252, our wildcard match; the date
// through its display picture).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>

#include "bench_register.h"
#include "raw_sqlite.h"
#include "data/access/context.h"
#include "data/codecs/cp1252.h"
#include "data/rules/criterion.h"
#include "data/store/store_file.h"
#include "data/schema/tables.h"
#include "data/access/view.h"
#include "ui/search_binding.h"

namespace fin::bench {
namespace {

const std::string kColumns =
    "Fecha|@d6|ope:Fecha|Concepto|@s40|ope:Concepto|Ingreso|@n-14.2|ope:Ingreso|Egreso|@n-14.2|ope:Egreso|";

struct Session {
  Session() : dir(registerDir()), messages(presenter), ctx(dir, messages), open(ctx, {TableId::Operacio}) {}
  std::filesystem::path dir;
  SilentPresenter presenter;
  Messages messages;
  Context ctx;
  TablesInUse open;
};

// Read-only, with the page cache the store sets for long work.
struct Raw : RawConnection {
  explicit Raw(const std::filesystem::path& file) : RawConnection(file, {.longWork = true}) {}
};


// The filter as the main window runs it: the view rebuilt with its totals,
// reading only the fields it needs (narrow:1) or every field (narrow:0, the
// way it read before); through the text index's candidates (index:1) or by
// reading the whole table (index:0).
void BM_FilterConcepto(benchmark::State& state) {
  Session s;
  View view(s.ctx.file(TableId::Operacio), ope::KEYFECHA);
  view.setSums({{{{ope::INGRESO.index, 1}}}, {{{ope::EGRESO.index, 1}}},
                {{{ope::INGRESO.index, 1}, {ope::EGRESO.index, -1}}}});
  for (auto _ : state) {
    auto compiled = ui::compileCriterion(Criterion::build("ope:Concepto", "*súper*"), s.ctx.file(TableId::Operacio).def(),
                                         {}, ui::parseSearchColumns(kColumns));
    view.setFilter(compiled->filter, state.range(0) ? compiled->reads : std::vector<uint16_t>{},
                   state.range(1) ? compiled->probe : std::nullopt);
    if (!view.reload()) state.SkipWithError("read failed");
  }
  state.counters["matches"] = static_cast<double>(view.count());
}
BENCHMARK(BM_FilterConcepto)
    ->Args({1, 1})
    ->Args({1, 0})
    ->Args({0, 0})
    ->ArgNames({"narrow", "index"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// Steps a statement of (RECNO, CONCEPTO, INGRESO, EGRESO) to its end, as
// the raw filters do: the texts that hold the run kept by number, their two
// amounts summed. Returns how many matched.
int64_t keepMatches(sqlite3_stmt* st, FoldedRun& run) {
  std::vector<int64_t> kept;
  int64_t ingresos = 0, egresos = 0;
  while (sqlite3_step(st) == SQLITE_ROW) {
    if (!run.in(textOf(st, 1))) continue;
    kept.push_back(sqlite3_column_int64(st, 0));
    ingresos += sqlite3_column_int64(st, 2);
    egresos += sqlite3_column_int64(st, 3);
  }
  sqlite3_reset(st);
  benchmark::DoNotOptimize(ingresos - egresos);
  return static_cast<int64_t>(kept.size());
}

// The strongest floor without an index: one prepared statement walking the
// date order, only the four columns needed, the text matched through the
// fold table, the matches kept and the three totals summed.
void BM_FilterConceptoPlainWalk(benchmark::State& state) {
  Raw raw(registerDir() / "kovar07.tps");
  FoldedRun run("súper");
  int64_t matches = 0;
  sqlite3_stmt* st =
      raw.prepare("SELECT RECNO, CONCEPTO, INGRESO, EGRESO FROM Operacio WHERE FECHA <> 0 ORDER BY FECHA, RECNO");
  for (auto _ : state) matches = keepMatches(st, run);
  sqlite3_finalize(st);
  state.counters["matches"] = static_cast<double>(matches);
}
BENCHMARK(BM_FilterConceptoPlainWalk)->Unit(benchmark::kMillisecond)->Iterations(5);

// The floor with the index: one prepared statement taking the index's
// candidates for "súp", "úpe" and "per" in date order with the four columns,
// each matched through the fold table, the matches kept and summed.
void BM_FilterConceptoIndexRaw(benchmark::State& state) {
  Raw raw(registerDir() / "kovar07.tps");
  FoldedRun run("súper");
  int64_t matches = 0;
  sqlite3_stmt* st = raw.prepare(
      "SELECT RECNO, CONCEPTO, INGRESO, EGRESO FROM (SELECT rowid AS h FROM Operacio_texto WHERE Operacio_texto "
      "MATCH '\"súp\" AND \"úpe\" AND \"per\"') CROSS JOIN Operacio ON RECNO = h "
      "WHERE FECHA <> 0 ORDER BY FECHA, RECNO");
  if (!st) state.SkipWithError("the register has no text index");
  for (auto _ : state)
    if (st) matches = keepMatches(st, run);
  sqlite3_finalize(st);
  state.counters["matches"] = static_cast<double>(matches);
}
BENCHMARK(BM_FilterConceptoIndexRaw)->Unit(benchmark::kMillisecond)->Iterations(5);

// The floor kept from before (it measures the matching rule of the program
// run raw, not the least work): the same columns in date order, each text
// turned into Windows-1252 and matched by our wildcard match, the matching
// record numbers kept and the three totals summed.
void BM_FilterConceptoRaw(benchmark::State& state) {
  Raw raw(registerDir() / "kovar07.tps");
  const std::string pattern = *cp1252::fromUtf8("*súper*");
  int64_t matches = 0;
  for (auto _ : state) {
    sqlite3_stmt* st =
        raw.prepare("SELECT RECNO, CONCEPTO, INGRESO, EGRESO FROM Operacio WHERE FECHA <> 0 ORDER BY FECHA, RECNO");
    std::vector<int64_t> kept;
    int64_t ingresos = 0, egresos = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      if (!wildcardMatch(cp1252::fromUtf8(textOf(st, 1)).value_or(std::string()), pattern)) continue;
      kept.push_back(sqlite3_column_int64(st, 0));
      ingresos += sqlite3_column_int64(st, 2);
      egresos += sqlite3_column_int64(st, 3);
    }
    sqlite3_finalize(st);
    benchmark::DoNotOptimize(ingresos - egresos);
    matches = static_cast<int64_t>(kept.size());
  }
  state.counters["matches"] = static_cast<double>(matches);
}
BENCHMARK(BM_FilterConceptoRaw)->Unit(benchmark::kMillisecond)->Iterations(3);

// The date of the last operation of the date order.
Date lastDate(Raw& raw) {
  sqlite3_stmt* st = raw.prepare("SELECT FECHA FROM Operacio WHERE FECHA <> 0 ORDER BY FECHA DESC, RECNO DESC LIMIT 1");
  sqlite3_step(st);
  const Date last = *Date::fromStored(static_cast<uint32_t>(sqlite3_column_int64(st, 0)));
  sqlite3_finalize(st);
  return last;
}

// A date as the list shows it.
std::string shown(Date d) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", d.day(), d.month(), d.year());
  return text;
}

std::string lastDateShown(Raw& raw) { return shown(lastDate(raw)); }

// Ctrl+F from the first operation for the last day of the register: the
// search walks nearly the whole date order before it finds it.
void BM_FindNearTheEnd(benchmark::State& state) {
  Session s;
  Raw raw(s.dir / "kovar07.tps");
  const std::string day = lastDateShown(raw);
  View view(s.ctx.file(TableId::Operacio), ope::KEYFECHA);
  if (!view.reload()) state.SkipWithError("read failed");
  int64_t found = -1;
  for (auto _ : state) {
    auto compiled = ui::compileCriterion(Criterion::build("ope:Fecha", day), s.ctx.file(TableId::Operacio).def(), {},
                                         ui::parseSearchColumns(kColumns));
    if (!view.find(0, compiled->filter, found, compiled->reads) || found < 0) state.SkipWithError("not found");
  }
  state.counters["ordinal"] = static_cast<double>(found);
}
BENCHMARK(BM_FindNearTheEnd)->Unit(benchmark::kMillisecond)->Iterations(3);

// The ordinal at which the program's Ctrl+F finds the register's last day.
int64_t ordinalFound(Session& s, const std::string& day) {
  View view(s.ctx.file(TableId::Operacio), ope::KEYFECHA);
  auto compiled = ui::compileCriterion(Criterion::build("ope:Fecha", day), s.ctx.file(TableId::Operacio).def(), {},
                                       ui::parseSearchColumns(kColumns));
  int64_t found = -1;
  if (!view.reload() || !view.find(0, compiled->filter, found, compiled->reads)) return -1;
  return found;
}

// The floor, the least work that gives the same ordinal: the first
// operation of a day stands after every dated operation of an earlier day,
// so its ordinal is their count, taken through the date key by one prepared
// statement. It holds for a whole date; a pattern with wildcards would need
// the walk below.
void BM_FindNearTheEndRaw(benchmark::State& state) {
  Session s;
  Raw raw(s.dir / "kovar07.tps");
  const Date wanted = lastDate(raw);
  const int64_t expected = ordinalFound(s, shown(wanted));
  sqlite3_stmt* st = raw.prepare("SELECT COUNT(*) FROM Operacio WHERE FECHA <> 0 AND FECHA < ?1");
  int64_t found = -1;
  for (auto _ : state) {
    sqlite3_bind_int64(st, 1, wanted.stored());
    found = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  state.counters["ordinal"] = static_cast<double>(found);
  if (expected < 0 || found != expected) state.SkipWithError("the floor finds another ordinal than the program");
}
BENCHMARK(BM_FindNearTheEndRaw)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor kept from before (it measures the program's matching rule run
// raw, not the least work): the dates in the same order, each shown as
// dd/mm/yyyy and matched by our wildcard match, up to the first match.
void BM_FindNearTheEndMatchRuleRaw(benchmark::State& state) {
  Raw raw(registerDir() / "kovar07.tps");
  const std::string pattern = lastDateShown(raw);
  int64_t found = -1;
  for (auto _ : state) {
    sqlite3_stmt* st = raw.prepare("SELECT RECNO, FECHA FROM Operacio WHERE FECHA <> 0 ORDER BY FECHA, RECNO");
    found = -1;
    for (int64_t at = 0; found < 0 && sqlite3_step(st) == SQLITE_ROW; ++at) {
      const Date d = Date::fromStored(static_cast<uint32_t>(sqlite3_column_int64(st, 1))).value_or(Date());
      if (wildcardMatch(shown(d), pattern)) found = at;
    }
    sqlite3_finalize(st);
  }
  state.counters["ordinal"] = static_cast<double>(found);
}
BENCHMARK(BM_FindNearTheEndMatchRuleRaw)->Unit(benchmark::kMillisecond)->Iterations(3);

// The last page of 30 rows of the date order, as a list reads it when the
// user presses End: one keyset scan backward from the end of the key.
void BM_LastPage(benchmark::State& state) {
  Session s;
  View view(s.ctx.file(TableId::Operacio), ope::KEYFECHA);
  if (!view.reload()) state.SkipWithError("read failed");
  std::vector<ViewRow> rows;
  for (auto _ : state) {
    view.setKey(ope::KEYFECHA);  // forgets the page read before, as a jump from far away does
    if (!view.page(view.count() - 30, 30, rows) || rows.size() != 30) state.SkipWithError("no page");
  }
}
BENCHMARK(BM_LastPage)->Unit(benchmark::kMicrosecond);

// The floor: the same 30 rows, every column (the page holds whole records),
// by the same index, through one statement prepared once: already the least
// work that gives the same page.
void BM_LastPageRaw(benchmark::State& state) {
  Raw raw(registerDir() / "kovar07.tps");
  sqlite3_stmt* st = raw.prepare(
      "SELECT RECNO, ID, FECHA, TIPO, FORMA, CONCEPTO, CATING, CATEGR, INGRESOCUENTA, ABONOCXC, ABONOCXP, INGRESO, "
      "EGRESO, BENEFICIARIO, CUENTABANCARIAEGRESOS, COMPROBANTEGASTOS, COMPROBANTEINGRESOS FROM Operacio "
      "WHERE FECHA <> 0 ORDER BY FECHA DESC, RECNO DESC LIMIT 30");
  for (auto _ : state) {
    int64_t sum = 0;
    while (sqlite3_step(st) == SQLITE_ROW)
      for (int c = 0; c < sqlite3_column_count(st); ++c)
        sum += sqlite3_column_type(st, c) == SQLITE_TEXT ? textOf(st, c).size() : sqlite3_column_int64(st, c);
    sqlite3_reset(st);
    benchmark::DoNotOptimize(sum);
  }
  sqlite3_finalize(st);
}
BENCHMARK(BM_LastPageRaw)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace fin::bench
