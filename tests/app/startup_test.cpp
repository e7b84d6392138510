// Start-up: the command line, the data directory and the drag setting.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "app/data_directory.h"
#include "app/drag_setting.h"
#include "app/startup.h"
#include "data/store_file.h"
#include "support/temp_dir.h"

namespace fin::app {
namespace {

TEST(Arguments, DataDirectoryDemoAndErrors) {
  Arguments a = parseArguments({"finanzas", "--data-dir", "/tmp/x", "--generate-demo", "500"});
  EXPECT_EQ(a.dataDir, std::filesystem::path("/tmp/x"));
  EXPECT_EQ(a.demoOperations, 500);
  EXPECT_TRUE(runsWithoutWindows(a));
  a = parseArguments({"finanzas", "--data-dir=/tmp/y"});
  EXPECT_EQ(a.dataDir, std::filesystem::path("/tmp/y"));
  EXPECT_FALSE(runsWithoutWindows(a));
  EXPECT_FALSE(parseArguments({"finanzas", "--generate-demo", "cero"}).error.empty());
  EXPECT_FALSE(parseArguments({"finanzas", "--otra"}).error.empty());
  EXPECT_TRUE(parseArguments({"finanzas", "--help"}).help);
}

TEST(DataDirectory, IsCreatedWhenMissing) {
  test::TempDir tmp;
  const auto dir = tmp / "a" / "b" / "datos";
  EXPECT_EQ(prepareDataDirectory(dir), std::nullopt);
  EXPECT_TRUE(std::filesystem::is_directory(dir));
  EXPECT_TRUE(std::filesystem::is_empty(dir)) << "the writing check leaves nothing behind";
  EXPECT_TRUE(defaultDataDirectory().string().ends_with("/finanzas"));
}

TEST(DataDirectory, ThatCannotBeCreatedIsRefusedAndLeavesNothing) {
  test::TempDir tmp;
  std::ofstream(tmp / "archivo") << "no soy un directorio";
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
  while (dir.native().size() <= StoreFile::maxDirectoryPath()) dir /= std::string(50, 'd');
  auto reason = prepareDataDirectory(dir);
  ASSERT_TRUE(reason.has_value());
  EXPECT_NE(reason->find("(36)"), std::string::npos) << *reason;
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}

TEST(Arguments, NotValidInTheLocalesEncodingAreRefusedNeverReplaced) {
  const char* valid[] = {"finanzas", "--data-dir", "/tmp/José Núñez"};
  EXPECT_EQ(argumentsOutsideLocale(3, valid), std::nullopt);
  const char* latin1[] = {"finanzas", "--data-dir", "/tmp/Jos\xE9"};
  auto refusal = argumentsOutsideLocale(3, latin1);
  ASSERT_TRUE(refusal.has_value());
  EXPECT_NE(refusal->find("/tmp/Jos\\xE9"), std::string::npos) << *refusal;
}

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

  auto linux = platformDragSetting();
  EXPECT_EQ(linux->read(), 0);
  DragSettingGuard guard(*linux);
  EXPECT_FALSE(guard.switchedOff());
}

}  // namespace
}  // namespace fin::app
