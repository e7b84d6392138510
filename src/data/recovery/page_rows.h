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

// What scanTableRows met besides the rows it gave.
struct PageScan {
  std::vector<int64_t> refused;  // numbers of the table's rows that do not fit its definition
  int64_t highestSequence = 0;   // the highest number sqlite_sequence gives the table, wherever it was seen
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

}  // namespace fin
