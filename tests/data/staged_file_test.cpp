// SPDX-License-Identifier: GPL-3.0-or-later
// A file written whole before it takes its name: the faults staged for
// real (a folder that is not there, one that refuses writing, a disk that
// fills up mid-write, the writer giving up) leave the folder as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "data/recovery/durable_file.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace fin {
namespace {

using test::contents;
using test::filesIn;

int inChildProcess(const std::function<int()>& child) {
  const pid_t pid = fork();
  if (pid == 0) _exit(child());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(StagedFile, TakesItsNameOnlyWhenCompleteAndKeepsTheFormerPermissions) {
  test::TempDir dir;
  const auto target = dir / "lista.csv";
  std::ofstream(target) << "la lista de ayer";
  chmod(target.c_str(), 0640);
  durable::StagedFile file(target);
  ASSERT_TRUE(file.open());
  ASSERT_TRUE(file.append("uno;"));
  ASSERT_TRUE(file.append("dos\r\n"));
  EXPECT_EQ(contents(target), "la lista de ayer") << "the target is untouched while the file is written";
  EXPECT_EQ(filesIn(dir.path()).size(), 2u) << "the temporary file stands beside it";
  ASSERT_TRUE(file.commit());
  EXPECT_EQ(contents(target), "uno;dos\r\n");
  EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"lista.csv"});
  struct stat st {};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// Each fault is staged for real; the folder is left as it was, the former
// file whole, and the reason is said in Spanish with its code.
TEST(StagedFile, AFailureLeavesTheFolderAsItWas) {
  struct Case {
    const char* fault;
    std::function<Status(durable::StagedFile&)> write;
    const char* reason;
    bool asNobody = false;
    rlim_t sizeLimit = 0;
  } cases[] = {
      {"the folder refuses writing",
       [](durable::StagedFile& f) { return f.open(); }, "no tiene permiso para escribir en esa carpeta (13)", true},
      {"the disk fills up mid-write",
       [](durable::StagedFile& f) {
         FIN_RETURN_IF_ERROR(f.open());
         FIN_RETURN_IF_ERROR(f.append(std::string(4096, 'x')));
         return f.append(std::string(64 * 1024, 'y'));
       },
       "el archivo excede el tamaño que se le permite escribir (27)", false, 16 * 1024},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    const auto folder = dir / "salida";
    std::filesystem::create_directory(folder);
    const auto target = folder / "lista.csv";
    std::ofstream(target) << "la lista de ayer";
    chmod(dir.path().c_str(), 0755);
    chmod(folder.c_str(), c.asNobody ? 0555 : 0755);
    chmod(target.c_str(), 0644);
    const int code = inChildProcess([&] {
      // Root writes anywhere: a folder that refuses writing is staged for someone else.
      if (c.asNobody && geteuid() == 0 && setuid(65534) != 0) return 10;
      if (c.sizeLimit > 0) {
        signal(SIGXFSZ, SIG_IGN);  // writes beyond the limit fail, as on a full disk
        const rlimit limit{.rlim_cur = c.sizeLimit, .rlim_max = c.sizeLimit};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 11;
      }
      durable::StagedFile file(target);
      const Status s = c.write(file);
      if (s) return 12;
      return s.errorText() == c.reason ? 0 : 13;
    });
    chmod(folder.c_str(), 0755);
    EXPECT_EQ(code, 0) << c.fault;
    EXPECT_EQ(filesIn(folder), std::vector<std::string>{"lista.csv"}) << c.fault;
    EXPECT_EQ(contents(target), "la lista de ayer") << c.fault;
  }
}

TEST(StagedFile, AMissingFolderIsSaidAndCreatesNothing) {
  test::TempDir dir;
  durable::StagedFile file(dir / "no-existe" / "lista.csv");
  const Status s = file.open();
  EXPECT_FALSE(s);
  EXPECT_EQ(s.errorText(), "la carpeta no existe (2)");
  EXPECT_TRUE(filesIn(dir.path()).empty());
}

TEST(StagedFile, AFileGivenUpOrLeftUncommittedLeavesNothing) {
  test::TempDir dir;
  {
    durable::StagedFile file(dir / "a.csv");
    ASSERT_TRUE(file.open());
    ASSERT_TRUE(file.append("medio archivo"));
    file.abandon();
    EXPECT_TRUE(filesIn(dir.path()).empty());
  }
  {
    durable::StagedFile file(dir / "b.csv");
    ASSERT_TRUE(file.open());
    ASSERT_TRUE(file.append("medio archivo"));
  }
  EXPECT_TRUE(filesIn(dir.path()).empty());
}

}  // namespace
}  // namespace fin
