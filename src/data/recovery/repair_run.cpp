// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/recovery/repair_run.h"

#include <system_error>

#include "data/event_log.h"
#include "data/recovery/backup.h"
#include "data/recovery/durable_file.h"
#include "data/recovery/repair_marks.h"

namespace fin {
namespace {

constexpr const char* kTopic = "reparación";

void note(const std::filesystem::path& file, const std::string& text) {
  event_log::write(kTopic, file.filename().string() + ": " + text);
}

// Builds the outcome of a repair that did not finish and logs it with a word chosen by its result;
// nothingReadable is true only when the error text equals TableRepair::kNothingRead.
RepairOutcome ended(const std::filesystem::path& file, RepairOutcome::Result result, Status why) {
  RepairOutcome outcome;
  outcome.result = result;
  outcome.status = std::move(why);
  outcome.nothingReadable = outcome.status.errorText() == TableRepair::kNothingRead;
  note(file, (result == RepairOutcome::Result::Busy      ? "aplazada: "
              : result == RepairOutcome::Result::Stopped ? "detenida: "
                                                         : "no se pudo reparar: ") +
                 outcome.status.errorText());
  return outcome;
}

// Code::Locked means another repair holds the turn (Busy) and Code::Cancelled means the stop
// request was met (Stopped); any other code is Failed.
RepairOutcome::Result failureKind(const Status& s) {
  if (s.code() == Code::Locked) return RepairOutcome::Result::Busy;
  if (s.code() == Code::Cancelled) return RepairOutcome::Result::Stopped;
  return RepairOutcome::Result::Failed;
}

}  // namespace

// The mark is left before anything else and cleared only when diagnose finds no damage or the
// rebuild or salvage succeeds, so any return through ended() keeps it for the next start.
RepairOutcome repairTableFile(const TableDef& def, const std::filesystem::path& file, const std::string& why,
                              const std::function<bool()>& stop) {
  note(file, "dañado: " + why);
  (void)repair_marks::mark(file, why);  // should it fail, the repair goes on all the same
  TableRepair repair(def, file);
  repair.setStopRequest(stop);
  Status s = repair.begin();
  // An early failure returns through ended() with the mark still in place.
  if (!s) return ended(file, failureKind(s), s);
  TableRepair::Damage damage = TableRepair::Damage::None;
  if (s = repair.diagnose(damage); !s) return ended(file, failureKind(s), s);
  RepairOutcome outcome;
  if (damage == TableRepair::Damage::None) {
    repair_marks::clear(file);
    note(file, "las comprobaciones no hallaron daño");
    outcome.result = RepairOutcome::Result::Sound;
    return outcome;
  }
  if (repair.headerDamaged()) note(file, "la primera página (la cabecera) no se puede leer");
  // A copy of the damaged file is kept before rebuildKeys or salvage touches it; should that fail,
  // nothing is changed.
  if (s = repair.keepCopy(outcome.copy); !s) return ended(file, failureKind(s), s);
  note(file, "copia del archivo dañado: " + outcome.copy.string());
  if (damage == TableRepair::Damage::Keys) {
    s = repair.rebuildKeys();
    outcome.result = RepairOutcome::Result::KeysRebuilt;
  } else {
    s = repair.salvage(outcome.salvage);
    outcome.result = RepairOutcome::Result::Salvaged;
  }
  if (!s) {
    // The failed outcome still names the copy already made, since ended() starts from an empty
    // outcome.
    RepairOutcome failed = ended(file, failureKind(s), s);
    failed.copy = outcome.copy;
    return failed;
  }
  repair_marks::clear(file);
  note(file, damage == TableRepair::Damage::Keys ? "claves reconstruidas"
                                                 : "reconstruido: " + TableRepair::describe(outcome.salvage));
  // The newest backup, if made with an older copy standing in, receives the repaired file.
  if (!(stop && stop())) (void)backup::refreshFile(file.parent_path(), file.filename().string());
  return outcome;
}

Restoration stageRestoration(const std::filesystem::path& dataDir, const std::filesystem::path& file) {
  Restoration r;
  const std::filesystem::path staged = file.string() + ".restaurando";
  std::error_code ec;
  std::filesystem::remove(staged, ec);  // left by a restoration cut short
  // The first folder, in the order foldersHolding gives, whose copy succeeds is staged; when none
  // does, the Restoration stays empty.
  for (const std::filesystem::path& folder : backup::foldersHolding(dataDir, file.filename().string())) {
    // A verified copy: the backup's file is never opened in place.
    if (!backup::copyDatabase(folder / file.filename(), staged)) continue;
    r.folder = folder;
    r.staged = staged;
    break;
  }
  return r;
}

std::filesystem::path asideName(const std::filesystem::path& file) {
  // The timestamp keeps a later restoration from reusing the name of an earlier set-aside file.
  return file.string() + ".antes-de-restaurar-" + durable::timestamp();
}

Status commitRestoration(const Restoration& restoration, const std::filesystem::path& file,
                         const std::filesystem::path& aside) {
  std::error_code ec;
  // The damaged file is moved aside first; if that fails, nothing has been changed yet.
  std::filesystem::rename(file, aside, ec);
  if (ec) return Status::error(Code::Failed, ec.message() + " (" + std::to_string(ec.value()) + ")");
  // Its log goes with it: it belongs to the damaged file, never to the restored one.
  for (const char* suffix : {"-wal", "-shm"})
    if (std::filesystem::exists(file.string() + suffix, ec))
      std::filesystem::rename(file.string() + suffix, aside.string() + suffix, ec);
  // If this fails, the mark stays and the damaged file remains under its aside name.
  FIN_RETURN_IF_ERROR(durable::replaceFile(restoration.staged, file));
  repair_marks::clear(file);
  note(file, "restaurado desde " + restoration.folder.string() + "; el dañado quedó en " + aside.string());
  return Status::ok();
}

void abandonRestoration(const Restoration& restoration) {
  std::error_code ec;
  // Only the staged copy is removed; an empty path means nothing was staged.
  if (!restoration.staged.empty()) std::filesystem::remove(restoration.staged, ec);
}

}  // namespace fin
