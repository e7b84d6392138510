// SPDX-License-Identifier: GPL-3.0-or-later
// Reads the rows of a damaged SQLite database file straight from its pages,
// following SQLite's documented file format, without the b-trees that lead
// to them: every cell of every leaf page of a table b-tree (page type 0x0D)
// that is not on the freelist, with its overflow chain. A damaged interior or
// root page then costs nothing, and a damaged leaf costs only its own rows.
//
// What comes out is raw: the rows of every table b-tree of the file (the
// schema table and sqlite_sequence too), as SQLite stored them. Telling the
// rows of one table from the others, and checking them, is the caller's work.
// Pages of index b-trees, overflow pages, freelist pages and garbage are
// stepped over. Every offset and length read from the file is checked
// against the page it lies in, so any bytes at all can be read safely.
//
// Knows nothing of SQLite's library; the bytes come through a FileImage.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "data/recovery/durable_file.h"
#include "data/status.h"

namespace fin::pages {

// One value of a row, as its serial type stored it.
struct Value {
  enum class Kind : uint8_t { Null, Integer, Real, Text, Blob };
  Kind kind = Kind::Null;
  int64_t integer = 0;  // Integer
  std::string bytes;    // Text (as stored: UTF-8 in the program's files) or Blob
};

struct Row {
  int64_t rowid = 0;
  std::vector<Value> values;  // in column order; an INTEGER PRIMARY KEY column is stored as Null
};

// What the scan met besides the rows it gave.
struct ScanReport {
  int64_t pages = 0;           // pages the file holds
  int64_t freePages = 0;       // on the freelist, never read
  int64_t leafPages = 0;       // table leaf pages read
  int64_t unreadableCells = 0; // cells of those pages whose row could not be read
};

// Receives each row; returns false to end the scan.
using RowVisitor = std::function<bool(const Row& row)>;

// Visits every row of every leaf table page of `file`, in page order and,
// within a page, in cell order. Fails (Code::Failed) only when the database
// header cannot be read or is not SQLite's (the page size, the text
// encoding); a page or a cell that cannot be read is stepped over and counted.
Status scanLeafRows(const FileImage& file, const RowVisitor& visit, ScanReport* report = nullptr);

}  // namespace fin::pages
