// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/daily_backup.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDate>

#include <cstdio>

#include "data/kept/daily_check.h"

namespace fin::app {
namespace {

// The lowest processor priority, and the disk's idle class (ioprio_set has
// no C library wrapper): the backup takes only what the user leaves unused.
void lowerThisThreadsPriority() {
  const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
  (void)::setpriority(PRIO_PROCESS, thread, 19);
  constexpr int kWhoProcess = 1, kIdleClass = 3, kClassShift = 13;
  (void)::syscall(SYS_ioprio_set, kWhoProcess, static_cast<int>(thread), kIdleClass << kClassShift);
}

Date today() {
  const QDate now = QDate::currentDate();
  return *Date::fromYmd(now.year(), now.month(), now.day());
}

// What the user does about a damaged file the backup met.
std::string whatToDo(const backup::DamagedFile& d, const std::filesystem::path& dataDir) {
  const std::string repair = "Ábralo en el programa (su lista) para repararlo";
  if (d.standIn.empty()) return repair + "; no hay una copia sana anterior en " + (dataDir / backup::kFolder).string() + ".";
  return repair + ", o restáurelo desde " + d.standIn.string() + ", cuya copia guarda también el respaldo de hoy.";
}

}  // namespace

DailyBackup::DailyBackup(std::filesystem::path dataDir, Messages& messages)
    : dataDir_(std::move(dataDir)), messages_(messages) {}

DailyBackup::~DailyBackup() { stop(); }

void DailyBackup::start() {
  if (worker_.joinable()) return;
  worker_ = std::jthread([this, day = today()](std::stop_token stopToken) {
    lowerThisThreadsPriority();
    backup::Outcome outcome;
    const auto stopped = [&stopToken] { return stopToken.stop_requested(); };
    const Status s = backup::backUpDaily(dataDir_, day, outcome, stopped);
    if (s.code() == Code::Cancelled) return;
    if (s && outcome.made) checkKeptSums(stopped);
    // Told on the main thread; dropped with this object if the program ends first.
    QMetaObject::invokeMethod(this, [this, s, outcome] { tell(s, outcome); }, Qt::QueuedConnection);
  });
}

// Once a day, after the backup: the sums each large file keeps of itself
// against a real sum, summed again where they differ. A difference means
// something wrote past the file's triggers; the sums are mended, the records
// were never wrong, so the user has nothing to do and is not told.
void DailyBackup::checkKeptSums(const std::function<bool()>& stopped) {
  std::vector<std::string> mended;
  std::string error;
  if (!kept::checkFiles(dataDir_, stopped, mended, error))
    std::fprintf(stderr, "finanzas: no se comprobaron las sumas guardadas: %s\n", error.c_str());
  for (const std::string& file : mended)
    std::fprintf(stderr, "finanzas: las sumas guardadas de %s no coincidían y se sumaron de nuevo\n", file.c_str());
}

void DailyBackup::stop() {
  if (!worker_.joinable()) return;
  worker_.request_stop();
  worker_.join();
}

void DailyBackup::wait() {
  if (worker_.joinable()) worker_.join();
  QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void DailyBackup::tell(const Status& status, const backup::Outcome& outcome) {
  if (!status) {
    MessageArgs args;
    args.message = outcome.folder.string();
    args.errorText = status.errorText();
    (void)messages_.raise(msg::BackupFailed, args);  // information: nothing to answer
    return;
  }
  for (const backup::DamagedFile& d : outcome.damaged) {
    MessageArgs args;
    args.file = d.file;
    args.errorText = d.why;
    args.message = whatToDo(d, dataDir_);
    (void)messages_.raise(msg::DamagedInBackup, args);
  }
  if (outcome.futureDated.empty()) return;
  MessageArgs args;
  for (const auto& folder : outcome.futureDated) args.message += (args.message.empty() ? "" : ", ") + folder.string();
  (void)messages_.raise(msg::FutureBackups, args);
}

}  // namespace fin::app
