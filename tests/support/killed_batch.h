// SPDX-License-Identifier: GPL-3.0-or-later
// Another copy of the program killed in the middle of a write: a child
// process stores `committed` operations in one batch and commits them, then
// stores more in a second batch that never commits, and is killed (SIGKILL)
// once `beforeKill` of them are stored.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "data/access/context.h"
#include "support/recorded_context.h"
#include "support/recording_presenter.h"

namespace fin::test {

// `add(f, i, committing)` stores the i-th operation of a batch through `f`.
// True when the child was killed as staged.
inline bool killInTheMiddleOfABatch(const std::filesystem::path& dir, int committed, int beforeKill,
                                    const std::function<void(FileAccess& f, int i, bool committing)>& add) {
  int ready[2];
  if (pipe(ready) != 0) return false;
  const pid_t child = fork();
  if (child == 0) {
    test::RecordedContext ctx(dir);
    TablesInUse open(ctx, {TableId::Operacio});
    FileAccess& f = ctx.file(TableId::Operacio);
    if (!f.beginBatch()) _exit(10);
    for (int i = 0; i < committed; ++i) add(f, i, true);
    if (!f.commitBatch() || !f.beginBatch()) _exit(11);
    for (int i = 0;; ++i) {  // a batch that never commits
      add(f, i, false);
      if (i == beforeKill) (void)!write(ready[1], "w", 1);
    }
  }
  close(ready[1]);
  char c = 0;
  const bool reached = read(ready[0], &c, 1) == 1;  // nothing read: the child ended on its own
  close(ready[0]);
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  return reached && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

}  // namespace fin::test
