// SPDX-License-Identifier: GPL-3.0-or-later
// The choices a user makes in the form of a scheduled operation, and the
// RRULE text they are kept as (with the start date and the shift beside it).
//
// Both ways: readChoices turns the choices into a checked Recurrence and
// the shift to store; choicesOf turns a stored rule back into the choices
// the form shows, or says the form cannot show it (a rule written
// elsewhere, such as "FREQ=MONTHLY;BYMONTHDAY=1,15", which still expands
// and is posted as any other).
#pragma once

#include <cstdint>
#include <optional>
#include <initializer_list>
#include <string>

#include "data/codecs/date.h"
#include "schedule/business_days.h"
#include "schedule/recurrence.h"

namespace fin::schedule {

// Which day of the month a monthly or yearly rule falls on.
enum class DayRule : uint8_t {
  // BYMONTHDAY=monthDay. A month without that day gets no occurrence
  // (RFC 5545): "every 31st" skips February, April, June, September and
  // November; "every 30th" skips February. Choose LastDay for the end of
  // every month.
  DayOfMonth,
  LastDay,  // BYMONTHDAY=-1: 31 January, 28 or 29 February, 30 April...
  // The last day of the month moved to the business day before it
  // (weekends and the holidays of the calendar). RFC 5545 knows no
  // holidays, so it is kept as BYMONTHDAY=-1 with the shift Before: the
  // stored shift is Before whatever `shift` says, and a stored LastDay
  // with the shift Before reads back as this choice.
  LastBusinessDay,
  // BYDAY with a position: the second Monday (2MO), the last Friday (-1FR).
  // A month without a fifth such weekday gets no occurrence from position 5.
  NthWeekday,
};

enum class EndRule : uint8_t {
  Never,
  OnDate,      // UNTIL: no occurrence after `until`
  AfterCount,  // COUNT: `count` occurrences
};

// The days of a weekly rule, as the form's seven boxes.
class Weekdays {
 public:
  constexpr Weekdays() = default;
  constexpr Weekdays(std::initializer_list<Weekday> days) {
    for (Weekday day : days) add(day);
  }
  constexpr void add(Weekday day) { bits_ = static_cast<uint8_t>(bits_ | bit(day)); }
  [[nodiscard]] constexpr bool has(Weekday day) const { return (bits_ & bit(day)) != 0; }
  [[nodiscard]] constexpr bool empty() const { return bits_ == 0; }
  friend bool operator==(Weekdays, Weekdays) = default;

 private:
  static constexpr unsigned bit(Weekday day) { return 1u << (static_cast<unsigned>(day) - 1); }
  uint8_t bits_ = 0;
};

inline constexpr int kMaxInterval = 999;
inline constexpr int kMaxCount = 9999;

struct RecurrenceChoices {
  Date start{};
  Frequency frequency = Frequency::Monthly;
  int interval = 1;                        // every `interval` days, weeks, months or years
  Weekdays weekdays{};                     // Weekly: the days of the week, at least one
  DayRule dayRule = DayRule::DayOfMonth;   // Monthly and Yearly
  int monthDay = 1;                        // DayOfMonth: 1..31
  int month = 1;                           // Yearly: 1..12
  int position = 1;                        // NthWeekday: 1..5 from the start of the month, -1..-5 from its end
  Weekday weekday = Weekday::Monday;       // NthWeekday
  EndRule end = EndRule::Never;
  Date until{};                              // OnDate
  int count = 0;                           // AfterCount: 1..kMaxCount
  Shift shift = Shift::None;               // kept beside the rule, not in it
  friend bool operator==(const RecurrenceChoices&, const RecurrenceChoices&) = default;
};

// The RRULE text of the choices, in one canonical order: FREQ, INTERVAL
// (when not 1), BYMONTH, BYMONTHDAY, BYDAY, then UNTIL or COUNT. Fields that
// the frequency and day rule do not use are not written.
[[nodiscard]] std::string rruleOf(const RecurrenceChoices& choices);

struct ChoicesReading {
  std::optional<Recurrence> recurrence{};  // set when read: store recurrence->rrule() and its start
  Shift shift = Shift::None;             // the shift to store beside it
  std::string refusal{};                   // in Spanish; empty when read
  [[nodiscard]] bool ok() const { return refusal.empty(); }
};

// Checks the choices and reads their rule. Refused, with the reason: an
// interval outside 1..kMaxInterval ("El intervalo debe estar entre 1 y
// 999"), a weekly rule without a weekday, a day, month or position out of
// range, a missing end date, a count outside 1..kMaxCount, and whatever
// Recurrence::read refuses ("La fecha final es anterior a la inicial",
// "La regla no se repite nunca: el 31 de febrero no existe", ...).
[[nodiscard]] ChoicesReading readChoices(const RecurrenceChoices& choices);

// The choices of a stored rule and shift; nullopt when the rule is not one
// the form writes (other BY parts, several days of the month, ...). A
// weekly rule without BYDAY gives the start's weekday; a monthly or yearly
// one without a day gives the start's day (and month).
[[nodiscard]] std::optional<RecurrenceChoices> choicesOf(const Recurrence& recurrence, Shift shift);

}  // namespace fin::schedule
