// SPDX-License-Identifier: GPL-3.0-or-later
// A read of one table's file in a key's order that goes on from call to call
// through one prepared statement: a long walk taken in slices (a report)
// steps the same statement from where it stopped, instead of seeking the
// key again and building a new query for every batch of rows.
//
// The statement belongs to the cursor, not to the file's cache of
// statements, so no other read of the file can reset it between two calls;
// the file lets it go when its connection closes (a repair reopens the file).
// The cursor then prepares it again, after the last row it gave, so a walk
// goes on where it was: no row is given twice and none is skipped.
//
// Between calls the statement holds a read transaction on the file: the
// walk reads the file as it was when it started (what another connection
// writes meanwhile is not seen), and the write-ahead log cannot be
// checkpointed past that point until the cursor ends or is destroyed.
//
// Reached through TableReader (cursor(), scan()), which opens the file on
// first need, reports failures and recovers from damage as every read does.
// Not thread-safe, like the file it reads.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "data/store/position.h"
#include "data/codecs/record.h"
#include "data/status.h"
#include "data/store/store_file.h"

struct sqlite3_stmt;

namespace fin {

class StoreCursor {
 public:
  // A forward read of `store`'s rows in `key`'s order, decoding only `fields`
  // of each (empty: every field); the others keep what the scratch record held.
  // REQUIRES: `key` belongs to the store's table.
  StoreCursor(StoreFile& store, const KeyDef& key, std::span<const uint16_t> fields = {});
  ~StoreCursor();
  StoreCursor(const StoreCursor&) = delete;
  StoreCursor& operator=(const StoreCursor&) = delete;

  // Starts the read at the first row whose key values are at least those of
  // `values` instead of the key's first row. Before the first read only.
  void startAt(const Record& values);

  // Gives the rows after the last one given, until `visit` returns false
  // (the row it refused to go on after counts as given) or the key's view
  // ends, when `ended` becomes true and the statement is let go.
  Status read(Record& scratch, const StoreFile::Visitor& visit, bool& ended);

  // The number of the last row given; 0 before the first.
  int64_t lastRecno() const { return lastRecno_; }

 private:
  friend class StoreFile;  // releases the statement when its connection closes, forgets the file when it goes

  Status prepare();
  void release();
  void remember(const Record& row, int64_t recno);

  StoreFile* store_;
  const KeyDef& key_;
  std::vector<uint16_t> fields_;
  sqlite3_stmt* statement_ = nullptr;
  std::optional<Position> start_;  // a start at key values (its number below every record's)
  Record lastRow_;                 // the key's fields of the last row given
  int64_t lastRecno_ = 0;
  bool ended_ = false;
};

}  // namespace fin
