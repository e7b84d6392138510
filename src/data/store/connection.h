// SPDX-License-Identifier: GPL-3.0-or-later
// One SQLite connection to one data file: the handle, the cache of its
// prepared statements and the last failure, worded for the user. The store,
// the structures kept beside a table and the repair each reach their file
// through one of these; none of them keeps a handle of its own.
//
// Not thread-safe: a connection belongs to one store, one repair or one
// check, on one thread.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "data/status.h"

struct sqlite3;
struct sqlite3_stmt;

namespace fin {

// How long a change or deletion waits for the transaction lock.
inline constexpr int kTransactionWaitMs = 2000;
// How long opening waits for locks left by another process.
inline constexpr int kLockRecoveryMs = 10000;

class Connection {
 public:
  // A cached prepared statement, reset and unbound when it goes out of scope.
  class Statement {
   public:
    Statement(sqlite3_stmt* st, int rc) : st_(st), rc_(rc) {}
    Statement(Statement&& o) noexcept : st_(o.st_), rc_(o.rc_) { o.st_ = nullptr; }
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* get() const { return st_; }
    // The SQLite code of the failed preparation.
    int rc() const { return rc_; }
    bool ok() const { return st_ != nullptr; }

   private:
    sqlite3_stmt* st_;
    int rc_;
  };

  // Frozen: read-only, the file read as it lies on the disk, with no lock
  // and no log (what a disk too full to create the log's index allows).
  enum class Mode { ReadOnly, Frozen, ReadWrite, Create };

  Connection() = default;
  ~Connection() { close(); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Opens the file at `path` (a connection already open is closed first),
  // with extended result codes, the system's collation and the lock
  // recovery wait. On failure nothing is open and the failure is recorded.
  Status open(const std::string& path, Mode mode);
  // Finalizes every cached statement and closes the handle. REQUIRES: the
  // statements prepared outside the cache (a cursor's) were finalized.
  void close();
  bool isOpen() const { return db_ != nullptr; }
  sqlite3* handle() const { return db_; }
  const std::string& path() const { return path_; }

  // The statement of `sql`, prepared once and kept until close().
  Statement prepare(const std::string& sql);
  // Finalizes the cached statements (a statement prepared on an index holds it).
  void finalizeStatements();
  // Runs statements that return no rows.
  Status execute(const std::string& sql);
  // The one integer `sql` gives (0 for a NULL); false when it cannot be read.
  bool readInteger(const std::string& sql, int64_t& value);

  bool inTransaction() const;
  // Rolls back the open transaction, if any, keeping the last failure as it was.
  void rollback();
  void setBusyWait(int ms);

  // Records the failure `rc` and returns it as a Status whose code says its
  // kind (Locked, ReadOnly, Duplicate, Invalid, Failed).
  Status fail(int rc);
  // Records a failure of our own (not SQLite's) and returns it.
  Status failWith(Code code, const std::string& text);
  void recordError(int rc);
  void recordError(const std::string& text);

  // The last failure as %ErrorText shows it: text and code in parentheses.
  const std::string& lastError() const { return lastError_; }
  bool lastErrorWasCorrupt() const;
  // SQLite found no database in the file (its first page is damaged, or it is not one).
  bool lastErrorWasNotADatabase() const;
  // The disk (or the user's share of it) is full.
  bool lastErrorWasDiskFull() const;
  bool lastErrorWasBusy() const;
  // The file or its directory refused what was asked (permissions).
  bool lastErrorWasAccessRefused() const;

  // A larger page cache for long forward walks.
  void setQuickScan(bool on);
  Status checkpoint();

  // Registers the system's case rule on a connection (for tools and tests).
  static void registerCollation(sqlite3* db);
  // The longest directory in which SQLite can open every file the store
  // keeps there (the longest name is a backup copy's journal).
  static size_t maxDirectoryPath();

 private:
  sqlite3* db_ = nullptr;
  std::string path_;
  int lastRc_ = 0;  // the SQLite code of the last failure (0 for one of our own)
  int lastErrno_ = 0;  // the system's code under it, when there was one
  std::string lastError_;
  std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

}  // namespace fin
