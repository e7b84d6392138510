// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/daily_backup.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDate>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "data/access/repair_service.h"
#include "data/event_log.h"
#include "data/recovery/repair_marks.h"
#include "data/schema/table_words.h"
#include "data/schema/tables.h"

namespace fin::app {
namespace {

constexpr const char* kTopic = "respaldo";
// How long "Salir" waits for the backup's thread before leaving it to end on its own.
constexpr std::chrono::milliseconds kStopWait{10};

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

const TableDef* tableOfFile(const std::string& file) {
  for (const TableDef& t : allTables())
    if (t.diskName == file) return &t;
  return nullptr;
}

// Why the backup failed, in the user's words; the store's are in the log.
std::string plainFailure(const Status& s) {
  const std::string& text = s.errorText();
  event_log::write(kTopic, "no se hizo: " + text);
  auto says = [&](std::initializer_list<const char*> words) {
    for (const char* w : words)
      if (text.find(w) != std::string::npos) return true;
    return false;
  };
  if (says({"lleno", "is full", "No space"})) return "el disco está lleno";
  if (says({"ermiso", "ermission"})) return "no se puede escribir en esa carpeta (permiso denegado)";
  if (says({"No es un directorio", "Not a directory", "File exists", "ya existe"}))
    return "en su lugar hay un archivo, no una carpeta";
  return std::string("no se pudo escribir la copia (el detalle quedó en el archivo ") + event_log::kFileName +
         " de su directorio de datos)";
}

// What the user does about a damaged file the backup met, when no repair service takes it.
std::string whatToDo(const backup::DamagedFile& d, const std::filesystem::path& dataDir) {
  const std::string repair = "Se reparará la próxima vez que abra el programa.";
  if (d.standIn.empty())
    return "No había una copia sana anterior en " + (dataDir / backup::kFolder).string() + ". " + repair;
  return "El respaldo de hoy guarda la copia del respaldo " + d.standIn.string() + ". " + repair;
}

}  // namespace

struct DailyBackup::Shared {
  std::mutex guard;
  bool alive = true;     // the DailyBackup exists: its thread may post to it
  bool working = false;  // its thread has not ended its work
  std::condition_variable ended;
  backup::StopSignal stop;
};

DailyBackup::DailyBackup(std::filesystem::path dataDir, Messages& messages)
    : dataDir_(std::move(dataDir)), messages_(messages), shared_(std::make_shared<Shared>()) {}

DailyBackup::~DailyBackup() {
  stop();
  std::lock_guard lock(shared_->guard);
  shared_->alive = false;
}

void DailyBackup::start() {
  if (worker_.joinable()) return;
  {
    std::lock_guard lock(shared_->guard);
    shared_->working = true;
  }
  worker_ = std::thread([this, shared = shared_, dir = dataDir_, day = today()] {
    lowerThisThreadsPriority();
    const auto stopped = [&shared] { return shared->stop.requested(); };
    kept::CheckReport check;
    (void)kept::coverFiles(dir, stopped, check);  // what another tool inserted under old numbers
    backup::Outcome outcome;
    Status s = stopped() ? Status::error(Code::Cancelled) : backup::backUpDaily(dir, day, outcome, shared->stop);
    if (s && outcome.made && !stopped()) (void)kept::checkFiles(dir, stopped, check);
    // A damaged file is marked at once: should the program end first, the next start repairs it.
    for (const backup::DamagedFile& d : outcome.damaged) (void)repair_marks::mark(dir / d.file, d.why);
    for (const kept::CheckReport::Damaged& d : check.damaged) (void)repair_marks::mark(dir / d.file, d.why);
    for (const std::string& file : check.mended)
      event_log::write(kTopic, file + ": las sumas o el índice de textos no coincidían y se rehicieron");
    if (!check.error.empty()) event_log::write(kTopic, "no se comprobó: " + check.error);
    std::lock_guard lock(shared->guard);
    shared->working = false;
    shared->ended.notify_all();
    if (s.code() == Code::Cancelled || !shared->alive) return;
    // Told on the main thread; dropped with this object if it goes first.
    QMetaObject::invokeMethod(this, [this, s, outcome, check] { tell(s, outcome, check); }, Qt::QueuedConnection);
  });
}

void DailyBackup::stop() {
  shared_->stop.request();
  if (!worker_.joinable()) return;
  std::unique_lock lock(shared_->guard);
  const bool ended = shared_->ended.wait_for(lock, kStopWait, [&] { return !shared_->working; });
  lock.unlock();
  if (ended) worker_.join();
  else worker_.detach();  // caught in a write to the disk: it ends on its own; the next backup removes what it wrote
}

void DailyBackup::wait() {
  if (worker_.joinable()) worker_.join();
  QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void DailyBackup::tell(const Status& status, const backup::Outcome& outcome, const kept::CheckReport& check) {
  if (!status) {
    MessageArgs args;
    args.message = outcome.folder.string();
    args.errorText = plainFailure(status);
    (void)messages_.raise(msg::BackupFailed, args);  // information: nothing to answer
  }
  RepairService* repairs = RepairService::find(dataDir_);
  for (const backup::DamagedFile& d : outcome.damaged) {
    const TableDef* def = tableOfFile(d.file);
    if (repairs && def) {
      repairs->damaged(def->id, d.why);
      continue;
    }
    MessageArgs args;
    args.message = def ? capitalized(dataWithFile(def->id)) : d.file;
    args.field = whatToDo(d, dataDir_);
    (void)messages_.raise(msg::DamagedInBackup, args);
  }
  for (const kept::CheckReport::Damaged& d : check.damaged)
    if (const TableDef* def = tableOfFile(d.file); repairs && def) repairs->damaged(def->id, d.why);
  if (outcome.futureDated.empty()) return;
  MessageArgs args;
  for (const auto& folder : outcome.futureDated) args.message += (args.message.empty() ? "" : ", ") + folder.string();
  (void)messages_.raise(msg::FutureBackups, args);
}

}  // namespace fin::app
