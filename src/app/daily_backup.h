// SPDX-License-Identifier: GPL-3.0-or-later
// The day's backup (data/recovery/backup.h), made while the program runs: started
// once the main window is up, in a thread of its own at the lowest processor
// and disk priority, so that nobody waits on it and "Salir" ends the program
// at once. "Salir" stops a backup still running (it leaves nothing behind and
// is made again at the next start) within milliseconds: the check under way
// is broken off, and a thread caught in a write to the disk is left to end
// on its own (what it wrote goes at the next backup).
//
// The same thread first brings the structures kept beside the tables up to
// date with what another tool inserted (data/kept/daily_check.h), and after a
// backup made compares them with their tables. A file found damaged on the
// way — its copy failed its check, or its pages could not be read — is
// marked for repair at once and handed to the repair service
// (data/access/repair_service.h), which repairs it in the background and
// tells the user; without a service (no windows) it is told with message
// 55. What else it met is told through the message table: a failure with
// message 47, backups dated after today with 56. One made soundly is not
// announced; the details of everything go to the log.
#pragma once

#include <QObject>

#include <filesystem>
#include <memory>
#include <thread>

#include "data/kept/daily_check.h"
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
  // Stops a backup still running: returns within a few milliseconds.
  void stop();
  // Waits for a backup to end on its own and tells what it met.
  void wait();

 private:
  struct Shared;
  void tell(const Status& status, const backup::Outcome& outcome, const kept::CheckReport& check);

  std::filesystem::path dataDir_;
  Messages& messages_;
  std::shared_ptr<Shared> shared_;
  std::thread worker_;
};

}  // namespace fin::app
