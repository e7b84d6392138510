// SPDX-License-Identifier: GPL-3.0-or-later
// Folder data/store/: the store. One table's file is an SQLite database
// holding one SQL table named by the table's label, one column per field,
// and one index per key; this class opens and creates it, reads it, writes
// it and runs its transactions. Every statement is built from the table's
// definition (table_sql.h) and takes its values as bound parameters
// (row_codec.h). It may include data/schema, data/codecs and its own folder.
//
// What the file keeps beside the table (the text index, the kept sums)
// plugs in through kept_structure.h: the store creates each, tells it of
// every insert and commit, asks it for the answers it keeps and brings it up
// to date with another tool's inserts, without naming any of them. Damage is
// the repair's business (data/recovery/table_repair.h), which has a
// connection of its own.
//
// SQLite's C API is used here, in this folder's connection, codec and
// cursor, in the structures kept beside a table (data/kept/) and in the
// recovery (data/recovery/: the repair, the page reader's file image, the
// backup); nowhere else (tests/structure checks it).
//
// A protected table (one with an owner password: configur, Lineas) keeps
// every value enciphered (data/codecs/sealed_value.h) in a text column, with
// no index: its values have no order a plain tool could read, and it is read
// in file order only. A file of such a table written in the clear by an
// earlier version is enciphered once when it is opened for writing.
// Failures come back as Status values carrying the store's error text; the
// class raises no messages (the access object does).
//
// Not thread-safe: one StoreFile belongs to one access object, which belongs
// to one data context.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "data/codecs/record.h"
#include "data/schema/schema.h"
#include "data/status.h"
#include "data/store/connection.h"
#include "data/store/kept_structure.h"
#include "data/store/position.h"
#include "data/store/row_codec.h"
#include "data/store/table_sql.h"
#include "data/store/text_probe.h"

namespace fin {

// The version of the file format, kept in PRAGMA user_version. Version 1
// kept the protected tables in the clear; each structure kept beside a
// table says the version that brought it (a file of an earlier version
// receives what it lacks when it is first opened for writing).
inline constexpr int kSchemaVersion = 5;

// How StoreFile::open opens a file.
struct StoreOpenOptions {
  bool readOnly = false;
  // Opens a damaged file as it is, for reading what can be read: its keys
  // are not checked and no structure kept beside the table is used.
  bool acceptDamage = false;
  // With readOnly: the file read as it lies on the disk, without locks and
  // without its log, for a disk too full for SQLite to create the log's
  // index beside it (what another program writes meanwhile is not seen).
  bool frozen = false;
};

// How StoreFile::create creates one.
struct StoreCreateOptions {
  // A table that must hold one record receives it (not so a file that is
  // about to be filled with the records of another).
  bool withSeedRecord = true;
};

class StoreCursor;

class StoreFile {
 public:
  // REQUIRES: `def` outlives the store.
  explicit StoreFile(const TableDef& def);
  ~StoreFile();
  StoreFile(const StoreFile&) = delete;
  StoreFile& operator=(const StoreFile&) = delete;

  enum class OpenOutcome {
    Opened,
    Missing,        // no such file
    AccessRefused,  // the file or its directory refuses what was asked (permissions)
    Locked,         // another process holds the file locked; the lock recovery time has passed
    Damaged,        // unreadable pages, or keys that are missing or not the definition's
    Link,           // the name is a link to another place: no file of the program's (lastError says where)
    DiskFull,       // writing needs room the disk has not (a read-only open may still succeed)
    Failed,         // anything else: not a table of this program, a newer format, ...
  };
  // Opens an existing file and checks its format and its keys (their
  // definitions, and both ends of every index and of the table, and what
  // each structure kept beside it keeps of the whole table). A writable
  // file is put back into WAL mode should it have left it, receives the
  // structures its version lacks, and brings them up to date with another
  // tool's inserts. A link is never followed. On any outcome but Opened the
  // file is left closed; lastError() says why.
  OpenOutcome open(const std::string& path, StoreOpenOptions options = {});

  // Creates the file with the table, its indices, the structures kept
  // beside it and, for a table that must hold one record, that record; a
  // file that another process gave its table meanwhile is left as it is. On
  // failure a file it created is removed. A link in the file's place is
  // never followed (the creation fails).
  Status create(const std::string& path, StoreCreateOptions options = {});
  void close();

  bool isOpen() const { return conn_.isOpen(); }
  bool isReadOnly() const { return readOnly_; }
  // The last failure as %ErrorText shows it: text and code in parentheses.
  const std::string& lastError() const { return conn_.lastError(); }
  bool lastErrorWasCorrupt() const { return conn_.lastErrorWasCorrupt(); }
  bool lastErrorWasDiskFull() const { return conn_.lastErrorWasDiskFull(); }
  // The connection, for what works beside the store on its file (a cursor,
  // the page reader of a file opened as it is, tuning and checkpoints).
  Connection& connection() { return conn_; }

  // --- reading ---
  // Receives each row; returns false to stop the scan.
  using Visitor = std::function<bool(const Record& row, int64_t recno)>;

  // Reads rows in the order of `key` (nullptr: file order, by RECNO) in the
  // given direction, starting after `from` (or at it when `includeFrom`), or
  // from the first row when `from` is null. A key that skips empty values
  // never yields the rows it leaves out. Each row is decoded into `scratch`:
  // every field, or only `fields` when some are named (a long read that
  // needs a few fields of each row); the others keep what `scratch` held.
  // With a `probe` on a field a structure indexes, only the rows it gives as
  // candidates are read (the caller still matches each one); on any other
  // field the probe is ignored.
  Status scan(const KeyDef* key, Direction direction, const Position* from, bool includeFrom, Record& scratch,
              const Visitor& visit, std::span<const uint16_t> fields = {}, const TextProbe* probe = nullptr);
  // Reads the rows of the key's view (all rows for nullptr) in file order,
  // those numbered after `afterRecno`: a long read that may stop and go on
  // later from the last row it saw, whatever the key's order.
  Status scanInFileOrder(const KeyDef* view, int64_t afterRecno, Record& scratch, const Visitor& visit,
                         std::span<const uint16_t> fields = {});
  // Reads the rows of the key's view (all rows for nullptr) sorted by one
  // field (texts under the system's case rule), ties in RECNO order.
  Status scanSortedBy(uint16_t field, bool descending, const KeyDef* view, Record& scratch, const Visitor& visit,
                      std::span<const uint16_t> fields = {}, const TextProbe* probe = nullptr);
  // Whether `probe` reads candidates from a structure (its field is indexed).
  bool narrows(const TextProbe* probe) const;
  Status fetchRecno(int64_t recno, Record& out);
  // The first row, in key order, whose key values equal those in `values`.
  Status fetchByKey(const KeyDef& key, const Record& values, Record& out, int64_t& recno);
  // Rows of the key's view (all rows for nullptr).
  Status count(const KeyDef* key, int64_t& n);
  // Exact sums of numeric fields over the rows of the key's view, or over
  // those of them that are the subset's records.
  Status sum(const KeyDef* key, std::span<const uint16_t> fields, std::span<int64_t> sums,
             const KeptSubset* subset = nullptr);
  // The sums by month of the records holding each value of `group` (a field
  // of def.monthGroups), over the months `from` to `to` (year·256 + month):
  // from the sums the file keeps, or summed from the records when it keeps
  // none (a file open only to read, of an earlier version). NotFound when
  // the table sums nothing by that field.
  Status sumsByMonth(uint16_t group, int32_t from, int32_t to, std::vector<MonthSums>& out);
  // The largest value of the key's first component (0 for an empty view).
  Status maxOf(const KeyDef& key, int64_t& max);
  // Rows of the key's view that come before `position` in its order.
  Status countBefore(const KeyDef& key, const Position& position, int64_t& n);
  // The RECNO at an ordinal place of the key's view (0-based), or 0 beyond its end.
  Status recnoAt(const KeyDef* key, int64_t ordinal, int64_t& recno);
  // The first unique key, in declaration order, whose value in `record` is
  // already held by another row than `exceptRecno`; nullptr when none.
  Status findUniqueConflict(const Record& record, int64_t exceptRecno, const KeyDef*& conflict);

  // --- writing ---
  Status beginImmediate();
  // Lets each structure kept beside the table write what it kept for the
  // transaction, then commits. On failure the transaction is still open.
  Status commit();
  void rollback();
  bool inTransaction() const { return conn_.inTransaction(); }
  // Stores a new record; its entries in the structures kept beside the table
  // go with it (in a transaction of its own when none is open).
  Status insert(const Record& record, int64_t& recno);
  // Writes `fields` of `record` over the row `recno` (one prepared statement
  // for every row of a batch); NotFound when there is no such row.
  // REQUIRES: `fields` is not empty.
  Status updateFields(int64_t recno, std::span<const uint16_t> fields, const Record& record);
  Status remove(int64_t recno);

 private:
  friend class StoreCursor;  // reads through the connection, the SQL and the codec

  Status createOnce(const std::string& path, StoreCreateOptions options);
  // What a failure to read the file at opening means.
  OpenOutcome unreadable(bool acceptDamage);
  bool verifySchema(int& version);
  Status encipherPlainFile();
  // Creates a structure and fills it from the records, inside the caller's transaction.
  Status createStructure(KeptStructure& kept);
  // A file of an earlier version receives the structures it lacks.
  Status addStructures();
  // Brings a structure up to date with the records another tool inserted:
  // those numbered beyond the highest it covers. False (the structure is
  // then not used) when that cannot be done, as in a file open only to read.
  bool catchUp(KeptStructure& kept);
  // Once another connection (another copy of the program, another tool)
  // wrote since the structures were last brought up to date, they are
  // brought up to date again before they answer: with the records numbered
  // beyond those they cover, and, where the count they cover differs from
  // the table's, with the records inserted under lower numbers.
  void refreshKept();
  bool coversEveryRecord(KeptStructure& kept);
  bool highestRecord(int64_t& recno);
  bool probeEnds();
  Status runScan(const std::string& sql, const std::function<void(sqlite3_stmt*)>& bind, Record& scratch,
                 const Visitor& visit, std::span<const uint16_t> fields = {});
  // The rows a scan reads: the table, or the candidates of a probe joined to it.
  std::string rowSource(const TextProbe* probe) const;
  void bindProbe(sqlite3_stmt* st, const TextProbe* probe) const;
  // The structure in use that gives candidates for `probe`; nullptr when none.
  const KeptStructure* narrowing(const TextProbe* probe) const;
  void discardKept();
  // The statement of a cursor over `key`: its rows from the first, or from a
  // position bound as ?1.. (itself included or not).
  std::string cursorSql(const KeyDef& key, bool fromPosition, bool includeFrom,
                        std::span<const uint16_t> fields) const;

  const TableDef& def_;
  TableSql sql_;
  RowCodec codec_;
  Connection conn_;
  KeptStructures kept_;      // registered for the table, whether or not the open file uses them
  std::vector<bool> inUse_;  // the open file keeps kept_[i], up to date
  int64_t dataVersion_ = -1;  // PRAGMA data_version when they were last brought up to date
  bool readOnly_ = false;
  std::vector<StoreCursor*> cursors_;  // their statements go before the connection closes
};

}  // namespace fin
