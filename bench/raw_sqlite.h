// SPDX-License-Identifier: GPL-3.0-or-later
// What the raw floors share: a connection of their own to one of the
// program's files through the plain sqlite3 C API (with our collation, so
// the keys read in the program's order), and a column's text as SQLite
// holds it.
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "data/store/store_file.h"

namespace fin::bench {

struct RawOptions {
  bool write = false;     // read-write, waiting for the lock and flushing each commit as the store does
  bool longWork = false;  // the page cache the store sets for long reads and writes
};

struct RawConnection {
  explicit RawConnection(const std::filesystem::path& file, RawOptions options = {}) {
    sqlite3_open_v2(file.c_str(), &db, options.write ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY, nullptr);
    Connection::registerCollation(db);
    if (options.write) {
      sqlite3_busy_timeout(db, kTransactionWaitMs);
      sqlite3_exec(db, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
    }
    if (options.longWork) sqlite3_exec(db, "PRAGMA cache_size = -32768", nullptr, nullptr, nullptr);
  }
  ~RawConnection() { sqlite3_close(db); }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  // Null when SQLite refuses the statement.
  sqlite3_stmt* prepare(const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    return st;
  }

  sqlite3* db = nullptr;
};

inline std::string_view textOf(sqlite3_stmt* st, int column) {
  return {reinterpret_cast<const char*>(sqlite3_column_text(st, column)),
          static_cast<size_t>(sqlite3_column_bytes(st, column))};
}

}  // namespace fin::bench
