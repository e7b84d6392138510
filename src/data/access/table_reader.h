// SPDX-License-Identifier: GPL-3.0-or-later
// The read face of one table: every read that leaves the record buffer and
// the walk alone, for lists, totals, searches, reports, charts and rebuilds.
// It is reached from the table's access object (FileAccess::reader()) and is
// as cheap to make as a reference; it holds no state of its own.
//
// The contract every read here keeps:
// - The access object's record buffer, its walk and the record last read are
//   not touched; rows arrive in a scratch record of the caller's.
// - The file is opened on first need (FileAccess::use()), with the same open
//   messages as any other access.
// - A failure other than "not found" is reported through the message table
//   (message 1, the read error) and returned marked reported().
// - When a read meets damaged keys, they are rebuilt once and the read runs
//   again from its start, so a visitor may see its first rows twice; a
//   visitor that keeps rows must start afresh when it meets its first row
//   again, or count on the second pass only.
// - `fields`, when given, limits what is decoded of each row; the others are
//   left as they were in the scratch record.
// - A visitor returns false to stop; the read then ends with ok.
//
// Not thread-safe, like the access object it reads through.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "data/store/position.h"
#include "data/codecs/record.h"
#include "data/schema/schema.h"
#include "data/status.h"
#include "data/store/store_cursor.h"
#include "data/store/store_file.h"

namespace fin {

class FileAccess;

class TableReader {
 public:
  using Visitor = StoreFile::Visitor;

  explicit TableReader(FileAccess& file) : file_(file) {}

  // The records of a key's view in key order (or backward), from the start
  // or from a position (itself included or not). A `probe` on a text the
  // table's text index keeps narrows the read to the index's candidates (a
  // search still matches each); see StoreFile::scan.
  Status scan(KeyId key, Direction direction, const Position* from, bool includeFrom, Record& scratch,
              const Visitor& visit, std::span<const uint16_t> fields = {},
              const TextProbe* probe = nullptr);
  // The same, from the first record whose key values are at least `values`'.
  Status scanFromValues(KeyId key, Direction direction, const Record& values, Record& scratch,
                        const Visitor& visit, std::span<const uint16_t> fields = {});
  // The records of a key's view ordered by one field (a list sorted by a column).
  Status scanSortedBy(uint16_t field, bool descending, KeyId view, Record& scratch, const Visitor& visit,
                      std::span<const uint16_t> fields = {}, const TextProbe* probe = nullptr);
  // Whether a probe narrows the reads above (the file is opened first).
  bool narrows(const TextProbe* probe);
  // Every record in file order (by record number), whatever its keys leave out.
  Status scanRecords(Record& scratch, const Visitor& visit);
  // The records of a key's view (every record without one) in file order,
  // those numbered after `afterRecno`, decoding only `fields`: a long read
  // taken in slices, each going on from the last record the one before saw.
  Status scanInFileOrder(std::optional<KeyId> view, int64_t afterRecno, std::span<const uint16_t> fields,
                         Record& scratch, const Visitor& visit);

  // A read in a key's order taken in slices through one prepared statement
  // (data/store/store_cursor.h), decoding only `fields` (empty: every field):
  // each scan() gives the rows after those the last one gave, until the
  // visitor stops or the key's view ends (`ended`). After damaged keys are
  // rebuilt the cursor goes on after its last row: no row comes twice.
  // REQUIRES: the cursor does not outlive the table's access object.
  std::unique_ptr<StoreCursor> cursor(KeyId key, std::span<const uint16_t> fields = {});
  Status scan(StoreCursor& cursor, Record& scratch, const Visitor& visit, bool& ended);

  // One record by its number; NotFound when it is gone.
  Status read(int64_t recno, Record& out);
  // The number of the record at `ordinal` (from 0) of a key's view.
  Status recnoAt(KeyId key, int64_t ordinal, int64_t& recno);
  // How many records of a key's view come before a position.
  Status countBefore(KeyId key, const Position& position, int64_t& n);
  // Records of the key's view (a key that skips empty values leaves some out).
  Status count(KeyId key, int64_t& n);
  Status countAll(int64_t& n);
  // Exact sums of numeric fields over the key's view. Of a file open for
  // reading as it is after no repair succeeded, the sums of the records its
  // intact pages hold, as a repair would save them (data/recovery/page_rows.h).
  // With a subset, only over those of its records (TableDef::keptSubsets).
  Status sum(KeyId key, std::span<const uint16_t> fields, std::span<int64_t> sums,
             const KeptSubset* subset = nullptr);
  // The sums by month of the records holding each value of `group` (one of
  // the table's def.monthGroups) over months `from` to `to` (year·256 +
  // month), in no particular order: see StoreFile::sumsByMonth.
  Status sumsByMonth(FieldId group, int32_t from, int32_t to, std::vector<MonthSums>& out);

 private:
  Status sumIntactPages(const KeyDef& key, std::span<const uint16_t> fields, std::span<int64_t> sums,
                        const KeptSubset* subset);

  FileAccess& file_;
};

}  // namespace fin
