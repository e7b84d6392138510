// SPDX-License-Identifier: GPL-3.0-or-later
// The occurrences due on a day, shifted to business days: gaps, a clock set
// back, notice days, and occurrences crowded by weekends and holidays.
#include "schedule/due.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "schedule/holidays.h"
#include "schedule_support.h"

namespace fin::schedule {
namespace {

using test::mustRead;
using test::ymd;

HolidayCalendar spain(int firstYear, int lastYear) {
  std::vector<Date> dates;
  for (int year = firstYear; year <= lastYear; ++year) {
    for (const Holiday& h : nationalHolidays(Country::Spain, year)) dates.push_back(h.date);
  }
  return HolidayCalendar(dates);
}

std::vector<Occurrence> due(const Recurrence& rule, Shift shift, const HolidayCalendar& holidays,
                            const DueCheck& check) {
  const OccurrenceList list = dueOccurrences(rule, shift, holidays, check);
  EXPECT_TRUE(list.complete);
  return list.occurrences;
}

Occurrence at(Date nominal, Date date) { return {.nominal = nominal, .date = date}; }
Occurrence on(Date day) { return {.nominal = day, .date = day}; }

TEST(LastBusinessDay, MovesBackOverAWeekendAndTheHolidayBeforeIt) {
  const ChoicesReading reading = readChoices(
      {.start = ymd(2025, 1, 1), .frequency = Frequency::Monthly, .dayRule = DayRule::LastBusinessDay});
  ASSERT_TRUE(reading.ok()) << reading.refusal;
  // November 2025 ends on a Sunday, and its Friday is a holiday here.
  const HolidayCalendar calendar({ymd(2025, 11, 28)});
  const OccurrenceList list =
      occurrencesPostedBetween(*reading.recurrence, reading.shift, calendar, ymd(2025, 8, 1), ymd(2025, 12, 31));
  EXPECT_TRUE(list.complete);
  EXPECT_EQ(list.occurrences, (std::vector<Occurrence>{
                                  at(ymd(2025, 8, 31), ymd(2025, 8, 29)),   // a Sunday: Friday
                                  on(ymd(2025, 9, 30)),                     // a Tuesday
                                  on(ymd(2025, 10, 31)),                    // a Friday
                                  at(ymd(2025, 11, 30), ymd(2025, 11, 27)),  // Sunday, Saturday, holiday: Thursday
                                  on(ymd(2025, 12, 31)),
                              }));
}

TEST(DueOccurrences, AGapGivesEachMissedOccurrenceOnce) {
  const HolidayCalendar none;
  const Recurrence monthly = mustRead("FREQ=MONTHLY;BYMONTHDAY=5", ymd(2025, 1, 1));
  EXPECT_EQ(due(monthly, Shift::None, none, {.lastPosted = ymd(2025, 1, 5), .today = ymd(2025, 4, 20)}),
            (std::vector<Occurrence>{on(ymd(2025, 2, 5)), on(ymd(2025, 3, 5)), on(ymd(2025, 4, 5))}));
  const Recurrence weekly = mustRead("FREQ=WEEKLY;BYDAY=MO", ymd(2025, 1, 1));
  EXPECT_EQ(due(weekly, Shift::None, none, {.lastPosted = ymd(2025, 3, 3), .today = ymd(2025, 4, 1)}),
            (std::vector<Occurrence>{on(ymd(2025, 3, 10)), on(ymd(2025, 3, 17)), on(ymd(2025, 3, 24)),
                                     on(ymd(2025, 3, 31))}));
  // Nothing posted yet: every occurrence from the start.
  EXPECT_EQ(due(monthly, Shift::None, none, {.lastPosted = Date(), .today = ymd(2025, 3, 10)}),
            (std::vector<Occurrence>{on(ymd(2025, 1, 5)), on(ymd(2025, 2, 5)), on(ymd(2025, 3, 5))}));
}

TEST(DueOccurrences, AClockSetBackPostsNothingTwice) {
  const HolidayCalendar calendar = spain(2025, 2025);
  const Recurrence monthly = mustRead("FREQ=MONTHLY;BYMONTHDAY=5", ymd(2025, 1, 1));
  // Saturday 5 April 2025 is posted on Friday the 4th.
  EXPECT_EQ(due(monthly, Shift::Before, calendar, {.lastPosted = ymd(2025, 3, 5), .today = ymd(2025, 4, 4)}),
            (std::vector<Occurrence>{at(ymd(2025, 4, 5), ymd(2025, 4, 4))}));
  // Once posted, neither its own Saturday, nor a clock set back, nor the day it was posted gives it again.
  for (Date today : {ymd(2025, 4, 5), ymd(2025, 4, 4), ymd(2025, 3, 1), ymd(2024, 6, 1)}) {
    EXPECT_TRUE(due(monthly, Shift::Before, calendar, {.lastPosted = ymd(2025, 4, 5), .today = today}).empty())
        << today;
  }
  // Shifted after, it is not due on its Saturday but on Monday.
  EXPECT_TRUE(due(monthly, Shift::After, calendar, {.lastPosted = ymd(2025, 3, 5), .today = ymd(2025, 4, 6)}).empty());
  EXPECT_EQ(due(monthly, Shift::After, calendar, {.lastPosted = ymd(2025, 3, 5), .today = ymd(2025, 4, 7)}),
            (std::vector<Occurrence>{at(ymd(2025, 4, 5), ymd(2025, 4, 7))}));
}

TEST(DueOccurrences, NoticeDaysListAnOccurrenceAhead) {
  const Recurrence monthly = mustRead("FREQ=MONTHLY;BYMONTHDAY=5", ymd(2025, 1, 1));
  const HolidayCalendar none;
  EXPECT_EQ(due(monthly, Shift::None, none, {.lastPosted = ymd(2025, 4, 5), .today = ymd(2025, 4, 28), .noticeDays = 7}),
            (std::vector<Occurrence>{on(ymd(2025, 5, 5))}));
  EXPECT_TRUE(
      due(monthly, Shift::None, none, {.lastPosted = ymd(2025, 4, 5), .today = ymd(2025, 4, 28), .noticeDays = 6})
          .empty());
}

// The decision on crowded occurrences: a shift never reaches a neighbour's
// own day, so no two are posted on one day and their order holds.
TEST(DueOccurrences, CrowdedOccurrencesKeepADayOfTheirOwn) {
  const HolidayCalendar none;
  // A daily rule has no room: its Saturday and Sunday stay where they are.
  const Recurrence daily = mustRead("FREQ=DAILY", ymd(2025, 1, 1));
  EXPECT_EQ(occurrencesPostedBetween(daily, Shift::After, none, ymd(2025, 4, 4), ymd(2025, 4, 7)).occurrences,
            (std::vector<Occurrence>{on(ymd(2025, 4, 4)), on(ymd(2025, 4, 5)), on(ymd(2025, 4, 6)),
                                     on(ymd(2025, 4, 7))}));
  // Saturday stays (Sunday is the next one's); Sunday moves to Monday.
  const Recurrence weekend = mustRead("FREQ=WEEKLY;BYDAY=SA,SU", ymd(2025, 1, 1));
  EXPECT_EQ(occurrencesPostedBetween(weekend, Shift::After, none, ymd(2025, 4, 5), ymd(2025, 4, 7)).occurrences,
            (std::vector<Occurrence>{on(ymd(2025, 4, 5)), at(ymd(2025, 4, 6), ymd(2025, 4, 7))}));
  // A weekly Saturday rule after a week of holidays stays on its Saturday
  // rather than reaching the next Saturday's Monday.
  std::vector<Date> week;
  for (int day = 5; day <= 9; ++day) week.push_back(ymd(2026, 1, day));
  const Recurrence saturdays = mustRead("FREQ=WEEKLY;BYDAY=SA", ymd(2025, 1, 1));
  EXPECT_EQ(occurrencesPostedBetween(saturdays, Shift::After, HolidayCalendar(week), ymd(2026, 1, 1),
                                     ymd(2026, 1, 12))
                .occurrences,
            (std::vector<Occurrence>{on(ymd(2026, 1, 3)), at(ymd(2026, 1, 10), ymd(2026, 1, 12))}));
}

TEST(DueOccurrences, ShiftedDaysRiseWithTheNominalOnes) {
  const HolidayCalendar calendar = spain(2024, 2027);
  const char* rules[] = {"FREQ=DAILY", "FREQ=WEEKLY;BYDAY=FR,SA,SU", "FREQ=MONTHLY;BYMONTHDAY=-1",
                         "FREQ=MONTHLY;BYMONTHDAY=1,6", "FREQ=YEARLY;BYMONTH=12;BYMONTHDAY=6,7,8,9"};
  for (const char* text : rules) {
    const Recurrence rule = mustRead(text, ymd(2024, 1, 1));
    for (Shift shift : {Shift::None, Shift::Before, Shift::After}) {
      SCOPED_TRACE(std::string(text) + " desplazamiento " + std::to_string(static_cast<int>(shift)));
      const OccurrenceList list =
          dueOccurrences(rule, shift, calendar, {.lastPosted = Date(), .today = ymd(2027, 6, 30)});
      ASSERT_TRUE(list.complete);
      const std::vector<Date> nominal = rule.occurrencesBetween(ymd(2024, 1, 1), ymd(2027, 6, 30)).dates;
      ASSERT_EQ(list.occurrences.size(), nominal.size());
      for (size_t i = 0; i < nominal.size(); ++i) {
        const Occurrence& o = list.occurrences[i];
        EXPECT_EQ(o.nominal, nominal[i]);
        if (i > 0) {
          EXPECT_LT(list.occurrences[i - 1].date, o.date) << o;
        }
        if (shift == Shift::Before) {
          EXPECT_LE(o.date, o.nominal) << o;
        }
        if (shift == Shift::After) {
          EXPECT_GE(o.date, o.nominal) << o;
        }
        if (shift == Shift::None) {
          EXPECT_EQ(o.date, o.nominal) << o;
        } else if (o.date != o.nominal) {
          EXPECT_TRUE(isBusinessDay(o.date, calendar)) << o;
        }
      }
    }
  }
}

// The stored next posting date answers "anything due?" as the full list does.
TEST(NextPostingDate, TellsWhatTheDueListWouldTell) {
  const HolidayCalendar calendar = spain(2025, 2026);
  const char* rules[] = {"FREQ=MONTHLY;BYMONTHDAY=5", "FREQ=WEEKLY;INTERVAL=2;BYDAY=SA,SU",
                         "FREQ=MONTHLY;BYMONTHDAY=-1;COUNT=4"};
  for (const char* text : rules) {
    const Recurrence rule = mustRead(text, ymd(2025, 1, 1));
    for (Shift shift : {Shift::None, Shift::Before, Shift::After}) {
      Date lastPosted;
      for (int64_t day = ymd(2025, 1, 1).dayCount(); day < ymd(2025, 12, 31).dayCount(); ++day) {
        const DueCheck check{.lastPosted = lastPosted, .today = Date::fromDayCount(day), .noticeDays = 3};
        const Date next = nextPostingDate(rule, shift, calendar, lastPosted);
        const OccurrenceList due = dueOccurrences(rule, shift, calendar, check);
        ASSERT_EQ(isDue(next, check.today, check.noticeDays), !due.occurrences.empty())
            << text << " el " << check.today;
        if (!due.occurrences.empty()) {
          EXPECT_EQ(next, due.occurrences.front().date);
          lastPosted = due.occurrences.back().nominal;  // posted
        }
      }
    }
  }
  // A rule that has ended has no next posting date.
  const Recurrence counted = mustRead("FREQ=DAILY;COUNT=2", ymd(2025, 1, 1));
  EXPECT_EQ(nextPostingDate(counted, Shift::None, {}, ymd(2025, 1, 2)), Date());
  EXPECT_FALSE(isDue(Date(), ymd(2030, 1, 1), 0));
}

TEST(DueOccurrences, AListTooLongIsGivenInPartsToPostInTurn) {
  const Date start = ymd(1990, 1, 1);
  const Date today = ymd(2025, 1, 1);
  const Recurrence daily = mustRead("FREQ=DAILY", start);
  const OccurrenceList first = dueOccurrences(daily, Shift::None, {}, {.lastPosted = Date(), .today = today});
  EXPECT_FALSE(first.complete);
  ASSERT_EQ(first.occurrences.size(), static_cast<size_t>(kMaxListed));
  EXPECT_EQ(first.occurrences.front(), on(start));
  const OccurrenceList rest =
      dueOccurrences(daily, Shift::None, {}, {.lastPosted = first.occurrences.back().nominal, .today = today});
  EXPECT_TRUE(rest.complete);
  EXPECT_EQ(static_cast<int64_t>(rest.occurrences.size()), today.dayCount() - start.dayCount() + 1 - kMaxListed);
  EXPECT_EQ(rest.occurrences.back(), on(today));
}

}  // namespace
}  // namespace fin::schedule
