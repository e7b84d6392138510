// SPDX-License-Identifier: GPL-3.0-or-later
// The day's backup (data/recovery/backup.h), made while the program runs: started
// once the main window is up, in a thread of its own at the lowest processor
// and disk priority, so that nobody waits on it and "Salir" ends the program
// at once. "Salir" stops a backup still running (it leaves nothing behind and
// is made again at the next start). What a finished one met is told through
// the message table: a failure with message 47, a damaged file with 55,
// backups dated after today with 56. One made soundly is not announced.
// After a backup made, the same thread checks the sums the files keep.
#pragma once

#include <QObject>

#include <filesystem>
#include <functional>
#include <thread>

#include "data/recovery/backup.h"
#include "data/schema/messages.h"

namespace fin::app {

class DailyBackup final : public QObject {
 public:
  DailyBackup(std::filesystem::path dataDir, Messages& messages);
  ~DailyBackup() override;  // stops a backup still running

  // Starts today's backup in its thread unless one was started already;
  // one made earlier today (by this or another copy of the program) is
  // simply found there.
  void start();
  // Stops a backup still running and waits for its thread: never long, as
  // it looks at the request between steps of a few megabytes.
  void stop();
  // Waits for a backup to end on its own and tells what it met.
  void wait();

 private:
  void checkKeptSums(const std::function<bool()>& stopped);
  void tell(const Status& status, const backup::Outcome& outcome);

  std::filesystem::path dataDir_;
  Messages& messages_;
  std::jthread worker_;
};

}  // namespace fin::app
