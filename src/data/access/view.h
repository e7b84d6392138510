// SPDX-License-Identifier: GPL-3.0-or-later
// A view over one table for a list window: the records of a key in its
// order, or sorted by another field, optionally only those a filter passes,
// read page by page so that only the visible rows are in memory.
//
// In key order without a filter the view reads keyset pages straight from
// the key's index: the first and the last page of a million records cost the
// same. Sorted by another field, or filtered, the view keeps the order of
// its records as record numbers (and sort values), built by reload() in one
// pass that also sums what the window totals.
//
// Pages are addressed by ordinal (0 is the first record of the view), so a
// scroll bar can range over the whole view.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "data/access/file_access.h"
#include "data/store/position.h"
#include "data/codecs/record.h"
#include "data/schema/schema.h"
#include "data/status.h"
#include "data/store/text_probe.h"

namespace fin {

struct ViewRow {
  Record record;
  int64_t recno = 0;
  int64_t running = 0;  // the view's running sum up to and including this row (View::setRunning)
};

// Where a scope's records are found: the records of `key` whose first
// component equals `value` (UTF-8; for a number, its digits), as the key
// compares it.
struct ScopeSeek {
  KeyId key;
  std::string value;
};

// A sum over the view: fields added (sign +1) or subtracted (sign -1), as
// LOC:BAL is OPE:INGRESO minus OPE:EGRESO, and, for what no such sum says
// (an account's money in, which counts only when the operation names that
// account), a value computed from each record, reading `reads`. A view
// with a computed term sums row by row in its own order.
struct SumTerm {
  std::vector<std::pair<uint16_t, int>> fields;
  std::function<int64_t(const Record&)> compute{};
  std::vector<uint16_t> reads{};
  std::string name{};  // tells one computed term from another ("loc:entrada")

  int64_t value(const Record& r) const {
    int64_t v = compute ? compute(r) : 0;
    for (auto [field, sign] : fields) v += sign * r.number(field);
    return v;
  }
};

class View {
 public:
  using Filter = std::function<bool(const Record&)>;

  View(FileAccess& file, KeyId key);

  FileAccess& file() { return file_; }
  KeyId key() const { return key_; }
  // Order of a key (the tab's); clears a field sort.
  void setKey(KeyId key);
  // Order of one field (a header sort); the records are still those of the key's view.
  void sortByField(uint16_t field, bool descending);
  void clearFieldSort();
  std::optional<uint16_t> sortField() const { return sortField_; }
  // The field whose value orders the view: the sort field or the key's first component.
  uint16_t orderField() const;
  // Only records the filter passes; an empty filter lists all. `reads` names
  // the fields the filter looks at: the view then reads only those of each
  // record, with the order's and the sums' (none named: the whole record).
  // With a `probe` (what the filter's pattern must hold), the view reads only
  // the text index's candidates, where the table keeps one.
  void setFilter(Filter filter, std::vector<uint16_t> reads = {}, std::optional<TextProbe> probe = {});
  bool filtered() const { return static_cast<bool>(filter_); }
  // Only the records `scope` passes are ever in the view (the operations of
  // one bank account); a filter narrows them further. `reads` as for
  // setFilter(). With `seeks`, every record the scope passes is among those
  // the seeks find through their keys, so that the view reads those only and
  // orders them itself, instead of walking its whole key.
  void setScope(Filter scope, std::vector<uint16_t> reads = {}, std::vector<ScopeSeek> seeks = {});
  // A running sum in the view's order: what each record adds to it. Each
  // row of page() carries the sum up to and including it, read from a table
  // of sums kept by reload(), so that any page costs the same.
  void setRunning(SumTerm amount);
  void setSums(std::vector<SumTerm> terms);
  // The sums (not the rows, nor the running sum) leave out the subset's
  // records (the transfers and opening balances of the register); read
  // straight from a key they are the kept sums less the subset's.
  // REQUIRES: `subset` is one of the table's keptSubsets, or nullptr (none left out).
  void setSumsLeaveOut(const KeptSubset* subset);
  const KeptSubset* sumsLeaveOut() const { return leaveOut_; }

  // Counts the view again and, when it keeps its own order, rebuilds it.
  // Sums are computed by the store when the view reads straight from a key.
  Status reload();
  int64_t count() const { return count_; }
  const std::vector<int64_t>& sums() const { return sums_; }

  // Rows [first, first + size) of the view (fewer at its end). With
  // `fields`, a page read straight from the key decodes only those (and the
  // key's own) of each row, leaving the others blank; a view that keeps its
  // own order reads whole records.
  Status page(int64_t first, int size, std::vector<ViewRow>& rows, std::span<const uint16_t> fields = {});
  // Rows [first, first + size) of the view in order, each passed to `visit`
  // with its running sum and not kept: a reader of the whole view (an
  // export) going batch by batch. `fields` as for page(). A visit that goes
  // on where the last one ended starts from its last row's place in the key.
  using RowVisitor = std::function<void(const Record& record, int64_t recno, int64_t running)>;
  Status visit(int64_t first, int size, const RowVisitor& visit, std::span<const uint16_t> fields = {});

  // The ordinal of a record in the view; -1 when the view does not hold it.
  Status ordinalOf(const Record& record, int64_t recno, int64_t& ordinal);
  // The ordinal of the first record whose order field is >= `value` (the
  // locator; a text value compares under the case rule); count() when none.
  Status locate(const KeyValue& value, int64_t& ordinal);
  // The first record at or after `from` that `match` accepts; -1 when none.
  // `reads` and `probe` as for setFilter().
  Status find(int64_t from, const Filter& match, int64_t& found, std::span<const uint16_t> reads = {},
              const TextProbe* probe = nullptr);

 private:
  bool keepsOwnOrder() const;
  bool passes(const Record& r) const { return (!scope_ || scope_(r)) && (!filter_ || filter_(r)); }
  KeyValue orderValue(size_t i) const;
  int compare(const KeyValue& a, const KeyValue& b) const;
  Status rebuildOrder();
  Status findInOwnOrder(int64_t from, const Filter& match, int64_t& found, const TextProbe* probe);
  Status findInKey(int64_t from, const Filter& match, int64_t& found, std::span<const uint16_t> reads,
                   const TextProbe* probe);
  Status readSeeks(const std::vector<uint16_t>& reads);
  std::vector<uint16_t> fieldsToRead() const;
  Status sumFromStore();
  Status keysetPage(int64_t first, int size, std::vector<ViewRow>& rows, std::span<const uint16_t> fields);
  Status keysetVisit(int64_t first, int64_t wanted, const RowVisitor& visit, std::span<const uint16_t> fields);
  std::vector<uint16_t> withKeyFields(std::span<const uint16_t> fields) const;
  Status positionAt(int64_t ordinal, std::optional<Position>& at);
  void addToSums(const Record& r);
  bool countsInSums(const Record& r) const;
  void remember(int64_t first, const std::vector<ViewRow>& rows);

  FileAccess& file_;
  TableReader reader_;
  KeyId key_;
  std::optional<uint16_t> sortField_;
  bool descending_ = false;
  Filter filter_;
  std::vector<uint16_t> filterReads_;
  std::optional<TextProbe> probe_;
  Filter scope_;
  std::vector<uint16_t> scopeReads_;
  std::vector<ScopeSeek> scopeSeeks_;
  std::optional<SumTerm> running_;
  std::vector<int64_t> runningAfter_;  // by ordinal, when running_ is set
  std::vector<SumTerm> terms_;
  std::vector<int64_t> sums_;
  const KeptSubset* leaveOut_ = nullptr;
  int64_t count_ = 0;

  // The view's own order, when it keeps one.
  // Sort values beside it: numbers or texts, as the order field is.
  std::vector<int64_t> order_;
  std::vector<int64_t> orderNumbers_;
  std::vector<std::string> orderTexts_;

  // The last page read in keyset mode, to continue from its edges.
  int64_t lastFirst_ = -1;
  std::vector<Position> lastPositions_;
};

}  // namespace fin
