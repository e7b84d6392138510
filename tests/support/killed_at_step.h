// SPDX-License-Identifier: GPL-3.0-or-later
// Another copy of the program killed between two commits of a write that
// spans two files: a child process does `work` with a step hook
// (data/rules/step_hook.h) that kills it (SIGKILL) when the write reaches
// `step`, so the files hold exactly what a program killed there leaves.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "data/access/context.h"
#include "data/rules/step_hook.h"
#include "support/recording_presenter.h"

namespace fin::test {

// True when the child was killed at `step` (false: it ended on its own).
inline bool killAtStep(const std::filesystem::path& dir, const std::string& step,
                       const std::function<void(Context&)>& work) {
  const pid_t child = fork();
  if (child == 0) {
    setStepHook([step](std::string_view reached) {
      if (reached == step) raise(SIGKILL);
    });
    RecordingPresenter p;
    Messages m(p);
    Context ctx(dir, m);
    work(ctx);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

}  // namespace fin::test
