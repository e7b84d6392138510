// SPDX-License-Identifier: GPL-3.0-or-later
// Two real processes on the same files.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <vector>

#include "data/access/context.h"
#include "data/schema/tables.h"
#include "support/raw_db.h"
#include "support/recorded_context.h"
#include "support/recording_presenter.h"
#include "support/temp_dir.h"

namespace fin {
namespace {

// Runs `body` in a child process; returns its exit code.
template <typename F>
pid_t spawn(F body) {
  pid_t pid = fork();
  if (pid == 0) {
    int code = 1;
    try {
      code = body();
    } catch (...) {
    }
    _exit(code);
  }
  return pid;
}

int waitFor(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Primes `count` operations, storing each one, and writes their numbers to `fd`.
int primeOperations(const std::filesystem::path& dir, int count, int fd) {
  test::RecordedContext ctx(dir);
  TablesInUse open(ctx, {TableId::Operacio});
  FileAccess& f = ctx.file(TableId::Operacio);
  for (int i = 0; i < count; ++i) {
    if (!f.prime()) return 2;
    const int32_t id = static_cast<int32_t>(f.buffer().integer(ope::ID));
    if (!f.insert()) return 3;
    if (write(fd, &id, sizeof id) != sizeof id) return 4;
  }
  return ctx.presenter.boxes.empty() ? 0 : 5;
}

// Two copies of the program start at the same moment on an empty directory:
// they take turns creating each file, so they never both fail (before, a
// copy that read the schema between the other's two statements took the
// new file for a foreign one, and a failed creation removed a file the
// other was writing).
TEST(Concurrency, TwoCopiesCreatingTheFilesAtOnceNeverBothFail) {
  for (int round = 0; round < 10; ++round) {
    test::TempDir dir;
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    auto openEverything = [&] {
      char c;
      if (read(go[0], &c, 1) != 1) return 9;
      test::RecordedContext ctx(dir.path());
      for (const TableDef& t : allTables()) {
        TablesInUse open(ctx, {t.id});
        int64_t n = 0;
        if (!ctx.file(t.id).reader().countAll(n)) return 2;
      }
      return ctx.presenter.boxes.empty() ? 0 : 3;
    };
    const pid_t a = spawn(openEverything);
    const pid_t b = spawn(openEverything);
    ASSERT_EQ(write(go[1], "ab", 2), 2);
    const int first = waitFor(a);
    const int second = waitFor(b);
    EXPECT_TRUE(first == 0 || second == 0) << "round " << round << ": " << first << ", " << second;
    close(go[0]);
    close(go[1]);
  }
}

TEST(Concurrency, ConcurrentPrimesReceiveDifferentNumbers) {
  test::TempDir dir;
  {
    test::RecordedContext ctx(dir.path());
    TablesInUse open(ctx, {TableId::Operacio});
    int64_t n = 0;
    ASSERT_TRUE(ctx.file(TableId::Operacio).reader().countAll(n));  // creates the file before the race
  }
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  constexpr int kEach = 150;
  pid_t a = spawn([&] { return primeOperations(dir.path(), kEach, fds[1]); });
  pid_t b = spawn([&] { return primeOperations(dir.path(), kEach, fds[1]); });
  close(fds[1]);
  EXPECT_EQ(waitFor(a), 0);
  EXPECT_EQ(waitFor(b), 0);
  std::vector<int32_t> ids;
  int32_t id;
  while (read(fds[0], &id, sizeof id) == sizeof id) ids.push_back(id);
  close(fds[0]);
  ASSERT_EQ(ids.size(), 2u * kEach);
  std::set<int32_t> unique(ids.begin(), ids.end());
  EXPECT_EQ(unique.size(), ids.size()) << "no number was given twice";
  EXPECT_EQ(*unique.begin(), 1);
  EXPECT_EQ(*unique.rbegin(), 2 * kEach);
}

TEST(Concurrency, AChangeByAnotherProcessIsDetectedNotOverwritten) {
  test::TempDir dir;
  test::RecordedContext ctx(dir.path());
  TablesInUse open(ctx, {TableId::CateIngr});
  FileAccess& f = ctx.file(TableId::CateIngr);
  ASSERT_TRUE(f.buffer().setText(cin::DESCRIPCION, "Sueldo"));
  ASSERT_TRUE(f.insert());
  const int64_t recno = f.currentRecno();
  ASSERT_TRUE(f.fetchRecno(recno));

  pid_t other = spawn([&] {
    test::RecordedContext c(dir.path());
    TablesInUse o(c, {TableId::CateIngr});
    FileAccess& g = c.file(TableId::CateIngr);
    if (!g.fetchRecno(recno)) return 2;
    if (!g.buffer().setDecimal(cin::TOTALINGRESOS, 777)) return 3;
    return c.relation(TableId::CateIngr).update() ? 0 : 4;
  });
  ASSERT_EQ(waitFor(other), 0);

  ASSERT_TRUE(f.buffer().setText(cin::DESCRIPCION, "Salario"));
  EXPECT_EQ(ctx.relation(TableId::CateIngr).update().code(), Code::Changed);
  EXPECT_EQ(ctx.presenter.numbers(), std::vector<uint16_t>{8});
  EXPECT_EQ(f.buffer().text(cin::DESCRIPCION), "Sueldo");
  EXPECT_EQ(f.buffer().decimal(cin::TOTALINGRESOS), 777);
}

TEST(Concurrency, AWriterKilledInsideATransactionLeavesTheFileAsBefore) {
  test::TempDir dir;
  {
    test::RecordedContext ctx(dir.path());
    TablesInUse open(ctx, {TableId::Bancos});
    FileAccess& f = ctx.file(TableId::Bancos);
    for (int i = 0; i < 10; ++i) {
      f.buffer().clear();
      ASSERT_TRUE(f.buffer().setText(ban::NOMBRE, "Banco " + std::to_string(i)));
      ASSERT_TRUE(f.insert());
    }
  }
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t writer = spawn([&] {
    sqlite3* db = nullptr;
    sqlite3_open((dir.path() / "BANCOS").c_str(), &db);
    sqlite3_exec(db, "BEGIN IMMEDIATE; DELETE FROM Bancos; INSERT INTO Bancos (NOMBRE) VALUES ('a medias');",
                 nullptr, nullptr, nullptr);
    char c = 'x';
    (void)!write(ready[1], &c, 1);
    pause();  // killed here, in the middle of the transaction
    return 0;
  });
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  kill(writer, SIGKILL);
  EXPECT_EQ(waitFor(writer), -1);

  test::RecordedContext ctx(dir.path());
  TablesInUse open(ctx, {TableId::Bancos});
  FileAccess& f = ctx.file(TableId::Bancos);
  int64_t n = 0;
  ASSERT_TRUE(f.reader().countAll(n));
  EXPECT_EQ(n, 10);
  f.buffer().clear();
  ASSERT_TRUE(f.buffer().setText(ban::NOMBRE, "Banco 3"));
  EXPECT_TRUE(f.fetch(ban::KEYNOMBRE));
  ASSERT_TRUE(f.buffer().setText(ban::NOTAS, "después"));
  EXPECT_TRUE(ctx.relation(TableId::Bancos).update()) << "the dead writer's lock is gone";
  EXPECT_TRUE(ctx.presenter.boxes.empty());
}

// A child process that primes a new operation, as "Nuevo" does, reports
// its number through `fd` and then waits, its form open, until it is killed.
pid_t holdReservation(const std::filesystem::path& dir, int fd) {
  return spawn([&] {
    test::RecordedContext ctx(dir);
    TablesInUse open(ctx, {TableId::Operacio});
    FileAccess& f = ctx.file(TableId::Operacio);
    if (!f.prime()) return 2;
    const int32_t id = static_cast<int32_t>(f.buffer().integer(ope::ID));
    if (write(fd, &id, sizeof id) != sizeof id) return 3;
    pause();
    return 0;
  });
}

int32_t readNumber(int fd) {
  int32_t id = 0;
  EXPECT_EQ(read(fd, &id, sizeof id), static_cast<ssize_t>(sizeof id));
  return id;
}

bool hasOperation(FileAccess& f, int32_t id) {
  f.buffer().clear();
  EXPECT_TRUE(f.buffer().setInteger(ope::ID, id));
  return f.fetch(ope::KEYID).isOk();
}

TEST(Concurrency, AReservationWhoseProgramWasKilledGoesAtTheNextStartWhileALiveOneStays) {
  test::TempDir dir;
  {
    test::RecordedContext ctx(dir.path());
    TablesInUse open(ctx, {TableId::Operacio});
    int64_t n = 0;
    ASSERT_TRUE(ctx.file(TableId::Operacio).reader().countAll(n));
  }
  {
    // A bare record that no program reserved (another tool wrote it) is never taken for one.
    test::RawDb raw(dir / "kovar07.tps");
    ASSERT_EQ(raw.exec("INSERT INTO Operacio (ID, TIPO, FORMA) VALUES (99, 'INGRESO', 'EFECTIVO')"), SQLITE_OK);
  }
  int numbers[2];
  ASSERT_EQ(pipe(numbers), 0);
  const pid_t killed = holdReservation(dir.path(), numbers[1]);
  const int32_t killedId = readNumber(numbers[0]);
  const pid_t alive = holdReservation(dir.path(), numbers[1]);
  const int32_t aliveId = readNumber(numbers[0]);
  EXPECT_NE(killedId, aliveId);
  kill(killed, SIGKILL);
  EXPECT_EQ(waitFor(killed), -1);

  test::RecordedContext ctx(dir.path());
  TablesInUse open(ctx, {TableId::Operacio});
  FileAccess& f = ctx.file(TableId::Operacio);
  int64_t n = 0;
  ASSERT_TRUE(f.reader().countAll(n));
  EXPECT_EQ(n, 2) << "the killed program's reservation went at this start";
  EXPECT_FALSE(hasOperation(f, killedId));
  EXPECT_TRUE(hasOperation(f, aliveId)) << "the running program's reservation is never touched";
  EXPECT_TRUE(hasOperation(f, 99));

  kill(alive, SIGKILL);
  EXPECT_EQ(waitFor(alive), -1);
  ASSERT_TRUE(f.prime()) << "the next prime removes what the second left";
  EXPECT_FALSE(hasOperation(f, aliveId));
  ASSERT_TRUE(f.reader().countAll(n));
  EXPECT_EQ(n, 2) << "the bare record and this prime's own reservation";
  EXPECT_TRUE(ctx.presenter.boxes.empty());
  close(numbers[0]);
  close(numbers[1]);
}

// Another process holds the file locked (a tool in exclusive mode). The
// open waits the lock recovery time once, then reports the lock as such.
TEST(Concurrency, AFileHeldLockedIsReportedAsLockedAfterOneWait) {
  test::TempDir dir;
  {
    test::RecordedContext ctx(dir.path());
    TablesInUse open(ctx, {TableId::Bancos});
    int64_t n = 0;
    ASSERT_TRUE(ctx.file(TableId::Bancos).reader().countAll(n));
  }
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = spawn([&] {
    test::RawDb raw(dir / "BANCOS");
    if (raw.exec("PRAGMA locking_mode = EXCLUSIVE") != SQLITE_OK) return 2;
    if (raw.exec("BEGIN EXCLUSIVE; INSERT INTO Bancos (NOMBRE) VALUES ('a medias')") != SQLITE_OK) return 3;
    char c = 'x';
    if (write(ready[1], &c, 1) != 1) return 4;
    pause();
    return 0;
  });
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);

  test::RecordedContext ctx(dir.path());
  TablesInUse open(ctx, {TableId::Bancos});
  const auto start = std::chrono::steady_clock::now();
  Status s = ctx.file(TableId::Bancos).use();
  const auto waited = std::chrono::steady_clock::now() - start;
  kill(holder, SIGKILL);
  waitFor(holder);
  EXPECT_EQ(s.code(), Code::Locked);
  ASSERT_EQ(ctx.presenter.numbers(), std::vector<uint16_t>{26}) << "not message 2, write access refused";
  EXPECT_NE(ctx.presenter.boxes[0].text.find("bloqueada por otro usuario"), std::string::npos) << ctx.presenter.boxes[0].text;
  EXPECT_LT(waited, std::chrono::milliseconds(2 * kLockRecoveryMs - 1000)) << "one wait, not a second for reading";
  close(ready[0]);
  close(ready[1]);
}

}  // namespace
}  // namespace fin
