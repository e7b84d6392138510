// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up: the command line, the data directory and the drag setting.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "app/daily_backup.h"
#include "app/data_directory.h"
#include "app/drag_setting.h"
#include "app/startup.h"
#include "data/access/context.h"
#include "data/recovery/backup.h"
#include "data/recovery/repair_marks.h"
#include "data/schema/tables.h"
#include "support/raw_db.h"
#include "support/recorded_context.h"
#include "support/recording_presenter.h"
#include "data/store/store_file.h"
#include "support/temp_dir.h"

#include <QAction>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <memory>

namespace fin::app {
namespace {

// The demo count follows its flag as a separate word, and the data directory is accepted both as a
// separate word and joined with "=". A count given as a word, a flag without its value and a bare
// word each leave a non-empty error. An unknown flag is reported without its leading dashes, so
// "--otra" reads "Opción desconocida: otra".
TEST(Arguments, DataDirectoryDemoAndErrors) {
  Arguments a = parseArguments({"finanzas", "--data-dir", "/tmp/x", "--generate-demo", "500"});
  EXPECT_EQ(a.dataDir, std::filesystem::path("/tmp/x"));
  EXPECT_EQ(a.demoOperations, 500);
  EXPECT_TRUE(runsWithoutWindows(a));
  a = parseArguments({"finanzas", "--data-dir=/tmp/y"});
  EXPECT_EQ(a.dataDir, std::filesystem::path("/tmp/y"));
  EXPECT_FALSE(runsWithoutWindows(a));
  EXPECT_FALSE(parseArguments({"finanzas", "--generate-demo", "cero"}).error.empty());
  EXPECT_EQ(parseArguments({"finanzas", "--otra"}).error, "Opción desconocida: otra");
  EXPECT_FALSE(parseArguments({"finanzas", "--data-dir"}).error.empty()) << "a value is missing";
  EXPECT_FALSE(parseArguments({"finanzas", "suelto"}).error.empty());
  EXPECT_TRUE(parseArguments({"finanzas", "--help"}).help);
  EXPECT_TRUE(parseArguments({"finanzas", "--version"}).version);
  EXPECT_TRUE(runsWithoutWindows(parseArguments({"finanzas", "--version"})));
}

// Demonstration data lands only in an empty register, or in a directory named for it.
TEST(Arguments, TheDemoRegisterIsNeverAddedToTheUsersOwnBooks) {
  // Pointing XDG_DATA_HOME at a temporary home makes defaultDataDirectory() resolve inside it, so
  // the user's real register is never touched.
  test::TempDir home;
  // An unset variable is kept as a null array, so the end of the test can unset it again rather
  // than leave it set to an empty value.
  const QByteArray before = qgetenv("XDG_DATA_HOME");
  qputenv("XDG_DATA_HOME", QByteArray::fromStdString(home.path().string()));
  // Each call opens its own context and the Operacio table only for the count, so every count
  // reads what the runs before it left on disk.
  auto operationsIn = [](const std::filesystem::path& dir) {
    test::RecordedContext ctx(dir);
    TablesInUse open(ctx, {TableId::Operacio});
    int64_t n = 0;
    EXPECT_TRUE(ctx.file(TableId::Operacio).reader().countAll(n));
    return n;
  };
  const Arguments demo = parseArguments({"finanzas", "--generate-demo", "30"});
  // The default register starts empty here, so the first run may fill it. After it holds 30
  // operations, the same command is refused with exit code 1 and the count stays at 30.
  EXPECT_EQ(runWithoutWindows(demo), 0) << "an empty register may take it";
  EXPECT_EQ(operationsIn(defaultDataDirectory()), 30);
  EXPECT_EQ(runWithoutWindows(demo), 1) << "the user's own register is refused";
  EXPECT_EQ(operationsIn(defaultDataDirectory()), 30);
  // The same default directory named explicitly with --data-dir is treated as chosen on purpose,
  // so 30 more are added, for a total of 60.
  const Arguments named = parseArguments(
      {"finanzas", "--data-dir", QString::fromStdString(defaultDataDirectory().string()), "--generate-demo", "30"});
  EXPECT_EQ(runWithoutWindows(named), 0) << "a directory given on purpose takes it";
  EXPECT_EQ(operationsIn(defaultDataDirectory()), 60);
  if (before.isNull())
    qunsetenv("XDG_DATA_HOME");
  else
    qputenv("XDG_DATA_HOME", before);
}

// Demonstration data are never appended to a damaged table: the program
// refuses, saying which file to repair, and changes nothing.
TEST(Arguments, TheDemoRegisterIsNeverAppendedToADamagedTable) {
  test::TempDir dir;
  const QString path = QString::fromStdString(dir.path().string());
  // A 3000-operation demo is generated first so the Operacio table has leaf pages that the helper
  // can find and overwrite.
  ASSERT_EQ(runWithoutWindows(parseArguments({"finanzas", "--data-dir", path, "--generate-demo", "3000"})), 0);
  test::overwritePage(dir / "kovar07.tps", test::leafPage(dir / "kovar07.tps", "Operacio", 5).page);
  // The size is taken after the damage, so any later growth of the file would show that something
  // was written.
  const auto before = std::filesystem::file_size(dir / "kovar07.tps");
  EXPECT_EQ(runWithoutWindows(parseArguments({"finanzas", "--data-dir", path, "--generate-demo", "30"})), 1);
  EXPECT_EQ(std::filesystem::file_size(dir / "kovar07.tps"), before);
  // An absent write-ahead log and an empty one both count as nothing written.
  EXPECT_FALSE(std::filesystem::exists(dir / "kovar07.tps-wal") &&
               std::filesystem::file_size(dir / "kovar07.tps-wal") > 0) << "nothing written";
}

// The day's backup says which file was damaged and what to do, and names
// backups dated after today; the others are backed up all the same.
TEST(DailyBackup, SaysWhichFileIsDamagedAndWhichBackupsAreDatedAhead) {
  test::TempDir dir;
  const QString path = QString::fromStdString(dir.path().string());
  ASSERT_EQ(runWithoutWindows(parseArguments({"finanzas", "--data-dir", path, "--generate-demo", "3000"})), 0);
  test::overwritePage(dir / "kovar07.tps", test::leafPage(dir / "kovar07.tps", "Operacio", 5).page);
  // A backup folder dated 2099-01-01 that holds the program's mark file counts as one of its own
  // backups, so it must be reported as dated after today.
  std::filesystem::create_directories(dir / "respaldos" / "2099-01-01");
  std::ofstream(dir / "respaldos" / "2099-01-01" / backup::kMark) << "respaldo\n";  // one the program made
  test::RecordingPresenter presenter;
  Messages messages(presenter);
  DailyBackup backup(dir.path(), messages);
  // The backup runs on its own thread, and wait() must return before the presenter's boxes are
  // read.
  backup.start();
  backup.wait();
  // Exactly two messages are allowed, and in this order: the damaged file first, then the backups
  // dated ahead.
  ASSERT_EQ(presenter.numbers(), (std::vector<uint16_t>{msg::DamagedInBackup, msg::FutureBackups}));
  EXPECT_NE(presenter.boxes[0].text.find("kovar07.tps"), std::string::npos) << presenter.boxes[0].text;
  EXPECT_NE(presenter.boxes[0].text.find("Se reparará"), std::string::npos) << presenter.boxes[0].text;
  EXPECT_TRUE(repair_marks::pending(dir / "kovar07.tps")) << "marked at once for the next start";
  EXPECT_NE(presenter.boxes[1].text.find("2099-01-01"), std::string::npos) << presenter.boxes[1].text;
  EXPECT_TRUE(std::filesystem::exists(dir / "respaldos" / "2099-01-01")) << "told, not removed";
}

// After the day's backup, its thread compares the sums the files keep with
// the records and sums again those that differ.
TEST(DailyBackup, AfterTheBackupSumsThatDifferFromTheRecordsAreSummedAgain) {
  test::TempDir dir;
  const QString path = QString::fromStdString(dir.path().string());
  ASSERT_EQ(runWithoutWindows(parseArguments({"finanzas", "--data-dir", path, "--generate-demo", "3000"})), 0);
  // The first query adds up the cxc records, and the second reads the sums kept in cxc_sumas for
  // CONJUNTO ''. Both are joined as text so that count, IMPORTE and ABONOS can be compared in one
  // string.
  const std::string real = "SELECT count(*) || ' ' || sum(IMPORTE) || ' ' || sum(ABONOS) FROM cxc";
  const std::string kept = "SELECT CUENTA || ' ' || IMPORTE || ' ' || ABONOS FROM cxc_sumas WHERE CONJUNTO = ''";
  {
    test::RawDb raw(dir / "kovar04.tps");
    // The kept sums must match the records before tampering; otherwise the final comparison would
    // prove nothing.
    ASSERT_EQ(raw.text(kept), raw.text(real));
    // Lowering ABONOS by 100 makes only the kept sum wrong, and the records stay as they were.
    ASSERT_EQ(raw.exec("UPDATE cxc_sumas SET ABONOS = ABONOS - 100"), 0);
  }
  test::RecordedMessages recorded;
  DailyBackup backup(dir.path(), recorded.messages);
  backup.start();
  backup.wait();
  EXPECT_TRUE(recorded.presenter.boxes.empty()) << "the records were never wrong: nothing to tell";
  test::RawDb raw(dir / "kovar04.tps");
  // The daily backup's thread must recompute the kept sums until they match the records again.
  EXPECT_EQ(raw.text(kept), raw.text(real));
}

// Files an earlier version left readable by others become the owner's alone
// at start; a link is never followed, so what it points to keeps its mode.
TEST(DataDirectory, FilesLeftReadableByAnEarlierVersionBecomePrivate) {
  test::TempDir home;
  const auto dir = home.path() / "datos";
  const auto day = dir / "respaldos" / "2026-12-10";
  std::filesystem::create_directories(day);
  std::ofstream(dir / "kovar07.tps") << "x";
  std::ofstream(day / "kovar07.tps") << "x";
  std::ofstream(home.path() / "ajeno") << "x";
  std::filesystem::create_symlink(home.path() / "ajeno", dir / "kovar03.tps");
  std::ofstream(dir / "notas.txt") << "x";  // the user's own, beside the data
  using P = std::filesystem::perms;
  // Read and write for the owner and read for group and others form the mode that the program
  // files must lose.
  const P open = P::owner_read | P::owner_write | P::group_read | P::others_read;
  for (const auto& f : {dir / "kovar07.tps", day / "kovar07.tps", home.path() / "ajeno", dir / "notas.txt"})
    std::filesystem::permissions(f, open);
  for (const auto& d : {dir, dir / "respaldos", day})
    std::filesystem::permissions(d, P::owner_all | P::group_read | P::group_exec | P::others_read | P::others_exec);

  EXPECT_EQ(makeExistingFilesPrivate(dir), std::nullopt);
  // symlink_status reads the link's own mode instead of following it to its target.
  auto mode = [](const std::filesystem::path& p) { return std::filesystem::symlink_status(p).permissions(); };
  // Directories end with the owner's bits only and files end with read and write for the owner
  // only. This holds inside the dated backup folder too.
  EXPECT_EQ(mode(dir), P::owner_all);
  EXPECT_EQ(mode(day), P::owner_all);
  EXPECT_EQ(mode(dir / "kovar07.tps"), P::owner_read | P::owner_write);
  EXPECT_EQ(mode(day / "kovar07.tps"), P::owner_read | P::owner_write);
  EXPECT_EQ(mode(home.path() / "ajeno"), open) << "what a link points to is not the program's";
  EXPECT_EQ(mode(dir / "notas.txt"), open) << "a file not the program's is left as it is";
}

// The toolkit's own texts (an entry's context menu) are Spanish, and no
// display name is appended to the windows' titles.
TEST(Translations, TheToolkitSpeaksSpanish) {
  // configureApplication() must run before the toolkit builds any widget, or the context menu
  // below would not be translated.
  configureApplication();
  EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName())
      << "no display name of its own: titles read once";
  QLineEdit edit;
  std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
  QStringList texts;
  // Mnemonic ampersands and the tab-separated shortcut are removed, so a label such as
  // "&Copiar\tCtrl+C" compares as "Copiar".
  for (QAction* a : menu->actions()) texts << a->text().remove('&').section('\t', 0, 0);
  EXPECT_TRUE(texts.contains("Copiar")) << texts.join(", ").toStdString();
  EXPECT_TRUE(texts.contains("Pegar")) << texts.join(", ").toStdString();
}

TEST(DataDirectory, IsCreatedWhenMissing) {
  test::TempDir tmp;
  // Two missing parents are included to show that the whole chain is created.
  const auto dir = tmp / "a" / "b" / "datos";
  EXPECT_EQ(prepareDataDirectory(dir), std::nullopt);
  EXPECT_TRUE(std::filesystem::is_directory(dir));
  // The writable check must remove its own test file, or a fresh directory would not be empty.
  EXPECT_TRUE(std::filesystem::is_empty(dir)) << "the writing check leaves nothing behind";
  EXPECT_TRUE(defaultDataDirectory().string().ends_with("/finanzas"));
}

TEST(DataDirectory, ThatCannotBeCreatedIsRefusedAndLeavesNothing) {
  test::TempDir tmp;
  std::ofstream(tmp / "archivo") << "no soy un directorio";
  // The parent is a regular file, so creating the directory must fail.
  const auto dir = tmp / "archivo" / "datos";
  auto reason = prepareDataDirectory(dir);
  ASSERT_TRUE(reason.has_value());
  EXPECT_NE(reason->find('('), std::string::npos) << "the text carries its code: " << *reason;
  EXPECT_FALSE(std::filesystem::exists(dir));

  // A directory that exists but refuses writing, checked without the superuser's rights.
  if (geteuid() != 0) {
    const auto locked = tmp / "cerrado";
    std::filesystem::create_directory(locked);
    std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_TRUE(prepareDataDirectory(locked).has_value());
    // The owner's rights are given back so the temporary directory can be deleted.
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
  }
}

TEST(DataDirectory, TheWritingCheckNeverFollowsALink) {
  test::TempDir tmp;
  const auto dir = tmp / "datos";
  std::filesystem::create_directory(dir);
  const auto victim = tmp / "ajeno.txt";
  std::ofstream(victim) << "contenido ajeno";
  // Where a check with a fixed name would write, a link to someone else's file.
  std::filesystem::create_symlink(victim, dir / ".finanzas-escritura");
  EXPECT_EQ(prepareDataDirectory(dir), std::nullopt);
  std::ifstream in(victim);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "contenido ajeno");
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++entries;
  EXPECT_EQ(entries, 1u) << "only the link; the check's own file is gone";
}

TEST(DataDirectory, APathLongerThanTheDatabaseAcceptsIsRefusedBeforeAnythingIsCreated) {
  test::TempDir tmp;
  std::filesystem::path dir = tmp.path();
  while (dir.native().size() <= Connection::maxDirectoryPath()) dir /= std::string(50, 'd');
  auto reason = prepareDataDirectory(dir);
  ASSERT_TRUE(reason.has_value());
  EXPECT_NE(reason->find("(36)"), std::string::npos) << *reason;
  // The refusal must come before any directory is created, so the temporary root stays empty.
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}

TEST(Arguments, NotValidInTheLocalesEncodingAreRefusedNeverReplaced) {
  const char* valid[] = {"finanzas", "--data-dir", "/tmp/José Núñez"};
  // The check works on the raw argc and argv bytes, before they are converted to Qt strings.
  EXPECT_EQ(argumentsOutsideLocale(3, valid), std::nullopt);
  const char* latin1[] = {"finanzas", "--data-dir", "/tmp/Jos\xE9"};
  auto refusal = argumentsOutsideLocale(3, latin1);
  ASSERT_TRUE(refusal.has_value());
  // The rejected byte is echoed escaped as \xE9 in the refusal text, so the user sees what was
  // given.
  EXPECT_NE(refusal->find("/tmp/Jos\\xE9"), std::string::npos) << *refusal;
}

// This fake keeps the value in memory and counts every write, so the guard's writes can be
// checked. write() always reports success.
class FakeDragSetting : public DragSetting {
 public:
  explicit FakeDragSetting(int value) : value(value) {}
  int read() override { return value; }
  bool write(int v) override {
    value = v;
    ++writes;
    return true;
  }
  int value;
  int writes = 0;
};

TEST(DragSetting, AnOnSettingIsOffWhileTheProgramRunsAndOnAgainAfter) {
  // Because the setting starts on, the guard writes 0 when built and 1 when destroyed, which makes
  // two writes.
  FakeDragSetting on(1);
  {
    DragSettingGuard guard(on);
    EXPECT_TRUE(guard.switchedOff());
    EXPECT_EQ(on.value, 0);
  }
  EXPECT_EQ(on.value, 1);
  EXPECT_EQ(on.writes, 2);

  FakeDragSetting off(0);
  { DragSettingGuard guard(off); }
  EXPECT_EQ(off.writes, 0) << "a setting that was off is never touched";

  // The platform's own setting reads 0 here, so the guard has nothing to switch off.
  auto linux = platformDragSetting();
  EXPECT_EQ(linux->read(), 0);
  DragSettingGuard guard(*linux);
  EXPECT_FALSE(guard.switchedOff());
}

// The data directory the program creates and the files in it are its owner's alone.
TEST(DataDirectory, WhatTheProgramCreatesIsItsOwnersAlone) {
  // A 0022 umask would normally give 0755 directories and 0644 files. keepNewFilesPrivate() must
  // tighten these to 0700 and 0600.
  const mode_t before = umask(0022);
  keepNewFilesPrivate();
  test::TempDir tmp;
  const auto dir = tmp / "nuevo";
  ASSERT_EQ(prepareDataDirectory(dir), std::nullopt);
  {
    test::RecordedContext ctx(dir);
    // Opening the Bancos table creates its file, BANCOS, in the new directory.
    TablesInUse open(ctx, {TableId::Bancos});
    int64_t n = 0;
    ASSERT_TRUE(ctx.file(TableId::Bancos).reader().countAll(n));
  }
  // The umask is restored before any checks, so a failed assertion cannot leave later tests with
  // this umask.
  umask(before);
  auto mode = [](const std::filesystem::path& p) {
    struct stat st {};
    EXPECT_EQ(stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 0777;
  };
  EXPECT_EQ(mode(dir), 0700u);
  EXPECT_EQ(mode(dir / "BANCOS"), 0600u);
}

}  // namespace
}  // namespace fin::app
