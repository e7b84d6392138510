// SPDX-License-Identifier: GPL-3.0-or-later
// The steps docs/storage.md gives for getting the records out of a damaged
// file, run as written: the real program with --reparar on a copy a repair
// kept, whose root page is damaged, then the salvaged file put in place of
// the table's file.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <array>
#include <fstream>
#include <iterator>

#include "data/access/context.h"
#include "data/rules/demo_register.h"
#include "data/schema/tables.h"
#include "support/files.h"
#include "support/raw_db.h"
#include "support/recorded_context.h"
#include "support/recording_presenter.h"
#include "support/temp_dir.h"

namespace fin {
namespace {

constexpr int64_t kOperations = 3000;
constexpr const char* kCopy = "kovar07.tps.antes-de-reparar-2026-12-11-093000";

struct ProgramRun {
  int exitCode = -1;
  std::string output;  // stdout and stderr
};

ProgramRun runProgram(const std::string& arguments) {
  ProgramRun run;
  FILE* pipe = popen((std::string(FINANZAS_PROGRAM) + " " + arguments + " 2>&1").c_str(), "r");
  if (!pipe) return run;
  std::array<char, 4096> buffer{};
  while (size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) run.output.append(buffer.data(), n);
  const int status = pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

using test::contents;

class SalvageCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    test::RecordedContext ctx(dir.path());
    DemoSize size;
    size.operations = kOperations;
    ASSERT_TRUE(generateDemoRegister(ctx, size));
  }
  test::TempDir dir;
};

TEST_F(SalvageCommand, TheDocumentedStepsGetEveryRecordOfIntactPagesBack) {
  // A copy a repair kept: the file as it was, its root page overwritten.
  std::filesystem::copy_file(dir / "kovar07.tps", dir / kCopy);
  test::overwritePage(dir / kCopy, test::rootPage(dir / kCopy, "Operacio"));
  const std::string damaged = contents(dir / kCopy);

  // 2. finanzas --data-dir DIRECTORIO --reparar ARCHIVO
  const ProgramRun run = runProgram("--data-dir " + dir.path().string() + " --reparar " + kCopy);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("se salvaron " + std::to_string(kOperations) + " registros y se perdieron 0"),
            std::string::npos)
      << run.output;
  const auto salvaged = dir / (std::string(kCopy) + ".recuperado");
  EXPECT_NE(run.output.find(salvaged.string()), std::string::npos) << run.output;
  EXPECT_EQ(contents(dir / kCopy), damaged) << "the damaged file is never changed";

  // 3. The present file moved away with its -wal and -shm, the salvaged one copied in its place.
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(dir.path().string() + "/kovar07.tps" + suffix);
  std::filesystem::copy_file(salvaged, dir / "kovar07.tps");
  test::RecordedContext ctx(dir.path());
  TablesInUse open(ctx, {TableId::Operacio});
  FileAccess& f = ctx.file(TableId::Operacio);
  int64_t walked = 0;
  ASSERT_TRUE(f.set(ope::KEYCATING));
  while (f.next()) ++walked;
  EXPECT_EQ(walked, kOperations);
  EXPECT_TRUE(ctx.presenter.boxes.empty()) << "a sound file with every key";
}

TEST_F(SalvageCommand, RefusesWhatItCannotSalvageAndWritesNothing) {
  struct Case {
    const char* what;
    std::string file;
    const char* says;
  } cases[] = {
      {"the name of no table", "notas.txt", "no es el de una tabla"},
      {"a file that does not exist", "kovar07.tps.antes-de-reparar-1999-01-01-000000", "no existe"},
  };
  std::ofstream(dir / "notas.txt") << "texto";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramRun run = runProgram("--data-dir " + dir.path().string() + " --reparar " + c.file);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    EXPECT_FALSE(std::filesystem::exists(dir / (c.file + ".recuperado")));
  }
  // A salvage already made is never overwritten.
  std::filesystem::copy_file(dir / "kovar07.tps", dir / kCopy);
  std::ofstream(dir / (std::string(kCopy) + ".recuperado")) << "anterior";
  const ProgramRun again = runProgram("--data-dir " + dir.path().string() + " --reparar " + kCopy);
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_EQ(contents(dir / (std::string(kCopy) + ".recuperado")), "anterior");
}

}  // namespace
}  // namespace fin
