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
  bool headerDamaged = false;  // read with the page size the caller gave, no freelist known
};

// Receives each row; returns false to end the scan.
using RowVisitor = std::function<bool(const Row& row)>;

// How the pages are laid out, as the database header says (or as assumed
// when it cannot be read).
struct Layout {
  uint32_t pageSize = 0;
  uint32_t usable = 0;          // the page size less the bytes reserved at each page's end
  uint32_t pageCount = 0;       // whole pages the file holds (the header's own count is not trusted)
  uint32_t firstFreeTrunk = 0;  // 0: no freelist, or none known
  bool headerDamaged = false;
};

// Reads the header of `file`. A header that cannot be read or is not
// SQLite's fails (Code::Failed), unless `fallbackPageSize` is given: the
// file is then taken as one of that page size, no bytes reserved, texts in
// UTF-8 and no freelist known (headerDamaged).
Status readLayout(const FileImage& file, Layout& layout, uint32_t fallbackPageSize = 0);

struct ScanOptions {
  // As for readLayout: the page size of a file whose header is damaged.
  uint32_t fallbackPageSize = 0;
  // When given, only the leaf pages it marks (indexed by page number) are read.
  const std::vector<bool>* onlyPages = nullptr;
};

// Visits every row of every leaf table page of `file`, in page order and,
// within a page, in cell order. Fails (Code::Failed) only when the database
// header cannot be read or is not SQLite's (the page size, the text
// encoding) and no fallback page size is given; a page or a cell that cannot
// be read is stepped over and counted.
Status scanLeafRows(const FileImage& file, const RowVisitor& visit, ScanReport* report = nullptr,
                    const ScanOptions& options = {});

// The leaf pages of the table b-tree whose root page is `root`, reached
// through its interior pages (indexed by page number). A page that is not a
// table page of the tree (garbage, a page of another) is stepped over with
// what lies below it; `whole` says whether none was. Pages on the freelist
// are never reached: a tree walked from its root holds only live rows.
std::vector<bool> leavesBelow(const FileImage& file, const Layout& layout, uint32_t root, bool& whole);

}  // namespace fin::pages
