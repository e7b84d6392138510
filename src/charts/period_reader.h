// SPDX-License-Identifier: GPL-3.0-or-later
// Reads the register over a period the way the charts do: in the order of
// OPE:KEYFECHA, positioned at the first operation dated on or after the
// period's first day and stopping at the first one dated after its last day,
// so no operation outside the period is read beyond that one. Operations
// without a date are never read (the date key leaves them out).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "data/codecs/date.h"
#include "data/access/file_access.h"
#include "data/kept/kept_sums.h"
#include "data/schema/tables.h"
#include "data/store/position.h"

namespace fin::charts {

// Gives a table the larger page cache of long reads for the life of a chart
// window, which reads long periods of it again and again, and restores the
// setting it found.
class LongReads {
 public:
  explicit LongReads(FileAccess& file) : file_(file), before_(file.quickScanOn()) { file_.quickScan(true); }
  ~LongReads() { file_.quickScan(before_); }
  LongReads(const LongReads&) = delete;
  LongReads& operator=(const LongReads&) = delete;

 private:
  FileAccess& file_;
  bool before_;
};

// Reads the operations dated from `first` to `last`, in date order, once
// each, in reads that stop at a given time: each read goes on after the
// last operation the one before saw. Only OPE:FECHA and `fields` (field indices of Operacio)
// are read into the record `visit` receives; its other fields are blank.
// `operations` is Operacio's access object, open for the reader's life; its
// buffer is not touched.
class PeriodRead {
 public:
  PeriodRead(FileAccess& operations, Date first, Date last, std::span<const uint16_t> fields);

  using Deadline = std::chrono::steady_clock::time_point;

  // Calls `visit` with more operations of the period until `until` is past
  // (looking at the clock every kRowsBetweenLooks operations) or the period
  // ends. A failed read has been reported by the access object and is
  // returned; `visit` may then have seen part of it.
  Status read(Deadline until, const std::function<void(const Record& operation)>& visit);
  static constexpr size_t kRowsBetweenLooks = 256;
  // True once every operation of the period has been read.
  bool ended() const { return ended_; }

 private:
  FileAccess& operations_;
  Date last_;
  std::vector<uint16_t> columns_;
  Record start_;
  Record row_;
  std::optional<Position> after_;  // the last operation read: the next batch starts after it
  // The last operation passed on, as (stored date, RECNO): a read started
  // again after damaged keys were rebuilt delivers its first rows once more.
  std::optional<std::pair<uint32_t, int64_t>> lastSeen_;
  bool ended_ = false;
};

// The operations the charts leave out, being neither income nor expense:
// transfers between the user's accounts and opening balances.
inline const KeptSubset& transfers() { return tableDef(TableId::Operacio).keptSubsets[0]; }

// The value a chart receives for an amount in hundredths.
inline double chartValue(int64_t hundredths) { return static_cast<double>(hundredths) / 100.0; }

}  // namespace fin::charts
