// SPDX-License-Identifier: GPL-3.0-or-later
#include "schedule/due.h"

#include <optional>

namespace fin::schedule {

namespace {

Date addDays(Date date, int64_t days) { return Date::fromDayCount(date.dayCount() + days); }

// The occurrences of a rule from a nominal day on, each with its shifted
// day. A neighbour is read from the rule only when a shift needs it: the
// next nominal day for a shift after, the previous one for a shift before.
class ShiftedWalk {
 public:
  ShiftedWalk(const Recurrence& recurrence, Shift shift, const HolidayCalendar& holidays, Date from)
      : recurrence_(recurrence), shift_(shift), holidays_(holidays), cursor_(recurrence.occurrencesFrom(from)) {}

  std::optional<Occurrence> next() {
    const std::optional<Date> nominal = pullNominal();
    if (!nominal) return std::nullopt;
    ShiftWindow window;
    if (shift_ != Shift::None && !isBusinessDay(*nominal, holidays_)) {
      if (shift_ == Shift::After) window.next = peekNominal().value_or(Date());
      if (shift_ == Shift::Before) window.previous = previousOf(*nominal);
    }
    previous_ = *nominal;
    return Occurrence{.nominal = *nominal, .date = shiftedDate(*nominal, shift_, holidays_, window)};
  }

  [[nodiscard]] bool cut() const { return cursor_.cut(); }

 private:
  std::optional<Date> pullNominal() {
    if (!peeked_) return cursor_.next();
    peeked_ = false;
    return ahead_;
  }

  std::optional<Date> peekNominal() {
    if (!peeked_) {
      ahead_ = cursor_.next();
      peeked_ = true;
    }
    return ahead_;
  }

  // The nominal day before `nominal`: the one given last, or for the first
  // occurrence of the walk the last one within kMaxShiftDays before it.
  Date previousOf(Date nominal) const {
    if (!previous_.isNull()) return previous_;
    Date previous;
    Recurrence::Cursor back = recurrence_.occurrencesFrom(addDays(nominal, -kMaxShiftDays));
    while (auto day = back.next()) {
      if (*day >= nominal) break;
      previous = *day;
    }
    return previous;
  }

  const Recurrence& recurrence_;
  Shift shift_;
  const HolidayCalendar& holidays_;
  Recurrence::Cursor cursor_;
  Date previous_;
  std::optional<Date> ahead_;
  bool peeked_ = false;
};

// Takes occurrences from the walk while their shifted day is on or before
// `last`, leaving out those before `first`. Shifted days rise strictly
// with the nominal ones, so the first one past `last` ends the list.
OccurrenceList collect(ShiftedWalk& walk, Date first, Date last) {
  OccurrenceList list;
  while (auto occurrence = walk.next()) {
    if (occurrence->date > last) return list;
    if (occurrence->date < first) continue;
    if (static_cast<int>(list.occurrences.size()) == kMaxListed) {
      list.complete = false;
      return list;
    }
    list.occurrences.push_back(*occurrence);
  }
  list.complete = !walk.cut();
  return list;
}

}  // namespace

OccurrenceList dueOccurrences(const Recurrence& recurrence, Shift shift, const HolidayCalendar& holidays,
                              const DueCheck& check) {
  const Date horizon = addDays(check.today, check.noticeDays);
  if (!check.lastPosted.isNull()) {
    // Nothing after the last posted can be due while even the furthest
    // shift back would not bring it to the horizon.
    const int reach = shift == Shift::Before ? kMaxShiftDays : 0;
    if (addDays(check.lastPosted, -reach) >= horizon) return {};
  }
  const Date from = check.lastPosted.isNull() ? recurrence.start() : addDays(check.lastPosted, 1);
  ShiftedWalk walk(recurrence, shift, holidays, from);
  return collect(walk, Date(), horizon);  // no lower bound: a null date is before every day
}

Date nextPostingDate(const Recurrence& recurrence, Shift shift, const HolidayCalendar& holidays,
                     Date lastPosted) {
  const Date from = lastPosted.isNull() ? recurrence.start() : addDays(lastPosted, 1);
  ShiftedWalk walk(recurrence, shift, holidays, from);
  const std::optional<Occurrence> next = walk.next();
  return next ? next->date : Date();
}

bool isDue(Date next, Date today, int noticeDays) {
  return !next.isNull() && next <= addDays(today, noticeDays);
}

OccurrenceList occurrencesPostedBetween(const Recurrence& recurrence, Shift shift,
                                        const HolidayCalendar& holidays, Date from, Date to) {
  // A shift after moves an occurrence at most kMaxShiftDays forward.
  ShiftedWalk walk(recurrence, shift, holidays, addDays(from, -kMaxShiftDays));
  return collect(walk, from, to);
}

}  // namespace fin::schedule
