// SPDX-License-Identifier: GPL-3.0-or-later
// Easter, the national holidays of Spain and Mexico, and business days.
#include "schedule/holidays.h"

#include <gtest/gtest.h>

#include <vector>

#include "schedule/business_days.h"
#include "schedule_support.h"

namespace fin::schedule {
namespace {

using test::ymd;

std::vector<Date> datesOf(const std::vector<Holiday>& holidays) {
  std::vector<Date> dates;
  for (const Holiday& h : holidays) dates.push_back(h.date);
  return dates;
}

TEST(Easter, FallsOnTheKnownSundays) {
  const Date known[] = {
      ymd(1818, 3, 22),  // the earliest possible day
      ymd(1943, 4, 25),  // the latest possible day
      ymd(1954, 4, 18), ymd(2000, 4, 23), ymd(2008, 3, 23), ymd(2011, 4, 24), ymd(2019, 4, 21),
      ymd(2024, 3, 31), ymd(2025, 4, 20), ymd(2026, 4, 5),  ymd(2038, 4, 25),
  };
  for (Date sunday : known) {
    EXPECT_EQ(easterSunday(sunday.year()), sunday);
    EXPECT_EQ(weekdayOf(easterSunday(sunday.year())), Weekday::Sunday);
  }
}

TEST(NationalHolidays, SpainHasItsTenCommonDaysWithGoodFriday) {
  EXPECT_EQ(datesOf(nationalHolidays(Country::Spain, 2025)),
            (std::vector<Date>{ymd(2025, 1, 1), ymd(2025, 1, 6), ymd(2025, 4, 18), ymd(2025, 5, 1),
                               ymd(2025, 8, 15), ymd(2025, 10, 12), ymd(2025, 11, 1), ymd(2025, 12, 6),
                               ymd(2025, 12, 8), ymd(2025, 12, 25)}));
  const std::vector<Holiday> year2024 = nationalHolidays(Country::Spain, 2024);
  ASSERT_EQ(year2024.size(), 10u);
  EXPECT_EQ(year2024[2].date, ymd(2024, 3, 29));
  EXPECT_EQ(year2024[2].name, "Viernes Santo");
}

TEST(NationalHolidays, MexicoMovesThreeToMondays) {
  struct Case {
    int year;
    std::vector<Date> days;
  } cases[] = {
      {2025, {ymd(2025, 1, 1), ymd(2025, 2, 3), ymd(2025, 3, 17), ymd(2025, 5, 1), ymd(2025, 9, 16),
              ymd(2025, 11, 17), ymd(2025, 12, 25)}},
      // 2024: the federal executive changed hands on 1 October.
      {2024, {ymd(2024, 1, 1), ymd(2024, 2, 5), ymd(2024, 3, 18), ymd(2024, 5, 1), ymd(2024, 9, 16),
              ymd(2024, 10, 1), ymd(2024, 11, 18), ymd(2024, 12, 25)}},
      // Months that begin on a Sunday: the first Monday is the 2nd.
      {2026, {ymd(2026, 1, 1), ymd(2026, 2, 2), ymd(2026, 3, 16), ymd(2026, 5, 1), ymd(2026, 9, 16),
              ymd(2026, 11, 16), ymd(2026, 12, 25)}},
      {2030, {ymd(2030, 1, 1), ymd(2030, 2, 4), ymd(2030, 3, 18), ymd(2030, 5, 1), ymd(2030, 9, 16),
              ymd(2030, 10, 1), ymd(2030, 11, 18), ymd(2030, 12, 25)}},
      // Before the change of 2024 the transmission was on 1 December.
      {2018, {ymd(2018, 1, 1), ymd(2018, 2, 5), ymd(2018, 3, 19), ymd(2018, 5, 1), ymd(2018, 9, 16),
              ymd(2018, 11, 19), ymd(2018, 12, 1), ymd(2018, 12, 25)}},
      // Before 2006 the three Mondays were fixed days.
      {2005, {ymd(2005, 1, 1), ymd(2005, 2, 5), ymd(2005, 3, 21), ymd(2005, 5, 1), ymd(2005, 9, 16),
              ymd(2005, 11, 20), ymd(2005, 12, 25)}},
  };
  for (const Case& c : cases) {
    const std::vector<Holiday> holidays = nationalHolidays(Country::Mexico, c.year);
    EXPECT_EQ(datesOf(holidays), c.days) << c.year;
    for (const Holiday& h : holidays) {
      const bool monday = h.name == "Día de la Constitución" || h.name == "Natalicio de Benito Juárez" ||
                          h.name == "Día de la Revolución";
      if (monday && c.year >= 2006) {
        EXPECT_EQ(weekdayOf(h.date), Weekday::Monday) << h.name << ' ' << c.year;
      }
    }
  }
}

TEST(NationalHolidays, NoneOutsideTheYearsOfTheProgram) {
  EXPECT_TRUE(nationalHolidays(Country::Spain, 1899).empty());
  EXPECT_TRUE(nationalHolidays(Country::Mexico, 2200).empty());
}

TEST(BusinessDays, WeekendsAndTheCalendarsHolidaysAreNot) {
  const HolidayCalendar calendar(datesOf(nationalHolidays(Country::Spain, 2025)));
  EXPECT_TRUE(isBusinessDay(ymd(2025, 4, 17), calendar));    // Jueves Santo is not national
  EXPECT_FALSE(isBusinessDay(ymd(2025, 4, 18), calendar));   // Viernes Santo
  EXPECT_FALSE(isBusinessDay(ymd(2025, 4, 19), calendar));   // a Saturday
  EXPECT_FALSE(isBusinessDay(ymd(2025, 4, 20), calendar));   // a Sunday
  EXPECT_TRUE(isBusinessDay(ymd(2025, 4, 21), calendar));
  EXPECT_TRUE(isBusinessDay(ymd(2025, 4, 18), HolidayCalendar()));
}

TEST(BusinessDays, AShiftStaysBetweenItsNeighbours) {
  // Friday 28 November 2025 a holiday, 29 and 30 a weekend.
  const HolidayCalendar calendar({ymd(2025, 11, 28)});
  const Date sunday = ymd(2025, 11, 30);
  EXPECT_EQ(shiftedDate(sunday, Shift::Before, calendar, {}), ymd(2025, 11, 27));
  EXPECT_EQ(shiftedDate(sunday, Shift::After, calendar, {}), ymd(2025, 12, 1));
  EXPECT_EQ(shiftedDate(sunday, Shift::None, calendar, {}), sunday);
  // The previous occurrence's day on Thursday leaves no business day between: it stays.
  EXPECT_EQ(shiftedDate(sunday, Shift::Before, calendar, {.previous = ymd(2025, 11, 27), .next = Date()}), sunday);
  EXPECT_EQ(shiftedDate(sunday, Shift::Before, calendar, {.previous = ymd(2025, 11, 26), .next = Date()}),
            ymd(2025, 11, 27));
  EXPECT_EQ(shiftedDate(sunday, Shift::After, calendar, {.previous = Date(), .next = ymd(2025, 12, 1)}), sunday);
  // No business day within kMaxShiftDays: it stays.
  std::vector<Date> month;
  for (int day = 1; day <= 31; ++day) month.push_back(ymd(2025, 12, day));
  month.push_back(ymd(2026, 1, 1));
  EXPECT_EQ(shiftedDate(sunday, Shift::After, HolidayCalendar(month), {}), sunday);
}

}  // namespace
}  // namespace fin::schedule
