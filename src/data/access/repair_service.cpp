// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/access/repair_service.h"

#include <condition_variable>
#include <map>

#include "data/access/file_access.h"
#include "data/event_log.h"
#include "data/recovery/backup.h"
#include "data/recovery/repair_marks.h"
#include "data/schema/table_words.h"
#include "data/schema/tables.h"

namespace fin {
namespace {

// How long stop() waits for a repair to end before leaving it to end on its own.
constexpr std::chrono::milliseconds kStopWait{10};
// How soon a repair is tried again while a batch keeps the file.
constexpr std::chrono::milliseconds kBatchWait{200};

std::filesystem::path fileOf(const std::filesystem::path& dataDir, TableId table) {
  return dataDir / std::string(tableDef(table).diskName);
}

std::string newestBackupHolding(const std::filesystem::path& dataDir, TableId table) {
  const auto folders = backup::foldersHolding(dataDir, std::string(tableDef(table).diskName));
  return folders.empty() ? std::string() : folders.front().string();
}

// What the user does about the records a salvage lost.
std::string aboutTheLost(const std::filesystem::path& dataDir, TableId table, const TableRepair::Salvage& salvage) {
  const std::string newest = newestBackupHolding(dataDir, table);
  if (salvage.lostKnown && salvage.lost == 0) return "No se perdió ningún registro: no tiene que hacer nada.";
  const std::string where =
      newest.empty() ? "No hay un respaldo donde buscarlos: revise qué falta."
                     : "Puede buscarlos en el respaldo más reciente, en " + newest +
                           " (vea «Si algo falla» en la documentación para abrirlo sin tocar sus datos).";
  if (!salvage.lostKnown) return "No se pudo saber si se perdió alguno. " + where;
  return "Los registros perdidos no se pueden leer del archivo dañado. " + where;
}

// Why no repair succeeded, in the user's words (the store's own are in the log).
std::string plainReason(const Status& why) {
  const std::string& text = why.errorText();
  if (why.code() == Code::Locked) return "otra copia del programa, u otro programa, lo tiene abierto";
  if (why.code() == Code::Duplicate || text.find("restricción") != std::string::npos)
    return "dos de sus registros tienen el mismo valor en una clave que no admite repetidos";
  if (text.find("lleno") != std::string::npos) return "el disco está lleno";
  return "no se pudo completar la reparación (el detalle quedó en el archivo " + std::string(event_log::kFileName) +
         " de su directorio de datos)";
}

// A file no record of which could be read: its newest sound backup, at the
// user's word. True when it took the damaged file's place.
bool offerRestoration(Messages& messages, const std::filesystem::path& dataDir, TableId table) {
  const std::filesystem::path file = fileOf(dataDir, table);
  MessageArgs a;
  a.message = capitalized(dataWithFile(table));
  const Restoration restoration = stageRestoration(dataDir, file);
  if (!restoration.folder.empty()) {
    const std::filesystem::path aside = asideName(file);
    a.field = restoration.folder.string();
    a.file = aside.string();
    if (messages.raise(msg::RestoreFromBackup, a)) {
      const Status restored = commitRestoration(restoration, file, aside);
      if (restored) return true;
      event_log::write("reparación", file.filename().string() + ": no se pudo restaurar: " + restored.errorText());
    }
    abandonRestoration(restoration);
    a.field = "Para usarlo de nuevo, cierre el programa y póngalo como estaba en el respaldo " +
              restoration.folder.string() + " (vea «Si algo falla» en la documentación).";
  } else {
    a.field = "No hay un respaldo con una copia sana de él. Puede quitarlo del directorio de datos para empezar uno "
              "vacío, o intentar recuperar lo que se pueda con «finanzas --reparar " + file.filename().string() +
              "».";
  }
  (void)messages.raise(msg::Unrecoverable, a);
  return false;
}

std::mutex& registryGuard() {
  static auto* m = new std::mutex;  // never destroyed: a repair's thread may outlive the statics
  return *m;
}

std::map<std::filesystem::path, RepairService*>& registry() {
  static auto* services = new std::map<std::filesystem::path, RepairService*>;
  return *services;
}

std::filesystem::path registryKey(const std::filesystem::path& dir) {
  std::error_code ec;
  return std::filesystem::absolute(dir, ec).lexically_normal();
}

}  // namespace

bool tellRepairOutcome(Messages& messages, const std::filesystem::path& dataDir, TableId table,
                       const RepairOutcome& outcome) {
  MessageArgs a;
  a.message = capitalized(dataWithFile(table));
  a.file = outcome.copy.string();
  switch (outcome.result) {
    case RepairOutcome::Result::Sound: return true;
    case RepairOutcome::Result::Stopped: return false;
    case RepairOutcome::Result::KeysRebuilt: (void)messages.raise(msg::KeysRepaired, a); return true;
    case RepairOutcome::Result::Salvaged:
      a.errorText = TableRepair::describe(outcome.salvage);
      a.field = aboutTheLost(dataDir, table, outcome.salvage);
      (void)messages.raise(msg::Salvaged, a);
      return true;
    case RepairOutcome::Result::Busy:
      a.errorText = plainReason(outcome.status);
      a.field = "Se reparará solo en cuanto lo suelte: cierre las demás copias del programa si no las usa.";
      (void)messages.raise(msg::OpenedReadOnly, a);
      return false;
    case RepairOutcome::Result::Failed:
      if (outcome.nothingReadable) return offerRestoration(messages, dataDir, table);
      a.errorText = plainReason(outcome.status);
      a.field = "Se intentará de nuevo la próxima vez que abra el programa.";
      if (const std::string newest = newestBackupHolding(dataDir, table); !newest.empty())
        a.field += " Si sigue así, póngalo como estaba en el respaldo " + newest +
                   " (vea «Si algo falla» en la documentación).";
      (void)messages.raise(msg::OpenedReadOnly, a);
      return false;
  }
  return false;
}

void repairPendingFiles(const std::filesystem::path& dataDir, Messages& messages) {
  for (TableId table : repair_marks::pendingIn(dataDir)) {
    const RepairOutcome outcome =
        repairTableFile(tableDef(table), fileOf(dataDir, table), "reparación pendiente de una sesión anterior");
    if (outcome.result != RepairOutcome::Result::Busy) (void)tellRepairOutcome(messages, dataDir, table, outcome);
  }
}

// --- the service ---

struct RepairService::Shared {
  std::mutex guard;
  bool alive = true;  // the service exists: its posted tasks may reach it
  std::atomic<bool> stop{false};
  bool working = false;  // the repair's thread has not ended its work
  std::condition_variable ended;
  Post post;
  // Runs `task` on the owning thread once, if the service is still there.
  void toService(std::chrono::milliseconds delay, std::function<void()> task, const std::shared_ptr<Shared>& self) {
    std::lock_guard lock(guard);
    if (!alive) return;
    post(delay, [self, task = std::move(task)] {
      if (self->alive) task();  // the owning thread: the service cannot go meanwhile
    });
  }
};

RepairService::RepairService(std::filesystem::path dataDir, Messages& messages, Post post)
    : dataDir_(std::move(dataDir)), messages_(messages), shared_(std::make_shared<Shared>()),
      owner_(std::this_thread::get_id()) {
  shared_->post = std::move(post);
  std::lock_guard lock(registryGuard());
  registry()[registryKey(dataDir_)] = this;
}

RepairService::~RepairService() {
  stop();
  {
    std::lock_guard lock(shared_->guard);
    shared_->alive = false;
  }
  std::lock_guard lock(registryGuard());
  auto it = registry().find(registryKey(dataDir_));
  if (it != registry().end() && it->second == this) registry().erase(it);
}

RepairService* RepairService::find(const std::filesystem::path& dataDir) {
  std::lock_guard lock(registryGuard());
  auto it = registry().find(registryKey(dataDir));
  return it == registry().end() ? nullptr : it->second;
}

RepairService* RepairService::of(const std::filesystem::path& dataDir) {
  RepairService* service = find(dataDir);
  return service && service->active_ ? service : nullptr;
}

void RepairService::activate() {
  active_ = true;
  startNext();
}

void RepairService::damaged(TableId table, const std::string& why) {
  // Marked at once: should the program end before the repair, the next start makes it.
  (void)repair_marks::mark(fileOf(dataDir_, table), why);
  event_log::write("reparación", std::string(tableDef(table).diskName) + ": dañado: " + why);
  auto enqueue = [this, table] {
    if (queued_.contains(table) || repairing_.contains(table)) return;
    readAsItIs_.erase(table);
    queue_.push_back(table);
    queued_.insert(table);
    startNext();
  };
  if (std::this_thread::get_id() == owner_) enqueue();
  else shared_->toService(std::chrono::milliseconds(0), enqueue, shared_);
}

bool RepairService::underRepair(TableId table) const { return queued_.contains(table) || repairing_.contains(table); }

bool RepairService::readAsItIs(TableId table) const { return readAsItIs_.contains(table); }

bool RepairService::busy() const { return !queue_.empty() || !repairing_.empty() || !retrying_.empty(); }

void RepairService::tellUnderWay(TableId table) {
  if (!toldUnderWay_.insert(table).second) return;
  MessageArgs a;
  a.message = capitalized(dataWithFile(table));
  (void)messages_.raise(msg::RepairUnderWay, a);
}

void RepairService::onRepaired(std::function<void(TableId)> listener) { listeners_.push_back(std::move(listener)); }

// Every access object lets go of the file, or the repair waits for the one
// in a batch to end it.
void RepairService::attempt(TableId table) {
  if (worker_.joinable() || shared_->stop) return;
  std::vector<FileAccess*> files = FileAccess::instances(dataDir_, table);
  for (FileAccess* f : files) {
    if (f->inBatch()) {
      shared_->toService(kBatchWait, [this, table] { attempt(table); }, shared_);
      return;
    }
  }
  for (FileAccess* f : files) (void)f->letGoForRepair();
  std::erase(queue_, table);
  queued_.erase(table);
  repairing_.insert(table);
  {
    std::lock_guard lock(shared_->guard);
    shared_->working = true;
  }
  worker_ = std::thread([this, shared = shared_, dir = dataDir_, table] {
    const TableDef& def = tableDef(table);
    RepairOutcome outcome = repairTableFile(def, fileOf(dir, table), "hallado dañado mientras el programa se usaba",
                                            [shared] { return shared->stop.load(); });
    {
      std::lock_guard lock(shared->guard);
      shared->working = false;
      shared->ended.notify_all();
    }
    // `this` is reached only on the owning thread, and only while the service is there.
    shared->toService(std::chrono::milliseconds(0), [this, table, outcome] { finish(table, outcome); }, shared);
  });
}

void RepairService::finish(TableId table, RepairOutcome outcome) {
  if (worker_.joinable()) worker_.join();
  // Told while the file is still let go of: a restoration may replace it.
  const bool usable = tellRepairOutcome(messages_, dataDir_, table, outcome);
  repairing_.erase(table);
  toldUnderWay_.erase(table);
  if (!usable && outcome.result != RepairOutcome::Result::Stopped) readAsItIs_.insert(table);
  // Every access object opens the file again at its next use: one that
  // opened it meanwhile (as it was) reads the repaired file from now on.
  for (FileAccess* f : FileAccess::instances(dataDir_, table)) {
    (void)f->letGoForRepair();
    f->resumeAfterRepair();
  }
  if (outcome.result == RepairOutcome::Result::Busy && retrying_.insert(table).second) {
    shared_->toService(retryDelay_, [this, table] {
      retrying_.erase(table);
      if (!readAsItIs_.contains(table)) return;  // handed over again meanwhile
      damaged(table, "nuevo intento");
    }, shared_);
  }
  if (usable && outcome.result != RepairOutcome::Result::Sound)
    for (const auto& listener : listeners_) listener(table);
  startNext();
}

void RepairService::startNext() {
  if (active_ && !queue_.empty() && !worker_.joinable()) attempt(queue_.front());
}

void RepairService::stop() {
  shared_->stop = true;
  if (!worker_.joinable()) return;
  std::unique_lock lock(shared_->guard);
  const bool ended = shared_->ended.wait_for(lock, kStopWait, [&] { return !shared_->working; });
  lock.unlock();
  if (ended) worker_.join();
  else worker_.detach();  // it ends on its own, the file released as it was; the mark stays for the next start
}

}  // namespace fin
