// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/access/table_reader.h"

#include <algorithm>
#include <limits>

#include "data/access/file_access.h"
#include "data/kept/kept_sums.h"
#include "data/recovery/page_rows.h"

namespace fin {

Status TableReader::scan(KeyId key, Direction direction, const Position* from, bool includeFrom, Record& scratch,
                         const Visitor& visit, std::span<const uint16_t> fields, const TextProbe* probe) {
  return file_.guardedRead([&] {
    return file_.store_.scan(&file_.def_.key(key.index), direction, from, includeFrom, scratch, visit, fields, probe);
  });
}

Status TableReader::scanFromValues(KeyId key, Direction direction, const Record& values, Record& scratch,
                                   const Visitor& visit, std::span<const uint16_t> fields) {
  const KeyDef& k = file_.def_.key(key.index);
  // Every record whose key values are at least those of `values`, whatever its number.
  Position from = positionOf(k, values, 0);
  from.recno = direction == Direction::Forward ? std::numeric_limits<int64_t>::min()
                                               : std::numeric_limits<int64_t>::max();
  return file_.guardedRead([&] { return file_.store_.scan(&k, direction, &from, true, scratch, visit, fields); });
}

Status TableReader::scanSortedBy(uint16_t field, bool descending, KeyId view, Record& scratch, const Visitor& visit,
                                 std::span<const uint16_t> fields, const TextProbe* probe) {
  return file_.guardedRead([&] {
    return file_.store_.scanSortedBy(field, descending, &file_.def_.key(view.index), scratch, visit, fields, probe);
  });
}

bool TableReader::narrows(const TextProbe* probe) {
  return probe && file_.use() && file_.store_.narrows(probe);
}

Status TableReader::scanRecords(Record& scratch, const Visitor& visit) {
  return file_.guardedRead(
      [&] { return file_.store_.scan(nullptr, Direction::Forward, nullptr, false, scratch, visit); });
}

Status TableReader::scanInFileOrder(std::optional<KeyId> view, int64_t afterRecno, std::span<const uint16_t> fields,
                                    Record& scratch, const Visitor& visit) {
  const KeyDef* key = view ? &file_.def_.key(view->index) : nullptr;
  return file_.guardedRead([&] { return file_.store_.scanInFileOrder(key, afterRecno, scratch, visit, fields); });
}

std::unique_ptr<StoreCursor> TableReader::cursor(KeyId key, std::span<const uint16_t> fields) {
  return std::make_unique<StoreCursor>(file_.store_, file_.def_.key(key.index), fields);
}

Status TableReader::scan(StoreCursor& cursor, Record& scratch, const Visitor& visit, bool& ended) {
  return file_.guardedRead([&] { return cursor.read(scratch, visit, ended); });
}

Status TableReader::read(int64_t recno, Record& out) {
  return file_.guardedRead([&] { return file_.store_.fetchRecno(recno, out); });
}

Status TableReader::recnoAt(KeyId key, int64_t ordinal, int64_t& recno) {
  return file_.guardedRead([&] { return file_.store_.recnoAt(&file_.def_.key(key.index), ordinal, recno); });
}

Status TableReader::countBefore(KeyId key, const Position& position, int64_t& n) {
  return file_.guardedRead([&] { return file_.store_.countBefore(file_.def_.key(key.index), position, n); });
}

Status TableReader::count(KeyId key, int64_t& n) {
  return file_.guardedRead([&] { return file_.store_.count(&file_.def_.key(key.index), n); });
}

Status TableReader::countAll(int64_t& n) {
  return file_.guardedRead([&] { return file_.store_.count(nullptr, n); });
}

Status TableReader::sum(KeyId key, std::span<const uint16_t> fields, std::span<int64_t> sums,
                        const KeptSubset* subset) {
  const KeyDef& k = file_.def_.key(key.index);
  return file_.guardedRead([&] {
    return file_.damageAccepted_ ? sumIntactPages(k, fields, sums, subset) : file_.store_.sum(&k, fields, sums, subset);
  });
}

Status TableReader::sumsByMonth(FieldId group, int32_t from, int32_t to, std::vector<MonthSums>& out) {
  return file_.guardedRead([&] { return file_.store_.sumsByMonth(group.index, from, to, out); });
}

// The SQL sum of a damaged file stops at its first damaged page; the pages
// are read one by one instead, so a list opened read-only still totals
// every record that can be read.
Status TableReader::sumIntactPages(const KeyDef& key, std::span<const uint16_t> fields, std::span<int64_t> sums,
                                   const KeptSubset* subset) {
  std::fill(sums.begin(), sums.end(), 0);
  Record scratch(file_.def_);
  PageScan scan;
  return scanTableRows(
      file_.store_, file_.def_, scratch,
      [&](const Record& row, int64_t) {
        // A key that skips empty values leaves out the records whose every component is empty.
        if (key.skipsEmpty() && std::all_of(key.components.begin(), key.components.end(),
                                            [&](const KeyComponent& c) { return row.isEmpty(c.field); }))
          return true;
        if (subset && !kept_sums::inSubset(*subset, row)) return true;
        for (size_t i = 0; i < fields.size(); ++i) sums[i] += row.number(fields[i]);
        return true;
      },
      scan);
}

}  // namespace fin
