// SPDX-License-Identifier: GPL-3.0-or-later
// Another program holding a data file's write lock: a child process begins
// an immediate transaction on the file and keeps it until released.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "support/raw_db.h"

namespace fin::test {

class HeldWriteLock {
 public:
  // Returns once the child holds the lock, or failed to take it (held()).
  explicit HeldWriteLock(const std::filesystem::path& file) {
    int ready[2];
    if (pipe(ready) != 0 || pipe(release_) != 0) return;
    child_ = fork();
    if (child_ == 0) {
      RawDb db(file);
      char c = db.exec("BEGIN IMMEDIATE") == 0 ? 'y' : 'n';
      (void)!write(ready[1], &c, 1);
      (void)!read(release_[0], &c, 1);
      _exit(0);
    }
    char c = 0;
    held_ = read(ready[0], &c, 1) == 1 && c == 'y';
    close(ready[0]);
    close(ready[1]);
  }
  ~HeldWriteLock() { release(); }
  HeldWriteLock(const HeldWriteLock&) = delete;
  HeldWriteLock& operator=(const HeldWriteLock&) = delete;

  bool held() const { return held_; }
  // Ends the child's transaction and waits for it to end.
  void release() {
    if (child_ <= 0) return;
    const char c = 'r';
    (void)!write(release_[1], &c, 1);
    waitpid(child_, nullptr, 0);
    child_ = 0;
    held_ = false;
  }

 private:
  pid_t child_ = 0;
  int release_[2] = {-1, -1};
  bool held_ = false;
};

}  // namespace fin::test
