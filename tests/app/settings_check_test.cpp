// SPDX-License-Identifier: GPL-3.0-or-later
// A damaged settings file never locks the user out of intact books: the
// program offers to restore it from the newest backup that holds a readable
// one (that day's password then opens the books), or says exactly which
// file to restore or remove, and never opens the books without a password.
#include <gtest/gtest.h>

#include "access/configuration.h"
#include "app/settings_check.h"
#include "data/recovery/backup.h"
#include "data/access/context.h"
#include "support/raw_db.h"
#include "support/recorded_context.h"
#include "support/recording_presenter.h"
#include "support/temp_dir.h"

namespace fin::app {
namespace {

using access::Configuration;

class SettingsCheck : public ::testing::Test, protected test::RecordedMessages {
 protected:
  void setPassword(const char* password) {
    Context ctx(dir.path(), messages);
    TablesInUse open(ctx, {TableId::configur});
    Configuration config(ctx);
    ASSERT_TRUE(config.read());
    ASSERT_TRUE(config.finishSetUp(password, "Ana"));
  }
  bool opensWith(const char* password) {
    Context ctx(dir.path(), messages);
    TablesInUse open(ctx, {TableId::configur});
    Configuration config(ctx);
    return config.read() && config.started() && config.passwordMatches(password);
  }
  // The one record lives on the table's root page: garbage is written over it.
  static void damageSettings(const std::filesystem::path& file) {
    int64_t root = 0;
    {
      test::RawDb raw(file);
      root = raw.scalar("SELECT rootpage FROM sqlite_schema WHERE name = 'configur'");
    }
    test::overwritePage(file, root);
  }
  void damageSettings() { damageSettings(dir / "kovar001.tps"); }
  void backUp(int day) {
    backup::Outcome outcome;
    ASSERT_TRUE(backup::backUpDaily(dir.path(), *Date::fromYmd(2026, 12, day), outcome));
  }

  test::TempDir dir;
};

TEST_F(SettingsCheck, ReadableSettingsAndAnEmptyDirectoryGoOnWithoutAWord) {
  EXPECT_TRUE(settingsUsable(dir.path(), messages)) << "nothing made yet: the wizard comes";
  setPassword("uno");
  EXPECT_TRUE(settingsUsable(dir.path(), messages));
  EXPECT_TRUE(presenter.boxes.empty());
}

TEST_F(SettingsCheck, DamagedSettingsAreRestoredFromTheNewestReadableBackupAtTheUsersWord) {
  setPassword("viejo");
  backUp(9);
  setPassword("uno");
  backUp(10);
  setPassword("dos");
  damageSettings();
  // The newest backup's settings are damaged too: the one before it is offered.
  damageSettings(dir / "respaldos/2026-12-10/kovar001.tps");
  presenter.answer({kYes});
  EXPECT_TRUE(settingsUsable(dir.path(), messages));
  ASSERT_EQ(presenter.numbers(), (std::vector<uint16_t>{msg::RestoreSettings}));
  EXPECT_NE(presenter.boxes[0].text.find("2026-12-09"), std::string::npos) << presenter.boxes[0].text;
  EXPECT_TRUE(opensWith("viejo")) << "that day's password";
  EXPECT_FALSE(opensWith("dos"));
  bool keptAside = false;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    keptAside |= e.path().filename().string().starts_with("kovar001.tps.antes-de-restaurar-");
  EXPECT_TRUE(keptAside) << "the damaged file is kept, not removed";
}

TEST_F(SettingsCheck, RefusedOrWithoutABackupTheProgramEndsSayingWhichFile) {
  setPassword("uno");
  backUp(10);
  damageSettings();
  presenter.answer({kNo});
  EXPECT_FALSE(settingsUsable(dir.path(), messages));
  ASSERT_EQ(presenter.numbers(), (std::vector<uint16_t>{msg::RestoreSettings, msg::SettingsUnreadable}));
  EXPECT_NE(presenter.boxes[1].text.find("kovar001.tps"), std::string::npos);
  EXPECT_NE(presenter.boxes[1].text.find("2026-12-10"), std::string::npos) << "names the backup to restore from";

  presenter.clear();
  std::filesystem::remove_all(dir / "respaldos");
  EXPECT_FALSE(settingsUsable(dir.path(), messages));
  ASSERT_EQ(presenter.numbers(), (std::vector<uint16_t>{msg::SettingsUnreadable}));
  EXPECT_NE(presenter.boxes[0].text.find("borre"), std::string::npos) << presenter.boxes[0].text;
  EXPECT_FALSE(opensWith("uno")) << "the damaged file was left as it was";
}

}  // namespace
}  // namespace fin::app
