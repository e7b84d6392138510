// SPDX-License-Identifier: GPL-3.0-or-later
#include "schedule/business_days.h"

#include <algorithm>

#include "schedule/recurrence.h"

namespace fin::schedule {

HolidayCalendar::HolidayCalendar(const std::vector<Date>& holidays) {
  for (Date day : holidays) {
    if (!day.isNull()) days_.push_back(day.stored());
  }
  std::sort(days_.begin(), days_.end());
  days_.erase(std::unique(days_.begin(), days_.end()), days_.end());
}

bool HolidayCalendar::isHoliday(Date date) const {
  return std::binary_search(days_.begin(), days_.end(), date.stored());
}

bool isBusinessDay(Date date, const HolidayCalendar& holidays) {
  return weekdayOf(date) < Weekday::Saturday && !holidays.isHoliday(date);
}

Date shiftedDate(Date nominal, Shift shift, const HolidayCalendar& holidays, ShiftWindow window) {
  if (shift == Shift::None || isBusinessDay(nominal, holidays)) return nominal;
  const int step = shift == Shift::After ? 1 : -1;
  const Date bound = shift == Shift::After ? window.next : window.previous;
  const int64_t origin = nominal.dayCount();
  for (int offset = 1; offset <= kMaxShiftDays; ++offset) {
    const Date day = Date::fromDayCount(origin + static_cast<int64_t>(step) * offset);
    if (day.isNull() || day == bound) break;
    if (isBusinessDay(day, holidays)) return day;
  }
  return nominal;
}

}  // namespace fin::schedule
