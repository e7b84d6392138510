// Reads the register over a period the way the charts do: in the order of
// OPE:KEYFECHA, positioned at the first operation dated on or after the
// period's first day and stopping at the first one dated after its last day,
// so no operation outside the period is read beyond that one. Operations
// without a date are never read (the date key leaves them out).
#pragma once

#include <functional>
#include <span>

#include "data/date.h"
#include "data/file_access.h"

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

// Calls `visit` with each operation dated from `first` to `last`, in date
// order, once each. Only OPE:FECHA and `fields` (field indices of Operacio)
// are read into the record `visit` receives; its other fields are blank.
// `operations` is Operacio's access object, open; its buffer is not touched.
// A failed read has been reported by the access object and is returned;
// `visit` may then have seen part of the period.
Status readPeriod(FileAccess& operations, Date first, Date last, std::span<const uint16_t> fields,
                  const std::function<void(const Record& operation)>& visit);

// The value a chart receives for an amount in hundredths.
inline double chartValue(int64_t hundredths) { return static_cast<double>(hundredths) / 100.0; }

}  // namespace fin::charts
