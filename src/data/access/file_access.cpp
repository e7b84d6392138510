// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/access/file_access.h"

#include <algorithm>
#include <numeric>
#include <utility>

#include <mutex>

#include "data/access/repair_service.h"
#include "data/codecs/record.h"
#include "data/event_log.h"
#include "data/recovery/repair_run.h"
#include "data/schema/table_words.h"

namespace fin {
namespace {

// Messages of the file layer.
// Rows read ahead by a walk: a list's page (up to 30 rows) in one scan for
// ordinary walks, many in quick-scan.
constexpr size_t kReadAhead = 32;
constexpr size_t kQuickScanReadAhead = 1000;
// Reservations of a new number tried before the user is asked.
constexpr int kNumberingAttempts = 3;

const KeyDef* autoNumberKey(const TableDef& def) {
  for (const KeyDef& k : def.keys)
    if (k.autoNumbered()) return &k;
  return nullptr;
}

// Every access object of the process, for a repair to find those of its file.
struct Instances {
  std::mutex guard;
  std::vector<FileAccess*> all;
  std::vector<std::filesystem::path> readOnlyDirs;  // no room left on their disks
};

Instances& everyAccessObject() {
  static auto* list = new Instances;  // never destroyed: a repair's thread may outlive the statics
  return *list;
}

bool sameDirectory(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code ec;
  return std::filesystem::absolute(a, ec).lexically_normal() == std::filesystem::absolute(b, ec).lexically_normal();
}

// The disk is full: told once a run, whatever the table.
std::atomic<bool>& diskFullTold() {
  static std::atomic<bool> told{false};
  return told;
}

void tellDiskFull(Messages& messages, const std::filesystem::path& dataDir) {
  if (diskFullTold().exchange(true)) return;
  event_log::write("apertura", "no queda espacio en el disco de " + dataDir.string() + ": solo lectura");
  MessageArgs a;
  a.file = dataDir.string();
  (void)messages.raise(msg::DiskFull, a);
}

bool readOnlyDir(const std::filesystem::path& dataDir) {
  std::lock_guard lock(everyAccessObject().guard);
  for (const auto& d : everyAccessObject().readOnlyDirs)
    if (sameDirectory(d, dataDir)) return true;
  return false;
}

}  // namespace

void FileAccess::readOnlyBooks(const std::filesystem::path& dataDir, Messages& messages) {
  {
    std::lock_guard lock(everyAccessObject().guard);
    auto& dirs = everyAccessObject().readOnlyDirs;
    if (std::none_of(dirs.begin(), dirs.end(), [&](const auto& d) { return sameDirectory(d, dataDir); }))
      dirs.push_back(dataDir);
  }
  tellDiskFull(messages, dataDir);
}

FileAccess::FileAccess(const TableDef& def, std::filesystem::path dataDir, Messages& messages)
    : def_(def),
      dataDir_(std::move(dataDir)),
      messages_(messages),
      store_(def),
      buffer_(def),
      readCopy_(def),
      everyField_(def.fields.size()) {
  std::iota(everyField_.begin(), everyField_.end(), uint16_t{0});
  std::lock_guard lock(everyAccessObject().guard);
  everyAccessObject().all.push_back(this);
}

FileAccess::~FileAccess() {
  std::lock_guard lock(everyAccessObject().guard);
  std::erase(everyAccessObject().all, this);
}

std::vector<FileAccess*> FileAccess::instances(const std::filesystem::path& dataDir, TableId table) {
  std::lock_guard lock(everyAccessObject().guard);
  std::vector<FileAccess*> found;
  for (FileAccess* f : everyAccessObject().all)
    if (f->id() == table && sameDirectory(f->dataDir_, dataDir)) found.push_back(f);
  return found;
}

bool FileAccess::letGoForRepair() {
  if (store_.inTransaction()) return false;
  store_.close();
  damageAccepted_ = false;
  heldForRepair_ = true;
  return true;
}

void FileAccess::resumeAfterRepair() { heldForRepair_ = false; }

void FileAccess::releaseUse() {
  if (useCount_ == 0) return;
  // Never leave a reservation behind: given back while the table is still in
  // use (a failure was reported; the record's mark then ends with the file).
  if (useCount_ == 1 && reserved_) (void)cancelPrimed();
  if (--useCount_ == 0) {
    walk_ = Walk{};
    store_.close();
    if (marks_) marks_->close();
    damageAccepted_ = false;
    heldForRepair_ = false;
  }
}

MessageArgs FileAccess::args(const Status& s) const {
  MessageArgs a;
  a.file = std::string(def_.diskName);
  a.errorText = s.errorText();
  a.message = s.detail();
  return a;
}

Status FileAccess::report(Status s, uint16_t message, std::string field, std::string detail) {
  if (!detail.empty()) s.withDetail(std::move(detail));
  s.withMessage(message);
  MessageArgs a = args(s);
  a.field = std::move(field);
  (void)messages_.raise(message, a);  // information and fatal kinds have nothing to answer
  return s.markReported();
}

Status FileAccess::checkUse() const {
  if (useCount_ > 0) return Status::ok();
  return Status::error(Code::NotOpen, "La tabla no fue abierta (0)");
}

Status FileAccess::use() {
  Status s = checkUse();
  if (!s) return report(s, msg::NotOpen);
  if (store_.isOpen()) return Status::ok();
  // A file under repair is not to be opened (the repair holds it alone), even by an object made since.
  if (RepairService* service = RepairService::of(dataDir_); service && service->underRepair(id()))
    heldForRepair_ = true;
  if (heldForRepair_) return holdForRepair();
  return physicalOpen();
}

// At most two attempts: a missing file is created, a damaged one repaired,
// and a file that refuses writing is opened for reading only; each then
// opens again once. A lock held by another process has had its wait (the
// lock recovery time) inside the first attempt, so it is reported at once.
Status FileAccess::physicalOpen() {
  const std::string file = path().string();
  StoreOpenOptions options;
  options.readOnly = readOnlyDir(dataDir_);
  bool repairTried = false;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const StoreFile::OpenOutcome outcome = store_.open(file, options);
    switch (outcome) {
      case StoreFile::OpenOutcome::Opened:
        if (quickScan_) store_.connection().setQuickScan(true);
        if (!store_.isReadOnly()) sweepAbandonedReservations();
        return Status::ok();
      case StoreFile::OpenOutcome::Missing: {
        if (readOnlyDir(dataDir_))  // no room to create it: the user was told why nothing is written
          return Status::error(Code::ReadOnly, "No queda espacio en el disco (28)", msg::DiskFull).markReported();
        Status created = store_.create(file);
        if (!created) return report(created, msg::CreateError);
        break;
      }
      case StoreFile::OpenOutcome::AccessRefused:
        (void)report(Status::error(Code::ReadOnly, store_.lastError()), msg::WriteDenied);  // and go on read-only
        options.readOnly = true;
        break;
      case StoreFile::OpenOutcome::DiskFull:
        // Nothing can be written: the books are read as they are, and the user told why, once.
        if (options.frozen) return openFailure(outcome);
        readOnlyBooks(dataDir_, messages_);  // every other file of the books too: nothing is written
        options.frozen = options.readOnly;  // a read-only open failed too: without the log's index
        options.readOnly = true;
        break;
      case StoreFile::OpenOutcome::Damaged: {
        if (options.readOnly)
          return openDamaged(Status::error(Code::ReadOnly, "La tabla está abierta solo para lectura (8)"), false);
        if (repairTried) return openDamaged(Status::error(Code::Failed, store_.lastError()), false);
        repairTried = true;
        FIN_RETURN_IF_ERROR(repairDamage(store_.lastError()));
        if (store_.isOpen()) return Status::ok();  // no repair succeeded: open as it is, for reading
        break;
      }
      case StoreFile::OpenOutcome::Locked:
      case StoreFile::OpenOutcome::Link:
      case StoreFile::OpenOutcome::Failed:
        return openFailure(outcome);
    }
  }
  return report(Status::error(Code::Failed, store_.lastError()), msg::OpenError);
}

Status FileAccess::openFailure(StoreFile::OpenOutcome outcome) {
  if (outcome != StoreFile::OpenOutcome::Link)
    return report(Status::error(outcome == StoreFile::OpenOutcome::Locked ? Code::Locked : Code::Failed,
                                store_.lastError()),
                  msg::OpenError);
  MessageArgs a;
  a.message = capitalized(dataWithFile(id()));
  a.file = path().string();
  a.errorText = store_.lastError();  // where the link leads
  event_log::write("apertura", a.file + " es un enlace a " + a.errorText + ": no se abre");
  (void)messages_.raise(msg::LinkedDataFile, a);
  return Status::error(Code::Failed, "El archivo es un enlace (40)", msg::LinkedDataFile).markReported();
}

Status FileAccess::repairDamage(const std::string& why) {
  store_.close();
  if (RepairService* service = RepairService::of(dataDir_)) {
    if (service->readAsItIs(id()))  // no repair can be made now: told when it was tried
      return openDamaged(Status::error(Code::Failed, why), true);
    service->damaged(id(), why);
    heldForRepair_ = true;
    return holdForRepair();
  }
  const RepairOutcome outcome = repairTableFile(def_, path(), why);
  if (tellRepairOutcome(messages_, dataDir_, id(), outcome)) return Status::ok();
  return openDamaged(outcome.status, true);
}

// The file is the repair service's until its repair ends: a use fails,
// saying once that it is being repaired.
Status FileAccess::holdForRepair() {
  if (RepairService* service = RepairService::of(dataDir_); service && service->underRepair(id())) {
    service->tellUnderWay(id());
    return Status::error(Code::Locked, "La tabla se está reparando (5)", msg::RepairUnderWay).markReported();
  }
  heldForRepair_ = false;  // its repair is over: opened as any file
  return physicalOpen();
}

// No repair succeeded: the file is opened for reading as it is, so that
// what can be read is still shown; the user is told why (46) unless the
// repair's outcome said it already.
Status FileAccess::openDamaged(Status why, bool told) {
  if (!told) {
    MessageArgs a;
    a.message = capitalized(dataWithFile(id()));
    a.errorText = "está abierto solo para lectura";
    a.field = "Ciérrelo en las demás ventanas o copias del programa; se reparará la próxima vez que se abra.";
    event_log::write("apertura", std::string(def_.diskName) + ": dañado, abierto como está: " + why.errorText());
    (void)messages_.raise(msg::OpenedReadOnly, a);
  }
  if (store_.open(path().string(), {.readOnly = true, .acceptDamage = true}) != StoreFile::OpenOutcome::Opened) {
    // Not even readable as it is: told already when the repair was told (68), else now.
    if (told) return Status::error(Code::Failed, store_.lastError(), msg::Unrecoverable).markReported();
    return report(Status::error(Code::Failed, store_.lastError()), msg::OpenError);
  }
  damageAccepted_ = true;
  return Status::ok();
}

// A read or write that met a damaged page: the file is repaired (or opened
// as it is for reading, or handed to the repair service), and the operation
// may be tried again. Not inside a transaction, which the repair's closing
// of the file would undo.
FileAccess::Recovery FileAccess::recoverFromCorruption(const Status& s) {
  if (s.isOk() || !store_.lastErrorWasCorrupt() || store_.inTransaction()) return Recovery::No;
  if (damageAccepted_) return Recovery::Told;  // read as it is: the user knows it is damaged
  if (!repairDamage(store_.lastError())) return Recovery::Told;
  if (store_.isOpen()) return Recovery::Retry;  // repaired and open again, or open as it is
  const StoreFile::OpenOutcome reopened = store_.open(path().string());
  if (reopened == StoreFile::OpenOutcome::Opened) return Recovery::Retry;
  return openDamaged(Status::error(Code::Failed, store_.lastError()), false) ? Recovery::Retry : Recovery::Told;
}

void FileAccess::rememberRead(int64_t recno) {
  recno_ = recno;
  readCopy_ = buffer_;
}

Status FileAccess::fetch(KeyId key) {
  Record found(def_);
  int64_t recno = 0;
  Status s = guardedRead([&] { return store_.fetchByKey(def_.key(key.index), buffer_, found, recno); });
  if (!s) return s;
  buffer_ = found;
  rememberRead(recno);
  return s;
}

Status FileAccess::fetchRecno(int64_t recno) {
  Record found(def_);
  Status s = reader().read(recno, found);
  if (!s) return s;
  buffer_ = found;
  rememberRead(recno);
  return s;
}

Status FileAccess::set(KeyId key) {
  FIN_RETURN_IF_ERROR(use());
  walk_ = Walk{};
  walk_.active = true;
  walk_.key = &def_.key(key.index);
  return Status::ok();
}

Status FileAccess::readAhead() {
  const size_t batch = quickScan_ ? kQuickScanReadAhead : kReadAhead;
  size_t filled = 0;
  Record scratch(def_);
  auto keep = [&](const Record& row, int64_t recno) {
    if (filled < walk_.ahead.size()) {
      walk_.ahead[filled].first = row;
      walk_.ahead[filled].second = recno;
    } else {
      walk_.ahead.emplace_back(row, recno);
    }
    return ++filled < batch;
  };
  const Position* from = walk_.last ? &*walk_.last : nullptr;
  auto scan = [&] { return store_.scan(walk_.key, walk_.direction, from, false, scratch, keep); };
  Status s = scan();
  const Recovery recovery = recoverFromCorruption(s);
  if (recovery == Recovery::Retry) {
    filled = 0;
    s = scan();
  }
  if (!s) return readFailure(s, recovery);
  walk_.ahead.resize(filled, {Record(def_), 0});
  walk_.next = 0;
  walk_.exhausted = filled < batch;
  return Status::ok();
}

Status FileAccess::move(Direction d) {
  if (!walk_.active) return Status::error(Code::Failed, "No se ha fijado un recorrido (0)");
  FIN_RETURN_IF_ERROR(use());
  if (d != walk_.direction) {
    walk_.direction = d;
    walk_.ahead.clear();
    walk_.next = 0;
    walk_.exhausted = false;
  }
  if (walk_.next >= walk_.ahead.size()) {
    if (walk_.exhausted) return Status::error(Code::NotFound);
    FIN_RETURN_IF_ERROR(readAhead());
    if (walk_.ahead.empty()) return Status::error(Code::NotFound);
  }
  auto& [row, recno] = walk_.ahead[walk_.next++];
  buffer_ = row;
  rememberRead(recno);
  walk_.last = positionOf(*walk_.key, buffer_, recno);
  return Status::ok();
}

Status FileAccess::next() { return move(Direction::Forward); }

Status FileAccess::previous() { return move(Direction::Backward); }

// Runs a read, rebuilding damaged keys once, and reports a failure other than not found.
Status FileAccess::guardedRead(const std::function<Status()>& read) {
  FIN_RETURN_IF_ERROR(use());
  Status s = read();
  const Recovery recovery = recoverFromCorruption(s);
  if (recovery == Recovery::Retry) s = read();
  if (s.isOk() || s.code() == Code::NotFound) return s;
  return readFailure(s, recovery);
}

Status FileAccess::readFailure(Status s, Recovery recovery) {
  if (recovery == Recovery::Told || s.reported()) return s.markReported();
  // Damage met again in a file read as it is: the user was told it is damaged.
  if (store_.lastErrorWasCorrupt() && damageAccepted_) return s.markReported();
  return report(s, msg::ReadError);
}

Position FileAccess::position(KeyId key) const {
  return positionOf(def_.key(key.index), buffer_, recno_);
}

// --- writing ---

Status FileAccess::prime() {
  FIN_RETURN_IF_ERROR(use());
  if (store_.isReadOnly() && autoNumberKey(def_)) {  // no number can be reserved: the form would store nothing
    const Status refused = Status::error(Code::ReadOnly, "La tabla está abierta solo para lectura (8)");
    if (readOnlyDir(dataDir_)) return Status(refused).withMessage(msg::DiskFull).markReported();  // told why
    return report(refused, msg::WriteDenied);
  }
  if (reserved_) FIN_RETURN_IF_ERROR(cancelPrimed());
  buffer_.clear();
  buffer_.applyInitialValues();
  recno_ = 0;
  if (!autoNumberKey(def_)) return Status::ok();
  for (;;) {
    Status last;
    for (int attempt = 0; attempt < kNumberingAttempts; ++attempt) {
      last = tryReserveNumber();
      if (last) return last;
      if (last.code() == Code::Invalid) return report(last, msg::InsertError);
      if (recoverFromCorruption(last) == Recovery::Told) return last.markReported();
    }
    MessageArgs a = args(last);
    if (!messages_.raise(msg::AutoNumber, a))
      return Status::error(Code::Cancelled, last.errorText(), msg::AutoNumber).markReported();
  }
}

// One attempt to store a new record with the next free number, inside a
// transaction so that the number read and the record stored go together.
// The same transaction first removes the reservations whose holder ended,
// and marks the new one as held.
Status FileAccess::tryReserveNumber() {
  const KeyDef& key = *autoNumberKey(def_);
  const uint16_t field = key.components[0].field;
  const Record untouched = buffer_;
  const bool ownTransaction = !store_.inTransaction();
  if (ownTransaction) FIN_RETURN_IF_ERROR(store_.beginImmediate());
  // Inside a batch the removal waits for the next prime of its own; a
  // removal that fails halfway leaves its marks for the next one.
  const bool swept = ownTransaction && removeAbandonedReservations().isOk();
  int64_t highest = 0;
  Status s = store_.maxOf(key, highest);
  if (s) s = buffer_.setNumber(field, highest + 1);
  int64_t recno = 0;
  if (s) s = store_.insert(buffer_, recno);
  // A reservation that cannot be marked is merely never removed by another program.
  const bool marked = s && marks().mark(recno).isOk();
  if (s && ownTransaction) s = store_.commit();
  if (ownTransaction) marks().settle(s.isOk() && swept);
  if (!s) {
    if (marked) marks().unmark(recno);
    if (ownTransaction) store_.rollback();
    buffer_ = untouched;
    return s;
  }
  reserved_ = recno;
  rememberRead(recno);
  return Status::ok();
}

Status FileAccess::writeReserved() {
  Status s = store_.updateFields(reserved_, everyField_, buffer_);
  const Recovery recovery = recoverFromCorruption(s);
  if (recovery == Recovery::Told) return s.markReported();
  if (recovery == Recovery::Retry) s = store_.updateFields(reserved_, everyField_, buffer_);
  if (s.code() == Code::NotFound) {  // the reservation was removed by someone else
    endReservation();
    return insert();
  }
  if (s.code() == Code::Duplicate) {
    const KeyDef* conflict = nullptr;
    (void)store_.findUniqueConflict(buffer_, reserved_, conflict);
    return report(s, msg::DuplicateKey, {}, conflict ? std::string(conflict->messageName) : std::string());
  }
  if (!s) return report(s, msg::InsertError);
  rememberRead(reserved_);
  endReservation();
  return Status::ok();
}

void FileAccess::endReservation() {
  if (marks_) marks_->unmark(reserved_);
  reserved_ = 0;
}

ReservationMarks& FileAccess::marks() {
  if (!marks_) marks_ = std::make_unique<ReservationMarks>(ReservationMarks::fileFor(path()));
  return *marks_;
}

// A record exactly as prime() stores it: the initial values and a number.
// The form cannot store such a record (its date is required), so a marked
// record that still looks so was never completed.
bool FileAccess::isReservation(const Record& stored) const {
  const uint16_t field = autoNumberKey(def_)->components[0].field;
  Record primed(def_);
  primed.clear();
  primed.applyInitialValues();
  return primed.setNumber(field, stored.number(field)).isOk() && primed == stored;
}

// Inside the caller's write transaction: removes the records of the marks
// whose holder ended, when they are still bare reservations. The caller
// settles the marks once it knows whether the transaction committed.
Status FileAccess::removeAbandonedReservations() {
  std::vector<int64_t> abandoned;
  std::vector<int64_t> alive;
  FIN_RETURN_IF_ERROR(marks().collectAbandoned(abandoned, alive));
  for (int64_t recno : abandoned) {
    if (std::find(alive.begin(), alive.end(), recno) != alive.end()) continue;  // marked again since
    Record stored(def_);
    Status s = store_.fetchRecno(recno, stored);
    if (s.code() == Code::NotFound) continue;  // given back, or never stored
    FIN_RETURN_IF_ERROR(s);
    if (isReservation(stored)) FIN_RETURN_IF_ERROR(store_.remove(recno));
  }
  return Status::ok();
}

// At the first open: the reservations left by a program that ended go,
// in a transaction of their own. Another writer at work only defers it.
void FileAccess::sweepAbandonedReservations() {
  if (!autoNumberKey(def_) || !marks().othersMarked()) return;
  if (!store_.beginImmediate()) return;
  Status s = removeAbandonedReservations();
  if (s) s = store_.commit();
  if (!s) store_.rollback();
  marks().settle(s.isOk());
}

Status FileAccess::insert() {
  FIN_RETURN_IF_ERROR(use());
  if (reserved_) return writeReserved();
  int64_t recno = 0;
  Status s = store_.insert(buffer_, recno);
  const Recovery recovery = recoverFromCorruption(s);
  if (recovery == Recovery::Told) return s.markReported();
  if (recovery == Recovery::Retry) s = store_.insert(buffer_, recno);
  if (s.code() == Code::Duplicate) {
    const KeyDef* conflict = nullptr;
    (void)store_.findUniqueConflict(buffer_, 0, conflict);  // the message names the key when found
    return report(s, msg::DuplicateKey, {}, conflict ? std::string(conflict->messageName) : std::string());
  }
  if (!s) return report(s, msg::InsertError);
  rememberRead(recno);
  return Status::ok();
}

Status FileAccess::cancelPrimed() {
  if (!reserved_) return Status::ok();
  FIN_RETURN_IF_ERROR(use());
  Status s = store_.remove(reserved_);
  const Recovery recovery = recoverFromCorruption(s);
  if (recovery == Recovery::Told) return s.markReported();
  if (recovery == Recovery::Retry) s = store_.remove(reserved_);
  if (!s) return report(s, msg::DeleteError);
  endReservation();
  recno_ = 0;
  return Status::ok();
}

Status FileAccess::update() {
  Status s = updateOnce();
  const Recovery recovery = s.reported() ? Recovery::No : recoverFromCorruption(s);
  if (recovery == Recovery::Retry) s = updateOnce();
  if (s) return s;
  if (s.reported() || recovery == Recovery::Told) return s.markReported();
  return report(s, msg::UpdateError);
}

// One attempt: a failure of the write itself comes back untold, for the
// caller to repair the file should it have met damage.
Status FileAccess::updateOnce() {
  FIN_RETURN_IF_ERROR(use());
  if (recno_ == 0)
    return report(Status::error(Code::Failed, "No hay un registro leído para cambiar (0)"), msg::UpdateError);
  const bool ownTransaction = !store_.inTransaction();
  Status s = ownTransaction ? store_.beginImmediate() : Status::ok();
  if (!s) return report(s, msg::TransactionError);
  auto undo = [&] {
    if (ownTransaction) store_.rollback();
  };
  Record stored(def_);
  s = store_.fetchRecno(recno_, stored);
  if (s.code() == Code::NotFound) {
    undo();
    return report(Status::error(Code::NotFound, kRecordGoneText), msg::MaybeChanged);
  }
  if (s && !(stored == readCopy_)) {
    undo();
    buffer_ = stored;
    rememberRead(recno_);
    return report(Status::error(Code::Changed, "El registro fue modificado por otro usuario (0)"),
                  msg::ChangedByOther);
  }
  // Only the changed columns are written, so the indices of the others are left alone.
  const std::vector<uint16_t> changed = changedFields(buffer_, stored);
  if (s && !changed.empty()) s = store_.updateFields(recno_, changed, buffer_);
  if (s && ownTransaction) s = store_.commit();
  if (!s) {
    undo();
    return s;
  }
  readCopy_ = buffer_;
  return Status::ok();
}

Status FileAccess::remove() {
  FIN_RETURN_IF_ERROR(use());
  if (recno_ == 0)
    return report(Status::error(Code::Failed, "No hay un registro leído para borrar (0)"), msg::DeleteError);
  const bool ownTransaction = !store_.inTransaction();
  for (;;) {
    Status s = ownTransaction ? store_.beginImmediate() : Status::ok();
    uint16_t message = msg::TransactionError;
    if (s) {
      message = msg::DeleteError;
      s = store_.remove(recno_);
      if (s && ownTransaction) s = store_.commit();
      if (!s && ownTransaction) store_.rollback();
    }
    if (s) {
      recno_ = 0;
      return s;
    }
    const Recovery recovery = ownTransaction ? recoverFromCorruption(s) : Recovery::No;
    if (recovery == Recovery::Retry) continue;
    if (recovery == Recovery::Told) return s.markReported();
    s = report(s, message);
    if (!ownTransaction || !messages_.raise(msg::RetryDelete, args(s))) return s;
  }
}

Status FileAccess::beginBatch() {
  FIN_RETURN_IF_ERROR(use());
  store_.connection().setQuickScan(true);
  Status s = store_.beginImmediate();
  return s ? s : report(s, msg::TransactionError);
}

Status FileAccess::commitBatch() {
  Status s = store_.commit();
  if (s) return s;
  store_.rollback();
  return report(s, msg::UpdateError);
}

void FileAccess::rollbackBatch() { store_.rollback(); }

Status FileAccess::writeFields(int64_t recno, std::span<const uint16_t> fields, const Record& values) {
  if (!store_.inTransaction())
    return report(Status::error(Code::Failed, "Escritura fuera de un lote (0)"), msg::UpdateError);
  Status s = store_.updateFields(recno, fields, values);
  if (s.code() == Code::NotFound) s = Status::error(Code::NotFound, kRecordGoneText);
  return s ? s : report(s, msg::UpdateError);
}

void FileAccess::quickScan(bool on) {
  quickScan_ = on;
  if (store_.isOpen()) store_.connection().setQuickScan(on);
}

Status FileAccess::flush() {
  if (!store_.isOpen()) return Status::ok();
  Status s = store_.connection().checkpoint();
  return s ? s : report(s, msg::UpdateError);
}

}  // namespace fin
