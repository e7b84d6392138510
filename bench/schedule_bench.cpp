// SPDX-License-Identifier: GPL-3.0-or-later
// The check the program makes at start: which occurrences of 1,000
// scheduled operations are due today. Mixed rules as a user's templates
// would be (monthly on a day, the last day or the last business day, the
// Nth weekday, weekly on some weekdays, every few days, yearly, some with
// a COUNT or an UNTIL), mixed shifts and notice days, Spain's holidays;
// each template posted up to a day of the last `lag` days (1: the program
// was opened yesterday; 21: up to three weeks ago).
//
// BM_DueAtStartFull reads every template's RRULE text (Recurrence::read,
// as from its table) and makes its due list through libical, keeping
// nothing between runs. Its floor, measured in the same iteration, is the
// cheapest faithful computation: the same due lists from the form's choices
// by our own arithmetic, period by period, without libical (the shift to
// business days is the same code in both). It must give the same lists, or
// the benchmark fails.
//
// BM_DueAtStartStored is the check as the program makes it: each template's
// stored next posting date (schedule/due.h, nextPostingDate) compared with
// today, and only the templates with something due read and listed. Its
// floor is the same count of date comparisons alone.
//
// Both report wall time and the thread's processor time: on a machine
// shared with other work the wall time of a single-threaded check grows
// with the load, its processor time much less.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "schedule/due.h"
#include "schedule/holidays.h"
#include "schedule/recurrence.h"
#include "schedule/rule_choices.h"

namespace fin::bench {
namespace {

using namespace fin::schedule;
using Clock = std::chrono::steady_clock;

constexpr int kTemplates = 1000;

Date ymd(int year, int month, int day) { return Date::fromYmd(year, month, day).value(); }
Date plusDays(Date date, int64_t days) { return Date::fromDayCount(date.dayCount() + days); }

const Date kToday = ymd(2026, 3, 16);

struct Template {
  RecurrenceChoices choices;
  std::string rrule;
  Shift shift = Shift::None;
  DueCheck check;
};

// A small fixed generator, so that every run checks the same templates.
class Numbers {
 public:
  int next(int below) {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int>((state_ >> 33) % static_cast<uint64_t>(below));
  }

 private:
  uint64_t state_ = 20260316;
};

RecurrenceChoices choicesFor(int i, Numbers& n) {
  RecurrenceChoices c;
  c.start = plusDays(ymd(2020, 1, 1), n.next(6 * 365));
  c.shift = static_cast<Shift>(n.next(3));
  const int kind = i % 20;
  if (kind < 8 || kind == 19) {
    c.frequency = Frequency::Monthly;
    c.monthDay = 1 + n.next(kind == 19 ? 28 : 31);
  } else if (kind < 10) {
    c.frequency = Frequency::Monthly;
    c.dayRule = DayRule::LastDay;
  } else if (kind == 10) {
    c.frequency = Frequency::Monthly;
    c.dayRule = DayRule::LastBusinessDay;
    c.shift = Shift::Before;
  } else if (kind < 13) {
    c.frequency = Frequency::Monthly;
    c.dayRule = DayRule::NthWeekday;
    const int positions[] = {1, 2, 3, 4, -1};
    c.position = positions[n.next(5)];
    c.weekday = static_cast<Weekday>(1 + n.next(7));
  } else if (kind < 16) {
    c.frequency = Frequency::Weekly;
    c.interval = 1 + n.next(2);
    c.weekdays.add(static_cast<Weekday>(1 + n.next(7)));
    if (n.next(2) == 0) c.weekdays.add(static_cast<Weekday>(1 + n.next(7)));
  } else if (kind == 16) {
    c.frequency = Frequency::Daily;
    c.interval = 1 + n.next(7);
  } else {
    c.frequency = Frequency::Yearly;
    c.month = 1 + n.next(12);
    c.monthDay = 1 + n.next(28);
    if (i % 60 == 17) {
      c.month = 2;
      c.monthDay = 29;
    } else if (n.next(3) == 0) {
      c.dayRule = DayRule::NthWeekday;
      c.position = 1 + n.next(4);
      c.weekday = static_cast<Weekday>(1 + n.next(7));
    }
  }
  if (c.frequency == Frequency::Monthly && i % 5 == 0) c.interval = 2 + n.next(2);
  if (kind == 19) {
    c.end = EndRule::AfterCount;
    c.count = 12 + n.next(49);
  } else if (i % 7 == 0) {
    c.end = EndRule::OnDate;
    c.until = ymd(2027, 12, 31);
  }
  return c;
}

HolidayCalendar spainCalendar() {
  std::vector<Date> dates;
  for (int year = 2019; year <= 2028; ++year) {
    for (const Holiday& h : nationalHolidays(Country::Spain, year)) dates.push_back(h.date);
  }
  return HolidayCalendar(dates);
}

// ---- The floor: the same lists by our own arithmetic, period by period. ----

int monthIndex(Date d) { return d.year() * 12 + d.month() - 1; }
int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The day a monthly or yearly rule names in a month, or a null date.
Date dayInMonth(const RecurrenceChoices& c, int year, int month) {
  const int length = Date::daysInMonth(year, month);
  switch (c.dayRule) {
    case DayRule::DayOfMonth:
      return c.monthDay <= length ? ymd(year, month, c.monthDay) : Date();
    case DayRule::LastDay:
    case DayRule::LastBusinessDay:
      return ymd(year, month, length);
    case DayRule::NthWeekday: {
      const int wanted = static_cast<int>(c.weekday);
      if (c.position > 0) {
        const int first = static_cast<int>(weekdayOf(ymd(year, month, 1)));
        const int day = 1 + (wanted - first + 7) % 7 + 7 * (c.position - 1);
        return day <= length ? ymd(year, month, day) : Date();
      }
      const int last = static_cast<int>(weekdayOf(ymd(year, month, length)));
      const int day = length - (last - wanted + 7) % 7 - 7 * (-c.position - 1);
      return day >= 1 ? ymd(year, month, day) : Date();
    }
  }
  return Date();
}

// The days period p of the rule names, in order (at most seven).
int periodDays(const RecurrenceChoices& c, int64_t p, Date out[7]) {
  switch (c.frequency) {
    case Frequency::Daily:
      out[0] = plusDays(c.start, p * c.interval);
      return 1;
    case Frequency::Weekly: {
      const Date monday = plusDays(c.start, 1 - static_cast<int>(weekdayOf(c.start)) + 7 * c.interval * p);
      int count = 0;
      for (int day = 1; day <= 7; ++day) {
        if (c.weekdays.has(static_cast<Weekday>(day))) out[count++] = plusDays(monday, day - 1);
      }
      return count;
    }
    case Frequency::Monthly: {
      const int index = monthIndex(c.start) + static_cast<int>(p) * c.interval;
      out[0] = dayInMonth(c, index / 12, index % 12 + 1);
      return out[0].isNull() ? 0 : 1;
    }
    case Frequency::Yearly:
      out[0] = dayInMonth(c, c.start.year() + static_cast<int>(p) * c.interval, c.month);
      return out[0].isNull() ? 0 : 1;
  }
  return 0;
}

// The period that holds `day` (the first when `day` is before the start).
int64_t periodOf(const RecurrenceChoices& c, Date day) {
  if (day <= c.start) return 0;
  switch (c.frequency) {
    case Frequency::Daily: return (day.dayCount() - c.start.dayCount()) / c.interval;
    case Frequency::Weekly: {
      const int64_t startMonday = c.start.dayCount() + 1 - static_cast<int>(weekdayOf(c.start));
      return floorDiv(day.dayCount() - startMonday, 7) / c.interval;
    }
    case Frequency::Monthly: return (monthIndex(day) - monthIndex(c.start)) / c.interval;
    case Frequency::Yearly: return (day.year() - c.start.year()) / c.interval;
  }
  return 0;
}

// The first occurrence on or after `from`.
std::optional<Date> floorFirstFrom(const RecurrenceChoices& c, Date from) {
  const bool counted = c.end == EndRule::AfterCount;
  int seen = 0;
  Date days[7];
  const int64_t first = counted ? 0 : periodOf(c, from);
  for (int64_t p = first; p < first + 10'000; ++p) {  // every rule here occurs within a few periods
    const int count = periodDays(c, p, days);
    for (int i = 0; i < count; ++i) {
      if (days[i] < c.start) continue;
      if (c.end == EndRule::OnDate && days[i] > c.until) return std::nullopt;
      if (counted && ++seen > c.count) return std::nullopt;
      if (days[i] >= from) return days[i];
    }
  }
  return std::nullopt;
}

OccurrenceList floorDue(const RecurrenceChoices& c, Shift shift, const HolidayCalendar& holidays,
                        const DueCheck& check) {
  const Date horizon = plusDays(check.today, check.noticeDays);
  OccurrenceList list;
  if (!check.lastPosted.isNull()) {
    const int reach = shift == Shift::Before ? kMaxShiftDays : 0;
    if (plusDays(check.lastPosted, -reach) >= horizon) return list;
  }
  Date previous;
  std::optional<Date> nominal = floorFirstFrom(c, check.lastPosted.isNull() ? c.start : plusDays(check.lastPosted, 1));
  while (nominal) {
    std::optional<Date> following;
    bool followingKnown = false;
    ShiftWindow window;
    if (shift != Shift::None && !isBusinessDay(*nominal, holidays)) {
      if (shift == Shift::After) {
        following = floorFirstFrom(c, plusDays(*nominal, 1));
        followingKnown = true;
        window.next = following.value_or(Date());
      }
      if (shift == Shift::Before) {
        if (previous.isNull()) {
          for (auto day = floorFirstFrom(c, plusDays(*nominal, -kMaxShiftDays)); day && *day < *nominal;
               day = floorFirstFrom(c, plusDays(*day, 1))) {
            previous = *day;
          }
        }
        window.previous = previous;
      }
    }
    const Date date = shiftedDate(*nominal, shift, holidays, window);
    if (date > horizon) break;
    list.occurrences.push_back({.nominal = *nominal, .date = date});
    previous = *nominal;
    nominal = followingKnown ? following : floorFirstFrom(c, plusDays(*nominal, 1));
  }
  return list;
}

// ---- The templates, each posted up to a day of the last `lag` days. ----

struct Fixture {
  std::vector<Template> templates;
  std::vector<Date> nextDates;  // each template's next posting date, as its row would keep it
  HolidayCalendar holidays = spainCalendar();
  bool ok = true;

  explicit Fixture(int lag) {
    Numbers n;
    for (int i = 0; i < kTemplates; ++i) {
      Template t;
      t.choices = choicesFor(i, n);
      ChoicesReading reading = readChoices(t.choices);
      if (!reading.ok()) {
        ok = false;
        return;
      }
      t.rrule = reading.recurrence->rrule();
      t.shift = reading.shift;
      const Date postedUpTo = plusDays(kToday, -n.next(lag + 1));
      const OccurrenceList before = dueOccurrences(*reading.recurrence, t.shift, holidays,
                                                   {.lastPosted = Date(), .today = postedUpTo});
      t.check = {.lastPosted = before.occurrences.empty() ? Date() : before.occurrences.back().nominal,
                 .today = kToday,
                 .noticeDays = n.next(8)};
      nextDates.push_back(nextPostingDate(*reading.recurrence, t.shift, holidays, t.check.lastPosted));
      templates.push_back(t);
    }
  }
};

const Fixture& fixture(int lag) {
  static const Fixture yesterday(1);
  static const Fixture weeks(21);
  return lag <= 1 ? yesterday : weeks;
}

// Wall and processor time of a piece of work, added up over iterations.
class Timer {
 public:
  void start() {
    wall_ = Clock::now();
    cpu_ = threadSeconds();
  }
  void stop() {
    wallTotal += std::chrono::duration<double>(Clock::now() - wall_).count();
    cpuTotal += threadSeconds() - cpu_;
  }
  double wallTotal = 0;
  double cpuTotal = 0;

 private:
  static double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
  }
  Clock::time_point wall_;
  double cpu_ = 0;
};

bool reportMismatch(const Template& t, const OccurrenceList& ours, const OccurrenceList& floor) {
  if (ours.occurrences == floor.occurrences) return false;
  std::fprintf(stderr, "%s desde %d-%d-%d: el motor da %zu, el suelo %zu\n", t.rrule.c_str(), t.choices.start.year(),
               t.choices.start.month(), t.choices.start.day(), ours.occurrences.size(), floor.occurrences.size());
  return true;
}

// Every template's rule read and its due list made, as a check that keeps
// nothing between runs; beside it the floor's lists.
void BM_DueAtStartFull(benchmark::State& state) {
  const Fixture& f = fixture(static_cast<int>(state.range(0)));
  if (!f.ok) {
    state.SkipWithError("a template's choices were refused");
    return;
  }
  Timer ours, floor;
  size_t due = 0, dueTemplates = 0, mismatches = 0;
  for (auto _ : state) {
    std::vector<OccurrenceList> lists;
    lists.reserve(f.templates.size());
    ours.start();
    for (const Template& t : f.templates) {
      const RecurrenceReading reading = Recurrence::read(t.rrule, t.choices.start);
      lists.push_back(dueOccurrences(*reading.recurrence, t.shift, f.holidays, t.check));
    }
    ours.stop();
    std::vector<OccurrenceList> floors;
    floors.reserve(f.templates.size());
    floor.start();
    for (const Template& t : f.templates) floors.push_back(floorDue(t.choices, t.shift, f.holidays, t.check));
    floor.stop();
    due = dueTemplates = 0;
    for (size_t i = 0; i < lists.size(); ++i) {
      due += lists[i].occurrences.size();
      dueTemplates += lists[i].occurrences.empty() ? 0 : 1;
      mismatches += reportMismatch(f.templates[i], lists[i], floors[i]) ? 1 : 0;
    }
  }
  if (mismatches > 0) {
    state.SkipWithError("the floor and the engine list different occurrences");
    return;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = 1000 * ours.wallTotal / n;
  state.counters["ours_cpu_ms"] = 1000 * ours.cpuTotal / n;
  state.counters["floor_ms"] = 1000 * floor.wallTotal / n;
  state.counters["floor_cpu_ms"] = 1000 * floor.cpuTotal / n;
  state.counters["ratio"] = ours.wallTotal / floor.wallTotal;
  state.counters["cpu_ratio"] = ours.cpuTotal / floor.cpuTotal;
  state.counters["due"] = static_cast<double>(due);
  state.counters["due_templates"] = static_cast<double>(dueTemplates);
}
BENCHMARK(BM_DueAtStartFull)->Arg(1)->Arg(21)->ArgNames({"lag"})->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3);

// The start as the program makes it: each template's stored next posting
// date compared with today; only a template with something due has its rule
// read, its due list made and its next posting date after that list
// computed (what its row keeps once they are posted). The floor is the
// comparisons alone, the same count of date comparisons without libical.
void BM_DueAtStartStored(benchmark::State& state) {
  const Fixture& f = fixture(static_cast<int>(state.range(0)));
  if (!f.ok) {
    state.SkipWithError("a template's choices were refused");
    return;
  }
  Timer ours, floor;
  size_t due = 0, dueTemplates = 0, disagreements = 0;
  for (auto _ : state) {
    size_t count = 0, templatesDue = 0;
    ours.start();
    for (size_t i = 0; i < f.templates.size(); ++i) {
      const Template& t = f.templates[i];
      if (!isDue(f.nextDates[i], kToday, t.check.noticeDays)) continue;
      const RecurrenceReading reading = Recurrence::read(t.rrule, t.choices.start);
      const OccurrenceList list = dueOccurrences(*reading.recurrence, t.shift, f.holidays, t.check);
      if (list.occurrences.empty()) {
        ++disagreements;
        continue;
      }
      const Date next = nextPostingDate(*reading.recurrence, t.shift, f.holidays, list.occurrences.back().nominal);
      benchmark::DoNotOptimize(next);
      count += list.occurrences.size();
      ++templatesDue;
    }
    ours.stop();
    size_t compared = 0;
    floor.start();
    for (size_t i = 0; i < f.templates.size(); ++i) {
      const Date next = f.nextDates[i];
      compared += !next.isNull() && next <= plusDays(kToday, f.templates[i].check.noticeDays) ? 1 : 0;
    }
    floor.stop();
    benchmark::DoNotOptimize(compared);
    due = count;
    dueTemplates = templatesDue;
    disagreements += compared != templatesDue ? 1 : 0;
  }
  if (disagreements > 0) {
    state.SkipWithError("the comparisons and the check found different templates due");
    return;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = 1000 * ours.wallTotal / n;
  state.counters["ours_cpu_ms"] = 1000 * ours.cpuTotal / n;
  state.counters["compare_us"] = 1e6 * floor.wallTotal / n;
  state.counters["compare_cpu_us"] = 1e6 * floor.cpuTotal / n;
  state.counters["ratio"] = ours.wallTotal / floor.wallTotal;
  state.counters["due"] = static_cast<double>(due);
  state.counters["due_templates"] = static_cast<double>(dueTemplates);
}
BENCHMARK(BM_DueAtStartStored)->Arg(1)->Arg(21)->ArgNames({"lag"})->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3);

// One rule read and its next occurrence found: what the form pays when the
// user changes a choice.
void BM_ReadOneRule(benchmark::State& state) {
  const Fixture& f = fixture(1);
  size_t i = 0;
  for (auto _ : state) {
    const Template& t = f.templates[i++ % f.templates.size()];
    const RecurrenceReading reading = Recurrence::read(t.rrule, t.choices.start);
    benchmark::DoNotOptimize(reading.recurrence->nextAfter(kToday));
  }
}
BENCHMARK(BM_ReadOneRule)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace fin::bench

BENCHMARK_MAIN();
