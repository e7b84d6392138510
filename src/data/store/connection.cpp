// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/store/connection.h"

#include <sqlite3.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <limits>

#include "data/codecs/collation.h"

namespace fin {
namespace {

// Spanish wording of the store's error codes, for %ErrorText.
std::string errorWording(int rc) {
  switch (rc & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return "La tabla está bloqueada por otro usuario";
    case SQLITE_CONSTRAINT: return "El registro viola una restricción de la tabla";
    case SQLITE_READONLY: return "La tabla está abierta solo para lectura";
    case SQLITE_CORRUPT: return "El archivo está dañado";
    case SQLITE_NOTADB: return "El archivo no es una tabla de este sistema";
    case SQLITE_FULL: return "El disco está lleno";
    case SQLITE_CANTOPEN: return "No se pudo abrir el archivo";
    case SQLITE_PERM:
    case SQLITE_AUTH: return "Permiso denegado";
    case SQLITE_IOERR: return "Error de lectura o escritura en el disco";
    case SQLITE_NOMEM: return "Memoria insuficiente";
    default: return sqlite3_errstr(rc);
  }
}

int openFlags(Connection::Mode mode) {
  switch (mode) {
    case Connection::Mode::ReadOnly: return SQLITE_OPEN_READONLY;
    case Connection::Mode::Frozen: return SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
    case Connection::Mode::ReadWrite: return SQLITE_OPEN_READWRITE;
    case Connection::Mode::Create: return SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  }
  return SQLITE_OPEN_READONLY;
}

// "file:/dir/kovar07.tps?immutable=1", the path's bytes other than
// unreserved ones written as %XX.
std::string frozenUri(const std::string& path) {
  std::string uri = "file:";
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_' || c == '~') {
      uri.push_back(static_cast<char>(c));
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      uri += escaped;
    }
  }
  return uri + "?immutable=1";
}

}  // namespace

Connection::Statement::~Statement() {
  if (st_) {
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
  }
}

Status Connection::open(const std::string& path, Mode mode) {
  // Memory statistics cost a global mutex on every allocation; the program reads none.
  static const bool configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
  (void)configured;
  close();
  path_ = path;
  lastRc_ = 0;
  // A data file is never opened through a link: it would lead out of the data directory.
  const std::string name = mode == Mode::Frozen ? frozenUri(path) : path;
  const int rc = sqlite3_open_v2(name.c_str(), &db_, openFlags(mode) | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
                                 nullptr);
  if (rc != SQLITE_OK) {
    close();
    return fail(rc);
  }
  sqlite3_extended_result_codes(db_, 1);
  registerCollation(db_);
  sqlite3_busy_timeout(db_, kLockRecoveryMs);
  return Status::ok();
}

void Connection::close() {
  finalizeStatements();
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

Connection::Statement Connection::prepare(const std::string& sql) {
  auto it = statements_.find(sql);
  if (it != statements_.end()) return Statement(it->second, SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  const int rc = sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(st);
    return Statement(nullptr, rc);
  }
  statements_.emplace(sql, st);
  return Statement(st, SQLITE_OK);
}

void Connection::finalizeStatements() {
  for (auto& [sql, st] : statements_) sqlite3_finalize(st);
  statements_.clear();
}

Status Connection::execute(const std::string& sql) {
  char* err = nullptr;
  const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err);
  sqlite3_free(err);
  return rc == SQLITE_OK ? Status::ok() : fail(rc);
}

bool Connection::readInteger(const std::string& sql, int64_t& value) {
  Statement st = prepare(sql);
  if (!st.ok()) return fail(st.rc()).isOk();
  const int rc = sqlite3_step(st.get());
  if (rc == SQLITE_DONE) {
    value = 0;  // no row: nothing to read, as a NULL
    return true;
  }
  if (rc != SQLITE_ROW) return fail(rc).isOk();
  value = sqlite3_column_int64(st.get(), 0);  // 0 for a NULL (the max of an empty table)
  return true;
}

bool Connection::inTransaction() const { return db_ && !sqlite3_get_autocommit(db_); }

void Connection::rollback() {
  if (inTransaction()) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Connection::setBusyWait(int ms) {
  if (db_) sqlite3_busy_timeout(db_, ms);
}

void Connection::recordError(int rc) {
  lastRc_ = rc;
  lastErrno_ = db_ ? sqlite3_system_errno(db_) : 0;
  lastError_ = errorWording(rc) + " (" + std::to_string(rc) + ")";
}

void Connection::recordError(const std::string& text) {
  lastRc_ = SQLITE_OK;
  lastErrno_ = 0;
  lastError_ = text;
}

Status Connection::fail(int rc) {
  recordError(rc);
  Code code = Code::Failed;
  switch (rc & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: code = Code::Locked; break;
    case SQLITE_READONLY: code = Code::ReadOnly; break;
    case SQLITE_CONSTRAINT:
      code = (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY) ? Code::Duplicate : Code::Invalid;
      break;
    default: break;
  }
  return Status::error(code, lastError_);
}

Status Connection::failWith(Code code, const std::string& text) {
  recordError(text);
  return Status::error(code, text);
}

bool Connection::lastErrorWasCorrupt() const { return (lastRc_ & 0xFF) == SQLITE_CORRUPT; }

bool Connection::lastErrorWasNotADatabase() const { return (lastRc_ & 0xFF) == SQLITE_NOTADB; }

bool Connection::lastErrorWasDiskFull() const {
  if ((lastRc_ & 0xFF) == SQLITE_FULL) return true;
  const bool io = (lastRc_ & 0xFF) == SQLITE_IOERR || (lastRc_ & 0xFF) == SQLITE_CANTOPEN;
  return io && (lastErrno_ == ENOSPC || lastErrno_ == EDQUOT || lastErrno_ == EFBIG);
}

bool Connection::lastErrorWasBusy() const {
  return (lastRc_ & 0xFF) == SQLITE_BUSY || (lastRc_ & 0xFF) == SQLITE_LOCKED;
}

bool Connection::lastErrorWasAccessRefused() const {
  return (lastRc_ & 0xFF) == SQLITE_CANTOPEN || (lastRc_ & 0xFF) == SQLITE_PERM;
}

void Connection::setQuickScan(bool on) {
  (void)execute(on ? "PRAGMA cache_size = -32768" : "PRAGMA cache_size = -2000");  // a hint only
}

Status Connection::checkpoint() { return execute("PRAGMA wal_checkpoint(PASSIVE)"); }

void Connection::registerCollation(sqlite3* db) {
  sqlite3_create_collation_v2(db, collation::kCollationName, SQLITE_UTF8, nullptr, collation::compareSqliteText,
                              nullptr);
}

size_t Connection::maxDirectoryPath() {
  // "respaldos/.AAAA-MM-DD.parcial-<pid>/kovar001.tps-journal" and the names of repairs are shorter than this.
  constexpr size_t kLongestName = 64;
  const sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
  const size_t limit = vfs ? static_cast<size_t>(vfs->mxPathname) : 512;
  return limit > kLongestName ? limit - kLongestName : 0;
}

}  // namespace fin
