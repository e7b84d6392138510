// The seven rebuilds of derived amounts on the register of 1,000,000
// operations, 100,000 receivable and 50,000 payable documents, each beside
// its raw-SQLite floor measured in the same iteration on the same files: the
// reset and one UPDATE ... FROM (SELECT ... GROUP BY ...) per rebuilt field,
// in one transaction. Both start from stale amounts (every one off by one
// hundredth), so every record is written; both must end with the same sums.
//
// The rebuilds run as the window runs them: slices of 25 ms
// (Rebuild::stepFor); the longest slice is reported.
//
// They write, so they run on a copy of the register (<register>-recalc);
// the bank accounts' on the copy with 100 accounts (accountsRegisterDir()),
// since no expense of the register names one of its six.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>

#include "bench_register.h"
#include "data/context.h"
#include "data/store_file.h"
#include "recalc/recalculation.h"

namespace fin::bench {
namespace {

using recalc::Rebuild;
using recalc::Recalculation;
using Clock = std::chrono::steady_clock;

std::filesystem::path recalcDir() {
  const std::filesystem::path source = registerDir();
  std::filesystem::path dir = source;
  dir += "-recalc";
  if (!std::filesystem::exists(dir / "copied")) {
    std::filesystem::remove_all(dir);
    std::filesystem::copy(source, dir, std::filesystem::copy_options::recursive);
    std::ofstream(dir / "copied") << "ok\n";
  }
  return dir;
}

struct Case {
  Recalculation which;
  const char* file;      // the rebuilt table's file
  const char* stale;     // puts every amount off by one
  const char* floor;     // the same rebuild in plain SQL (ops: Operacio, docs: the documents)
  const char* checksum;  // what both must end with
  const char* unnamed = nullptr;     // when set, counts the targets left with nothing: must be 0
  const char* plainFloor = nullptr;  // when set, the floor as written plainly, timed beside it
};

const Case kCases[] = {
    {Recalculation::Receivables, "kovar04.tps", "UPDATE cxc SET ABONOS = ABONOS + 1",
     "UPDATE cxc SET ABONOS = 0;"
     "UPDATE cxc SET ABONOS = s.total FROM (SELECT ABONOCXC AS name, sum(INGRESO) AS total FROM ops.Operacio"
     " WHERE FECHA <> 0 AND ABONOCXC <> '' GROUP BY ABONOCXC COLLATE FIN_NOCASE) AS s"
     " WHERE cxc.REFERENCIA = s.name",
     "SELECT sum(ABONOS) || '/' || sum(ABONOS * (RECNO % 7)) FROM cxc"},
    {Recalculation::Payables, "kovar05.tps", "UPDATE cxp SET ABONOS = ABONOS + 1",
     "UPDATE cxp SET ABONOS = 0;"
     "UPDATE cxp SET ABONOS = s.total FROM (SELECT ABONOCXP AS name, sum(EGRESO) AS total FROM ops.Operacio"
     " WHERE FECHA <> 0 AND ABONOCXP <> '' GROUP BY ABONOCXP COLLATE FIN_NOCASE) AS s"
     " WHERE cxp.REFERENCIA = s.name",
     "SELECT sum(ABONOS) || '/' || sum(ABONOS * (RECNO % 7)) FROM cxp"},
    {Recalculation::IncomeCategories, "CATEINGR", "UPDATE CateIngr SET TOTALINGRESOS = TOTALINGRESOS + 1",
     "UPDATE CateIngr SET TOTALINGRESOS = 0;"
     "UPDATE CateIngr SET TOTALINGRESOS = s.total FROM (SELECT CATING AS name, sum(INGRESO) AS total"
     " FROM ops.Operacio WHERE FECHA <> 0 AND CATING <> '' GROUP BY CATING COLLATE FIN_NOCASE) AS s"
     " WHERE CateIngr.DESCRIPCION = s.name",
     "SELECT group_concat(TOTALINGRESOS, '/') FROM (SELECT TOTALINGRESOS FROM CateIngr ORDER BY RECNO)"},
    {Recalculation::ExpenseCategories, "CATEEGRE", "UPDATE CateEgre SET TOTALEGRESOS = TOTALEGRESOS + 1",
     "UPDATE CateEgre SET TOTALEGRESOS = 0;"
     "UPDATE CateEgre SET TOTALEGRESOS = s.total FROM (SELECT CATEGR AS name, sum(EGRESO) AS total"
     " FROM ops.Operacio WHERE FECHA <> 0 AND CATEGR <> '' GROUP BY CATEGR COLLATE FIN_NOCASE) AS s"
     " WHERE CateEgre.DESCRIPCION = s.name",
     "SELECT group_concat(TOTALEGRESOS, '/') FROM (SELECT TOTALEGRESOS FROM CateEgre ORDER BY RECNO)"},
    {Recalculation::Debtors, "kovar06.tps", "UPDATE Deudores SET DEBE = DEBE + 1, HABER = HABER + 1",
     "UPDATE Deudores SET DEBE = 0, HABER = 0;"
     "UPDATE Deudores SET DEBE = s.total FROM (SELECT DEUDOR AS name, sum(IMPORTE) AS total FROM docs.cxc"
     " WHERE DEUDOR <> '' GROUP BY DEUDOR COLLATE FIN_NOCASE) AS s WHERE Deudores.NOMBRE = s.name;"
     "UPDATE Deudores SET HABER = s.total FROM (SELECT c.DEUDOR AS name, sum(o.INGRESO) AS total"
     " FROM ops.Operacio AS o JOIN docs.cxc AS c ON c.REFERENCIA = o.ABONOCXC"
     " WHERE o.FECHA <> 0 AND o.ABONOCXC <> '' GROUP BY c.DEUDOR COLLATE FIN_NOCASE) AS s"
     " WHERE Deudores.NOMBRE = s.name",
     "SELECT group_concat(DEBE || ':' || HABER, '/') FROM (SELECT DEBE, HABER FROM Deudores ORDER BY RECNO)"},
    {Recalculation::Creditors, "kovar01.tps", "UPDATE Acree SET DEBE = DEBE + 1, HABER = HABER + 1",
     "UPDATE Acree SET DEBE = 0, HABER = 0;"
     "UPDATE Acree SET DEBE = s.total FROM (SELECT ACREEDOR AS name, sum(IMPORTE) AS total FROM docs.cxp"
     " WHERE ACREEDOR <> '' GROUP BY ACREEDOR COLLATE FIN_NOCASE) AS s WHERE Acree.NOMBRE = s.name;"
     "UPDATE Acree SET HABER = s.total FROM (SELECT c.ACREEDOR AS name, sum(o.EGRESO) AS total"
     " FROM ops.Operacio AS o JOIN docs.cxp AS c ON c.REFERENCIA = o.ABONOCXP"
     " WHERE o.FECHA <> 0 AND o.ABONOCXP <> '' GROUP BY c.ACREEDOR COLLATE FIN_NOCASE) AS s"
     " WHERE Acree.NOMBRE = s.name",
     "SELECT group_concat(DEBE || ':' || HABER, '/') FROM (SELECT DEBE, HABER FROM Acree ORDER BY RECNO)"},
    // An expense names the one account whose number begins with its 10
    // characters. The floor groups each spelling exactly first (a sort by
    // bytes) and folds the few spellings by the collation after: the same
    // rule, and faster than sorting every row under the collation (or than
    // the index scan the planner picks for that), which `plainFloor` times.
    {Recalculation::BankAccounts, "kovar03.tps", "UPDATE CuenBanc SET DEBE = DEBE + 1, HABER = HABER + 1",
     "UPDATE CuenBanc SET DEBE = 0, HABER = 0;"
     "UPDATE CuenBanc SET DEBE = s.total FROM (SELECT name COLLATE FIN_NOCASE AS name, sum(total) AS total FROM"
     " (SELECT INGRESOCUENTA AS name, sum(INGRESO) AS total FROM ops.Operacio NOT INDEXED"
     " WHERE FECHA <> 0 AND INGRESOCUENTA <> '' GROUP BY INGRESOCUENTA COLLATE BINARY) GROUP BY 1) AS s"
     " WHERE CuenBanc.NUMERO = s.name;"
     "UPDATE CuenBanc SET HABER = s.total FROM (SELECT prefix COLLATE FIN_NOCASE AS prefix, sum(total) AS total FROM"
     " (SELECT CUENTABANCARIAEGRESOS AS prefix, sum(EGRESO) AS total FROM ops.Operacio NOT INDEXED"
     " WHERE FECHA <> 0 AND CUENTABANCARIAEGRESOS <> ''"
     " GROUP BY CUENTABANCARIAEGRESOS COLLATE BINARY) GROUP BY 1) AS s"
     " WHERE substr(CuenBanc.NUMERO, 1, 10) = s.prefix COLLATE FIN_NOCASE"
     " AND (SELECT count(*) FROM CuenBanc AS other"
     " WHERE substr(other.NUMERO, 1, 10) = s.prefix COLLATE FIN_NOCASE) = 1",
     "SELECT group_concat(DEBE || ':' || HABER, '/') FROM (SELECT DEBE, HABER FROM CuenBanc ORDER BY RECNO)",
     "SELECT count(*) FROM CuenBanc WHERE DEBE = 0 OR HABER = 0",
     "UPDATE CuenBanc SET DEBE = 0, HABER = 0;"
     "UPDATE CuenBanc SET DEBE = s.total FROM (SELECT INGRESOCUENTA AS name, sum(INGRESO) AS total FROM ops.Operacio"
     " WHERE FECHA <> 0 AND INGRESOCUENTA <> '' GROUP BY INGRESOCUENTA COLLATE FIN_NOCASE) AS s"
     " WHERE CuenBanc.NUMERO = s.name;"
     "UPDATE CuenBanc SET HABER = s.total FROM (SELECT CUENTABANCARIAEGRESOS AS prefix, sum(EGRESO) AS total"
     " FROM ops.Operacio WHERE FECHA <> 0 AND CUENTABANCARIAEGRESOS <> ''"
     " GROUP BY CUENTABANCARIAEGRESOS COLLATE FIN_NOCASE) AS s"
     " WHERE substr(CuenBanc.NUMERO, 1, 10) = s.prefix COLLATE FIN_NOCASE"
     " AND (SELECT count(*) FROM CuenBanc AS other"
     " WHERE substr(other.NUMERO, 1, 10) = s.prefix COLLATE FIN_NOCASE) = 1"},
};

std::filesystem::path dirOf(const Case& c) {
  return c.which == Recalculation::BankAccounts ? accountsRegisterDir() : recalcDir();
}

// A plain connection on the rebuilt table's file, with the register and the
// documents attached, and the page cache the store uses for long work.
class Raw {
 public:
  Raw(const std::filesystem::path& dir, const char* file) {
    sqlite3_open_v2((dir / file).c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
    StoreFile::registerCollation(db_);
    sqlite3_busy_timeout(db_, 2000);
    run("PRAGMA synchronous = FULL; PRAGMA cache_size = -32768");
    run("ATTACH '" + (dir / "kovar07.tps").string() + "' AS ops");
    // Debtors and creditors read their documents (no other rebuild attaches its own file twice).
    const std::string name = file;
    if (name == "kovar06.tps") run("ATTACH '" + (dir / "kovar04.tps").string() + "' AS docs");
    if (name == "kovar01.tps") run("ATTACH '" + (dir / "kovar05.tps").string() + "' AS docs");
  }
  ~Raw() { sqlite3_close(db_); }
  bool run(const std::string& sql) {
    char* error = nullptr;
    const bool ok = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK;
    if (!ok) std::fprintf(stderr, "%s: %s\n", sql.c_str(), error ? error : "?");
    sqlite3_free(error);
    return ok;
  }
  std::string text(const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW &&
        sqlite3_column_text(st, 0))
      out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    return out;
  }

 private:
  sqlite3* db_ = nullptr;
};

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_Recalculation(benchmark::State& state) {
  const Case& c = kCases[state.range(0)];
  const std::filesystem::path dir = dirOf(c);
  state.SetLabel(std::string(recalc::procedureName(c.which)));
  double ours = 0, floor = 0, plainFloor = 0, longestSlice = 0;
  Rebuild::Unmatched unmatched;
  for (auto _ : state) {
    state.PauseTiming();
    Raw(dir, c.file).run(c.stale);
    state.ResumeTiming();

    const auto start = Clock::now();
    {
      SilentPresenter presenter;
      Messages messages(presenter);
      Context ctx(dir, messages);
      Rebuild rebuild(ctx, c.which);
      bool ok = static_cast<bool>(rebuild.start());
      while (ok && !rebuild.finished()) {
        const auto slice = Clock::now();
        ok = rebuild.stepFor(std::chrono::milliseconds(25)).state != Step::State::Failed;
        longestSlice = std::max(longestSlice, seconds(Clock::now() - slice));
      }
      if (!ok) {
        state.SkipWithError("the rebuild failed");
        break;
      }
      unmatched = rebuild.unmatched();
    }
    ours += seconds(Clock::now() - start);

    state.PauseTiming();
    Raw raw(dir, c.file);
    const std::string rebuilt = raw.text(c.checksum);
    if (c.unnamed && raw.text(c.unnamed) != "0") {
      state.SkipWithError("a target was left with nothing: the data set does not name every one");
      break;
    }
    // Each floor from stale amounts, on its own connection, ending with the rebuild's amounts.
    auto timeFloor = [&](const char* sql, double& total) {
      raw.run(c.stale);
      const auto floorStart = Clock::now();
      bool ran = false;
      {
        Raw timed(dir, c.file);
        ran = timed.run(std::string("BEGIN IMMEDIATE;") + sql + "; COMMIT");
      }
      total += seconds(Clock::now() - floorStart);
      const char* wrong = !ran                               ? "the floor failed"
                          : raw.text(c.checksum) != rebuilt ? "the rebuild and the floor disagree"
                                                            : nullptr;
      if (wrong) state.SkipWithError(wrong);
      return wrong == nullptr;
    };
    if (!timeFloor(c.floor, floor) || (c.plainFloor && !timeFloor(c.plainFloor, plainFloor))) break;
    state.ResumeTiming();
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["floor_ms"] = 1000 * floor / n;
  state.counters["ratio"] = ours / floor;
  if (c.plainFloor) state.counters["plain_floor_ms"] = 1000 * plainFloor / n;
  state.counters["longest_slice_ms"] = 1000 * longestSlice;
  state.counters["naming_nothing"] = static_cast<double>(unmatched.namingNothing);
  state.counters["ambiguous"] = static_cast<double>(unmatched.ambiguous);
}
BENCHMARK(BM_Recalculation)
    ->DenseRange(0, static_cast<int64_t>(std::size(kCases)) - 1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
}  // namespace fin::bench

BENCHMARK_MAIN();
