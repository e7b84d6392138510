// SPDX-License-Identifier: GPL-3.0-or-later
// The access object of one table: its file, its record buffer, its keys and
// the single-file operations on them (use, fetch, walk, count, prime, insert,
// change, delete, cancel a primed record, quick-scan, flush).
//
// Every failure is returned as a Status and, except "not found", is also
// reported to the user through the message table, naming the table by its
// disk name; such a Status is marked reported(). A failed operation leaves
// the record buffer and the file as they were.
//
// The file is opened lazily: the relation object declares uses (open/close
// raise and lower the use count), and the first read or write opens the file
// physically, by the two-attempt rule: create it when missing, repair it when
// damaged (table_repair.h: damaged keys rebuilt, the readable records of
// damaged pages salvaged, a dated copy of the damaged file kept beside it),
// fall back to reading only when writing is refused, the disk is full or no
// repair succeeded. A file held locked by another process is reported as
// such after one wait; a data file that is a link is refused (message 67).
//
// Damage met by any read or write, not only at the open, is repaired the
// same way. Where the program runs a repair service (repair_service.h) the
// repair is its work, in the background: the file is let go of until it is
// done, and a use meanwhile fails, saying once that it is being repaired
// (message 64). Otherwise the repair is made at once, here.
//
// A reserved new record is marked as alive (reservation_marks.h) for as
// long as it is held; reservations whose holder ended are removed when the
// file is first opened and at every prime.
//
// Not thread-safe: each data context (one per thread) has its own objects.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "data/schema/messages.h"
#include "data/store/position.h"
#include "data/codecs/record.h"
#include "data/access/reservation_marks.h"
#include "data/schema/schema.h"
#include "data/status.h"
#include "data/store/store_file.h"
#include "data/access/table_reader.h"

namespace fin {

// The error text of a record that another user removed since it was read.
inline constexpr const char* kRecordGoneText = "El registro ya no existe (0)";


class FileAccess {
 public:
  FileAccess(const TableDef& def, std::filesystem::path dataDir, Messages& messages);
  ~FileAccess();
  FileAccess(const FileAccess&) = delete;
  FileAccess& operator=(const FileAccess&) = delete;

  const TableDef& def() const { return def_; }
  TableId id() const { return def_.id; }
  // The name messages give the table: its disk name.
  std::string_view name() const { return def_.diskName; }
  std::filesystem::path path() const { return dataDir_ / std::string(def_.diskName); }

  Record& buffer() { return buffer_; }
  const Record& buffer() const { return buffer_; }

  // --- uses (called by the relation object) ---
  void addUse() { ++useCount_; }
  // Lowers the use count; closes the file when it reaches 0.
  void releaseUse();
  int useCount() const { return useCount_; }
  bool isPhysicallyOpen() const { return store_.isOpen(); }
  bool isReadOnly() const { return store_.isReadOnly(); }

  // Makes sure the file is physically open. Message 42 when the table was
  // never opened; otherwise the open messages: 12 (cannot be created), 2
  // (writing refused: opened for reading only), 66 (the disk is full: opened
  // for reading only), 67 (a link), 26 (cannot be opened, or held locked by
  // another process), and for a damaged file what its repair did, told once
  // (tellRepairOutcome: 44, 45, 46, 65, 68) or, with a repair service, that
  // it is being repaired (64).
  Status use();

  // --- reading into the buffer ---
  // The first record, in key order, whose key fields equal those now in the
  // buffer. NotFound leaves the buffer as it was.
  Status fetch(KeyId key);
  // Re-reads the record numbered `recno` (a list's selected row).
  Status fetchRecno(int64_t recno);

  // A walk: set a starting point, then next()/previous() one record at a
  // time into the buffer until NotFound (the end of the key).
  Status set(KeyId key);  // before the first record
  Status next();
  Status previous();

  // The reads that leave the buffer alone (table_reader.h).
  TableReader reader() { return TableReader(*this); }

  // The record last read or written: its number and its position in `key`.
  int64_t currentRecno() const { return recno_; }
  Position position(KeyId key) const;

  // --- writing ---
  // Clears the buffer, sets the table's initial values and, for an
  // auto-numbered table, reserves the next number by storing the record at
  // once (retried on collision; message 35 after three refusals in a row).
  Status prime();
  // Stores the buffer as a new record (over the reserved one after prime()).
  // Message 15 names the first duplicated unique key; message 4 otherwise.
  Status insert();
  // Removes the record that prime() stored to reserve its number. Closing
  // the table (its last use released) does the same.
  Status cancelPrimed();
  bool hasReservedRecord() const { return reserved_ != 0; }

  // A batch runs many inserts, changes and deletions in one transaction
  // (bulk loads, recalculations): each keeps its own checks but none commits
  // on its own. commitBatch() stores them all; rollbackBatch() none.
  Status beginBatch();
  Status commitBatch();
  void rollbackBatch();
  bool inBatch() const { return store_.inTransaction(); }
  // Inside a batch: writes only `fields` of `values` over the record
  // numbered `recno` (derived amounts, rebuilt while the batch holds the
  // table, so no one else can have changed the record). Message 28 on failure.
  Status writeFields(int64_t recno, std::span<const uint16_t> fields, const Record& values);

  void quickScan(bool on);
  bool quickScanOn() const { return quickScan_; }
  Status flush();

  // --- a repair made in the background (repair_service.h), on the owning thread ---
  // Lets go of the file for its repair; false, doing nothing, while a
  // transaction is open (a batch): the repair waits for it to end.
  bool letGoForRepair();
  // The repair ended: the file is opened again at the next use.
  void resumeAfterRepair();
  bool heldForRepair() const { return heldForRepair_; }
  // The access objects of this process on `table`'s file in `dataDir`.
  static std::vector<FileAccess*> instances(const std::filesystem::path& dataDir, TableId table);

  // The disk of `dataDir` has no room left (told once, message 66): from now
  // on every file there is opened for reading only.
  static void readOnlyBooks(const std::filesystem::path& dataDir, Messages& messages);

 private:
  friend class TableReader;  // its reads run through guardedRead()
  friend class Relation;     // changes and deletions go through the relation rules

  // Reached through Relation::update() and Relation::remove().
  Status update();
  Status remove();
  Status updateOnce();

  Status physicalOpen();
  // The file was found damaged (`why`): repaired now, or handed to the
  // repair service. Ok when it may be opened again for writing; otherwise a
  // failure already told (the file open as it is for reading, or let go of
  // for the service's repair).
  Status repairDamage(const std::string& why);
  // Opens the file as it is, for reading only; `why` is told unless `told`.
  Status openDamaged(Status why, bool told);
  Status holdForRepair();
  Status openFailure(StoreFile::OpenOutcome outcome);
  Status checkUse() const;
  Status report(Status s, uint16_t message, std::string field = {}, std::string detail = {});
  MessageArgs args(const Status& s) const;
  // After a failed read or write that met damage (outside a transaction):
  // Retry once the file was repaired, Told when the failure was told (the
  // repair's outcome, or that it is under way), No for any other failure.
  enum class Recovery { No, Retry, Told };
  Recovery recoverFromCorruption(const Status& s);
  // A read that failed: reported (message 1) unless the user knows already.
  Status readFailure(Status s, Recovery recovery);
  Status guardedRead(const std::function<Status()>& read);
  Status readAhead();
  Status move(Direction d);
  void rememberRead(int64_t recno);
  Status tryReserveNumber();
  Status writeReserved();
  void endReservation();
  ReservationMarks& marks();
  Status removeAbandonedReservations();
  void sweepAbandonedReservations();
  bool isReservation(const Record& stored) const;

  const TableDef& def_;
  std::filesystem::path dataDir_;
  Messages& messages_;
  StoreFile store_;
  Record buffer_;
  Record readCopy_;      // the record as last read, for the changed-by-another check
  int64_t recno_ = 0;    // the record last read or written
  int64_t reserved_ = 0; // record stored by prime() to reserve its number
  std::vector<uint16_t> everyField_;  // a reserved record is written whole
  int useCount_ = 0;
  bool quickScan_ = false;
  bool damageAccepted_ = false;  // open for reading as it is, after no repair succeeded
  bool heldForRepair_ = false;   // let go of for the repair service's repair
  std::unique_ptr<ReservationMarks> marks_;  // for an auto-numbered table, made at first need

  // Walk state: the key, the direction of the read-ahead, the last position
  // delivered and the rows read ahead of it.
  struct Walk {
    bool active = false;
    const KeyDef* key = nullptr;
    std::optional<Position> last;     // nullopt: before the first
    Direction direction = Direction::Forward;
    std::vector<std::pair<Record, int64_t>> ahead;
    size_t next = 0;
    bool exhausted = false;
  } walk_;
};

}  // namespace fin
