// SPDX-License-Identifier: GPL-3.0-or-later
#include "schedule/recurrence.h"

#include <libical/ical.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <numeric>
#include <utility>

namespace fin::schedule {

namespace {

constexpr std::array<const char*, 12> kMonthNames = {"enero",      "febrero", "marzo",     "abril",
                                                     "mayo",       "junio",   "julio",     "agosto",
                                                     "septiembre", "octubre", "noviembre", "diciembre"};

Date addDays(Date date, int64_t days) { return Date::fromDayCount(date.dayCount() + days); }

int64_t daysBetween(Date from, Date to) { return to.dayCount() - from.dayCount(); }

int monthIndex(Date date) { return date.year() * 12 + date.month() - 1; }

Date firstOfMonthIndex(int index) { return Date::fromYmd(index / 12, index % 12 + 1, 1).value_or(Date()); }

// A date as libical's day. Not icaltime_null_date(): its hours of -1 send
// the iterator's arithmetic astray.
icaltimetype toIcal(Date date) {
  icaltimetype time = icaltime_null_time();
  time.is_date = 1;
  time.year = date.year();
  time.month = date.month();
  time.day = date.day();
  return time;
}

Date fromIcal(const icaltimetype& time) { return Date::fromYmd(time.year, time.month, time.day).value_or(Date()); }

// libical counts weekdays from Sunday = 1; ours from Monday = 1.
Weekday fromIcalWeekday(icalrecurrencetype_weekday day) {
  return static_cast<Weekday>((static_cast<int>(day) + 5) % 7 + 1);
}

bool listed(const short* values) { return values[0] != ICAL_RECURRENCE_ARRAY_MAX; }

template <size_t N>
std::vector<int> listOf(const short (&values)[N]) {
  std::vector<int> out;
  for (size_t i = 0; i < N && values[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i) out.push_back(values[i]);
  return out;
}

bool inYears(Date date) { return date.year() >= kFirstYear && date.year() <= kLastYear; }

std::string yearsText() { return std::to_string(kFirstYear) + " y " + std::to_string(kLastYear); }

// Takes "RRULE:" and the spaces around off the text.
std::string_view bareRule(std::string_view text) {
  auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  constexpr std::string_view kPrefix = "RRULE:";
  if (text.size() >= kPrefix.size() &&
      std::equal(kPrefix.begin(), kPrefix.end(), text.begin(),
                 [](char a, char b) { return a == std::toupper(static_cast<unsigned char>(b)); })) {
    text.remove_prefix(kPrefix.size());
  }
  return text;
}

// Calls `visit` with each month (as year·12 + month − 1) a monthly or
// yearly rule visits in one 400-year cycle of the calendar, after which
// leap years repeat; for daily and weekly rules, every month of a cycle.
// BYMONTH narrows them. Stops when `visit` returns true, and says so.
template <typename Visit>
bool anyVisitedMonth(const RuleParts& parts, Date start, Visit visit) {
  constexpr int kCycleMonths = 400 * 12;
  const auto kept = [&](int index) {
    return parts.byMonth.empty() ||
           std::find(parts.byMonth.begin(), parts.byMonth.end(), index % 12 + 1) != parts.byMonth.end();
  };
  const int first = monthIndex(start);
  if (parts.frequency == Frequency::Monthly) {
    const int steps = kCycleMonths / std::gcd(parts.interval, kCycleMonths);
    for (int j = 0; j < steps; ++j) {
      const int index = first + static_cast<int>((static_cast<int64_t>(j) * parts.interval) % kCycleMonths);
      if (kept(index) && visit(index)) return true;
    }
  } else if (parts.frequency == Frequency::Yearly) {
    const int steps = 400 / std::gcd(parts.interval, 400);
    for (int j = 0; j < steps; ++j) {
      const int year = start.year() + static_cast<int>((static_cast<int64_t>(j) * parts.interval) % 400);
      for (int month = 0; month < 12; ++month) {
        if (kept(year * 12 + month) && visit(year * 12 + month)) return true;
      }
    }
  } else {
    for (int index = first; index < first + kCycleMonths; ++index) {
      if (kept(index) && visit(index)) return true;
    }
  }
  return false;
}

bool monthHasDay(int index, int day) {
  const int length = Date::daysInMonth(index / 12, index % 12 + 1);
  return day > 0 ? day <= length : -day <= length;
}

constexpr std::array<const char*, 7> kWeekdayPlurals = {"lunes",   "martes",  "miércoles", "jueves",
                                                        "viernes", "sábados", "domingos"};

// Why a rule whose weekdays count within a month names one past the fifth,
// or empty. (libical accepts them, as a year may have 53 Mondays, and then
// searches for centuries.)
std::string positionReason(const RuleParts& parts) {
  const bool withinMonths =
      parts.frequency == Frequency::Monthly || (parts.frequency == Frequency::Yearly && !parts.byMonth.empty());
  if (!withinMonths || parts.byDay.empty()) return {};
  for (const RuleParts::DayOfWeek& day : parts.byDay) {
    if (day.position >= -5 && day.position <= 5) return {};
  }
  const RuleParts::DayOfWeek& day = parts.byDay.front();
  return "La regla no se repite nunca: ningún mes tiene " + std::to_string(day.position < 0 ? -day.position
                                                                                             : day.position) +
         " " + kWeekdayPlurals[static_cast<int>(day.weekday) - 1];
}

// Why a rule that selects days of the month can never fall on one, or
// empty when it may: the months it visits lack every day it names. Exact
// in that direction (any other part only removes occurrences), and cheap,
// so that libical is never asked to search for what does not exist.
std::string neverReason(const RuleParts& parts, Date start) {
  if (std::string reason = positionReason(parts); !reason.empty()) return reason;
  if (parts.byMonthDay.empty()) return {};
  const auto hasADay = [&](int index) {
    return std::any_of(parts.byMonthDay.begin(), parts.byMonthDay.end(),
                       [&](int day) { return monthHasDay(index, day); });
  };
  if (anyVisitedMonth(parts, start, hasADay)) return {};
  std::vector<int> months;
  anyVisitedMonth(parts, start, [&](int index) {
    months.push_back(index);
    return false;
  });
  std::string reason = "La regla no se repite nunca: ";
  const bool oneMonth = !months.empty() && std::all_of(months.begin(), months.end(), [&](int index) {
    return index % 12 == months.front() % 12;
  });
  if (oneMonth && parts.byMonthDay.size() == 1) {
    const int day = parts.byMonthDay.front();
    const std::string month = kMonthNames[months.front() % 12];
    if (day == 29 && month == "febrero") {
      return reason + "el 29 de febrero solo existe en los años bisiestos, y la regla no pasa por ninguno";
    }
    if (day > 0) return reason + "el " + std::to_string(day) + " de " + month + " no existe";
    return reason + month + " no tiene " + std::to_string(-day) + " días";
  }
  return reason + "ninguno de sus meses tiene los días que nombra";
}

struct ParsedRule {
  icalrecurrencetype rule;
  std::string refusal;
};

ParsedRule parse(std::string_view text) {
  const std::string owned(text);
  icalerror_clear_errno();
  ParsedRule parsed{icalrecurrencetype_from_string(owned.c_str()), {}};
  const bool unreadable = parsed.rule.freq == ICAL_NO_RECURRENCE || icalerrno != ICAL_NO_ERROR;
  icalerror_clear_errno();
  if (parsed.rule.rscale != nullptr) {
    icalmemory_free_buffer(parsed.rule.rscale);
    parsed.rule.rscale = nullptr;
    parsed.refusal = "La regla usa otro calendario; solo se admite el gregoriano";
  } else if (parsed.rule.freq != ICAL_NO_RECURRENCE && parsed.rule.freq < ICAL_DAILY_RECURRENCE) {
    parsed.refusal = "La regla se repite por horas, minutos o segundos; aquí solo hay días";
  } else if (unreadable) {
    parsed.refusal = "La regla «" + owned + "» no se puede leer";
  } else if (listed(parsed.rule.by_hour) || listed(parsed.rule.by_minute) || listed(parsed.rule.by_second)) {
    parsed.refusal = "La regla nombra horas, minutos o segundos; aquí solo hay días";
  }
  return parsed;
}

Frequency frequencyOf(icalrecurrencetype_frequency frequency) {
  switch (frequency) {
    case ICAL_WEEKLY_RECURRENCE: return Frequency::Weekly;
    case ICAL_MONTHLY_RECURRENCE: return Frequency::Monthly;
    case ICAL_YEARLY_RECURRENCE: return Frequency::Yearly;
    default: return Frequency::Daily;
  }
}

RuleParts partsOf(const icalrecurrencetype& rule) {
  RuleParts parts;
  parts.frequency = frequencyOf(rule.freq);
  parts.interval = rule.interval;
  parts.byMonth = listOf(rule.by_month);
  parts.byMonthDay = listOf(rule.by_month_day);
  for (int code : listOf(rule.by_day)) {
    const auto day = static_cast<short>(code);
    parts.byDay.push_back({.weekday = fromIcalWeekday(icalrecurrencetype_day_day_of_week(day)),
                           .position = icalrecurrencetype_day_position(day)});
  }
  parts.otherParts = listed(rule.by_set_pos) || listed(rule.by_year_day) || listed(rule.by_week_no) ||
                     rule.week_start != ICAL_MONDAY_WEEKDAY;
  if (!icaltime_is_null_time(rule.until)) parts.until = fromIcal(rule.until);
  parts.count = rule.count;
  return parts;
}

// The checks of the dates: the start's and the UNTIL's years, and their order.
std::string datesRefusal(const icalrecurrencetype& rule, Date start) {
  if (start.isNull()) return "Falta la fecha inicial";
  if (!inYears(start)) return "La fecha inicial debe estar entre los años " + yearsText();
  if (icaltime_is_null_time(rule.until)) return {};
  const Date until = fromIcal(rule.until);
  if (until.isNull()) return "La fecha final de la regla no existe";
  if (!inYears(until)) return "La fecha final debe estar entre los años " + yearsText();
  if (until < start) return "La fecha final es anterior a la inicial";
  return {};
}

}  // namespace

Weekday weekdayOf(Date date) {
  // 1 January 1970 was a Thursday.
  const int64_t days = date.dayCount();
  return static_cast<Weekday>(((days + 3) % 7 + 7) % 7 + 1);
}

struct Recurrence::Rule {
  icalrecurrencetype parsed;
  Date start;
  RuleParts parts;
  Weekday weekStart = Weekday::Monday;
};

struct Recurrence::Cursor::State {
  icalrecur_iterator* iterator = nullptr;
  Date from;
  int steps = 0;
  bool ended = false;
  bool cut = false;
  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    if (iterator != nullptr) icalrecur_iterator_free(iterator);
  }
};

namespace {

bool rebasable(const Recurrence::Rule& rule) {
  const RuleParts& parts = rule.parts;
  const bool yearOrWeekNumbers = listed(rule.parsed.by_year_day) || listed(rule.parsed.by_week_no);
  const bool daysNamed = !parts.byMonthDay.empty() || !parts.byDay.empty();
  switch (parts.frequency) {
    case Frequency::Daily:
    case Frequency::Weekly: return !yearOrWeekNumbers;
    case Frequency::Monthly: return !yearOrWeekNumbers && daysNamed;
    case Frequency::Yearly: return !yearOrWeekNumbers && daysNamed && !parts.byMonth.empty();
  }
  return false;
}

Date weekStartOf(const Recurrence::Rule& rule, Date date) {
  return addDays(date, -((static_cast<int>(weekdayOf(date)) - static_cast<int>(rule.weekStart) + 7) % 7));
}

// The first day of a weekly rule's week, or of the week the rule keeps
// after it, that BYDAY names and that is not before the start. libical
// started on a day BYDAY does not name can place the first week wrongly:
// "every 2 weeks on Sunday" (weeks from Monday) started on a Saturday
// gives the Sunday a week late, and every later one with it.
Date firstNamedDay(const Recurrence::Rule& rule, Date week, Date start) {
  for (int pass = 0; pass < 2; ++pass) {
    Date best;
    for (const RuleParts::DayOfWeek& day : rule.parts.byDay) {
      const int offset = (static_cast<int>(day.weekday) - static_cast<int>(rule.weekStart) + 7) % 7;
      const Date named = addDays(week, offset);
      if (named >= start && (best.isNull() || named < best)) best = named;
    }
    if (!best.isNull()) return best;
    week = addDays(week, 7 * static_cast<int64_t>(rule.parts.interval));
  }
  return start;
}

// The first day of the rule's period (day, week, month or year) that holds
// `from`, when that period is one the rule visits: the periods the rule
// keeps are every INTERVAL-th from the start's, so a later period start
// that is a whole number of intervals away gives libical the same
// occurrences from there on. The start itself when `from` lies in the
// start's period. A weekly rule with BYDAY starts on the first day it
// names instead (firstNamedDay).
Date periodStartFor(const Recurrence::Rule& rule, Date from) {
  const Date start = rule.start;
  const RuleParts& parts = rule.parts;
  const int64_t k = parts.interval;
  switch (parts.frequency) {
    case Frequency::Daily: {
      const int64_t periods = daysBetween(start, from) / k;
      return addDays(start, periods * k);
    }
    case Frequency::Weekly: {
      if (parts.byDay.empty()) return addDays(start, daysBetween(start, from) / (7 * k) * (7 * k));
      const Date first = weekStartOf(rule, start);
      const int64_t periods = daysBetween(first, weekStartOf(rule, from)) / 7 / k;
      const Date week = addDays(first, periods * k * 7);
      if (listed(rule.parsed.by_set_pos)) return periods == 0 ? start : week;
      return firstNamedDay(rule, week, start);
    }
    case Frequency::Monthly: {
      const int64_t periods = (monthIndex(from) - monthIndex(start)) / k;
      return periods == 0 ? start : firstOfMonthIndex(static_cast<int>(monthIndex(start) + periods * k));
    }
    case Frequency::Yearly: {
      const int64_t periods = (from.year() - start.year()) / k;
      return periods == 0 ? start : Date::fromYmd(static_cast<int>(start.year() + periods * k), 1, 1).value();
    }
  }
  return start;
}

}  // namespace

Recurrence::Cursor::Cursor(std::unique_ptr<State> state) : state_(std::move(state)) {}
Recurrence::Cursor::Cursor(Cursor&&) noexcept = default;
Recurrence::Cursor& Recurrence::Cursor::operator=(Cursor&&) noexcept = default;
Recurrence::Cursor::~Cursor() = default;

bool Recurrence::Cursor::cut() const { return state_->cut; }

std::optional<Date> Recurrence::Cursor::next() {
  State& s = *state_;
  while (!s.ended) {
    if (s.steps >= kMaxSteps) {
      s.cut = true;
      s.ended = true;
      break;
    }
    const icaltimetype time = icalrecur_iterator_next(s.iterator);
    ++s.steps;
    if (icaltime_is_null_time(time)) {
      s.ended = true;
      break;
    }
    const Date date = fromIcal(time);
    if (date.isNull()) {  // libical gave a day that does not exist: nothing after it can be trusted
      s.ended = true;
      break;
    }
    if (date >= s.from) return date;
  }
  return std::nullopt;
}

Recurrence::Cursor Recurrence::occurrencesFrom(Date from) const {
  auto state = std::make_unique<Cursor::State>();
  const Rule& rule = *rule_;
  state->from = std::max(from, rule.start);
  if (!rule.parts.until.isNull() && state->from > rule.parts.until) {
    state->ended = true;
    return Cursor(std::move(state));
  }
  // A COUNT counts from the start, so such a rule is always walked from
  // its first period.
  const bool movable = rebasable(rule);
  const Date dtstart = movable ? periodStartFor(rule, rule.parts.count > 0 ? rule.start : state->from) : rule.start;
  state->iterator = icalrecur_iterator_new(rule.parsed, toIcal(dtstart));
  if (state->iterator == nullptr) {
    state->ended = true;
    return Cursor(std::move(state));
  }
  if (rule.parts.count == 0 && !movable && state->from > rule.start) {
    // Not movable by periods: libical's own jump, which it refuses for a
    // COUNT; when it refuses, the walk goes on from the start.
    (void)icalrecur_iterator_set_start(state->iterator, toIcal(state->from));
  }
  return Cursor(std::move(state));
}

Expansion Recurrence::occurrencesBetween(Date from, Date to) const {
  Expansion expansion;
  Cursor cursor = occurrencesFrom(from);
  while (auto date = cursor.next()) {
    if (*date > to) return expansion;
    expansion.dates.push_back(*date);
  }
  expansion.complete = !cursor.cut();
  return expansion;
}

std::optional<Date> Recurrence::nextAfter(Date after) const {
  Cursor cursor = occurrencesFrom(addDays(after, 1));
  return cursor.next();
}

Date Recurrence::start() const { return rule_->start; }

const RuleParts& Recurrence::parts() const { return rule_->parts; }

Recurrence::Recurrence(std::string text, std::shared_ptr<const Rule> rule)
    : text_(std::move(text)), rule_(std::move(rule)) {}

RecurrenceReading Recurrence::read(std::string_view rrule, Date start) {
  const std::string_view text = bareRule(rrule);
  if (text.empty()) return {.recurrence = std::nullopt, .refusal = "Falta la regla de repetición"};
  ParsedRule parsed = parse(text);
  if (!parsed.refusal.empty()) return {.recurrence = std::nullopt, .refusal = parsed.refusal};
  if (std::string refusal = datesRefusal(parsed.rule, start); !refusal.empty()) {
    return {.recurrence = std::nullopt, .refusal = refusal};
  }
  auto rule = std::make_shared<Rule>();
  rule->parsed = parsed.rule;
  rule->start = start;
  rule->parts = partsOf(parsed.rule);
  rule->weekStart = parsed.rule.week_start == ICAL_NO_WEEKDAY ? Weekday::Monday
                                                               : fromIcalWeekday(parsed.rule.week_start);
  if (std::string never = neverReason(rule->parts, start); !never.empty()) {
    return {.recurrence = std::nullopt, .refusal = never};
  }
  Recurrence recurrence(std::string(text), std::move(rule));
  Cursor cursor = recurrence.occurrencesFrom(start);
  if (cursor.state_->iterator == nullptr) {
    icalerror_clear_errno();
    return {.recurrence = std::nullopt, .refusal = "La regla «" + std::string(text) + "» no da ninguna fecha"};
  }
  if (!cursor.next()) {
    const bool bounded = !recurrence.parts().until.isNull();
    return {.recurrence = std::nullopt,
            .refusal = bounded ? "La regla no tiene ninguna fecha entre la inicial y la final"
                               : "La regla no se repite nunca"};
  }
  return {.recurrence = std::move(recurrence), .refusal = {}};
}

}  // namespace fin::schedule
