// The daily backup on real files: made, verified and restored; once a day,
// the last seven kept; a backup that fails is reported and changes nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>

#include "data/backup.h"
#include "data/context.h"
#include "data/demo_register.h"
#include "data/tables.h"
#include "support/raw_db.h"
#include "support/recording_presenter.h"
#include "support/temp_dir.h"

namespace fin {
namespace {

using test::RawDb;

Date day(int month, int d) { return *Date::fromYmd(2026, month, d); }

class BackupTest : public ::testing::Test {
 protected:
  BackupTest() : messages(presenter) {
    Context ctx(dir.path(), messages);
    DemoSize size;
    size.operations = 2000;
    EXPECT_TRUE(generateDemoRegister(ctx, size));
    for (const TableDef& t : allTables()) {  // every file, the empty ones too
      TablesInUse open(ctx, {t.id});
      EXPECT_TRUE(ctx.file(t.id).countAll(counts[t.label]));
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

  std::set<std::string> entries(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
  }

  test::TempDir dir;
  test::RecordingPresenter presenter;
  Messages messages;
  std::map<std::string_view, int64_t> counts;
};

TEST_F(BackupTest, IsMadeVerifiedAndRestored) {
  backup::Outcome outcome;
  ASSERT_TRUE(backup::backUpDaily(dir.path(), day(12, 11), outcome));
  EXPECT_TRUE(outcome.made);
  EXPECT_EQ(outcome.folder, dir / "respaldos" / "2026-12-11");
  EXPECT_EQ(outcome.files, 16);
  std::set<std::string> expected;
  for (const TableDef& t : allTables()) expected.insert(std::string(t.diskName));
  EXPECT_EQ(entries(outcome.folder), expected) << "one file each, no log beside them";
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
      ASSERT_TRUE(ope.remove());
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
    ASSERT_TRUE(ctx.file(t.id).countAll(n));
    EXPECT_EQ(n, counts[t.label]) << t.label;
  }
  TablesInUse open(ctx, {TableId::Operacio});
  ASSERT_TRUE(ctx.file(TableId::Operacio).prime()) << "the restored file is written to as before";
  EXPECT_TRUE(presenter.boxes.empty());
  RawDb restored(dir / "kovar07.tps");
  EXPECT_EQ(restored.text("PRAGMA journal_mode"), "wal");
}

TEST_F(BackupTest, IsMadeOnceADayAndTheLastSevenDaysAreKept) {
  const auto root = dir / "respaldos";
  for (int d = 1; d <= 8; ++d) std::filesystem::create_directories(root / ("2026-11-0" + std::to_string(d)));
  std::filesystem::create_directories(root / "mis-notas");
  std::filesystem::create_directories(root / ".2026-11-08.parcial-12345");  // a backup cut short another day
  backup::Outcome outcome;
  ASSERT_TRUE(backup::backUpDaily(dir.path(), day(12, 11), outcome));
  EXPECT_TRUE(outcome.made);
  EXPECT_EQ(entries(root), (std::set<std::string>{"2026-11-03", "2026-11-04", "2026-11-05", "2026-11-06", "2026-11-07",
                                                  "2026-11-08", "2026-12-11", "mis-notas"}));

  std::ofstream(outcome.folder / "marca") << "x";
  ASSERT_TRUE(backup::backUpDaily(dir.path(), day(12, 11), outcome));
  EXPECT_FALSE(outcome.made) << "the day's backup is there already";
  EXPECT_TRUE(std::filesystem::exists(outcome.folder / "marca")) << "and left alone";
}

TEST_F(BackupTest, AFailedBackupIsReportedAndChangesNothing) {
  const auto root = dir / "respaldos";
  for (int d = 1; d <= 8; ++d) std::filesystem::create_directories(root / ("2026-11-0" + std::to_string(d)));
  test::overwritePage(dir / "kovar07.tps", test::leafPage(dir / "kovar07.tps", "Operacio", 10).page);
  backup::Outcome outcome;
  Status s = backup::backUpDaily(dir.path(), day(12, 11), outcome);
  ASSERT_FALSE(s);
  EXPECT_NE(s.errorText().find("kovar07.tps"), std::string::npos) << s.errorText();
  EXPECT_FALSE(outcome.made);
  EXPECT_EQ(outcome.folder, root / "2026-12-11");
  EXPECT_EQ(entries(root).size(), 8u) << "no new folder, nothing partial, no old one removed";

  std::filesystem::remove_all(root);
  std::ofstream(root) << "un archivo donde irían los respaldos";
  EXPECT_FALSE(backup::backUpDaily(dir.path(), day(12, 11), outcome));
}

}  // namespace
}  // namespace fin
