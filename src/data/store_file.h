// SPDX-License-Identifier: GPL-3.0-or-later
// One table's file in the store: an SQLite database holding one SQL table
// named by the table's label, one column per field, and one index per key.
//
// This class is the only place that sees SQLite. Every statement is built
// from the table's definition and takes its values as bound parameters.
//
// A protected table (one with an owner password: configur, Lineas) keeps
// every value enciphered (data/sealed_value.h) in a text column, with no
// index: its values have no order a plain tool could read, and it is read
// in file order only. A file of such a table written in the clear by an
// earlier version is enciphered once when it is opened for writing.
// Failures come back as Status values carrying the store's error text; the
// class raises no messages (the access object does).
//
// Not thread-safe: one StoreFile belongs to one access object, which belongs
// to one data context.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>

#include "data/durable_file.h"
#include "data/kept_sums.h"
#include "data/page_salvage.h"
#include "data/position.h"
#include "data/record.h"
#include "data/schema.h"
#include "data/sealed_value.h"
#include "data/status.h"
#include "data/text_index.h"

struct sqlite3;
struct sqlite3_stmt;

namespace fin {

// The version of the file format, kept in PRAGMA user_version. Version 1
// kept the protected tables in the clear; version 2 had no text index and
// version 3 no kept sums (a file of an earlier version receives what it
// lacks when it is first opened for writing).
inline constexpr int kSchemaVersion = 4;
// The first version whose files keep their text index.
inline constexpr int kTextIndexVersion = 3;
// The first version whose files keep their sums (data/kept_sums.h).
inline constexpr int kKeptSumsVersion = 4;
// How long a change or deletion waits for the transaction lock.
inline constexpr int kTransactionWaitMs = 2000;
// How long opening waits for locks left by another process.
inline constexpr int kLockRecoveryMs = 10000;

// How StoreFile::open opens a file.
struct StoreOpenOptions {
  bool readOnly = false;
  // Opens a damaged file as it is, for reading what can be read.
  bool acceptDamage = false;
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
    Failed,         // anything else: not a table of this program, a newer format, ...
  };
  // Opens an existing file and checks its format and its keys (their
  // definitions, and both ends of every index and of the table). A writable
  // file is put back into WAL mode should it have left it. On any outcome but
  // Opened the file is left closed; lastError() says why.
  OpenOutcome open(const std::string& path, StoreOpenOptions options = {});

  // Creates the file with the table, its indices and, for a table that must
  // hold one record, that record; a file that another process gave its table
  // meanwhile is left as it is. On failure a file it created is removed.
  Status create(const std::string& path, StoreCreateOptions options = {});
  void close();

  bool isOpen() const { return db_ != nullptr; }
  bool isReadOnly() const { return readOnly_; }
  // The last failure as %ErrorText shows it: text and code in parentheses.
  const std::string& lastError() const { return lastError_; }
  bool lastErrorWasCorrupt() const { return lastCorrupt_; }

  // --- reading ---
  // Receives each row; returns false to stop the scan.
  using Visitor = std::function<bool(const Record& row, int64_t recno)>;

  // Reads rows in the order of `key` (nullptr: file order, by RECNO) in the
  // given direction, starting after `from` (or at it when `includeFrom`), or
  // from the first row when `from` is null. A key that skips empty values
  // never yields the rows it leaves out. Each row is decoded into `scratch`:
  // every field, or only `fields` when some are named (a long read that
  // needs a few fields of each row); the others keep what `scratch` held.
  // With a `probe` on a field the text index keeps, only the rows the index
  // gives as its candidates are read (the caller still matches each one);
  // on any other field the probe is ignored.
  Status scan(const KeyDef* key, Direction direction, const Position* from, bool includeFrom, Record& scratch,
              const Visitor& visit, std::span<const uint16_t> fields = {},
              const text_index::Probe* probe = nullptr);
  // Like scan, but starts at the first row whose key values are >= those of
  // `values` (<= going backward), whatever its RECNO.
  Status scanFromValues(const KeyDef& key, Direction direction, const Record& values, Record& scratch,
                        const Visitor& visit, std::span<const uint16_t> fields = {});
  // Reads the rows of the key's view (all rows for nullptr) in file order,
  // those numbered after `afterRecno`: a long read that may stop and go on
  // later from the last row it saw, whatever the key's order.
  Status scanInFileOrder(const KeyDef* view, int64_t afterRecno, Record& scratch, const Visitor& visit,
                         std::span<const uint16_t> fields = {});
  Status fetchRecno(int64_t recno, Record& out);
  // The first row, in key order, whose key values equal those in `values`.
  Status fetchByKey(const KeyDef& key, const Record& values, Record& out, int64_t& recno);
  // Rows of the key's view (all rows for nullptr).
  Status count(const KeyDef* key, int64_t& n);
  // Exact sums of numeric fields over the rows of the key's view.
  Status sum(const KeyDef* key, std::span<const uint16_t> fields, std::span<int64_t> sums);
  // The largest value of the key's first component (0 for an empty view).
  Status maxOf(const KeyDef& key, int64_t& max);
  // Rows of the key's view that come before `position` in its order.
  Status countBefore(const KeyDef& key, const Position& position, int64_t& n);
  // Reads the rows of the key's view (all rows for nullptr) sorted by one
  // field (texts under the system's case rule), ties in RECNO order.
  Status scanSortedBy(uint16_t field, bool descending, const KeyDef* view, Record& scratch, const Visitor& visit,
                      std::span<const uint16_t> fields = {}, const text_index::Probe* probe = nullptr);
  // Whether `probe` reads candidates from the text index (its field is indexed).
  bool narrows(const text_index::Probe* probe) const;
  // The RECNO at an ordinal place of the key's view (0-based), or 0 beyond its end.
  Status recnoAt(const KeyDef* key, int64_t ordinal, int64_t& recno);
  // The first unique key, in declaration order, whose value in `record` is
  // already held by another row than `exceptRecno`; nullptr when none.
  Status findUniqueConflict(const Record& record, int64_t exceptRecno, const KeyDef*& conflict);

  // --- writing ---
  Status beginImmediate();
  Status commit();
  void rollback();
  bool inTransaction() const;
  Status insert(const Record& record, int64_t& recno);
  // Writes `record` over the row `recno`; NotFound when there is no such row.
  Status update(int64_t recno, const Record& record);
  // Writes only the fields in which `record` differs from `stored`, the row
  // as it is in the file; nothing when they are equal.
  Status updateChanged(int64_t recno, const Record& record, const Record& stored);
  // Writes only `fields` of `record` over the row `recno` (one prepared
  // statement for every row of a batch); NotFound when there is no such row.
  Status updateFields(int64_t recno, std::span<const uint16_t> fields, const Record& record);
  Status remove(int64_t recno);
  Status checkpoint();
  // A larger page cache for long forward walks.
  void setQuickScan(bool on);

  // --- repair (see table_repair.h) ---
  // Takes the file for this connection alone: its write-ahead log is merged
  // into it (rollback journal from now on) and an exclusive transaction is
  // begun. Code::Locked while any other connection, of this process or
  // another, has the file open. On failure nothing is held and the journal
  // mode is as it was.
  Status takeExclusive();
  // Ends the exclusive transaction (rolling back what was not committed)
  // and returns the file to WAL mode.
  void releaseExclusive();
  // PRAGMA integrity_check and, in a file open for writing, the text index's
  // own check (it holds exactly the table's texts): Ok when the file is
  // sound, otherwise a failure whose text is the start of the check's report.
  Status checkIntegrity();
  // Ok when every key of the definition is an index of the file with the
  // definition's SQL, and the text index is the definition's.
  Status checkKeys();
  // Drops and creates every index of the definition and the text index
  // (filled again from the records), inside the caller's transaction (so a
  // failure leaves them as they were once rolled back).
  Status recreateKeys();
  // The record numbers an index holds, in its order, read from the index
  // alone. REQUIRES: the key belongs to this table.
  Status scanKeyRecnos(const KeyDef& key, const std::function<void(int64_t)>& visit);
  // Stores `record` as record number `recno`.
  Status insertAt(int64_t recno, const Record& record);
  // The highest record number ever given (0 when none).
  Status sequence(int64_t& value);
  // Makes sure no record number up to `value` is ever given again.
  Status raiseSequence(int64_t value);

  // --- reading a damaged file's pages (data/page_salvage.h) ---
  // What scanPages met besides the rows it gave.
  struct PageScan {
    std::vector<int64_t> refused;  // numbers of the table's rows that do not fit its definition
    int64_t highestSequence = 0;   // the highest number sqlite_sequence gives the table, wherever it was seen
  };
  // Reads the table's rows straight from the leaf pages of the file, whatever
  // the pages above them, as the file is on the disk (not what its write-ahead
  // log holds). A row is the table's when it has its columns and its RECNO
  // as the row's own number; it is given when every value fits its field
  // (type, length, range, Windows-1252; a protected table's values decipher),
  // otherwise its number goes to `refused`. A number met twice is given once,
  // the first time. Fails only when the file's header cannot be read.
  Status scanPages(Record& scratch, const Visitor& visit, PageScan& result);
  // Copies the file as it is on the disk to the new file `to` and writes it
  // to the disk, reading through this connection (a second descriptor of
  // the file would release SQLite's locks on it when closed).
  Status copyTo(const std::filesystem::path& to);

  // The longest directory in which SQLite can open every file the store
  // keeps there (the longest name is a backup copy's journal).
  static size_t maxDirectoryPath();

  // Registers the system's case rule on a connection (for tools and tests).
  static void registerCollation(sqlite3* db);

  static Position positionOf(const KeyDef& key, const Record& record, int64_t recno);

  // The SQL that creates the table and its indices (documented in storage.md).
  std::string createTableSql() const;
  std::string createIndexSql(const KeyDef& key) const;
  // The keys kept as indices: every key, but none of a protected table.
  std::span<const KeyDef> indexedKeys() const;

 private:
  Status createOnce(const std::string& path, StoreCreateOptions options);
  class Statement;
  int connect(const std::string& path, int flags);
  Statement prepare(const std::string& sql);
  void recordError(int rc);
  void recordError(const std::string& text);
  bool refused(int rc);  // records the failure; false, for the checks that answer yes or no
  Status fail(int rc);
  Status failWith(Code code, const std::string& text);
  Status execute(const char* sql);
  // Decodes column 0 as RECNO and the next ones as `fields` (empty: all, in order).
  Status decodeRow(sqlite3_stmt* st, Record& out, int64_t& recno, std::span<const uint16_t> fields = {});
  Status decodeField(sqlite3_stmt* st, int col, Record& out, uint16_t field);
  void bindField(sqlite3_stmt* st, int param, const Record& record, uint16_t field);
  Status openSealed(std::string_view sealed, Record& out, uint16_t field);
  Status fileImage(FileImage& image);
  // A row read from the pages into `out`; Code::Invalid when it is not the
  // table's or a value does not fit its field.
  Status recordFromPage(const pages::Row& row, Record& out);
  void bindRecord(sqlite3_stmt* st, const Record& record, int firstParam);
  void bindKeyValues(sqlite3_stmt* st, const KeyDef& key, const Position& from, int firstParam, bool withRecno);
  Status runScan(const std::string& sql, const std::function<void(sqlite3_stmt*)>& bind, Record& scratch,
                 const Visitor& visit, std::span<const uint16_t> fields = {});
  bool verifySchema(int& version);
  Status encipherPlainFile();
  bool keysMatch(bool& match);
  // What the file's version keeps beside the table and its indices.
  struct Derived {
    bool known = false;  // false: the version could not be read
    bool textIndex = false;
    bool keptSums = false;
  };
  Derived derivedHeld();
  // Whether the file holds `objects` as the definition makes them.
  bool derivedMatches(const std::vector<text_index::SchemaObject>& objects, bool& match);
  Status readVersion(int& version);
  Status createTextIndex();
  Status createKeptSums();
  // A file of an earlier version receives the text index and the kept sums it lacks.
  Status addDerived();
  // The rows a scan reads: the table, or the candidates of a probe joined to it.
  std::string rowSource(const text_index::Probe* probe) const;
  void bindProbe(sqlite3_stmt* st, const text_index::Probe* probe);
  // The text index entries of a record just inserted.
  Status writeTexts(int64_t recno, const Record& record);
  // Indexes the records another tool inserted: those numbered beyond the
  // highest the index holds. False (the index is then not used) when that
  // cannot be done, as in a file open only to read.
  bool indexOthersInserts();
  // Sums again when another tool inserted records beyond the highest the
  // sums hold. False (the sums are then not used) when that cannot be done.
  bool sumOthersInserts();
  // The one integer `sql` gives (0 for a NULL); false when it cannot be read.
  bool readInteger(const std::string& sql, int64_t& value);
  bool highestRecord(int64_t& recno);
  // The kept count and sums of `key`'s view, when the file keeps them and
  // every one of `fields`; false to sum the records.
  bool readKeptSums(const KeyDef* key, std::span<const uint16_t> fields, int64_t& count, std::span<int64_t> sums);
  Status writeTally();
  // Runs an insert in a transaction of its own when none is open, so that
  // the record, its index entries and its share of the kept sums are stored together.
  Status insertKeepingDerived(const Record& record, const std::function<Status(int64_t& recno)>& insert,
                              int64_t& recno);
  bool probeEnds();
  void finalizeStatements();
  std::string selectColumns(std::span<const uint16_t> fields = {}) const;
  std::string skipCondition(const KeyDef& key) const;
  std::string orderBy(const KeyDef* key, Direction direction) const;

  // --- cursors (data/store_cursor.h) ---
  friend class StoreCursor;
  // The query of a cursor over `key`: its rows from the first, or from a
  // position bound as ?1.. (itself included or not).
  std::string cursorSql(const KeyDef& key, bool fromPosition, bool includeFrom, std::span<const uint16_t> fields) const;
  std::vector<StoreCursor*> cursors_;  // their statements go before the connection closes

  const TableDef& def_;
  sqlite3* db_ = nullptr;
  std::string path_;
  bool readOnly_ = false;
  int lastRc_ = 0;  // the SQLite code of the last failure (0 for one of our own)
  bool lastCorrupt_ = false;
  bool exclusive_ = false;  // takeExclusive() holds the file
  bool textIndex_ = false;  // the open file keeps its text index, up to date
  bool keptSums_ = false;   // the open file keeps its sums, up to date
  std::string lastError_;
  std::string insertSql_, insertAtSql_, updateSql_, fetchRecnoSql_, removeSql_;  // built once: they run for every row
  std::string textInsertSql_, tallySql_, keptReadSql_;
  std::optional<kept_sums::Tally> tally_;  // the inserts of the open transaction, for the kept sums
  std::vector<std::string> bindTexts_;
  std::optional<Sealer> sealer_;  // a protected table's values are enciphered
  std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

}  // namespace fin
