// SPDX-License-Identifier: GPL-3.0-or-later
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
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bench_register.h"
#include "data/codecs/collation.h"
#include "data/access/context.h"
#include "data/codecs/cp1252.h"
#include "data/store/store_file.h"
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

class Raw;
bool streamedAccountsFloor(Raw& raw);

// One sum of a streamed floor (see streamedFloor below): the target rows by
// their name, the source's names and amounts, and (when set) a middle table
// whose unique key names a target: the source names a document, the
// document its owner (a debtor's HABER).
struct NamedSum {
  const char* target;         // "SELECT RECNO, <name> FROM <target>"
  const char* source;         // "SELECT <name>, <amount> FROM ..." (rows with a blank name skipped)
  const char* via = nullptr;  // "SELECT <key>, <owner's name> FROM <middle>"
};
// A streamed floor: its sums, written by `update` (the sums in order, then the RECNO).
struct Streamed {
  const char* update = nullptr;
  std::vector<NamedSum> sums{};
};

struct Case {
  Recalculation which;
  const char* file;      // the rebuilt table's file
  const char* stale;     // puts every amount off by one
  const char* floor;     // the same rebuild in plain SQL (ops: Operacio, docs: the documents)
  const char* checksum;  // what both must end with
  const char* unnamed = nullptr;     // when set, counts the targets left with nothing: must be 0
  const char* plainFloor = nullptr;  // when set, the floor as written plainly, timed beside it
  Streamed streamed{};  // the floor streamed into C++ sums (see streamedFloor)
  bool (*streamedByHand)(Raw&) = nullptr;  // a streamed floor of its own, where Streamed cannot say it
};

const Case kCases[] = {
    {Recalculation::Receivables, "kovar04.tps", "UPDATE cxc SET ABONOS = ABONOS + 1",
     "UPDATE cxc SET ABONOS = 0;"
     "UPDATE cxc SET ABONOS = s.total FROM (SELECT ABONOCXC AS name, sum(INGRESO) AS total FROM ops.Operacio"
     " WHERE FECHA <> 0 AND ABONOCXC <> '' GROUP BY ABONOCXC COLLATE FIN_NOCASE) AS s"
     " WHERE cxc.REFERENCIA = s.name",
     "SELECT sum(ABONOS) || '/' || sum(ABONOS * (RECNO % 7)) FROM cxc", nullptr, nullptr,
     {"UPDATE cxc SET ABONOS = ? WHERE RECNO = ?",
      {{"SELECT RECNO, REFERENCIA FROM cxc", "SELECT ABONOCXC, INGRESO FROM ops.Operacio NOT INDEXED WHERE FECHA <> 0"}}}},
    {Recalculation::Payables, "kovar05.tps", "UPDATE cxp SET ABONOS = ABONOS + 1",
     "UPDATE cxp SET ABONOS = 0;"
     "UPDATE cxp SET ABONOS = s.total FROM (SELECT ABONOCXP AS name, sum(EGRESO) AS total FROM ops.Operacio"
     " WHERE FECHA <> 0 AND ABONOCXP <> '' GROUP BY ABONOCXP COLLATE FIN_NOCASE) AS s"
     " WHERE cxp.REFERENCIA = s.name",
     "SELECT sum(ABONOS) || '/' || sum(ABONOS * (RECNO % 7)) FROM cxp", nullptr, nullptr,
     {"UPDATE cxp SET ABONOS = ? WHERE RECNO = ?",
      {{"SELECT RECNO, REFERENCIA FROM cxp", "SELECT ABONOCXP, EGRESO FROM ops.Operacio NOT INDEXED WHERE FECHA <> 0"}}}},
    {Recalculation::IncomeCategories, "CATEINGR", "UPDATE CateIngr SET TOTALINGRESOS = TOTALINGRESOS + 1",
     "UPDATE CateIngr SET TOTALINGRESOS = 0;"
     "UPDATE CateIngr SET TOTALINGRESOS = s.total FROM (SELECT CATING AS name, sum(INGRESO) AS total"
     " FROM ops.Operacio WHERE FECHA <> 0 AND CATING <> '' GROUP BY CATING COLLATE FIN_NOCASE) AS s"
     " WHERE CateIngr.DESCRIPCION = s.name",
     "SELECT group_concat(TOTALINGRESOS, '/') FROM (SELECT TOTALINGRESOS FROM CateIngr ORDER BY RECNO)", nullptr,
     nullptr,
     {"UPDATE CateIngr SET TOTALINGRESOS = ? WHERE RECNO = ?",
      {{"SELECT RECNO, DESCRIPCION FROM CateIngr", "SELECT CATING, INGRESO FROM ops.Operacio NOT INDEXED WHERE FECHA <> 0"}}}},
    {Recalculation::ExpenseCategories, "CATEEGRE", "UPDATE CateEgre SET TOTALEGRESOS = TOTALEGRESOS + 1",
     "UPDATE CateEgre SET TOTALEGRESOS = 0;"
     "UPDATE CateEgre SET TOTALEGRESOS = s.total FROM (SELECT CATEGR AS name, sum(EGRESO) AS total"
     " FROM ops.Operacio WHERE FECHA <> 0 AND CATEGR <> '' GROUP BY CATEGR COLLATE FIN_NOCASE) AS s"
     " WHERE CateEgre.DESCRIPCION = s.name",
     "SELECT group_concat(TOTALEGRESOS, '/') FROM (SELECT TOTALEGRESOS FROM CateEgre ORDER BY RECNO)", nullptr,
     nullptr,
     {"UPDATE CateEgre SET TOTALEGRESOS = ? WHERE RECNO = ?",
      {{"SELECT RECNO, DESCRIPCION FROM CateEgre", "SELECT CATEGR, EGRESO FROM ops.Operacio NOT INDEXED WHERE FECHA <> 0"}}}},
    {Recalculation::Debtors, "kovar06.tps", "UPDATE Deudores SET DEBE = DEBE + 1, HABER = HABER + 1",
     "UPDATE Deudores SET DEBE = 0, HABER = 0;"
     "UPDATE Deudores SET DEBE = s.total FROM (SELECT DEUDOR AS name, sum(IMPORTE) AS total FROM docs.cxc"
     " WHERE DEUDOR <> '' GROUP BY DEUDOR COLLATE FIN_NOCASE) AS s WHERE Deudores.NOMBRE = s.name;"
     "UPDATE Deudores SET HABER = s.total FROM (SELECT c.DEUDOR AS name, sum(o.INGRESO) AS total"
     " FROM ops.Operacio AS o JOIN docs.cxc AS c ON c.REFERENCIA = o.ABONOCXC"
     " WHERE o.FECHA <> 0 AND o.ABONOCXC <> '' GROUP BY c.DEUDOR COLLATE FIN_NOCASE) AS s"
     " WHERE Deudores.NOMBRE = s.name",
     "SELECT group_concat(DEBE || ':' || HABER, '/') FROM (SELECT DEBE, HABER FROM Deudores ORDER BY RECNO)",
     nullptr, nullptr,
     {"UPDATE Deudores SET DEBE = ?, HABER = ? WHERE RECNO = ?",
      {{"SELECT RECNO, NOMBRE FROM Deudores", "SELECT DEUDOR, IMPORTE FROM docs.cxc"},
       {"SELECT RECNO, NOMBRE FROM Deudores", "SELECT ABONOCXC, INGRESO FROM ops.Operacio NOT INDEXED WHERE FECHA <> 0",
        "SELECT REFERENCIA, DEUDOR FROM docs.cxc"}}}},
    {Recalculation::Creditors, "kovar01.tps", "UPDATE Acree SET DEBE = DEBE + 1, HABER = HABER + 1",
     "UPDATE Acree SET DEBE = 0, HABER = 0;"
     "UPDATE Acree SET DEBE = s.total FROM (SELECT ACREEDOR AS name, sum(IMPORTE) AS total FROM docs.cxp"
     " WHERE ACREEDOR <> '' GROUP BY ACREEDOR COLLATE FIN_NOCASE) AS s WHERE Acree.NOMBRE = s.name;"
     "UPDATE Acree SET HABER = s.total FROM (SELECT c.ACREEDOR AS name, sum(o.EGRESO) AS total"
     " FROM ops.Operacio AS o JOIN docs.cxp AS c ON c.REFERENCIA = o.ABONOCXP"
     " WHERE o.FECHA <> 0 AND o.ABONOCXP <> '' GROUP BY c.ACREEDOR COLLATE FIN_NOCASE) AS s"
     " WHERE Acree.NOMBRE = s.name",
     "SELECT group_concat(DEBE || ':' || HABER, '/') FROM (SELECT DEBE, HABER FROM Acree ORDER BY RECNO)",
     nullptr, nullptr,
     {"UPDATE Acree SET DEBE = ?, HABER = ? WHERE RECNO = ?",
      {{"SELECT RECNO, NOMBRE FROM Acree", "SELECT ACREEDOR, IMPORTE FROM docs.cxp"},
       {"SELECT RECNO, NOMBRE FROM Acree", "SELECT ABONOCXP, EGRESO FROM ops.Operacio NOT INDEXED WHERE FECHA <> 0",
        "SELECT REFERENCIA, ACREEDOR FROM docs.cxp"}}}},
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
     " WHERE substr(other.NUMERO, 1, 10) = s.prefix COLLATE FIN_NOCASE) = 1",
     {},
     streamedAccountsFloor},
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
    Connection::registerCollation(db_);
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
  sqlite3* db() { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

// The bank accounts' least work: one statement over the four columns the
// sums need, in table order, each distinct spelling of a name resolved once
// (Windows-1252, trailing spaces off, folded by the collation's rule) and
// kept in a table of spellings, the sums added by account; then the 100
// rows written, in one transaction.
bool streamedAccountsFloor(Raw& raw) {
  constexpr int kNone = -1, kAmbiguous = -2;
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
  };
  using Spellings = std::unordered_map<std::string, int, Hash, std::equal_to<>>;
  auto folded = [](std::string_view cp1252) {
    while (!cp1252.empty() && cp1252.back() == ' ') cp1252.remove_suffix(1);
    std::string out(cp1252);
    for (char& ch : out) ch = static_cast<char>(collation::foldByte(static_cast<uint8_t>(ch)));
    return out;
  };
  auto textOf = [](sqlite3_stmt* st, int col) {
    return std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(st, col)),
                            static_cast<size_t>(sqlite3_column_bytes(st, col)));
  };
  if (!raw.run("BEGIN IMMEDIATE")) return false;
  struct Account {
    int64_t recno = 0, in = 0, out = 0;
  };
  std::vector<Account> accounts;
  std::unordered_map<std::string, int> byNumber, byPrefix;
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(raw.db(), "SELECT RECNO, NUMERO FROM CuenBanc", -1, &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW) {
    const int index = static_cast<int>(accounts.size());
    accounts.push_back({sqlite3_column_int64(st, 0)});
    const std::string number = cp1252::fromUtf8(textOf(st, 1)).value_or(std::string());
    byNumber.emplace(folded(number), index);
    auto [at, added] = byPrefix.emplace(folded(std::string_view(number).substr(0, 10)), index);
    if (!added) at->second = kAmbiguous;
  }
  sqlite3_finalize(st);
  Spellings inSpellings, outSpellings;
  auto accountOf = [&](Spellings& spellings, const std::unordered_map<std::string, int>& byFolded,
                       std::string_view utf8) {
    if (auto known = spellings.find(utf8); known != spellings.end()) return known->second;
    auto found = byFolded.find(folded(cp1252::fromUtf8(utf8).value_or(std::string())));
    return spellings.emplace(std::string(utf8), found == byFolded.end() ? kNone : found->second).first->second;
  };
  sqlite3_prepare_v2(raw.db(),
                     "SELECT INGRESOCUENTA, INGRESO, CUENTABANCARIAEGRESOS, EGRESO FROM ops.Operacio NOT INDEXED"
                     " WHERE FECHA <> 0",
                     -1, &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW) {
    if (sqlite3_column_bytes(st, 0) > 0)
      if (const int a = accountOf(inSpellings, byNumber, textOf(st, 0)); a >= 0)
        accounts[static_cast<size_t>(a)].in += sqlite3_column_int64(st, 1);
    if (sqlite3_column_bytes(st, 2) > 0)
      if (const int a = accountOf(outSpellings, byPrefix, textOf(st, 2)); a >= 0)
        accounts[static_cast<size_t>(a)].out += sqlite3_column_int64(st, 3);
  }
  const bool read = sqlite3_finalize(st) == SQLITE_OK;
  sqlite3_prepare_v2(raw.db(), "UPDATE CuenBanc SET DEBE = ?, HABER = ? WHERE RECNO = ?", -1, &st, nullptr);
  bool written = read;
  for (const Account& a : accounts) {
    sqlite3_bind_int64(st, 1, a.in);
    sqlite3_bind_int64(st, 2, a.out);
    sqlite3_bind_int64(st, 3, a.recno);
    written = written && sqlite3_step(st) == SQLITE_DONE;
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  return raw.run(written ? "COMMIT" : "ROLLBACK") && written;
}


std::string foldedName(std::string_view utf8) {
  std::string out = cp1252::fromUtf8(utf8).value_or(std::string());
  while (!out.empty() && out.back() == ' ') out.pop_back();
  for (char& ch : out) ch = static_cast<char>(collation::foldByte(static_cast<uint8_t>(ch)));
  return out;
}

std::string_view columnText(sqlite3_stmt* st, int col) {
  return {reinterpret_cast<const char*>(sqlite3_column_text(st, col)), static_cast<size_t>(sqlite3_column_bytes(st, col))};
}

// Sums, by target row (in the order of `recnos`), of the source's amounts.
bool sumByName(Raw& raw, const NamedSum& sum, std::vector<int64_t>& recnos, std::vector<int64_t>& totals) {
  std::unordered_map<std::string, std::vector<size_t>> targets;  // folded name -> target rows
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(raw.db(), sum.target, -1, &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW) {
    targets[foldedName(columnText(st, 1))].push_back(recnos.size());
    recnos.push_back(sqlite3_column_int64(st, 0));
  }
  if (sqlite3_finalize(st) != SQLITE_OK) return false;
  totals.assign(recnos.size(), 0);
  // What a name of the source stands for: the target rows it adds to.
  std::unordered_map<std::string, const std::vector<size_t>*> resolved;
  const std::vector<size_t> none;
  auto rowsOf = [&](std::string_view folded) {
    auto found = targets.find(std::string(folded));
    return found == targets.end() ? &none : &found->second;
  };
  if (sum.via) {  // the middle table's keys, each resolved to its owner's rows
    std::unordered_map<std::string, std::vector<size_t>> byKey;
    sqlite3_prepare_v2(raw.db(), sum.via, -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
      byKey.emplace(foldedName(columnText(st, 0)), *rowsOf(foldedName(columnText(st, 1))));
    if (sqlite3_finalize(st) != SQLITE_OK) return false;
    targets = std::move(byKey);
  }
  sqlite3_prepare_v2(raw.db(), sum.source, -1, &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW) {
    if (sqlite3_column_bytes(st, 0) == 0) continue;
    const std::string spelling(columnText(st, 0));
    auto at = resolved.find(spelling);
    if (at == resolved.end()) at = resolved.emplace(spelling, rowsOf(foldedName(spelling))).first;
    for (size_t row : *at->second) totals[row] += sqlite3_column_int64(st, 1);
  }
  return sqlite3_finalize(st) == SQLITE_OK;
}

// Writes each target row's sums with one prepared statement (`update` binds
// the sums in order, then the RECNO).
bool writeSums(Raw& raw, const char* update, const std::vector<int64_t>& recnos,
               const std::vector<std::vector<int64_t>>& sums) {
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(raw.db(), update, -1, &st, nullptr);
  bool written = st != nullptr;
  for (size_t i = 0; written && i < recnos.size(); ++i) {
    int param = 1;
    for (const std::vector<int64_t>& s : sums) sqlite3_bind_int64(st, param++, s[i]);
    sqlite3_bind_int64(st, param, recnos[i]);
    written = sqlite3_step(st) == SQLITE_DONE;
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  return written;
}

// The strongest floor of the rebuilds that sum one amount of a source by
// a name the target holds: every target row read once (its name folded
// under the collation's rule into a table of names), the source streamed by
// one statement with each distinct spelling resolved once, the sums added
// in C++ and every target row written, in one transaction.
bool streamedFloor(Raw& raw, const Streamed& streamed) {
  if (!raw.run("BEGIN IMMEDIATE")) return false;
  std::vector<int64_t> recnos;
  std::vector<std::vector<int64_t>> totals;
  bool ok = true;
  for (const NamedSum& sum : streamed.sums) {
    std::vector<int64_t> rows, column;
    ok = ok && sumByName(raw, sum, rows, column);
    recnos = std::move(rows);
    totals.push_back(std::move(column));
  }
  ok = ok && writeSums(raw, streamed.update, recnos, totals);
  return raw.run(ok ? "COMMIT" : "ROLLBACK") && ok;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_Recalculation(benchmark::State& state) {
  const Case& c = kCases[state.range(0)];
  const std::filesystem::path dir = dirOf(c);
  state.SetLabel(std::string(recalc::procedureName(c.which)));
  double ours = 0, floor = 0, plainFloor = 0, streamedTime = 0, longestSlice = 0;
  // Where ours goes: opening the tables and taking the lock, reading (the
  // target, the documents, the register), writing with the commit, and the
  // rest (letting the tables go, closing the files).
  double opening = 0, reading = 0, writing = 0;
  Rebuild::Unmatched unmatched;
  {  // opened once before timing: a file written before the text index receives it here
    SilentPresenter presenter;
    Messages messages(presenter);
    Context ctx(dir, messages);
    TablesInUse open(ctx, {TableId::Operacio, TableId::cxc, TableId::cxp});
  }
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
      opening += seconds(Clock::now() - start);
      while (ok && !rebuild.finished()) {
        const auto slice = Clock::now();
        const bool storing = rebuild.pass() == Rebuild::Pass::Store;
        ok = rebuild.stepFor(std::chrono::milliseconds(25)).state != Step::State::Failed;
        const double took = seconds(Clock::now() - slice);
        (storing ? writing : reading) += took;
        longestSlice = std::max(longestSlice, took);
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
    auto timeFloor = [&](const std::function<bool(Raw&)>& work, double& total) {
      raw.run(c.stale);
      const auto floorStart = Clock::now();
      bool ran = false;
      {
        Raw timed(dir, c.file);
        ran = work(timed);
      }
      total += seconds(Clock::now() - floorStart);
      const char* wrong = !ran                               ? "the floor failed"
                          : raw.text(c.checksum) != rebuilt ? "the rebuild and the floor disagree"
                                                            : nullptr;
      if (wrong) state.SkipWithError(wrong);
      return wrong == nullptr;
    };
    auto sql = [](const char* statements) {
      return [statements](Raw& r) { return r.run(std::string("BEGIN IMMEDIATE;") + statements + "; COMMIT"); };
    };
    if (!timeFloor(sql(c.floor), floor) || (c.plainFloor && !timeFloor(sql(c.plainFloor), plainFloor)) ||
        !timeFloor(c.streamedByHand ? std::function<bool(Raw&)>(c.streamedByHand)
                                    : [&c](Raw& r) { return streamedFloor(r, c.streamed); },
                   streamedTime))
      break;
    state.ResumeTiming();
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["floor_ms"] = 1000 * floor / n;
  state.counters["ratio"] = ours / floor;
  if (c.plainFloor) state.counters["plain_floor_ms"] = 1000 * plainFloor / n;
  state.counters["streamed_floor_ms"] = 1000 * streamedTime / n;
  state.counters["ratio_streamed"] = ours / streamedTime;
  state.counters["longest_slice_ms"] = 1000 * longestSlice;
  state.counters["open_ms"] = 1000 * opening / n;
  state.counters["read_ms"] = 1000 * reading / n;
  state.counters["write_ms"] = 1000 * writing / n;
  state.counters["close_ms"] = 1000 * (ours - opening - reading - writing) / n;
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
