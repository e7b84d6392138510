// SPDX-License-Identifier: GPL-3.0-or-later
// Which occurrences of a template are due, and which fall in a range.
//
// An occurrence is identified by its nominal day, the day its rule names;
// it is posted on its shifted day (schedule/business_days.h). A template
// remembers the nominal day of the last occurrence it posted, and the
// occurrences due are those after that nominal day whose shifted day has
// come, counting the template's notice days. So:
// - a gap (the program not opened for weeks) gives each missed occurrence
//   once, in order, oldest first;
// - a clock set back gives nothing that was posted already, however far
//   back it goes, because nothing at or before the last posted nominal day
//   is due again;
// - an occurrence shifted onto another day is the same occurrence: posting
//   it on its Friday and looking again on its Saturday gives nothing new.
#pragma once

#include <vector>

#include "data/codecs/date.h"
#include "schedule/business_days.h"
#include "schedule/recurrence.h"

namespace fin::schedule {

// The most occurrences one list holds.
inline constexpr int kMaxListed = 10'000;

struct OccurrenceList {
  std::vector<Occurrence> occurrences{};  // in the order of their nominal (and so of their shifted) days
  // False when the list stopped at kMaxListed (or the expansion at
  // kMaxSteps) with more to come: post these, remember the last, ask again.
  bool complete = true;
};

struct DueCheck {
  Date lastPosted{};     // nominal day of the last occurrence posted; null: none yet, all from the start
  Date today{};          // REQUIRES: not null
  int noticeDays = 0;  // due this many days before its shifted day; REQUIRES: 0 <= noticeDays <= 366
};

// The occurrences after check.lastPosted whose shifted day is on or before
// today + noticeDays.
[[nodiscard]] OccurrenceList dueOccurrences(const Recurrence& recurrence, Shift shift,
                                            const HolidayCalendar& holidays, const DueCheck& check);

// The shifted day of the first occurrence after `lastPosted` (null
// `lastPosted`: the first occurrence of all): the day the template next
// needs posting. Null when the rule has ended before it (or kMaxSteps
// were walked without reaching it).
[[nodiscard]] Date nextPostingDate(const Recurrence& recurrence, Shift shift, const HolidayCalendar& holidays,
                                   Date lastPosted);

// Whether a template whose next posting date is `next` has anything due:
// a comparison, no expansion, so that a check of every template at start
// expands only the templates that have something due. Exact while `next`
// was computed (nextPostingDate) from the template's present rule, shift,
// last posted occurrence and holiday table: the program stores it with the
// template and computes it again when any of them changes.
// REQUIRES: `today` is not null; 0 <= noticeDays <= 366.
[[nodiscard]] bool isDue(Date next, Date today, int noticeDays);

// The occurrences whose shifted day lies in [from, to] (a calendar, the
// list of upcoming operations). REQUIRES: neither is null.
[[nodiscard]] OccurrenceList occurrencesPostedBetween(const Recurrence& recurrence, Shift shift,
                                                      const HolidayCalendar& holidays, Date from, Date to);

}  // namespace fin::schedule
