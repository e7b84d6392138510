// SPDX-License-Identifier: GPL-3.0-or-later
#include "schedule/rule_choices.h"

#include <array>
#include <cstdio>

namespace fin::schedule {

namespace {

constexpr std::array<const char*, 7> kDayCodes = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};

const char* codeOf(Weekday day) { return kDayCodes[static_cast<int>(day) - 1]; }

const char* frequencyName(Frequency frequency) {
  switch (frequency) {
    case Frequency::Daily: return "DAILY";
    case Frequency::Weekly: return "WEEKLY";
    case Frequency::Monthly: return "MONTHLY";
    case Frequency::Yearly: return "YEARLY";
  }
  return "DAILY";
}

std::string dateText(Date date) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02d%02d", date.year(), date.month(), date.day());
  return text;
}

std::string dayPart(const RecurrenceChoices& c) {
  switch (c.dayRule) {
    case DayRule::DayOfMonth: return ";BYMONTHDAY=" + std::to_string(c.monthDay);
    case DayRule::LastDay:
    case DayRule::LastBusinessDay: return ";BYMONTHDAY=-1";
    case DayRule::NthWeekday: return ";BYDAY=" + std::to_string(c.position) + codeOf(c.weekday);
  }
  return {};
}

bool usesDayRule(Frequency frequency) { return frequency == Frequency::Monthly || frequency == Frequency::Yearly; }

std::string choicesRefusal(const RecurrenceChoices& c) {
  if (c.start.isNull()) return "Falta la fecha inicial";
  if (c.interval < 1 || c.interval > kMaxInterval) {
    return "El intervalo debe estar entre 1 y " + std::to_string(kMaxInterval);
  }
  if (c.frequency == Frequency::Weekly && c.weekdays.empty()) return "Elija al menos un día de la semana";
  if (c.frequency == Frequency::Yearly && (c.month < 1 || c.month > 12)) return "El mes debe estar entre 1 y 12";
  if (usesDayRule(c.frequency) && c.dayRule == DayRule::DayOfMonth && (c.monthDay < 1 || c.monthDay > 31)) {
    return "El día del mes debe estar entre 1 y 31";
  }
  if (usesDayRule(c.frequency) && c.dayRule == DayRule::NthWeekday &&
      (c.position == 0 || c.position < -5 || c.position > 5)) {
    return "La posición del día de la semana debe ir de la primera a la quinta, o de la última a la quinta "
           "empezando por el final";
  }
  if (c.end == EndRule::OnDate && c.until.isNull()) return "Falta la fecha final";
  if (c.end == EndRule::OnDate && c.until < c.start) return "La fecha final es anterior a la inicial";
  if (c.end == EndRule::AfterCount && (c.count < 1 || c.count > kMaxCount)) {
    return "El número de veces debe estar entre 1 y " + std::to_string(kMaxCount);
  }
  return {};
}

// The day rule of a monthly or yearly rule's parts, into `c`; false when
// the parts name days the form cannot show.
bool readDayRule(const RuleParts& parts, Date start, Shift shift, RecurrenceChoices& c) {
  if (parts.byMonthDay.empty() && parts.byDay.empty()) {
    c.dayRule = DayRule::DayOfMonth;
    c.monthDay = start.day();
    return true;
  }
  if (parts.byMonthDay.size() == 1 && parts.byDay.empty()) {
    const int day = parts.byMonthDay.front();
    if (day == -1) {
      c.dayRule = shift == Shift::Before ? DayRule::LastBusinessDay : DayRule::LastDay;
      return true;
    }
    c.dayRule = DayRule::DayOfMonth;
    c.monthDay = day;
    return day >= 1;
  }
  if (parts.byDay.size() == 1 && parts.byMonthDay.empty()) {
    const RuleParts::DayOfWeek& day = parts.byDay.front();
    c.dayRule = DayRule::NthWeekday;
    c.position = day.position;
    c.weekday = day.weekday;
    return day.position != 0 && day.position >= -5 && day.position <= 5;
  }
  return false;
}

}  // namespace

std::string rruleOf(const RecurrenceChoices& c) {
  std::string text = std::string("FREQ=") + frequencyName(c.frequency);
  if (c.interval != 1) text += ";INTERVAL=" + std::to_string(c.interval);
  if (c.frequency == Frequency::Yearly) text += ";BYMONTH=" + std::to_string(c.month);
  if (usesDayRule(c.frequency)) text += dayPart(c);
  if (c.frequency == Frequency::Weekly) {
    std::string days;
    for (int number = 1; number <= 7; ++number) {
      const auto day = static_cast<Weekday>(number);
      if (c.weekdays.has(day)) days += std::string(days.empty() ? "" : ",") + codeOf(day);
    }
    text += ";BYDAY=" + days;
  }
  if (c.end == EndRule::OnDate) text += ";UNTIL=" + dateText(c.until);
  if (c.end == EndRule::AfterCount) text += ";COUNT=" + std::to_string(c.count);
  return text;
}

ChoicesReading readChoices(const RecurrenceChoices& choices) {
  if (std::string refusal = choicesRefusal(choices); !refusal.empty()) {
    return {.recurrence = std::nullopt, .shift = choices.shift, .refusal = refusal};
  }
  const bool lastBusinessDay = usesDayRule(choices.frequency) && choices.dayRule == DayRule::LastBusinessDay;
  const Shift shift = lastBusinessDay ? Shift::Before : choices.shift;
  RecurrenceReading reading = Recurrence::read(rruleOf(choices), choices.start);
  return {.recurrence = std::move(reading.recurrence), .shift = shift, .refusal = std::move(reading.refusal)};
}

std::optional<RecurrenceChoices> choicesOf(const Recurrence& recurrence, Shift shift) {
  const RuleParts& parts = recurrence.parts();
  if (parts.otherParts) return std::nullopt;
  RecurrenceChoices c;
  c.start = recurrence.start();
  c.frequency = parts.frequency;
  c.interval = parts.interval;
  c.shift = shift;
  if (!parts.until.isNull()) {
    c.end = EndRule::OnDate;
    c.until = parts.until;
  } else if (parts.count > 0) {
    c.end = EndRule::AfterCount;
    c.count = parts.count;
  }
  switch (parts.frequency) {
    case Frequency::Daily:
      if (!parts.byMonth.empty() || !parts.byMonthDay.empty() || !parts.byDay.empty()) return std::nullopt;
      break;
    case Frequency::Weekly:
      if (!parts.byMonth.empty() || !parts.byMonthDay.empty()) return std::nullopt;
      for (const RuleParts::DayOfWeek& day : parts.byDay) {
        if (day.position != 0) return std::nullopt;
        c.weekdays.add(day.weekday);
      }
      if (c.weekdays.empty()) c.weekdays.add(weekdayOf(c.start));
      break;
    case Frequency::Monthly:
      if (!parts.byMonth.empty() || !readDayRule(parts, c.start, shift, c)) return std::nullopt;
      break;
    case Frequency::Yearly:
      if (parts.byMonth.size() > 1) return std::nullopt;
      if (parts.byMonth.empty() && (!parts.byMonthDay.empty() || !parts.byDay.empty())) return std::nullopt;
      c.month = parts.byMonth.empty() ? c.start.month() : parts.byMonth.front();
      if (!readDayRule(parts, c.start, shift, c)) return std::nullopt;
      break;
  }
  return c;
}

}  // namespace fin::schedule
