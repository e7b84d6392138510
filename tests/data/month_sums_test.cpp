// SPDX-License-Identifier: GPL-3.0-or-later
// The sums the register keeps by month of each category and account: after
// every kind of write — by the program, by another copy of it, by another
// tool, and a copy killed in the middle of a batch — they equal a sum of the
// records made here, row by row; the program reads them back; a file of the
// version before receives them; the daily check mends them.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <map>
#include <tuple>

#include "data/access/context.h"
#include "data/kept/daily_check.h"
#include "data/kept/month_sums.h"
#include "data/schema/tables.h"
#include "data/store/store_file.h"
#include "support/killed_batch.h"
#include "support/earlier_version.h"
#include "support/raw_db.h"
#include "support/recording_presenter.h"
#include "support/temp_dir.h"

namespace fin {
namespace {

// (field, value in upper case, month) -> (count, income, expense)
using Rows = std::map<std::tuple<std::string, std::string, int64_t>, std::array<int64_t, 3>>;

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

struct Op {
  Date date;
  const char* catIng = "";
  const char* catEgr = "";
  const char* account = "";
  const char* expenseAccount = "";
  int64_t income = 0;
  int64_t expense = 0;
  const char* forma = "";
};

class MonthSumsTest : public ::testing::Test {
 protected:
  MonthSumsTest() : messages(presenter) {}

  std::filesystem::path operacio() const { return dir.path() / "kovar07.tps"; }

  static int64_t add(FileAccess& f, const Op& op) {
    EXPECT_TRUE(f.prime());
    Record& r = f.buffer();
    r.setDate(ope::FECHA, op.date);
    EXPECT_TRUE(r.setText(ope::CATING, op.catIng));
    EXPECT_TRUE(r.setText(ope::CATEGR, op.catEgr));
    EXPECT_TRUE(r.setText(ope::INGRESOCUENTA, op.account));
    EXPECT_TRUE(r.setText(ope::CUENTABANCARIAEGRESOS, op.expenseAccount));
    EXPECT_TRUE(r.setDecimal(ope::INGRESO, op.income));
    EXPECT_TRUE(r.setDecimal(ope::EGRESO, op.expense));
    EXPECT_TRUE(r.setText(ope::FORMA, op.forma));
    EXPECT_TRUE(f.insert());
    return f.currentRecno();
  }

  // The sums made here from the records, every dated one, letter case aside;
  // a transfer or an opening balance counts in its account's rows only.
  Rows real() {
    test::RawDb raw(operacio());
    Rows rows;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(raw.get(),
                       "SELECT FECHA, CATING, CATEGR, INGRESOCUENTA, CUENTABANCARIAEGRESOS, INGRESO, EGRESO, FORMA "
                       "FROM Operacio",
                       -1, &st, nullptr);
    const char* fields[] = {"CATING", "CATEGR", "INGRESOCUENTA", "CUENTABANCARIAEGRESOS"};
    while (sqlite3_step(st) == SQLITE_ROW) {
      const int64_t date = sqlite3_column_int64(st, 0);
      if (date == 0) continue;
      const std::string forma = reinterpret_cast<const char*>(sqlite3_column_text(st, 7));
      const bool neither = forma == "TRASPASO" || forma == "APERTURA";
      for (int g = neither ? 2 : 0; g < 4; ++g) {
        auto& row = rows[{fields[g], upper(reinterpret_cast<const char*>(sqlite3_column_text(st, g + 1))), date >> 8}];
        row[0] += 1;
        row[1] += sqlite3_column_int64(st, 5);
        row[2] += sqlite3_column_int64(st, 6);
      }
    }
    sqlite3_finalize(st);
    return rows;
  }

  // The rows the file keeps, those that hold anything.
  Rows kept() {
    test::RawDb raw(operacio());
    Rows rows;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(raw.get(), "SELECT CAMPO, VALOR, MES, CUENTA, INGRESO, EGRESO FROM Operacio_meses", -1, &st,
                       nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
      const std::array<int64_t, 3> sums{sqlite3_column_int64(st, 3), sqlite3_column_int64(st, 4),
                                        sqlite3_column_int64(st, 5)};
      if (sums == std::array<int64_t, 3>{}) continue;
      rows[{reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
            upper(reinterpret_cast<const char*>(sqlite3_column_text(st, 1))), sqlite3_column_int64(st, 2)}] = sums;
    }
    sqlite3_finalize(st);
    return rows;
  }

  // What the program reads of one field over every month, as the rows above.
  static Rows read(FileAccess& f, FieldId field) {
    std::vector<fin::MonthSums> got;
    EXPECT_TRUE(f.reader().sumsByMonth(field, 0, 0x7FFFFFFF, got));
    Rows rows;
    for (const fin::MonthSums& m : got)
      rows[{std::string(fieldDef(field).name), upper(m.value), m.month}] = {m.count, m.sums[0], m.sums[1]};
    return rows;
  }

  // The rows on which two sets of sums differ, for a failure's message.
  static std::string differences(const Rows& a, const Rows& b) {
    std::string out;
    auto tell = [&](const Rows& x, const Rows& y, const char* side) {
      for (const auto& [k, v] : x) {
        const auto other = y.find(k);
        if (other == y.end() || other->second != v)
          out += std::string(side) + " " + std::get<0>(k) + "/" + std::get<1>(k) + "/" + std::to_string(std::get<2>(k)) +
                 ": " + std::to_string(v[0]) + " " + std::to_string(v[1]) + " " + std::to_string(v[2]) + "\n";
      }
    };
    tell(a, b, "kept");
    tell(b, a, "real");
    return out;
  }

  static Rows only(const Rows& all, const std::string& field) {
    Rows rows;
    for (const auto& [k, v] : all)
      if (std::get<0>(k) == field) rows[k] = v;
    return rows;
  }

  void expectKeptAsReal(FileAccess& f, const char* after) {
    SCOPED_TRACE(after);
    Rows readBack;  // first: the program opens the file at its first read
    for (FieldId field : {ope::CATING, ope::CATEGR, ope::INGRESOCUENTA, ope::CUENTABANCARIAEGRESOS})
      readBack.merge(read(f, field));
    const Rows r = real();
    ASSERT_FALSE(r.empty());
    const Rows k = kept();
    EXPECT_TRUE(k == r) << differences(k, r);
    EXPECT_TRUE(readBack == r) << differences(readBack, r);
  }

  test::TempDir dir;
  test::RecordingPresenter presenter;
  Messages messages;
};

const Date kMar = *Date::fromYmd(2026, 3, 14), kApr = *Date::fromYmd(2026, 4, 2), kDec = *Date::fromYmd(2025, 12, 31);

TEST_F(MonthSumsTest, EqualARealSumAfterEveryKindOfWrite) {
  Context ctx(dir.path(), messages);
  TablesInUse open(ctx, {TableId::Operacio});
  FileAccess& f = ctx.file(TableId::Operacio);
  Relation& rel = ctx.relation(TableId::Operacio);

  const int64_t salary = add(f, {.date = kMar, .catIng = "Sueldo", .account = "0011223344", .income = 2500000});
  const int64_t food = add(f, {.date = kMar, .catEgr = "Comida", .expenseAccount = "0011223344", .expense = 45050});
  add(f, {.date = kApr, .catEgr = "comida", .expenseAccount = "0011223344", .expense = 12000});  // one category
  const int64_t undated = add(f, {.date = Date(), .catEgr = "Renta", .expense = 900000});
  add(f, {.date = kDec, .catEgr = "Renta", .expenseAccount = "9999", .expense = 900000});
  const int64_t transfer =
      add(f, {.date = kMar, .catEgr = "Ahorro", .expenseAccount = "0011223344", .expense = 30000, .forma = "TRASPASO"});
  add(f, {.date = kMar, .catIng = "Saldo", .account = "5566", .income = 70000, .forma = "APERTURA"});
  expectKeptAsReal(f, "inserts, one undated, one category in two letter cases, a transfer, an opening balance");

  struct Change {
    const char* what;
    int64_t recno;
    std::function<void(Record&)> apply;
  };
  const Change changes[] = {
      {"an amount", salary, [](Record& r) { EXPECT_TRUE(r.setDecimal(ope::INGRESO, 2600000)); }},
      {"the category", food, [](Record& r) { EXPECT_TRUE(r.setText(ope::CATEGR, "Restaurantes")); }},
      {"the month", food, [](Record& r) { r.setDate(ope::FECHA, kApr); }},
      {"the account", salary, [](Record& r) { EXPECT_TRUE(r.setText(ope::INGRESOCUENTA, "5566")); }},
      {"an undated record dated", undated, [](Record& r) { r.setDate(ope::FECHA, kMar); }},
      {"a dated record undated", salary, [](Record& r) { r.setDate(ope::FECHA, Date()); }},
      {"a transfer made an expense", transfer, [](Record& r) { EXPECT_TRUE(r.setText(ope::FORMA, "EFECTIVO")); }},
      {"an expense made a transfer", transfer, [](Record& r) { EXPECT_TRUE(r.setText(ope::FORMA, "TRASPASO")); }},
  };
  for (const Change& c : changes) {
    ASSERT_TRUE(f.fetchRecno(c.recno));
    c.apply(f.buffer());
    ASSERT_TRUE(rel.update());
    expectKeptAsReal(f, c.what);
  }

  ASSERT_TRUE(f.fetchRecno(food));
  ASSERT_TRUE(rel.remove());
  expectKeptAsReal(f, "a deletion");

  ASSERT_TRUE(f.beginBatch());
  for (int i = 0; i < 40; ++i) add(f, {.date = kApr, .catEgr = "Luz", .expense = 1000 + i});
  f.rollbackBatch();
  expectKeptAsReal(f, "a batch rolled back");

  ASSERT_TRUE(f.beginBatch());
  for (int i = 0; i < 40; ++i)
    add(f, {.date = i % 3 ? kApr : Date(), .catEgr = i % 2 ? "Luz" : "LUZ", .expenseAccount = "0011223344",
            .expense = 1000 + i});
  // Inside the batch, the program's reads already count its inserts.
  int64_t lights = 0;
  for (int i = 0; i < 40; ++i) lights += i % 3 ? 1000 + i : 0;
  EXPECT_EQ((read(f, ope::CATEGR)[{"CATEGR", "LUZ", 2026 * 256 + 4}]), (std::array<int64_t, 3>{26, 0, lights}));
  ASSERT_TRUE(f.commitBatch());
  expectKeptAsReal(f, "a batch committed");

  // Another copy of the program, a process of its own, writes while this one has the file open.
  const pid_t child = fork();
  if (child == 0) {
    test::RecordingPresenter p;
    Messages m(p);
    Context other(dir.path(), m);
    TablesInUse use(other, {TableId::Operacio});
    FileAccess& g = other.file(TableId::Operacio);
    for (int i = 0; i < 10; ++i) add(g, {.date = kMar, .catIng = "Bono", .account = "5566", .income = 77});
    const bool ok = g.fetchRecno(undated) && other.relation(TableId::Operacio).remove();
    _exit(!::testing::Test::HasFailure() ? (ok ? 0 : 2) : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  expectKeptAsReal(f, "another copy's inserts and deletion");
}

// A copy killed in the middle of a batch leaves the sums of what it
// committed: the tally of the batch it never committed goes with it.
TEST_F(MonthSumsTest, AKillDuringABatchLeavesTheSumsOfWhatWasCommitted) {
  ASSERT_TRUE(test::killInTheMiddleOfABatch(dir.path(), 300, 1000, [](FileAccess& f, int i, bool committing) {
    if (committing)
      add(f, {.date = i % 3 ? kMar : kApr, .catEgr = i % 2 ? "Comida" : "Luz", .expenseAccount = "0011",
              .expense = 100 + i});
    else
      add(f, {.date = kDec, .catEgr = "Comida", .expense = 5000});
  }));
  EXPECT_EQ(kept(), real());
  int64_t count = 0;
  for (const auto& [k, v] : only(real(), "CATEGR")) count += v[0];
  EXPECT_EQ(count, 300);
}

// A tool's changes and deletions move the sums through the triggers; its
// inserts are summed the next time the program opens the file for writing.
TEST_F(MonthSumsTest, FollowAnotherToolsWrites) {
  {
    Context ctx(dir.path(), messages);
    TablesInUse open(ctx, {TableId::Operacio});
    for (int i = 1; i <= 12; ++i)
      add(ctx.file(TableId::Operacio), {.date = *Date::fromYmd(2026, i, 1), .catEgr = i % 2 ? "Gas" : "Agua",
                                        .expenseAccount = "0011", .expense = 100 * i});
  }
  {
    test::RawDb raw(operacio());
    ASSERT_EQ(raw.exec("UPDATE Operacio SET EGRESO = EGRESO * 3, CATEGR = 'Agua' WHERE RECNO % 3 = 0"), SQLITE_OK);
    ASSERT_EQ(raw.exec("UPDATE Operacio SET FECHA = 0 WHERE RECNO = 4"), SQLITE_OK);
    ASSERT_EQ(raw.exec("UPDATE Operacio SET FECHA = FECHA + 65536 WHERE RECNO = 5"), SQLITE_OK);
    ASSERT_EQ(raw.exec("DELETE FROM Operacio WHERE RECNO = 7"), SQLITE_OK);
  }
  EXPECT_EQ(kept(), real());
  {
    test::RawDb raw(operacio());
    ASSERT_EQ(raw.exec("INSERT INTO Operacio (FECHA, CATEGR, EGRESO) VALUES (132779019, 'Gas', 123456)"), SQLITE_OK);
  }
  EXPECT_NE(kept(), real()) << "no trigger follows an insert";
  Context ctx(dir.path(), messages);
  TablesInUse open(ctx, {TableId::Operacio});
  expectKeptAsReal(ctx.file(TableId::Operacio), "a tool's insert, at the next open");
}

// A file of the version before has no sums by month: opened only to read,
// the program sums the records for the same answer; opened for writing,
// the file receives them.
TEST_F(MonthSumsTest, AFileOfTheVersionBeforeIsAnsweredAndThenReceivesThem) {
  {
    Context ctx(dir.path(), messages);
    TablesInUse open(ctx, {TableId::Operacio});
    for (int i = 1; i <= 30; ++i)
      add(ctx.file(TableId::Operacio), {.date = *Date::fromYmd(2025 + i % 2, 1 + i % 12, 1), .catIng = "Sueldo",
                                        .account = i % 4 ? "0011" : "0022", .income = 1000 * i});
  }
  const Rows expected = real();
  {
    test::RawDb raw(operacio());
    test::makeVersion4(raw);
  }
  {
    StoreFile store(tableDef(TableId::Operacio));
    ASSERT_EQ(store.open(operacio().string(), {.readOnly = true}), StoreFile::OpenOutcome::Opened);
    std::vector<fin::MonthSums> got;
    ASSERT_TRUE(store.sumsByMonth(ope::INGRESOCUENTA.index, 2025 * 256 + 1, 2026 * 256 + 12, got));
    Rows rows;
    for (const fin::MonthSums& m : got) rows[{"INGRESOCUENTA", upper(m.value), m.month}] = {m.count, m.sums[0], m.sums[1]};
    EXPECT_EQ(rows, only(expected, "INGRESOCUENTA"));
    // A range takes only its months.
    ASSERT_TRUE(store.sumsByMonth(ope::CATING.index, 2025 * 256 + 3, 2025 * 256 + 3, got));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].month, 2025 * 256 + 3);
    EXPECT_EQ(got[0].count, 3);
  }
  Context ctx(dir.path(), messages);
  TablesInUse open(ctx, {TableId::Operacio});
  expectKeptAsReal(ctx.file(TableId::Operacio), "the file of the version before, opened for writing");
  EXPECT_EQ(test::RawDb(operacio()).scalar("PRAGMA user_version"), kSchemaVersion);
}

// Sums written past the triggers are found by the daily check and summed again.
TEST_F(MonthSumsTest, TheDailyCheckMendsSumsThatDiffer) {
  {
    Context ctx(dir.path(), messages);
    TablesInUse open(ctx, {TableId::Operacio});
    for (int i = 1; i <= 5; ++i) add(ctx.file(TableId::Operacio), {.date = kMar, .catEgr = "Gas", .expense = 10 * i});
  }
  std::vector<std::string> mended;
  std::string error;
  ASSERT_TRUE(kept::checkFiles(dir.path(), {}, mended, error)) << error;
  EXPECT_TRUE(mended.empty());
  {
    test::RawDb raw(operacio());
    ASSERT_EQ(raw.exec("UPDATE Operacio_meses SET EGRESO = EGRESO + 1 WHERE CAMPO = 'CATEGR'"), SQLITE_OK);
  }
  EXPECT_NE(kept(), real());
  ASSERT_TRUE(kept::checkFiles(dir.path(), {}, mended, error)) << error;
  EXPECT_EQ(mended, std::vector<std::string>{"kovar07.tps"});
  EXPECT_EQ(kept(), real());
}

}  // namespace
}  // namespace fin
