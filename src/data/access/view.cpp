// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/access/view.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <unordered_set>

#include "data/codecs/collation.h"
#include "data/codecs/cp1252.h"
#include "data/kept/kept_sums.h"
#include "data/store/store_file.h"

namespace fin {

View::View(FileAccess& file, KeyId key) : file_(file), reader_(file), key_(key) {}

void View::setKey(KeyId key) {
  key_ = key;
  sortField_.reset();
  lastFirst_ = -1;
}

void View::sortByField(uint16_t field, bool descending) {
  sortField_ = field;
  descending_ = descending;
  lastFirst_ = -1;
}

void View::clearFieldSort() {
  sortField_.reset();
  lastFirst_ = -1;
}

uint16_t View::orderField() const {
  return sortField_ ? *sortField_ : file_.def().key(key_.index).components[0].field;
}

void View::setFilter(Filter filter, std::vector<uint16_t> reads, std::optional<TextProbe> probe) {
  filter_ = std::move(filter);
  filterReads_ = std::move(reads);
  probe_ = filter_ ? std::move(probe) : std::nullopt;
  lastFirst_ = -1;
}

void View::setScope(Filter scope, std::vector<uint16_t> reads, std::vector<ScopeSeek> seeks) {
  scope_ = std::move(scope);
  scopeReads_ = std::move(reads);
  scopeSeeks_ = std::move(seeks);
  lastFirst_ = -1;
}

void View::setRunning(SumTerm amount) {
  running_ = std::move(amount);
  lastFirst_ = -1;
}

bool View::keepsOwnOrder() const {
  return filter_ || scope_ || sortField_.has_value() || running_ ||
         std::any_of(terms_.begin(), terms_.end(), [](const SumTerm& t) { return static_cast<bool>(t.compute); });
}

void View::setSums(std::vector<SumTerm> terms) {
  terms_ = std::move(terms);
  sums_.assign(terms_.size(), 0);
}

KeyValue View::orderValue(size_t i) const {
  if (!orderTexts_.empty()) return KeyValue{true, 0, orderTexts_[i]};
  return KeyValue{false, orderNumbers_[i], {}};
}

int View::compare(const KeyValue& a, const KeyValue& b) const {
  if (a.isText && b.isText) return collation::compareUtf8(a.text, b.text);
  if (a.number == b.number) return 0;
  return a.number < b.number ? -1 : 1;
}

void View::setSumsLeaveOut(const KeptSubset* subset) { leaveOut_ = subset; }

bool View::countsInSums(const Record& r) const { return !leaveOut_ || !kept_sums::inSubset(*leaveOut_, r); }

void View::addToSums(const Record& r) {
  if (!countsInSums(r)) return;
  for (size_t i = 0; i < terms_.size(); ++i) sums_[i] += terms_[i].value(r);
}

Status View::reload() {
  lastFirst_ = -1;
  lastPositions_.clear();
  if (keepsOwnOrder()) return rebuildOrder();
  order_.clear();
  orderNumbers_.clear();
  orderTexts_.clear();
  FIN_RETURN_IF_ERROR(reader_.count(key_, count_));
  return terms_.empty() ? Status::ok() : sumFromStore();
}

Status View::sumFromStore() {
  std::vector<uint16_t> fields;
  for (const SumTerm& t : terms_)
    for (auto [field, sign] : t.fields)
      if (std::find(fields.begin(), fields.end(), field) == fields.end()) fields.push_back(field);
  std::vector<int64_t> totals(fields.size(), 0);
  FIN_RETURN_IF_ERROR(reader_.sum(key_, fields, totals));  // a failed read keeps the totals shown before
  if (leaveOut_) {
    std::vector<int64_t> apart(fields.size(), 0);
    FIN_RETURN_IF_ERROR(reader_.sum(key_, fields, apart, leaveOut_));
    for (size_t i = 0; i < fields.size(); ++i) totals[i] -= apart[i];
  }
  std::vector<int64_t> sums(terms_.size(), 0);
  for (size_t i = 0; i < terms_.size(); ++i) {
    for (auto [field, sign] : terms_[i].fields) {
      const size_t at = static_cast<size_t>(std::find(fields.begin(), fields.end(), field) - fields.begin());
      sums[i] += sign * totals[at];
    }
  }
  sums_ = std::move(sums);
  return Status::ok();
}

// What the view's own order needs of each record: the filter's fields, the
// order field and the summed fields; empty (the whole record) when the
// filter did not say what it reads.
std::vector<uint16_t> View::fieldsToRead() const {
  if ((filter_ && filterReads_.empty()) || (scope_ && scopeReads_.empty())) return {};
  std::vector<uint16_t> fields;
  auto add = [&](uint16_t f) {
    if (std::find(fields.begin(), fields.end(), f) == fields.end()) fields.push_back(f);
  };
  auto addTerm = [&](const SumTerm& t) {
    for (auto [field, sign] : t.fields) add(field);
    for (uint16_t field : t.reads) add(field);
  };
  for (uint16_t f : filterReads_) add(f);
  for (uint16_t f : scopeReads_) add(f);
  if (leaveOut_) add(leaveOut_->field);
  for (const ScopeSeek& seek : scopeSeeks_) add(file_.def().key(seek.key.index).components[0].field);
  add(orderField());
  for (const SumTerm& t : terms_) addTerm(t);
  if (running_) addTerm(*running_);
  return fields;
}

Status View::rebuildOrder() {
  order_.clear();
  orderNumbers_.clear();
  orderTexts_.clear();
  runningAfter_.clear();
  int64_t running = 0;
  const uint16_t field = orderField();
  const bool text = file_.def().field(field).isText();
  const std::vector<int64_t> before = sums_;
  sums_.assign(terms_.size(), 0);
  Record scratch(file_.def());
  auto keep = [&](const Record& row, int64_t recno) {
    if (!passes(row)) return true;
    order_.push_back(recno);
    if (running_) runningAfter_.push_back(running += running_->value(row));
    if (text)
      orderTexts_.push_back(row.text(field));
    else
      orderNumbers_.push_back(row.number(field));
    addToSums(row);
    return true;
  };
  const bool wasQuick = file_.quickScanOn();
  file_.quickScan(true);
  const std::vector<uint16_t> reads = fieldsToRead();
  const TextProbe* probe = probe_ ? &*probe_ : nullptr;
  Status s = sortField_ ? reader_.scanSortedBy(field, descending_, key_, scratch, keep, reads, probe)
             : !scopeSeeks_.empty()
                 ? readSeeks(reads)
                 : reader_.scan(key_, Direction::Forward, nullptr, false, scratch, keep, reads, probe);
  file_.quickScan(wasQuick);
  count_ = static_cast<int64_t>(order_.size());
  if (!s) sums_ = before;  // a failed read keeps the totals shown before
  return s;
}

// The records the scope's seeks find, each once, kept in the order of the
// view's key: by its first component (its direction, texts under the case
// rule), then by record number, as the key's index orders them. Records
// the key's view leaves out (a skipped empty value) are left out. Of each
// record only what the view keeps is held while they are sorted.
Status View::readSeeks(const std::vector<uint16_t>& reads) {
  const KeyDef& key = file_.def().key(key_.index);
  const uint16_t orderBy = key.components[0].field;
  const bool text = file_.def().field(orderBy).isText();
  struct Found {
    int64_t recno;
    int64_t number;     // the sort value of a number or date
    uint32_t text;      // or the index of its text
    int64_t movement;   // what it adds to the running sum
    uint32_t terms;     // the index of its first sum term
  };
  std::vector<Found> found;
  std::vector<std::string> texts;
  std::vector<int64_t> termValues;
  const auto inKeyView = [&](const Record& row) {
    return !key.skipsEmpty() || !std::all_of(key.components.begin(), key.components.end(),
                                             [&](const KeyComponent& c) { return row.isEmpty(c.field); });
  };
  Record scratch(file_.def());
  for (const ScopeSeek& seek : scopeSeeks_) {
    const uint16_t named = file_.def().key(seek.key.index).components[0].field;
    const bool seeksText = file_.def().field(named).isText();
    Record from(file_.def());
    int64_t wantedNumber = 0;
    if (!seeksText) {
      const auto [end, error] = std::from_chars(seek.value.data(), seek.value.data() + seek.value.size(), wantedNumber);
      if (error != std::errc() || end != seek.value.data() + seek.value.size()) continue;  // no number: finds nothing
    }
    if (!(seeksText ? from.setText(named, seek.value) : from.setNumber(named, wantedNumber))) continue;
    const std::string wanted(seeksText ? from.rawText(named) : std::string_view());
    FIN_RETURN_IF_ERROR(reader_.scanFromValues(
        seek.key, Direction::Forward, from, scratch,
        [&](const Record& row, int64_t recno) {
          if (seeksText ? collation::compareCp1252(row.rawText(named), wanted) != 0
                        : row.number(named) != wantedNumber)
            return false;
          if (!inKeyView(row) || !passes(row)) return true;
          found.push_back({recno, text ? 0 : row.number(orderBy), static_cast<uint32_t>(texts.size()),
                           running_ ? running_->value(row) : 0, static_cast<uint32_t>(termValues.size())});
          if (text) texts.emplace_back(row.rawText(orderBy));
          for (const SumTerm& t : terms_) termValues.push_back(countsInSums(row) ? t.value(row) : 0);
          return true;
        },
        reads));
  }
  const bool descending = key.components[0].descending;
  std::sort(found.begin(), found.end(), [&](const Found& a, const Found& b) {
    int c = text ? collation::compareCp1252(texts[a.text], texts[b.text]) : (a.number < b.number ? -1 : a.number > b.number);
    if (descending) c = -c;
    return c != 0 ? c < 0 : a.recno < b.recno;
  });
  // A record two seeks find, or a scan restarted after a repair, sorts beside itself: kept once.
  found.erase(std::unique(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.recno == b.recno; }),
              found.end());
  int64_t running = 0;
  for (const Found& f : found) {
    order_.push_back(f.recno);
    if (text)
      orderTexts_.push_back(cp1252::toUtf8(texts[f.text]));
    else
      orderNumbers_.push_back(f.number);
    if (running_) runningAfter_.push_back(running += f.movement);
    for (size_t i = 0; i < terms_.size(); ++i) sums_[i] += termValues[f.terms + i];
  }
  return Status::ok();
}

void View::remember(int64_t first, const std::vector<ViewRow>& rows) {
  const KeyDef& key = file_.def().key(key_.index);
  lastFirst_ = first;
  lastPositions_.clear();
  for (const ViewRow& r : rows) lastPositions_.push_back(positionOf(key, r.record, r.recno));
}

// The fields a keyset read decodes: those asked and the key's, by which
// the view keeps its place; none asked, the whole record.
std::vector<uint16_t> View::withKeyFields(std::span<const uint16_t> fields) const {
  std::vector<uint16_t> reads(fields.begin(), fields.end());
  if (!reads.empty())
    for (const KeyComponent& c : file_.def().key(key_.index).components)
      if (std::find(reads.begin(), reads.end(), c.field) == reads.end()) reads.push_back(c.field);
  return reads;
}

// The place in the key of the record at `ordinal`; nullopt when the view
// lost records since it was counted and nothing lies there.
Status View::positionAt(int64_t ordinal, std::optional<Position>& at) {
  at.reset();
  int64_t recno = 0;
  FIN_RETURN_IF_ERROR(reader_.recnoAt(key_, ordinal, recno));
  if (recno == 0) return Status::ok();
  Record start(file_.def());
  FIN_RETURN_IF_ERROR(reader_.read(recno, start));
  at = positionOf(file_.def().key(key_.index), start, recno);
  return Status::ok();
}

Status View::keysetPage(int64_t first, int size, std::vector<ViewRow>& rows, std::span<const uint16_t> fields) {
  const int64_t wanted = std::min<int64_t>(size, count_ - first);
  if (wanted <= 0) return Status::ok();
  const std::vector<uint16_t> reads = withKeyFields(fields);
  Record scratch(file_.def());
  auto collect = [&](const Record& row, int64_t recno) {
    rows.push_back(ViewRow{row, recno});
    return static_cast<int64_t>(rows.size()) < wanted;
  };
  const int64_t cached = static_cast<int64_t>(lastPositions_.size());
  Status s;
  bool backward = false;
  if (lastFirst_ >= 0 && first - 1 >= lastFirst_ && first - 1 < lastFirst_ + cached) {
    s = reader_.scan(key_, Direction::Forward, &lastPositions_[first - 1 - lastFirst_], false, scratch, collect, reads);
  } else if (lastFirst_ >= 0 && first + wanted >= lastFirst_ && first + wanted < lastFirst_ + cached) {
    backward = true;
    s = reader_.scan(key_, Direction::Backward, &lastPositions_[first + wanted - lastFirst_], false, scratch, collect,
                     reads);
  } else if (first == 0) {
    s = reader_.scan(key_, Direction::Forward, nullptr, false, scratch, collect, reads);
  } else if (first + wanted >= count_) {
    backward = true;
    s = reader_.scan(key_, Direction::Backward, nullptr, false, scratch, collect, reads);
  } else {
    std::optional<Position> from;
    FIN_RETURN_IF_ERROR(positionAt(first, from));
    if (!from) return Status::ok();
    s = reader_.scan(key_, Direction::Forward, &*from, true, scratch, collect, reads);
  }
  if (!s) return s;
  if (backward) std::reverse(rows.begin(), rows.end());
  remember(first, rows);
  return Status::ok();
}

// Always forward, so that the rows come in order without being kept; only
// the last row's place is remembered, for the visit that follows.
Status View::keysetVisit(int64_t first, int64_t wanted, const RowVisitor& visitRow, std::span<const uint16_t> fields) {
  const std::vector<uint16_t> reads = withKeyFields(fields);
  Record scratch(file_.def());
  int64_t seen = 0;
  int64_t lastRecno = 0;
  auto each = [&](const Record& row, int64_t recno) {
    visitRow(row, recno, 0);
    lastRecno = recno;
    return ++seen < wanted;
  };
  const bool follows = lastFirst_ >= 0 && first - 1 >= lastFirst_ &&
                       first - 1 < lastFirst_ + static_cast<int64_t>(lastPositions_.size());
  std::optional<Position> from;
  if (follows) {
    from = lastPositions_[static_cast<size_t>(first - 1 - lastFirst_)];
  } else if (first > 0) {
    FIN_RETURN_IF_ERROR(positionAt(first, from));
    if (!from) return Status::ok();
  }
  FIN_RETURN_IF_ERROR(reader_.scan(key_, Direction::Forward, from ? &*from : nullptr, !follows && from, scratch, each,
                                   reads));
  if (seen > 0) {
    lastFirst_ = first + seen - 1;
    lastPositions_ = {positionOf(file_.def().key(key_.index), scratch, lastRecno)};
  }
  return Status::ok();
}

Status View::visit(int64_t first, int size, const RowVisitor& visitRow, std::span<const uint16_t> fields) {
  if (first < 0) first = 0;
  const int64_t end = std::min<int64_t>(first + size, count_);
  if (end <= first) return Status::ok();
  if (!keepsOwnOrder()) return keysetVisit(first, end - first, visitRow, fields);
  Record row(file_.def());
  for (int64_t i = first; i < end; ++i) {
    const int64_t recno = order_[static_cast<size_t>(i)];
    Status s = reader_.read(recno, row);
    if (s.code() == Code::NotFound) continue;  // removed by another user since the view was built
    FIN_RETURN_IF_ERROR(s);
    visitRow(row, recno, runningAfter_.empty() ? 0 : runningAfter_[static_cast<size_t>(i)]);
  }
  return Status::ok();
}

Status View::page(int64_t first, int size, std::vector<ViewRow>& rows, std::span<const uint16_t> fields) {
  rows.clear();
  if (first < 0) first = 0;
  if (!keepsOwnOrder()) return keysetPage(first, size, rows, fields);
  const int64_t end = std::min<int64_t>(first + size, count_);
  for (int64_t i = first; i < end; ++i) {
    ViewRow row{Record(file_.def()), order_[static_cast<size_t>(i)],
                runningAfter_.empty() ? 0 : runningAfter_[static_cast<size_t>(i)]};
    Status s = reader_.read(row.recno, row.record);
    if (s.code() == Code::NotFound) continue;  // removed by another user since the view was built
    FIN_RETURN_IF_ERROR(s);
    rows.push_back(std::move(row));
  }
  return Status::ok();
}

Status View::ordinalOf(const Record& record, int64_t recno, int64_t& ordinal) {
  ordinal = -1;
  if (keepsOwnOrder()) {
    auto it = std::find(order_.begin(), order_.end(), recno);
    if (it != order_.end()) ordinal = it - order_.begin();
    return Status::ok();
  }
  const KeyDef& key = file_.def().key(key_.index);
  if (key.skipsEmpty()) {
    bool allEmpty = true;
    for (const KeyComponent& c : key.components) allEmpty = allEmpty && record.isEmpty(c.field);
    if (allEmpty) return Status::ok();
  }
  return reader_.countBefore(key_, positionOf(key, record, recno), ordinal);
}

Status View::locate(const KeyValue& value, int64_t& ordinal) {
  if (keepsOwnOrder()) {
    const bool ascending = sortField_ ? !descending_ : !file_.def().key(key_.index).components[0].descending;
    // Ascending: a binary search; descending: the first place at or after the value.
    int64_t lo = 0;
    int64_t hi = count_;
    if (ascending) {
      while (lo < hi) {
        const int64_t mid = (lo + hi) / 2;
        if (compare(orderValue(static_cast<size_t>(mid)), value) < 0) lo = mid + 1;
        else hi = mid;
      }
    } else {
      while (lo < count_ && compare(orderValue(static_cast<size_t>(lo)), value) < 0) ++lo;
    }
    ordinal = lo;
    return Status::ok();
  }
  Position p;
  p.values.push_back(value);
  p.recno = std::numeric_limits<int64_t>::min();
  return reader_.countBefore(key_, p, ordinal);
}

Status View::find(int64_t from, const Filter& match, int64_t& found, std::span<const uint16_t> reads,
                  const TextProbe* probe) {
  found = -1;
  if (from < 0) from = 0;
  if (from >= count_) return Status::ok();
  const bool wasQuick = file_.quickScanOn();
  file_.quickScan(true);
  const Status s = keepsOwnOrder() ? findInOwnOrder(from, match, found, probe) : findInKey(from, match, found, reads, probe);
  file_.quickScan(wasQuick);
  return s;
}

// Record by record through the view's own order; with a probe the index
// narrows, only its candidates are read.
Status View::findInOwnOrder(int64_t from, const Filter& match, int64_t& found, const TextProbe* probe) {
  std::optional<std::unordered_set<int64_t>> candidates;
  if (reader_.narrows(probe)) {
    candidates.emplace();
    Record scratch(file_.def());
    const std::array<uint16_t, 1> least{probe->field};
    FIN_RETURN_IF_ERROR(reader_.scan(key_, Direction::Forward, nullptr, false, scratch,
                                     [&](const Record&, int64_t recno) {
                                       candidates->insert(recno);
                                       return true;
                                     },
                                     least, probe));
  }
  Record row(file_.def());
  for (int64_t i = from; i < count_; ++i) {
    const int64_t recno = order_[static_cast<size_t>(i)];
    if (candidates && !candidates->contains(recno)) continue;
    const Status s = reader_.read(recno, row);
    if (s.code() == Code::NotFound) continue;
    FIN_RETURN_IF_ERROR(s);
    if (match(row)) {
      found = i;
      break;
    }
  }
  return Status::ok();
}

// Along the key from the record at `from`; with a probe the index narrows,
// only its candidates are read, and the ordinal of the one found is counted
// by the key.
Status View::findInKey(int64_t from, const Filter& match, int64_t& found, std::span<const uint16_t> reads,
                       const TextProbe* probe) {
  const KeyDef& key = file_.def().key(key_.index);
  std::optional<Position> start;
  if (from > 0) {
    int64_t recno = 0;
    FIN_RETURN_IF_ERROR(reader_.recnoAt(key_, from, recno));
    if (recno == 0) return Status::ok();  // the view lost records since it was counted: nothing lies beyond
    Record first(file_.def());
    FIN_RETURN_IF_ERROR(reader_.read(recno, first));
    start = positionOf(key, first, recno);
  }
  const bool narrowed = reader_.narrows(probe);
  std::vector<uint16_t> fields(reads.begin(), reads.end());
  if (narrowed && !fields.empty())  // the ordinal is counted from the key's values
    for (const KeyComponent& c : key.components) fields.push_back(c.field);
  std::optional<Position> at;
  int64_t walked = from;
  Record scratch(file_.def());
  FIN_RETURN_IF_ERROR(reader_.scan(
      key_, Direction::Forward, start ? &*start : nullptr, true, scratch,
      [&](const Record& row, int64_t recno) {
        if (!match(row)) {
          ++walked;
          return true;
        }
        if (narrowed) at = positionOf(key, row, recno);
        found = walked;
        return false;
      },
      fields, probe));
  if (at) FIN_RETURN_IF_ERROR(reader_.countBefore(key_, *at, found));
  return Status::ok();
}

}  // namespace fin
