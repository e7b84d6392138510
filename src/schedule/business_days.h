// SPDX-License-Identifier: GPL-3.0-or-later
// Business days and the shift of an occurrence onto one.
//
// A business day is a Monday to Friday that is not a holiday of the
// calendar given. The holidays come from the program's editable table
// (schedule/holidays.h gives the national ones to fill it), so every
// function here takes them as a set of dates.
//
// The shift and its neighbours. An occurrence that falls on a day that is
// not a business day moves to the nearest business day before or after it,
// but never onto or past the nominal day of the occurrence next to it on
// that side, and never more than kMaxShiftDays. When no business day lies
// in that window it stays on its nominal day. So every occurrence keeps a
// day of its own, in the order of the nominal days: none is merged with
// another, none is posted twice, and no two of one template are posted on
// the same day (two equal operations on one day would read as a duplicate,
// also to the matching of bank statements). For instance a daily rule
// shifted "after" keeps Saturday's and Sunday's occurrences where they are
// (Sunday and Monday are the next occurrences' own days), and a weekly
// Saturday rule shifted "after" across a week of holidays stays on that
// Saturday rather than reaching the next one.
#pragma once

#include <cstdint>
#include <vector>

#include "data/codecs/date.h"

namespace fin::schedule {

enum class Shift : uint8_t {
  None,    // the nominal day, business day or not
  Before,  // the nearest business day on or before it
  After,   // the nearest business day on or after it
};

// How far a shift looks for a business day.
inline constexpr int kMaxShiftDays = 31;

// A set of holiday dates. Null dates are left out; order and repeats do not matter.
class HolidayCalendar {
 public:
  HolidayCalendar() = default;
  explicit HolidayCalendar(const std::vector<Date>& holidays);
  [[nodiscard]] bool isHoliday(Date date) const;
  [[nodiscard]] bool empty() const { return days_.empty(); }

 private:
  std::vector<uint32_t> days_;  // stored forms, sorted, unique
};

// Monday to Friday and not a holiday. REQUIRES: `date` is not null.
[[nodiscard]] bool isBusinessDay(Date date, const HolidayCalendar& holidays);

// The day an occurrence is posted on and the day the rule names. The
// nominal day identifies the occurrence: it is what a template remembers
// as posted, so that a shift or a clock set back never posts one twice.
struct Occurrence {
  Date nominal{};
  Date date{};
  friend bool operator==(const Occurrence&, const Occurrence&) = default;
};

// The neighbours that bound a shift: the nominal days of the occurrences
// just before and just after (null: none, or none within kMaxShiftDays).
struct ShiftWindow {
  Date previous{};
  Date next{};
};

// The day `nominal` is posted on under `shift`, within `window`.
// REQUIRES: `nominal` is not null; window.previous < nominal < window.next where set.
[[nodiscard]] Date shiftedDate(Date nominal, Shift shift, const HolidayCalendar& holidays, ShiftWindow window);

}  // namespace fin::schedule
