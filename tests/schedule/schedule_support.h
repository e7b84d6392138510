// SPDX-License-Identifier: GPL-3.0-or-later
// Dates written briefly, and rules read or failed, for the schedule's tests.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "data/codecs/date.h"
#include "schedule/business_days.h"
#include "schedule/recurrence.h"
#include "schedule/rule_choices.h"

namespace fin {

inline std::ostream& operator<<(std::ostream& out, Date date) {
  if (date.isNull()) return out << "(sin fecha)";
  return out << date.year() << '-' << date.month() << '-' << date.day();
}

namespace schedule {

inline std::ostream& operator<<(std::ostream& out, const Occurrence& o) {
  return out << o.nominal << "→" << o.date;
}

}  // namespace schedule

namespace test {

inline Date ymd(int year, int month, int day) {
  auto date = Date::fromYmd(year, month, day);
  EXPECT_TRUE(date.has_value()) << year << '-' << month << '-' << day;
  return date.value_or(Date());
}

// The rule read, or a test failure naming its refusal.
inline schedule::Recurrence mustRead(const std::string& rrule, Date start) {
  schedule::RecurrenceReading reading = schedule::Recurrence::read(rrule, start);
  if (!reading.ok()) ADD_FAILURE() << rrule << ": " << reading.refusal;
  if (reading.recurrence) return *reading.recurrence;
  return *schedule::Recurrence::read("FREQ=DAILY;COUNT=1", start).recurrence;
}

inline schedule::Recurrence mustRead(const schedule::RecurrenceChoices& choices) {
  schedule::ChoicesReading reading = schedule::readChoices(choices);
  if (!reading.ok()) ADD_FAILURE() << schedule::rruleOf(choices) << ": " << reading.refusal;
  if (reading.recurrence) return *reading.recurrence;
  return *schedule::Recurrence::read("FREQ=DAILY;COUNT=1", choices.start).recurrence;
}

}  // namespace test
}  // namespace fin
