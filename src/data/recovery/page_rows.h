// SPDX-License-Identifier: GPL-3.0-or-later
// One table's records read straight from the leaf pages of its file
// (page_salvage.h), through the connection a store holds open on it: what a
// salvage saves, and what a list of a file left damaged still totals.
#pragma once

#include <cstdint>
#include <vector>

#include "data/codecs/record.h"
#include "data/recovery/durable_file.h"
#include "data/status.h"
#include "data/store/connection.h"
#include "data/store/store_file.h"

namespace fin {

// The bytes of the file `db` holds open, as they are on the disk (not what
// its write-ahead log holds), read through its own descriptor.
Status imageOf(Connection& db, FileImage& image);

// The page size of every file the program makes (StoreFile::create sets it):
// what a file whose header is damaged is read with.
inline constexpr uint32_t kProgramPageSize = 4096;

// What scanTableRows met besides the rows it gave.
struct PageScan {
  std::vector<int64_t> refused;  // numbers of the table's rows that do not fit its definition
  int64_t highestSequence = 0;   // the highest number sqlite_sequence gives the table, wherever it was seen
  bool headerDamaged = false;    // the file's first page could not be read
};

// Reads the table's rows straight from the leaf pages of the file `store`
// holds open, whatever the pages above them. A row is the table's when it
// has its columns and its RECNO as the row's own number; it is given when
// every value fits its field (type, length, range, Windows-1252; a protected
// table's values decipher), otherwise its number goes to `refused`. A
// number met twice is given once, the first time. Fails only when the
// file's header cannot be read.
Status scanTableRows(StoreFile& store, const TableDef& def, Record& scratch, const StoreFile::Visitor& visit,
                     PageScan& result);

// The same from the bytes of a file SQLite cannot open (its first page, with
// the header and the start of the schema, is damaged): read with the
// program's page size, and, as the freelist is not known, only from the
// leaf pages reached from the table's root (named by a row of the schema
// found on another page, or the page the program creates it on), so that no
// deleted record comes back. Only when that root cannot be read either are
// the leaf pages of every page read.
Status scanTableRows(const FileImage& image, const TableDef& def, Record& scratch, const StoreFile::Visitor& visit,
                     PageScan& result);

}  // namespace fin
