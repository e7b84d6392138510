// SPDX-License-Identifier: GPL-3.0-or-later
// The store on a register of 1,000,000 operations, each figure beside the
// raw sqlite3 C API doing the least work that gives the same answer on the
// same file ("Raw" benchmarks: one statement prepared once, only the columns
// needed). Floors kept from before that measure something else say so.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <array>
#include <random>
#include <string>

#include "bench_register.h"
#include "raw_sqlite.h"
#include "data/access/context.h"
#include "data/rules/demo_register.h"
#include "data/store/store_file.h"
#include "data/schema/tables.h"

namespace fin::bench {
namespace {

const std::string kOperacioColumns =
    "RECNO, ID, FECHA, TIPO, FORMA, CONCEPTO, CATING, CATEGR, INGRESOCUENTA, ABONOCXC, ABONOCXP, INGRESO, EGRESO, "
    "BENEFICIARIO, CUENTABANCARIAEGRESOS, COMPROBANTEGASTOS, COMPROBANTEINGRESOS";

struct Raw : RawConnection {
  explicit Raw(const std::filesystem::path& file) : RawConnection(file, {.write = true, .longWork = true}) {}
  // Steps a statement to its end, reading every column; returns a checksum.
  static int64_t drain(sqlite3_stmt* st) {
    int64_t sum = 0;
    const int n = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
      for (int c = 0; c < n; ++c) {
        if (sqlite3_column_type(st, c) == SQLITE_TEXT) {
          sqlite3_column_text(st, c);
          sum += sqlite3_column_bytes(st, c);
        } else {
          sum += sqlite3_column_int64(st, c);
        }
      }
    }
    return sum;
  }
};

// Reads every field of the buffer, as a list or report would.
int64_t readAll(const Record& r) {
  int64_t sum = 0;
  for (size_t i = 0; i < r.def().fields.size(); ++i) {
    const auto f = static_cast<uint16_t>(i);
    sum += r.def().field(f).isText() ? static_cast<int64_t>(r.rawText(f).size()) : r.number(f);
  }
  return sum;
}

struct Ledger {
  Ledger() : dir(registerDir()), messages(presenter), ctx(dir, messages), open(ctx, {TableId::Operacio}) {}
  FileAccess& ops() { return ctx.file(TableId::Operacio); }
  std::filesystem::path dir;
  SilentPresenter presenter;
  Messages messages;
  Context ctx;
  TablesInUse open;
};

Ledger& ledger() {
  static Ledger l;
  return l;
}

void BM_BulkLoad(benchmark::State& state) {
  for (auto _ : state) {
    const auto dir = std::filesystem::temp_directory_path() / "finanzas-bench-load";
    if (!generateRegister(dir, kOperations, kReceivables)) state.SkipWithError("generation failed");
  }
  state.SetItemsProcessed(state.iterations() * kOperations);
}
BENCHMARK(BM_BulkLoad)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_BulkLoadRaw(benchmark::State& state) {
  for (auto _ : state) {
    const auto dir = std::filesystem::temp_directory_path() / "finanzas-bench-load-raw";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const TableDef& def = tableDef(TableId::Operacio);
    StoreFile schema(def);
    if (!schema.create((dir / "kovar07.tps").string())) state.SkipWithError("create failed");
    Raw raw(dir / "kovar07.tps");
    const bool indexed = state.range(0) == 1;
    if (!indexed) {  // the table and its seven indices only
      std::vector<SchemaObject> objects = text_index::schema(def);
      for (auto o = objects.rbegin(); o != objects.rend(); ++o)
        sqlite3_exec(raw.db, ("DROP " + o->type + " \"" + o->name + "\"").c_str(), nullptr, nullptr, nullptr);
    }
    sqlite3_stmt* text = indexed ? raw.prepare(text_index::insertSql(def).c_str()) : nullptr;
    sqlite3_exec(raw.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = raw.prepare(
        "INSERT INTO Operacio (ID, FECHA, TIPO, FORMA, CONCEPTO, CATING, CATEGR, INGRESOCUENTA, ABONOCXC, ABONOCXP, "
        "INGRESO, EGRESO, BENEFICIARIO, CUENTABANCARIAEGRESOS, COMPROBANTEGASTOS, COMPROBANTEINGRESOS) VALUES "
        "(?1, ?2, 'EGRESO', 'EFECTIVO', ?3, '', 'Alimentos', '', '', '', 0, ?4, '', '0441000000', ?5, '')");
    std::mt19937_64 rng(42);
    for (int64_t i = 1; i <= kOperations; ++i) {
      const std::string concepto = "Compra del súper " + std::to_string(i);
      const std::string voucher = std::to_string(rng() % 100000);
      sqlite3_bind_int64(st, 1, i);
      sqlite3_bind_int64(st, 2, Date::fromDayCount(16000 + i * 3650 / kOperations).stored());
      sqlite3_bind_text(st, 3, concepto.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(st, 4, 1000 + static_cast<int64_t>(rng() % 800000));
      sqlite3_bind_text(st, 5, voucher.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(st);
      sqlite3_reset(st);
      if (text) {  // the record's text index entry, as the store writes it
        sqlite3_bind_int64(text, 1, sqlite3_last_insert_rowid(raw.db));
        sqlite3_bind_text(text, 2, concepto.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(text);
        sqlite3_reset(text);
      }
      if (i % 100000 == 0) {
        sqlite3_exec(raw.db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_exec(raw.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
      }
    }
    sqlite3_finalize(st);
    sqlite3_finalize(text);
    sqlite3_exec(raw.db, "COMMIT", nullptr, nullptr, nullptr);
  }
  state.SetItemsProcessed(state.iterations() * kOperations);
}
// textindex:0 is the table with its seven indices, as before the text
// index; textindex:1 writes each record's text index entry too, with one
// more prepared statement, as the store does.
BENCHMARK(BM_BulkLoadRaw)->Arg(0)->Arg(1)->ArgNames({"textindex"})->Unit(benchmark::kMillisecond)->Iterations(1);

// The rows of BM_BulkLoadRaw, written through the store in the same batches:
// what the store adds to a bulk insert of the same rows with the same indices.
void BM_BulkInsert(benchmark::State& state) {
  for (auto _ : state) {
    const auto dir = std::filesystem::temp_directory_path() / "finanzas-bench-load-ours";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    SilentPresenter presenter;
    Messages messages(presenter);
    Context ctx(dir, messages);
    TablesInUse open(ctx, {TableId::Operacio});
    FileAccess& f = ctx.file(TableId::Operacio);
    Status s = f.beginBatch();
    std::mt19937_64 rng(42);
    for (int64_t i = 1; s && i <= kOperations; ++i) {
      Record& r = f.buffer();
      r.clear();
      (void)r.setNumber(ope::ID.index, i);
      r.setDate(ope::FECHA, Date::fromDayCount(16000 + i * 3650 / kOperations));
      (void)r.setText(ope::TIPO, "EGRESO");
      (void)r.setText(ope::FORMA, "EFECTIVO");
      (void)r.setText(ope::CONCEPTO, "Compra del súper " + std::to_string(i));
      (void)r.setText(ope::CATEGR, "Alimentos");
      (void)r.setDecimal(ope::EGRESO, 1000 + static_cast<int64_t>(rng() % 800000));
      (void)r.setText(ope::CUENTABANCARIAEGRESOS, "0441000000");
      (void)r.setText(ope::COMPROBANTEGASTOS, std::to_string(rng() % 100000));
      s = f.insert();
      if (s && i % 100000 == 0) {
        s = f.commitBatch();
        if (s) s = f.beginBatch();
      }
    }
    if (s) s = f.commitBatch();
    if (!s) state.SkipWithError("insert failed");
  }
  state.SetItemsProcessed(state.iterations() * kOperations);
}
BENCHMARK(BM_BulkInsert)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_WalkKeyFecha(benchmark::State& state) {
  FileAccess& f = ledger().ops();
  int64_t rows = 0;
  for (auto _ : state) {
    int64_t sum = 0;
    rows = 0;
    f.quickScan(true);
    if (!f.set(ope::KEYFECHA)) state.SkipWithError("set failed");
    while (f.next()) {
      sum += readAll(f.buffer());
      ++rows;
    }
    f.quickScan(false);
    benchmark::DoNotOptimize(sum);
  }
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_WalkKeyFecha)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WalkKeyFechaRaw(benchmark::State& state) {
  Raw raw(ledger().dir / "kovar07.tps");
  sqlite3_stmt* st =
      raw.prepare("SELECT " + kOperacioColumns + " FROM Operacio WHERE FECHA <> 0 ORDER BY FECHA, RECNO");
  for (auto _ : state) {
    benchmark::DoNotOptimize(Raw::drain(st));
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
}
BENCHMARK(BM_WalkKeyFechaRaw)->Unit(benchmark::kMillisecond)->Iterations(3);

// A page of 30 rows at the start or at the end of the date order.
void BM_Page(benchmark::State& state) {
  FileAccess& f = ledger().ops();
  const bool atEnd = state.range(0) == 1;
  for (auto _ : state) {
    int64_t sum = 0;
    if (!f.set(ope::KEYFECHA)) state.SkipWithError("set failed");
    for (int i = 0; i < 30; ++i) {
      if (!(atEnd ? f.previous() : f.next())) break;
      sum += readAll(f.buffer());
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_Page)->Arg(0)->Arg(1)->ArgNames({"last"})->Unit(benchmark::kMicrosecond);

void BM_PageRaw(benchmark::State& state) {
  Raw raw(ledger().dir / "kovar07.tps");
  const bool atEnd = state.range(0) == 1;
  sqlite3_stmt* st = raw.prepare("SELECT " + kOperacioColumns + " FROM Operacio WHERE FECHA <> 0 ORDER BY FECHA" +
                                 (atEnd ? " DESC, RECNO DESC" : ", RECNO") + " LIMIT 30");
  for (auto _ : state) {
    benchmark::DoNotOptimize(Raw::drain(st));
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
}
BENCHMARK(BM_PageRaw)->Arg(0)->Arg(1)->ArgNames({"last"})->Unit(benchmark::kMicrosecond);

void BM_FetchByUniqueKey(benchmark::State& state) {
  FileAccess& f = ledger().ops();
  std::mt19937_64 rng(7);
  for (auto _ : state) {
    f.buffer().clear();
    (void)f.buffer().setInteger(ope::ID, 1 + static_cast<int64_t>(rng() % kOperations));
    if (!f.fetch(ope::KEYID)) state.SkipWithError("fetch failed");
    benchmark::DoNotOptimize(readAll(f.buffer()));
  }
}
BENCHMARK(BM_FetchByUniqueKey)->Unit(benchmark::kMicrosecond);

void BM_FetchByUniqueKeyRaw(benchmark::State& state) {
  Raw raw(ledger().dir / "kovar07.tps");
  sqlite3_stmt* st = raw.prepare("SELECT " + kOperacioColumns + " FROM Operacio WHERE ID <> 0 AND ID = ?1");
  std::mt19937_64 rng(7);
  for (auto _ : state) {
    sqlite3_bind_int64(st, 1, 1 + static_cast<int64_t>(rng() % kOperations));
    benchmark::DoNotOptimize(Raw::drain(st));
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
}
BENCHMARK(BM_FetchByUniqueKeyRaw)->Unit(benchmark::kMicrosecond);

// Rewrites the voucher of `count` operations spread over the register.
void BM_ChangesInOneBatch(benchmark::State& state) {
  FileAccess& f = ledger().ops();
  const int64_t count = state.range(0);
  int round = 0;
  for (auto _ : state) {
    const bool batch = count > 1;
    if (batch && !f.beginBatch()) state.SkipWithError("batch failed");
    for (int64_t i = 0; i < count; ++i) {
      const int64_t recno = 1 + (i * 9973 + round * 7) % kOperations;
      if (!f.fetchRecno(recno)) state.SkipWithError("fetch failed");
      (void)f.buffer().setText(ope::COMPROBANTEGASTOS, "B" + std::to_string(round % 10));
      if (!ledger().ctx.relation(TableId::Operacio).update()) state.SkipWithError("update failed");
    }
    if (batch && !f.commitBatch()) state.SkipWithError("commit failed");
    ++round;
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ChangesInOneBatch)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ChangesInOneBatch)->Arg(1)->Unit(benchmark::kMillisecond);

// The floor, the least work that leaves the file as the changes do: the
// one column written by record number, one prepared statement, the same
// transactions. Checked: every write changed its one record.
void BM_ChangesInOneBatchRaw(benchmark::State& state) {
  Raw raw(ledger().dir / "kovar07.tps");
  const int64_t count = state.range(0);
  sqlite3_stmt* write = raw.prepare("UPDATE Operacio SET COMPROBANTEGASTOS = ?1 WHERE RECNO = ?2");
  int round = 0;
  int64_t changed = 0;
  for (auto _ : state) {
    sqlite3_exec(raw.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    const std::string voucher = "R" + std::to_string(round % 10);
    for (int64_t i = 0; i < count; ++i) {
      sqlite3_bind_text(write, 1, voucher.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_int64(write, 2, 1 + (i * 9973 + round * 7) % kOperations);
      if (sqlite3_step(write) == SQLITE_DONE) changed += sqlite3_changes(raw.db);
      sqlite3_reset(write);
    }
    if (sqlite3_exec(raw.db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) state.SkipWithError("commit failed");
    ++round;
  }
  sqlite3_finalize(write);
  state.SetItemsProcessed(state.iterations() * count);
  if (changed != static_cast<int64_t>(state.iterations()) * count) state.SkipWithError("a write changed no record");
}
BENCHMARK(BM_ChangesInOneBatchRaw)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ChangesInOneBatchRaw)->Arg(1)->Unit(benchmark::kMillisecond);

// The floor kept from before: each record read whole first, as a change
// reads the record it changes, then the one column written. It measures
// the read a change makes, which the end state of the file does not need.
void BM_ChangesInOneBatchReadWriteRaw(benchmark::State& state) {
  Raw raw(ledger().dir / "kovar07.tps");
  const int64_t count = state.range(0);
  sqlite3_stmt* read = raw.prepare("SELECT " + kOperacioColumns + " FROM Operacio WHERE RECNO = ?1");
  sqlite3_stmt* write = raw.prepare("UPDATE Operacio SET COMPROBANTEGASTOS = ?1 WHERE RECNO = ?2");
  int round = 0;
  for (auto _ : state) {
    sqlite3_exec(raw.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    const std::string voucher = "R" + std::to_string(round % 10);
    for (int64_t i = 0; i < count; ++i) {
      const int64_t recno = 1 + (i * 9973 + round * 7) % kOperations;
      sqlite3_bind_int64(read, 1, recno);
      benchmark::DoNotOptimize(Raw::drain(read));
      sqlite3_reset(read);
      sqlite3_bind_text(write, 1, voucher.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_int64(write, 2, recno);
      sqlite3_step(write);
      sqlite3_reset(write);
    }
    sqlite3_exec(raw.db, "COMMIT", nullptr, nullptr, nullptr);
    ++round;
  }
  sqlite3_finalize(read);
  sqlite3_finalize(write);
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ChangesInOneBatchReadWriteRaw)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ChangesInOneBatchReadWriteRaw)->Arg(1)->Unit(benchmark::kMillisecond);

const uint16_t kRegisterAmounts[] = {ope::INGRESO.index, ope::EGRESO.index};

// The sums of the two amounts over the date view, as the program gives them.
std::array<int64_t, 2> programSums() {
  std::array<int64_t, 2> sums{};
  if (!ledger().ops().reader().sum(ope::KEYFECHA, kRegisterAmounts, sums)) sums = {-1, -1};
  return sums;
}

void BM_SumOfTheRegister(benchmark::State& state) {
  FileAccess& f = ledger().ops();
  for (auto _ : state) {
    int64_t sums[2] = {};
    if (!f.reader().sum(ope::KEYFECHA, kRegisterAmounts, sums)) state.SkipWithError("sum failed");
    benchmark::DoNotOptimize(sums);
  }
}
BENCHMARK(BM_SumOfTheRegister)->Unit(benchmark::kMicrosecond);

// Steps `st` (one row of two sums) in each iteration and checks its sums
// against the program's.
void sumBench(benchmark::State& state, Raw& raw, const std::string& sql) {
  const std::array<int64_t, 2> expected = programSums();
  sqlite3_stmt* st = raw.prepare(sql);
  std::array<int64_t, 2> sums{-1, -1};
  for (auto _ : state) {
    if (sqlite3_step(st) == SQLITE_ROW) sums = {sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 1)};
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  if (sums != expected) state.SkipWithError("the floor's sums are not the program's");
}

// The floor: the program reads the sums the file keeps of its dated
// operations (Operacio_sumas), so the least work is reading that one row
// with one prepared statement.
void BM_SumOfTheRegisterRaw(benchmark::State& state) {
  Raw raw(ledger().dir / "kovar07.tps");
  sumBench(state, raw, "SELECT INGRESO, EGRESO FROM Operacio_sumas WHERE CONJUNTO = 'KEYFECHA'");
}
BENCHMARK(BM_SumOfTheRegisterRaw)->Unit(benchmark::kMicrosecond);

// The floor kept from before, which measures something else: the two sums
// summed from the million records, as the program did before it kept them.
void BM_SumOfTheRegisterSummedRaw(benchmark::State& state) {
  Raw raw(ledger().dir / "kovar07.tps");
  sumBench(state, raw, "SELECT SUM(INGRESO), SUM(EGRESO) FROM Operacio WHERE FECHA <> 0");
}
BENCHMARK(BM_SumOfTheRegisterSummedRaw)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace fin::bench

BENCHMARK_MAIN();
