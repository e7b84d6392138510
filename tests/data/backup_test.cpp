// SPDX-License-Identifier: GPL-3.0-or-later
// The daily backup on real files: made, verified and restored; once a day,
// the last seven kept; a backup that fails is reported and changes nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "data/recovery/backup.h"
#include "data/access/context.h"
#include "data/rules/demo_register.h"
#include "data/schema/tables.h"
#include "support/demo_books.h"
#include "support/raw_db.h"
#include "support/recorded_context.h"
#include "support/recording_presenter.h"
#include "support/temp_dir.h"

namespace fin {
namespace {

using test::RawDb;

Date day(int month, int d) { return *Date::fromYmd(2026, month, d); }

std::set<std::string> entries(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

class BackupTest : public ::testing::Test, protected test::RecordedMessages {
 protected:
  BackupTest() {
    Context ctx(dir.path(), messages);
    DemoSize size;
    size.operations = 2000;
    EXPECT_TRUE(generateDemoRegister(ctx, size));
    for (const TableDef& t : allTables()) {  // every file, the empty ones too
      TablesInUse open(ctx, {t.id});
      EXPECT_TRUE(ctx.file(t.id).reader().countAll(counts[t.label]));
    }
  }

  std::map<std::string_view, int64_t> countsIn(const std::filesystem::path& folder) {
    std::map<std::string_view, int64_t> found;
    for (const TableDef& t : allTables()) {
      RawDb raw(folder / std::string(t.diskName));
      found[t.label] = raw.scalar("SELECT count(*) FROM \"" + std::string(t.label) + "\"");
    }
    return found;
  }

  test::TempDir dir;
  std::map<std::string_view, int64_t> counts;
};

TEST_F(BackupTest, IsMadeVerifiedAndRestored) {
  backup::Outcome outcome;
  ASSERT_TRUE(backup::backUpDaily(dir.path(), day(12, 11), outcome));
  EXPECT_TRUE(outcome.made);
  EXPECT_EQ(outcome.folder, dir / "respaldos" / "2026-12-11");
  EXPECT_EQ(outcome.files, static_cast<int>(allTables().size()));  // the import log's two files as well
  std::set<std::string> expected{backup::kFingerprints, backup::kMark};
  for (const TableDef& t : allTables()) expected.insert(std::string(t.diskName));
  EXPECT_EQ(entries(outcome.folder), expected) << "one file each, no log beside them, and their states";
  for (const std::string& name : entries(dir.path()))
    EXPECT_FALSE(name.ends_with("-wal")) << name << ": the backup leaves no log behind in the data either";
  EXPECT_EQ(countsIn(outcome.folder), counts);
  for (const TableDef& t : allTables()) {
    RawDb copy(outcome.folder / std::string(t.diskName));
    EXPECT_EQ(copy.text("PRAGMA integrity_check"), "ok") << t.label;
  }

  {  // Work goes on after the backup...
    Context ctx(dir.path(), messages);
    TablesInUse open(ctx, {TableId::Operacio, TableId::Bancos});
    FileAccess& ope = ctx.file(TableId::Operacio);
    ASSERT_TRUE(ope.set(ope::KEYID));
    for (int i = 0; i < 10; ++i) {
      ASSERT_TRUE(ope.next());
      ASSERT_TRUE(ctx.relation(TableId::Operacio).remove());
    }
    FileAccess& ban = ctx.file(TableId::Bancos);
    ban.buffer().clear();
    ASSERT_TRUE(ban.buffer().setText(ban::NOMBRE, "Banco después del respaldo"));
    ASSERT_TRUE(ban.insert());
  }
  // ...then the program is closed and the backup copied back, as the documentation says.
  for (const TableDef& t : allTables())
    std::filesystem::copy_file(outcome.folder / std::string(t.diskName), dir / std::string(t.diskName),
                               std::filesystem::copy_options::overwrite_existing);
  Context ctx(dir.path(), messages);
  for (const TableDef& t : allTables()) {
    TablesInUse open(ctx, {t.id});
    int64_t n = 0;
    ASSERT_TRUE(ctx.file(t.id).reader().countAll(n));
    EXPECT_EQ(n, counts[t.label]) << t.label;
  }
  TablesInUse open(ctx, {TableId::Operacio});
  ASSERT_TRUE(ctx.file(TableId::Operacio).prime()) << "the restored file is written to as before";
  EXPECT_TRUE(presenter.boxes.empty());
  RawDb restored(dir / "kovar07.tps");
  EXPECT_EQ(restored.text("PRAGMA journal_mode"), "wal");
}

// A folder the program made: its mark inside.
void madeByTheProgram(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  std::ofstream(folder / backup::kMark) << "respaldo\n";
}

TEST_F(BackupTest, IsMadeOnceADayAndTheLastSevenDaysAreKept) {
  const auto root = dir / "respaldos";
  for (int d = 1; d <= 8; ++d) madeByTheProgram(root / ("2026-11-0" + std::to_string(d)));
  std::filesystem::create_directories(root / "mis-notas");
  std::filesystem::create_directories(root / ".2026-11-08.parcial-12345");  // a backup cut short another day
  backup::Outcome outcome;
  ASSERT_TRUE(backup::backUpDaily(dir.path(), day(12, 11), outcome));
  EXPECT_TRUE(outcome.made);
  EXPECT_EQ(entries(root), (std::set<std::string>{backup::kLock, "2026-11-03", "2026-11-04", "2026-11-05",
                                                  "2026-11-06", "2026-11-07", "2026-11-08", "2026-12-11",
                                                  "mis-notas"}));

  std::ofstream(outcome.folder / "marca") << "x";
  ASSERT_TRUE(backup::backUpDaily(dir.path(), day(12, 11), outcome));
  EXPECT_FALSE(outcome.made) << "the day's backup is there already";
  EXPECT_TRUE(std::filesystem::exists(outcome.folder / "marca")) << "and left alone";
}

TEST_F(BackupTest, AFailedBackupIsReportedAndChangesNothing) {
  const auto root = dir / "respaldos";
  std::ofstream(root) << "un archivo donde irían los respaldos";  // no folder can be made there
  backup::Outcome outcome;
  const Status s = backup::backUpDaily(dir.path(), day(12, 11), outcome);
  ASSERT_FALSE(s);
  EXPECT_NE(s.errorText().find("respaldos"), std::string::npos) << s.errorText();
  EXPECT_FALSE(outcome.made);
  EXPECT_EQ(outcome.folder, root / "2026-12-11");
  EXPECT_TRUE(std::filesystem::is_regular_file(root)) << "nothing changed";
}

// A damaged file never stops the backup of the others: the day's folder
// holds the sound files and the last sound copy of the damaged one (from
// the newest earlier backup that has it), and a note says so. Without an
// earlier copy the damaged file is left out, and said so.
TEST_F(BackupTest, ADamagedFileDoesNotStopTheBackupOfTheOthers) {
  backup::Outcome sound;
  ASSERT_TRUE(backup::backUpDaily(dir.path(), day(12, 9), sound));
  ASSERT_TRUE(sound.damaged.empty());
  test::overwritePage(dir / "kovar07.tps", test::leafPage(dir / "kovar07.tps", "Operacio", 10).page);

  backup::Outcome outcome;
  ASSERT_TRUE(backup::backUpDaily(dir.path(), day(12, 11), outcome));
  EXPECT_TRUE(outcome.made);
  ASSERT_EQ(outcome.damaged.size(), 1u);
  EXPECT_EQ(outcome.damaged[0].file, "kovar07.tps");
  EXPECT_EQ(outcome.damaged[0].standIn, sound.folder);
  EXPECT_NE(outcome.damaged[0].why.find("kovar07.tps"), std::string::npos);
  EXPECT_EQ(countsIn(outcome.folder), counts) << "every file, the damaged one by its sound copy";
  std::ifstream note(outcome.folder / backup::kDamagedNote);
  const std::string text((std::istreambuf_iterator<char>(note)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("kovar07.tps: dañado el 2026-12-11"), std::string::npos) << text;
  EXPECT_NE(text.find("2026-12-09"), std::string::npos) << text;

  std::filesystem::remove_all(sound.folder);
  std::filesystem::remove_all(outcome.folder);
  ASSERT_TRUE(backup::backUpDaily(dir.path(), day(12, 12), outcome));
  EXPECT_TRUE(outcome.made);
  ASSERT_EQ(outcome.damaged.size(), 1u);
  EXPECT_TRUE(outcome.damaged[0].standIn.empty()) << "no earlier copy to stand in";
  EXPECT_FALSE(std::filesystem::exists(outcome.folder / "kovar07.tps"));
  EXPECT_EQ(outcome.files + 3, static_cast<int>(entries(outcome.folder).size()))
      << "every other file, the note, their states and the folder's mark";
  EXPECT_EQ(counts["cxc"], RawDb(outcome.folder / "kovar04.tps").scalar("SELECT count(*) FROM cxc"));
}

// The seven newest backups by the time they were made are kept, whatever
// their names say: a clock once ahead left seven folders of 2027, which
// are kept and told, and never make the day's backup go.
TEST_F(BackupTest, TheNewestSevenByTimeAreKeptAndFutureFoldersAreToldNotRemoved) {
  const auto root = dir / "respaldos";
  const auto now = std::filesystem::file_time_type::clock::now();
  auto made = [&](const std::string& name, int daysAgo) {
    madeByTheProgram(root / name);
    std::filesystem::last_write_time(root / name, now - std::chrono::hours(24 * daysAgo));
  };
  for (int d = 1; d <= 7; ++d) made("2027-01-0" + std::to_string(d), 60 - d);  // made long ago, dated ahead
  // Names in one order, made in the other: 11-01 is the newest.
  for (int d = 1; d <= 8; ++d) made("2026-11-0" + std::to_string(d), d);
  backup::Outcome outcome;
  ASSERT_TRUE(backup::backUpDaily(dir.path(), day(12, 11), outcome));
  ASSERT_TRUE(outcome.made);
  EXPECT_EQ(entries(root), (std::set<std::string>{backup::kLock, "2026-11-01", "2026-11-02", "2026-11-03", "2026-11-04",
                                                  "2026-11-05", "2026-11-06", "2026-12-11", "2027-01-01",
                                                  "2027-01-02", "2027-01-03", "2027-01-04", "2027-01-05",
                                                  "2027-01-06", "2027-01-07"}));
  EXPECT_EQ(outcome.futureDated.size(), 7u);
  ASSERT_TRUE(backup::backUpDaily(dir.path(), day(12, 12), outcome));
  EXPECT_TRUE(std::filesystem::is_directory(root / "2026-12-11")) << "yesterday's is among the newest";
  EXPECT_TRUE(std::filesystem::is_directory(root / "2026-12-12")) << "the day's backup is never removed";
  EXPECT_FALSE(std::filesystem::exists(root / "2026-11-06")) << "the oldest made goes";
}

std::string contentsOf(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

ino_t inode(const std::filesystem::path& file) {
  struct stat st {};
  return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A file unchanged since the last backup is not copied through SQLite
// again: the day's folder holds a copy of that backup's verified copy, a
// file of its own. A file written since, by the program or by another one,
// is copied anew.
TEST_F(BackupTest, OnlyTheFilesChangedSinceTheLastBackupAreCopied) {
  backup::Outcome first;
  ASSERT_TRUE(backup::backUpDaily(dir.path(), day(12, 10), first));
  EXPECT_EQ(first.carried, 0) << "nothing to carry from";
  {
    Context ctx(dir.path(), messages);
    TablesInUse open(ctx, {TableId::Bancos});
    FileAccess& ban = ctx.file(TableId::Bancos);
    ban.buffer().clear();
    ASSERT_TRUE(ban.buffer().setText(ban::NOMBRE, "Banco después del respaldo"));
    ASSERT_TRUE(ban.insert());
  }
  RawDb(dir / "kovar04.tps").exec("DELETE FROM cxc WHERE RECNO = (SELECT min(RECNO) FROM cxc)");  // another program

  backup::Outcome second;
  ASSERT_TRUE(backup::backUpDaily(dir.path(), day(12, 11), second));
  ASSERT_TRUE(second.made);
  EXPECT_EQ(second.files, static_cast<int>(allTables().size()));
  EXPECT_EQ(second.carried, second.files - 2);
  for (const TableDef& t : allTables()) {
    const std::string name(t.diskName);
    const bool written = t.id == TableId::Bancos || t.id == TableId::cxc;
    EXPECT_NE(inode(second.folder / name), inode(first.folder / name)) << name << ": a copy of its own";
    EXPECT_EQ(contentsOf(second.folder / name) == contentsOf(first.folder / name), !written) << name;
    RawDb copy(second.folder / name);
    EXPECT_EQ(copy.text("PRAGMA integrity_check"), "ok") << name;
  }
  std::map<std::string_view, int64_t> now = counts;
  ++now["Bancos"];
  --now["cxc"];
  EXPECT_EQ(countsIn(second.folder), now);

  std::filesystem::remove_all(first.folder);  // the carried copies are files of their own
  EXPECT_EQ(countsIn(second.folder), now);
  backup::Outcome third;
  ASSERT_TRUE(backup::backUpDaily(dir.path(), day(12, 12), third));
  EXPECT_EQ(third.carried, third.files) << "nothing written since";
}

// One damaged block of one day's copy damages that day only: the copies
// carried into the other days are files of their own, and the next backup,
// which would carry the damaged one, finds it changed and copies the data
// file anew.
TEST_F(BackupTest, ADamagedBlockOfOneDaysCopyLeavesTheOtherDaysSound) {
  backup::Outcome first;
  ASSERT_TRUE(backup::backUpDaily(dir.path(), day(12, 10), first));
  backup::Outcome second;
  ASSERT_TRUE(backup::backUpDaily(dir.path(), day(12, 11), second));
  ASSERT_EQ(second.carried, second.files) << "nothing written between them";
  const auto damagedCopy = second.folder / "kovar07.tps";
  test::overwritePage(damagedCopy, test::leafPage(damagedCopy, "Operacio", 3).page);
  ASSERT_NE(RawDb(damagedCopy).text("PRAGMA integrity_check"), "ok");

  EXPECT_EQ(RawDb(first.folder / "kovar07.tps").text("PRAGMA integrity_check"), "ok") << "the day before";
  EXPECT_EQ(countsIn(first.folder), counts);
  backup::Outcome third;
  ASSERT_TRUE(backup::backUpDaily(dir.path(), day(12, 12), third));
  EXPECT_TRUE(third.damaged.empty()) << "the data file itself is sound";
  EXPECT_EQ(third.carried, third.files - 1) << "every file but the one whose copy went bad";
  EXPECT_EQ(RawDb(third.folder / "kovar07.tps").text("PRAGMA integrity_check"), "ok");
  EXPECT_EQ(countsIn(third.folder), counts);
}

// "respaldos" is a link to a folder of the user's own, with folders named
// by dates: the backups go there, and the rotation removes only the
// folders the program made, never one of the user's, nor a dated name
// that is itself a link.
TEST_F(BackupTest, TheRotationThroughALinkRemovesOnlyTheProgramsOwnFolders) {
  const auto photos = dir / "fotos";
  for (int d = 1; d <= 9; ++d) {
    const auto folder = photos / ("2026-11-0" + std::to_string(d));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "playa.jpg") << "una foto";
  }
  const auto elsewhere = dir / "otra-carpeta";
  madeByTheProgram(elsewhere);  // looks like a backup, but lies elsewhere
  std::filesystem::create_directory_symlink(elsewhere, photos / "2026-11-10");
  std::filesystem::create_directory_symlink(photos, dir / "respaldos");

  for (int d = 1; d <= 9; ++d) {
    backup::Outcome outcome;
    ASSERT_TRUE(backup::backUpDaily(dir.path(), day(12, d), outcome));
    ASSERT_TRUE(outcome.made);
  }
  std::set<std::string> expected{backup::kLock, "2026-11-10"};
  for (int d = 1; d <= 9; ++d) expected.insert("2026-11-0" + std::to_string(d));
  for (int d = 3; d <= 9; ++d) expected.insert("2026-12-0" + std::to_string(d));
  EXPECT_EQ(entries(photos), expected) << "the seven newest of the program's; every one of the user's";
  for (int d = 1; d <= 9; ++d)
    EXPECT_TRUE(std::filesystem::exists(photos / ("2026-11-0" + std::to_string(d)) / "playa.jpg"));
  EXPECT_TRUE(std::filesystem::exists(elsewhere / backup::kMark)) << "never reached through a dated link";
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "respaldos"));
}

// A backup stopped at any of the moments it looks at the request leaves no
// folder, whole or half-written, and the earlier backups as they were; the
// next one is made whole. The register is large enough that its biggest
// file is copied in several steps.
TEST(BackupStop, AStoppedBackupLeavesNothingAndTheNextIsMade) {
  test::TempDir dir;
  ASSERT_TRUE(test::writeDemoRegister(dir.path(), 40000));
  ASSERT_GT(RawDb(dir / "kovar07.tps").scalar("PRAGMA page_count"), 4 * 256) << "several steps of 256 pages";
  const auto root = dir / "respaldos";
  backup::Outcome earlier;
  ASSERT_TRUE(backup::backUpDaily(dir.path(), day(12, 10), earlier));
  RawDb(dir / "kovar07.tps").exec("DELETE FROM Operacio WHERE RECNO = (SELECT min(RECNO) FROM Operacio)");
  const std::set<std::string> before = {"2026-12-10"};

  int looks = 0;  // how often a whole backup looks at the request
  backup::Outcome counted;
  ASSERT_TRUE(backup::backUpDaily(dir.path(), day(12, 11), counted, [&] {
    ++looks;
    return false;
  }));
  ASSERT_GT(counted.carried, 0) << "the files not written since are carried";
  std::filesystem::remove_all(counted.folder);
  ASSERT_GT(looks, 20);
  for (const int stopAt : {1, 2, looks / 4, looks / 2, looks - 1, looks}) {
    int seen = 0;
    backup::Outcome outcome;
    const Status s = backup::backUpDaily(dir.path(), day(12, 11), outcome, [&] { return ++seen >= stopAt; });
    EXPECT_EQ(s.code(), Code::Cancelled) << "stopped at look " << stopAt << " of " << looks;
    EXPECT_FALSE(outcome.made);
    const std::set<std::string> names = entries(root);
    std::set<std::string> expected = before;
    expected.insert(".2026-12-11.detenido-" + std::to_string(getpid()));  // the last stop's, removed by the next backup
    expected.insert(backup::kLock);
    EXPECT_EQ(names, expected) << "stopped at look " << stopAt;
  }
  EXPECT_EQ(RawDb(earlier.folder / "kovar07.tps").text("PRAGMA integrity_check"), "ok");

  backup::Outcome made;
  ASSERT_TRUE(backup::backUpDaily(dir.path(), day(12, 11), made));
  EXPECT_TRUE(made.made);
  EXPECT_EQ(entries(root), (std::set<std::string>{backup::kLock, "2026-12-10", "2026-12-11"}))
      << "what the stops left is gone";
  EXPECT_EQ(RawDb(made.folder / "kovar07.tps").scalar("SELECT count(*) FROM Operacio"), 39999);
}

// Another program writing while the backup copies: each copy is the file at
// one moment, whole and sound, and the writes are not held up.
TEST(BackupStop, WritesOfAnotherProgramDuringTheCopyLeaveEachCopyWhole) {
  test::TempDir dir;
  ASSERT_TRUE(test::writeDemoRegister(dir.path(), 40000));
  RawDb writer(dir / "kovar07.tps");
  const int64_t before = writer.scalar("SELECT count(*) FROM Operacio");
  int writes = 0;
  backup::Outcome outcome;
  ASSERT_TRUE(backup::backUpDaily(dir.path(), day(12, 11), outcome, [&] {
    writes += writer.exec("DELETE FROM Operacio WHERE RECNO = (SELECT min(RECNO) FROM Operacio)") == SQLITE_OK;
    return false;
  }));
  const int64_t after = writer.scalar("SELECT count(*) FROM Operacio");
  ASSERT_EQ(after, before - writes);
  ASSERT_GT(writes, 10);
  RawDb copy(outcome.folder / "kovar07.tps");
  EXPECT_EQ(copy.text("PRAGMA integrity_check"), "ok");
  const int64_t copied = copy.scalar("SELECT count(*) FROM Operacio");
  EXPECT_LT(after, copied) << "written to while it was copied";
  EXPECT_LE(copied, before);
  EXPECT_EQ(copy.scalar("SELECT count(*) FROM Operacio_texto_docsize"), copied) << "its index of the same moment";
}

// A backup cut short by a kill leaves a half-written folder; the next start
// removes it, whatever process now has the number in its name, but never
// while a backup (of a running copy of the program) holds the folder's lock.
TEST_F(BackupTest, AHalfWrittenFolderOfAKilledProgramIsRemoved) {
  const auto root = dir / "respaldos";
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  const std::string dead = ".2026-12-11.parcial-" + std::to_string(gone);
  const std::string taken = ".2026-12-11.parcial-" + std::to_string(getppid());  // a live process, no backup of ours
  for (const std::string& name : {dead, taken}) {
    std::filesystem::create_directories(root / name);
    std::ofstream(root / name / "kovar07.tps") << "a medio escribir";
  }
  {
    // Another copy of the program holds the lock: its backup is under way.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    if (holder == 0) {
      const int fd = ::open((root / backup::kLock).c_str(), O_RDWR | O_CREAT, 0600);
      const bool locked = fd >= 0 && ::flock(fd, LOCK_EX) == 0;
      (void)!::write(ready[1], locked ? "1" : "0", 1);
      pause();
      _exit(0);
    }
    char locked = 0;
    ASSERT_EQ(::read(ready[0], &locked, 1), 1);
    ASSERT_EQ(locked, '1');
    backup::removeAbandoned(dir.path());
    EXPECT_EQ(entries(root), (std::set<std::string>{backup::kLock, dead, taken})) << "a backup is under way";
    backup::Outcome outcome;
    EXPECT_TRUE(backup::backUpDaily(dir.path(), day(12, 11), outcome));
    EXPECT_TRUE(outcome.busy);
    EXPECT_FALSE(outcome.made) << "one backup at a time";
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
  }
  backup::removeAbandoned(dir.path());
  EXPECT_EQ(entries(root), std::set<std::string>{backup::kLock});
}

}  // namespace
}  // namespace fin
