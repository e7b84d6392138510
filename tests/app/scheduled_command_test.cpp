// SPDX-License-Identifier: GPL-3.0-or-later
// `finanzas --programadas` run as the real program, as a daily timer runs
// it: the automatic occurrences due are posted once (a second run posts
// none), those that ask first are listed as waiting, and one whose account
// was deleted is listed with why and never posted.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <array>
#include <fstream>
#include <iterator>

#include "scheduled/scheduled_fixture.h"
#include "ui/platform.h"

namespace fin {
namespace {

struct ProgramRun {
  int exitCode = -1;
  std::string output;
};

ProgramRun postScheduled(const std::filesystem::path& data) {
  ProgramRun r;
  FILE* pipe = popen((std::string(FINANZAS_PROGRAM) + " --data-dir '" + data.string() + "' --programadas 2>&1").c_str(),
                     "r");
  if (!pipe) return r;
  std::array<char, 4096> buffer{};
  while (size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) r.output.append(buffer.data(), n);
  const int status = pclose(pipe);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

class ScheduledCommand : public test::ScheduledBooks {};

TEST_F(ScheduledCommand, PostsTheAutomaticOnesOnceAndListsTheOthers) {
  const Date start = Date::fromDayCount(ui::today().dayCount() - 2);
  test::addTemplate(ctx, {.description = "Diario", .amount = 1000, .category = "Renta",
                          .rule = "FREQ=DAILY;COUNT=3", .start = start});
  test::addTemplate(ctx, {.description = "Preguntado", .amount = 2000, .category = "Renta",
                          .rule = "FREQ=DAILY;COUNT=1", .start = start, .mode = "PREGUNTAR"});
  test::addTemplate(ctx, {.description = "Sin cuenta", .amount = 3000, .account = "9999-CERRADA",
                          .category = "Renta", .rule = "FREQ=DAILY;COUNT=1", .start = start});

  const ProgramRun first = postScheduled(dir.path());
  EXPECT_EQ(first.exitCode, 0) << first.output;
  EXPECT_NE(first.output.find("Operaciones programadas registradas: 3\n"), std::string::npos) << first.output;
  EXPECT_NE(first.output.find("Pendiente: Preguntado del "), std::string::npos) << first.output;
  EXPECT_NE(first.output.find("Pendiente: Sin cuenta del "), std::string::npos) << first.output;
  EXPECT_NE(first.output.find("9999-CERRADA ya no existe"), std::string::npos) << first.output;
  EXPECT_EQ(operationsNamed("Diario"), 3);

  const ProgramRun second = postScheduled(dir.path());
  EXPECT_EQ(second.exitCode, 0);
  EXPECT_NE(second.output.find("Operaciones programadas registradas: 0\n"), std::string::npos) << second.output;
  EXPECT_EQ(operationsNamed("Diario"), 3) << "nothing posted twice";
  EXPECT_EQ(operationsNamed("Sin cuenta"), 0);
  EXPECT_EQ(operationsNamed("Preguntado"), 0);
}

}  // namespace
}  // namespace fin
