// SPDX-License-Identifier: GPL-3.0-or-later
#include "charts/period_reader.h"

#include <algorithm>

#include "data/store/store_file.h"
#include "data/schema/tables.h"

namespace fin::charts {

PeriodRead::PeriodRead(FileAccess& operations, Date first, Date last, std::span<const uint16_t> fields)
    : operations_(operations), last_(last), columns_{ope::FECHA.index}, start_(operations.def()), row_(operations.def()) {
  for (uint16_t f : fields)
    if (std::find(columns_.begin(), columns_.end(), f) == columns_.end()) columns_.push_back(f);
  start_.setDate(ope::FECHA, first);
}

Status PeriodRead::read(Deadline until, const std::function<void(const Record& operation)>& visit) {
  if (ended_) return Status::ok();
  size_t passed = 0;
  int64_t lastRecno = 0;
  bool full = false;  // the read stopped at its time, not at the period's end
  const StoreFile::Visitor each = [&](const Record& op, int64_t recno) {
    const auto date = static_cast<uint32_t>(op.integer(ope::FECHA));  // stored forms compare as dates
    if (date > last_.stored()) return false;
    lastRecno = recno;
    const std::pair at{date, recno};
    if (lastSeen_ && at <= *lastSeen_) return true;
    lastSeen_ = at;
    visit(op);
    full = ++passed % kRowsBetweenLooks == 0 && std::chrono::steady_clock::now() >= until;
    return !full;
  };
  FIN_RETURN_IF_ERROR(after_ ? operations_.reader().scan(ope::KEYFECHA, Direction::Forward, &*after_, false, row_, each, columns_)
                             : operations_.reader().scanFromValues(ope::KEYFECHA, Direction::Forward, start_, row_, each, columns_));
  ended_ = !full;
  if (full) after_ = positionOf(keyDef(ope::KEYFECHA), row_, lastRecno);
  return Status::ok();
}

}  // namespace fin::charts
