// SPDX-License-Identifier: GPL-3.0-or-later
// The register of one bank account over a register of 1,000,000
// operations: the real window (a ListWindow over
// masterdata::accountRegisterList) opened offscreen and sent to its last
// page with End, beside its raw floor measured in the same iteration, and the
// main window's opening on the same register in the same run.
//
// Two registers: the generated one (`shared`: its six accounts share their
// first 10 characters, so the account's register holds its incomes alone,
// about 58,000), and its copy with 100 accounts (`accounts`: about 3,500
// incomes and 6,500 expenses each, their names in mixed letter case).
//
// The floor is the least work that gives the same rows and balances: the
// dated operations that name the account found through the two account keys
// (KEYINGRESOCUENTA, KEYCUENTAEGRESOS), reading only the date, the naming
// fields and the amounts; the names compared through a fold table, the
// small rows sorted and the balance accumulated in C, the page's texts read
// for its rows alone. Beside it, the floors kept from before: one statement
// reading the page's columns of every row in date order, sorted by SQLite
// (`sqlordered_floor_ms`), and the same statement made to walk the date key
// instead, as our view does (`datescan_floor_ms`).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "bench_register.h"
#include "raw_sqlite.h"
#include "data/rules/account_naming.h"
#include "data/codecs/collation.h"
#include "data/access/context.h"
#include "data/codecs/cp1252.h"
#include "data/store/store_file.h"
#include "data/schema/tables.h"
#include "data/access/view.h"
#include "ledger/browse_operacio.h"
#include "masterdata/account_register.h"
#include "ui/globals.h"
#include "ui/list_window.h"
#include "ui/record_list_model.h"

namespace fin::bench {
namespace {

using Clock = std::chrono::steady_clock;


double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::filesystem::path dirOf(int64_t which) { return which == 0 ? registerDir() : accountsRegisterDir(); }

struct Session {
  // The user has been let in: the windows open without the access window.
  explicit Session(int64_t which) : dir(dirOf(which)), messages(presenter), ctx(dir, messages) {
    ui::globals().acceso = 1;
  }
  std::filesystem::path dir;
  SilentPresenter presenter;
  Messages messages;
  Context ctx;
};

// Every account's number as stored (Windows-1252), in file order.
// The characters an expense names the account by (UTF-8), or empty when
// another account's number begins with the same ones.
std::string expensePrefix(const std::string& number, const std::vector<std::string>& numbers) {
  const AccountNaming naming(number, numbers);
  return naming.prefixShared() ? std::string() : cp1252::toUtf8(naming.prefix());
}

// What a page shows of a row, and what the check compares.
struct Line {
  int64_t recno = 0;
  int64_t running = 0;
};

struct Shown {
  std::vector<Line> lastPage;
  int64_t count = 0;
  int64_t in = 0, out = 0;  // the totals under the columns
  bool operator==(const Shown& o) const {
    if (count != o.count || in != o.in || out != o.out || lastPage.size() != o.lastPage.size()) return false;
    for (size_t i = 0; i < lastPage.size(); ++i)
      if (lastPage[i].recno != o.lastPage[i].recno || lastPage[i].running != o.lastPage[i].running) return false;
    return true;
  }
};

// The floor's statement: `dateScan` walks the date key (as our view does)
// instead of the plan SQLite picks.
std::string floorSql(bool dateScan) {
  return std::string("SELECT RECNO, FECHA, FORMA, CONCEPTO,"
                     " CASE WHEN INGRESOCUENTA = ?1 THEN INGRESO ELSE 0 END,"
                     " CASE WHEN CUENTABANCARIAEGRESOS = ?2 THEN EGRESO ELSE 0 END"
                     " FROM Operacio") +
         (dateScan ? " INDEXED BY KEYFECHA" : "") +
         " WHERE FECHA <> 0 AND (INGRESOCUENTA = ?1 OR (CUENTABANCARIAEGRESOS = ?2 AND CUENTABANCARIAEGRESOS <> ''))"
         " ORDER BY FECHA, RECNO";
}

// The floor kept from before: a connection of its own (the window opens its
// table), one statement that orders the rows in SQLite (its sorter carrying
// the page's texts of every row) and tells the account's amounts through
// the collation, stepped to its end keeping the last `page` rows in a ring.
// `prefix` is empty when another account shares the account's first 10
// characters: then no expense names it.
Shown sqliteOrderedRegister(const std::filesystem::path& file, const std::string& number, const std::string& prefix,
                  int page, bool dateScan) {
  struct Kept {
    int64_t recno = 0, date = 0, running = 0;
    std::string forma, concepto;
  };
  std::vector<Kept> ring(static_cast<size_t>(page));
  Shown shown;
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  Connection::registerCollation(db);
  sqlite3_exec(db, "PRAGMA cache_size = -32768", nullptr, nullptr, nullptr);  // as the store sets for long reads
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, floorSql(dateScan).c_str(), -1, &st, nullptr);
  sqlite3_bind_text(st, 1, number.c_str(), -1, SQLITE_TRANSIENT);
  if (prefix.empty())
    sqlite3_bind_null(st, 2);
  else
    sqlite3_bind_text(st, 2, prefix.c_str(), -1, SQLITE_TRANSIENT);
  int64_t running = 0;
  while (sqlite3_step(st) == SQLITE_ROW) {
    const int64_t in = sqlite3_column_int64(st, 4);
    const int64_t out = sqlite3_column_int64(st, 5);
    running += in - out;
    shown.in += in;
    shown.out += out;
    Kept& k = ring[static_cast<size_t>(shown.count % page)];
    k.recno = sqlite3_column_int64(st, 0);
    k.date = sqlite3_column_int64(st, 1);
    k.forma.assign(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)));
    k.concepto.assign(reinterpret_cast<const char*>(sqlite3_column_text(st, 3)));
    k.running = running;
    ++shown.count;
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  const int64_t kept = std::min<int64_t>(shown.count, page);
  for (int64_t i = shown.count - kept; i < shown.count; ++i) {
    const Kept& k = ring[static_cast<size_t>(i % page)];
    shown.lastPage.push_back({k.recno, k.running});
    benchmark::DoNotOptimize(k.date + static_cast<int64_t>(k.forma.size() + k.concepto.size()));
  }
  return shown;
}

// The least work that gives the same rows and balances: one statement,
// prepared once, finds the account's dated operations through the two
// account keys, reading only their date, the two naming fields and the two
// amounts; which amount is the account's is told in C by comparing the
// names folded through the fold table (not the collation, row by row);
// only these small rows are sorted by date and record number, in C, and the
// balance accumulated; the columns the page shows are then read for its
// rows alone, by record number, through a second statement prepared once.
Shown leastRegister(const std::filesystem::path& file, const std::string& number, const std::string& prefix,
                    int page) {
  struct Found {
    int64_t date = 0, recno = 0, in = 0, out = 0;
  };
  const Utf8Fold fold;
  std::string foldedNumber, foldedPrefix, folded;
  fold.fold(number, foldedNumber);
  fold.fold(prefix, foldedPrefix);
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  Connection::registerCollation(db);
  sqlite3_exec(db, "PRAGMA cache_size = -32768", nullptr, nullptr, nullptr);  // as the store sets for long reads
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT RECNO, FECHA, INGRESOCUENTA, CUENTABANCARIAEGRESOS, INGRESO, EGRESO FROM Operacio"
                     " WHERE FECHA <> 0 AND (INGRESOCUENTA = ?1 OR (CUENTABANCARIAEGRESOS = ?2 AND"
                     " CUENTABANCARIAEGRESOS <> ''))",
                     -1, &st, nullptr);
  sqlite3_bind_text(st, 1, number.c_str(), -1, SQLITE_TRANSIENT);
  if (prefix.empty())
    sqlite3_bind_null(st, 2);
  else
    sqlite3_bind_text(st, 2, prefix.c_str(), -1, SQLITE_TRANSIENT);
  std::vector<Found> found;
  while (sqlite3_step(st) == SQLITE_ROW) {
    Found f{.date = sqlite3_column_int64(st, 1), .recno = sqlite3_column_int64(st, 0)};
    fold.fold(textOf(st, 2), folded);
    if (folded == foldedNumber) f.in = sqlite3_column_int64(st, 4);
    fold.fold(textOf(st, 3), folded);
    if (!foldedPrefix.empty() && folded == foldedPrefix) f.out = sqlite3_column_int64(st, 5);
    found.push_back(f);
  }
  sqlite3_finalize(st);
  std::sort(found.begin(), found.end(),
            [](const Found& a, const Found& b) { return a.date != b.date ? a.date < b.date : a.recno < b.recno; });
  Shown shown;
  shown.count = static_cast<int64_t>(found.size());
  int64_t running = 0;
  const size_t firstShown = found.size() - std::min(found.size(), static_cast<size_t>(page));
  sqlite3_prepare_v2(db, "SELECT FORMA, CONCEPTO FROM Operacio WHERE RECNO = ?1", -1, &st, nullptr);
  for (size_t i = 0; i < found.size(); ++i) {
    running += found[i].in - found[i].out;
    shown.in += found[i].in;
    shown.out += found[i].out;
    if (i < firstShown) continue;
    shown.lastPage.push_back({found[i].recno, running});
    sqlite3_bind_int64(st, 1, found[i].recno);
    if (sqlite3_step(st) == SQLITE_ROW)
      benchmark::DoNotOptimize(static_cast<int64_t>(textOf(st, 0).size() + textOf(st, 1).size()));
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return shown;
}

// Opens the account's register as "Movimientos" does, presses End, and
// checks and times it beside the floor. Account 0 of each register: in the
// generated one its expenses name nothing, so only its incomes are listed.
void BM_AccountRegisterLastPage(benchmark::State& state) {
  Session s(state.range(0));
  const std::vector<std::string> numbers = masterdata::accountNumbers(s.ctx);
  if (numbers.empty()) {
    state.SkipWithError("no accounts");
    return;
  }
  const std::string& number = numbers.front();
  const std::string utf8Number = cp1252::toUtf8(number);
  const std::string utf8Prefix = expensePrefix(number, numbers);
  const auto file = s.dir / "kovar07.tps";
  double ours = 0, floor = 0, sqlOrdered = 0, dateScan = 0;
  Shown window;
  for (auto _ : state) {
    const auto start = Clock::now();
    {
      ui::ListWindow w(s.ctx, masterdata::accountRegisterList(number, numbers));
      if (!w.open(ui::Request::None)) {
        state.SkipWithError("the register did not open");
        break;
      }
      w.show();
      QCoreApplication::processEvents();
      QTest::keyClick(w.findChild<QWidget*>("?BROWSE:1"), Qt::Key_End);
      state.PauseTiming();
      const auto opened = Clock::now();
      window = Shown{};
      window.count = w.view().count();
      window.in = w.totals().at(0);
      window.out = w.totals().at(1);
      for (int i = 0; i < w.model()->rowCount(); ++i)
        window.lastPage.push_back({w.model()->row(i)->recno, w.model()->row(i)->running});
      if (window.count == 0 || w.firstOrdinal() + w.model()->rowCount() != window.count) {
        state.SkipWithError("not at the end");
        break;
      }
      w.hide();
      ours += seconds(opened - start);
    }

    const int page = static_cast<int>(window.lastPage.size());
    auto timeFloor = [&](const std::function<Shown()>& run, double& total) {
      const auto floorStart = Clock::now();
      const Shown raw = run();
      total += seconds(Clock::now() - floorStart);
      return raw == window;
    };
    if (!timeFloor([&] { return leastRegister(file, utf8Number, utf8Prefix, page); }, floor) ||
        !timeFloor([&] { return sqliteOrderedRegister(file, utf8Number, utf8Prefix, page, false); }, sqlOrdered) ||
        !timeFloor([&] { return sqliteOrderedRegister(file, utf8Number, utf8Prefix, page, true); }, dateScan)) {
      state.SkipWithError("the window and the floor show different rows or balances");
      break;
    }
    state.ResumeTiming();
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = 1000 * ours / n;
  state.counters["floor_ms"] = 1000 * floor / n;
  state.counters["ratio"] = ours / floor;
  state.counters["sqlordered_floor_ms"] = 1000 * sqlOrdered / n;
  state.counters["datescan_floor_ms"] = 1000 * dateScan / n;
  state.counters["rows"] = static_cast<double>(window.count);
  state.counters["page_rows"] = static_cast<double>(window.lastPage.size());
  state.counters["expenses_named"] = utf8Prefix.empty() ? 0 : 1;
}
BENCHMARK(BM_AccountRegisterLastPage)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"accounts"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// The same register without the window: the View the list builds from the
// declaration (its scope, running balance and totals), reloaded and read at
// its last page of as many rows as the window shows. What it leaves of the
// window's time is the window's own: building, laying out, drawing.
void BM_AccountRegisterView(benchmark::State& state) {
  Session s(state.range(0));
  const std::vector<std::string> numbers = masterdata::accountNumbers(s.ctx);
  if (numbers.empty()) {
    state.SkipWithError("no accounts");
    return;
  }
  const std::string& number = numbers.front();
  const ui::ListDecl decl = masterdata::accountRegisterList(number, numbers);
  const int page = decl.browse.visibleRows;
  TablesInUse open(s.ctx, decl.tables);
  Shown shown;
  for (auto _ : state) {
    View view(s.ctx.file(TableId::Operacio), decl.browse.tabs.front().key);
    std::vector<SumTerm> terms;
    for (const ui::ListTotal& t : decl.browse.totals) terms.push_back(t.term);
    view.setSums(std::move(terms));
    view.setScope(decl.browse.scope, decl.browse.scopeReads, decl.browse.scopeSeeks);
    view.setRunning(*decl.browse.running);
    std::vector<ViewRow> rows;
    if (!view.reload() || !view.page(view.count() - page, page, rows) || rows.empty()) {
      state.SkipWithError("no last page");
      break;
    }
    state.PauseTiming();
    shown = Shown{};
    shown.count = view.count();
    shown.in = view.sums().at(0);
    shown.out = view.sums().at(1);
    for (const ViewRow& r : rows) shown.lastPage.push_back({r.recno, r.running});
    state.ResumeTiming();
  }
  if (!(leastRegister(s.dir / "kovar07.tps", cp1252::toUtf8(number), expensePrefix(number, numbers), page) == shown))
    state.SkipWithError("the view and the floor show different rows or balances");
  state.counters["rows"] = static_cast<double>(shown.count);
}
BENCHMARK(BM_AccountRegisterView)->Arg(0)->Arg(1)->ArgNames({"accounts"})->Unit(benchmark::kMillisecond)->Iterations(5);

// The main window on the same register, opened as in bench_main_window:
// its first page and its three totals over the million. Timed as the
// account's register is: up to the window shown, not its closing.
void BM_MainWindowOpen(benchmark::State& state) {
  Session s(state.range(0));
  for (auto _ : state) {
    {
      ledger::MainWindow w(s.ctx);
      if (!w.open(ui::Request::None) || w.model()->rowCount() == 0) state.SkipWithError("no first page");
      w.show();
      QCoreApplication::processEvents();
      benchmark::DoNotOptimize(w.totals());
      state.PauseTiming();
      w.hide();
    }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_MainWindowOpen)->Arg(0)->Arg(1)->ArgNames({"accounts"})->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace fin::bench
