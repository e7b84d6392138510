// SPDX-License-Identifier: GPL-3.0-or-later
// Recurrence rules: the form's choices, their RRULE text both ways, their
// expansion by libical, and the rules refused with their reasons.
#include "schedule/recurrence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "schedule/rule_choices.h"
#include "schedule_support.h"

namespace fin::schedule {
namespace {

using test::mustRead;
using test::ymd;

TEST(Weekday, CountsFromAThursdayOnEitherSideOf1970) {
  EXPECT_EQ(weekdayOf(ymd(1970, 1, 1)), Weekday::Thursday);
  EXPECT_EQ(weekdayOf(ymd(1969, 12, 31)), Weekday::Wednesday);
  EXPECT_EQ(weekdayOf(ymd(1900, 1, 1)), Weekday::Monday);
  EXPECT_EQ(weekdayOf(ymd(2025, 1, 1)), Weekday::Wednesday);
  EXPECT_EQ(weekdayOf(ymd(2025, 11, 30)), Weekday::Sunday);
}

// The form's choices: the text each is kept as, and the days it gives.
TEST(RecurrenceChoices, GiveTheirRuleAndItsDays) {
  const Date jan2025 = ymd(2025, 1, 1);
  struct Case {
    const char* what;
    RecurrenceChoices choices;
    const char* rrule;
    Date from, to;
    std::vector<Date> days;
  } cases[] = {
      {"the last day of every month, through a leap February",
       {.start = ymd(2024, 1, 1), .frequency = Frequency::Monthly, .dayRule = DayRule::LastDay},
       "FREQ=MONTHLY;BYMONTHDAY=-1",
       ymd(2024, 1, 1), ymd(2024, 5, 31),
       {ymd(2024, 1, 31), ymd(2024, 2, 29), ymd(2024, 3, 31), ymd(2024, 4, 30), ymd(2024, 5, 31)}},
      {"the last day of a common February",
       {.start = jan2025, .frequency = Frequency::Monthly, .dayRule = DayRule::LastDay},
       "FREQ=MONTHLY;BYMONTHDAY=-1",
       ymd(2025, 2, 1), ymd(2025, 3, 1),
       {ymd(2025, 2, 28)}},
      {"every 31st skips the months without one (RFC 5545)",
       {.start = jan2025, .frequency = Frequency::Monthly, .monthDay = 31},
       "FREQ=MONTHLY;BYMONTHDAY=31",
       jan2025, ymd(2025, 8, 31),
       {ymd(2025, 1, 31), ymd(2025, 3, 31), ymd(2025, 5, 31), ymd(2025, 7, 31), ymd(2025, 8, 31)}},
      {"every 30th skips only February",
       {.start = jan2025, .frequency = Frequency::Monthly, .monthDay = 30},
       "FREQ=MONTHLY;BYMONTHDAY=30",
       jan2025, ymd(2025, 4, 30),
       {ymd(2025, 1, 30), ymd(2025, 3, 30), ymd(2025, 4, 30)}},
      {"every two weeks on Monday and Thursday, from a Wednesday",
       {.start = jan2025, .frequency = Frequency::Weekly, .interval = 2,
        .weekdays = {Weekday::Monday, Weekday::Thursday}},
       "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,TH",
       jan2025, ymd(2025, 2, 1),
       {ymd(2025, 1, 2), ymd(2025, 1, 13), ymd(2025, 1, 16), ymd(2025, 1, 27), ymd(2025, 1, 30)}},
      // libical alone would give the first Sunday a week late, and every one after it.
      {"every two weeks on Sunday, from a Saturday",
       {.start = ymd(2020, 10, 17), .frequency = Frequency::Weekly, .interval = 2, .weekdays = {Weekday::Sunday}},
       "FREQ=WEEKLY;INTERVAL=2;BYDAY=SU",
       ymd(2020, 10, 1), ymd(2020, 11, 30),
       {ymd(2020, 10, 18), ymd(2020, 11, 1), ymd(2020, 11, 15), ymd(2020, 11, 29)}},
      {"every three weeks on Sunday, counted, from a Monday",
       {.start = ymd(2020, 10, 12), .frequency = Frequency::Weekly, .interval = 3, .weekdays = {Weekday::Sunday},
        .end = EndRule::AfterCount, .count = 3},
       "FREQ=WEEKLY;INTERVAL=3;BYDAY=SU;COUNT=3",
       ymd(2020, 10, 1), ymd(2021, 12, 31),
       {ymd(2020, 10, 18), ymd(2020, 11, 8), ymd(2020, 11, 29)}},
      {"every two weeks on Monday, from a Sunday: the next kept week's",
       {.start = ymd(2020, 10, 18), .frequency = Frequency::Weekly, .interval = 2, .weekdays = {Weekday::Monday}},
       "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO",
       ymd(2020, 10, 1), ymd(2020, 11, 10),
       {ymd(2020, 10, 26), ymd(2020, 11, 9)}},
      {"every three days",
       {.start = jan2025, .frequency = Frequency::Daily, .interval = 3},
       "FREQ=DAILY;INTERVAL=3",
       ymd(2025, 1, 26), ymd(2025, 2, 6),
       {ymd(2025, 1, 28), ymd(2025, 1, 31), ymd(2025, 2, 3), ymd(2025, 2, 6)}},
      {"29 February every year falls only in leap years",
       {.start = ymd(2023, 6, 1), .frequency = Frequency::Yearly, .monthDay = 29, .month = 2},
       "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=29",
       ymd(2023, 1, 1), ymd(2033, 12, 31),
       {ymd(2024, 2, 29), ymd(2028, 2, 29), ymd(2032, 2, 29)}},
      {"the last day of February every year",
       {.start = jan2025, .frequency = Frequency::Yearly, .dayRule = DayRule::LastDay, .month = 2},
       "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=-1",
       jan2025, ymd(2028, 12, 31),
       {ymd(2025, 2, 28), ymd(2026, 2, 28), ymd(2027, 2, 28), ymd(2028, 2, 29)}},
      {"the second Monday of every month",
       {.start = jan2025, .frequency = Frequency::Monthly, .dayRule = DayRule::NthWeekday, .position = 2,
        .weekday = Weekday::Monday},
       "FREQ=MONTHLY;BYDAY=2MO",
       jan2025, ymd(2025, 4, 30),
       {ymd(2025, 1, 13), ymd(2025, 2, 10), ymd(2025, 3, 10), ymd(2025, 4, 14)}},
      {"the last Friday of every month",
       {.start = jan2025, .frequency = Frequency::Monthly, .dayRule = DayRule::NthWeekday, .position = -1,
        .weekday = Weekday::Friday},
       "FREQ=MONTHLY;BYDAY=-1FR",
       jan2025, ymd(2025, 4, 30),
       {ymd(2025, 1, 31), ymd(2025, 2, 28), ymd(2025, 3, 28), ymd(2025, 4, 25)}},
      {"a fifth Monday, only in the months that have one",
       {.start = jan2025, .frequency = Frequency::Monthly, .dayRule = DayRule::NthWeekday, .position = 5,
        .weekday = Weekday::Monday},
       "FREQ=MONTHLY;BYDAY=5MO",
       jan2025, ymd(2025, 12, 31),
       {ymd(2025, 3, 31), ymd(2025, 6, 30), ymd(2025, 9, 29), ymd(2025, 12, 29)}},
      {"the third Monday of November every year",
       {.start = jan2025, .frequency = Frequency::Yearly, .dayRule = DayRule::NthWeekday, .month = 11,
        .position = 3, .weekday = Weekday::Monday},
       "FREQ=YEARLY;BYMONTH=11;BYDAY=3MO",
       jan2025, ymd(2026, 12, 31),
       {ymd(2025, 11, 17), ymd(2026, 11, 16)}},
      {"three times, counted from the first day the rule names, not from the start",
       {.start = ymd(2025, 1, 20), .frequency = Frequency::Monthly, .monthDay = 15, .end = EndRule::AfterCount,
        .count = 3},
       "FREQ=MONTHLY;BYMONTHDAY=15;COUNT=3",
       jan2025, ymd(2026, 12, 31),
       {ymd(2025, 2, 15), ymd(2025, 3, 15), ymd(2025, 4, 15)}},
      {"up to a last day that is itself an occurrence",
       {.start = jan2025, .frequency = Frequency::Monthly, .monthDay = 10, .end = EndRule::OnDate,
        .until = ymd(2025, 4, 10)},
       "FREQ=MONTHLY;BYMONTHDAY=10;UNTIL=20250410",
       jan2025, ymd(2026, 12, 31),
       {ymd(2025, 1, 10), ymd(2025, 2, 10), ymd(2025, 3, 10), ymd(2025, 4, 10)}},
      {"every other month on the 31st visits only some months",
       {.start = ymd(2025, 2, 1), .frequency = Frequency::Monthly, .interval = 2, .monthDay = 31},
       "FREQ=MONTHLY;INTERVAL=2;BYMONTHDAY=31",
       jan2025, ymd(2025, 12, 31),
       {ymd(2025, 8, 31), ymd(2025, 10, 31), ymd(2025, 12, 31)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(rruleOf(c.choices), c.rrule);
    const Recurrence rule = mustRead(c.choices);
    const Expansion expansion = rule.occurrencesBetween(c.from, c.to);
    EXPECT_TRUE(expansion.complete);
    EXPECT_EQ(expansion.dates, c.days);
    // Both ways: the stored text reads back as the same choices, which write the same text.
    const std::optional<RecurrenceChoices> back = choicesOf(rule, c.choices.shift);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, c.choices);
    EXPECT_EQ(rruleOf(*back), c.rrule);
  }
}

TEST(RecurrenceChoices, LastBusinessDayIsTheLastDayShiftedBefore) {
  const RecurrenceChoices choices{.start = ymd(2025, 1, 1), .frequency = Frequency::Monthly,
                                  .dayRule = DayRule::LastBusinessDay, .shift = Shift::After};
  const ChoicesReading reading = readChoices(choices);
  ASSERT_TRUE(reading.ok()) << reading.refusal;
  EXPECT_EQ(reading.recurrence->rrule(), "FREQ=MONTHLY;BYMONTHDAY=-1");
  EXPECT_EQ(reading.shift, Shift::Before);  // whatever the form's shift said
  const auto back = choicesOf(*reading.recurrence, reading.shift);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->dayRule, DayRule::LastBusinessDay);
  // The same rule with no shift is the plain last day.
  EXPECT_EQ(choicesOf(*reading.recurrence, Shift::None)->dayRule, DayRule::LastDay);
}

TEST(RecurrenceChoices, RefuseWhatCannotBeKept) {
  const Date start = ymd(2025, 1, 1);
  const RecurrenceChoices monthly{.start = start, .frequency = Frequency::Monthly, .monthDay = 5};
  struct Case {
    RecurrenceChoices choices;
    const char* refusal;
  } cases[] = {
      {{.start = Date(), .frequency = Frequency::Daily}, "Falta la fecha inicial"},
      {{.start = ymd(1850, 1, 1), .frequency = Frequency::Daily},
       "La fecha inicial debe estar entre los años 1900 y 2199"},
      {{.start = start, .frequency = Frequency::Daily, .interval = 0}, "El intervalo debe estar entre 1 y 999"},
      {{.start = start, .frequency = Frequency::Daily, .interval = 1000}, "El intervalo debe estar entre 1 y 999"},
      {{.start = start, .frequency = Frequency::Weekly}, "Elija al menos un día de la semana"},
      {{.start = start, .frequency = Frequency::Monthly, .monthDay = 32}, "El día del mes debe estar entre 1 y 31"},
      {{.start = start, .frequency = Frequency::Monthly, .monthDay = 0}, "El día del mes debe estar entre 1 y 31"},
      {{.start = start, .frequency = Frequency::Yearly, .month = 13}, "El mes debe estar entre 1 y 12"},
      {{.start = start, .frequency = Frequency::Monthly, .dayRule = DayRule::NthWeekday, .position = 0},
       "La posición del día de la semana debe ir de la primera a la quinta, o de la última a la quinta "
       "empezando por el final"},
      {{.start = start, .frequency = Frequency::Monthly, .monthDay = 5, .end = EndRule::OnDate},
       "Falta la fecha final"},
      {{.start = start, .frequency = Frequency::Monthly, .monthDay = 5, .end = EndRule::OnDate,
        .until = ymd(2024, 12, 31)},
       "La fecha final es anterior a la inicial"},
      {{.start = start, .frequency = Frequency::Monthly, .monthDay = 5, .end = EndRule::AfterCount, .count = 0},
       "El número de veces debe estar entre 1 y 9999"},
      {{.start = start, .frequency = Frequency::Yearly, .monthDay = 31, .month = 2},
       "La regla no se repite nunca: el 31 de febrero no existe"},
      {{.start = start, .frequency = Frequency::Yearly, .monthDay = 31, .month = 4},
       "La regla no se repite nunca: el 31 de abril no existe"},
      {{.start = start, .frequency = Frequency::Yearly, .interval = 2, .monthDay = 29, .month = 2},
       "La regla no se repite nunca: el 29 de febrero solo existe en los años bisiestos, y la regla no pasa por "
       "ninguno"},
      {{.start = ymd(2025, 4, 1), .frequency = Frequency::Monthly, .interval = 12, .monthDay = 31},
       "La regla no se repite nunca: el 31 de abril no existe"},
      {{.start = ymd(2025, 2, 1), .frequency = Frequency::Monthly, .monthDay = 31, .end = EndRule::OnDate,
        .until = ymd(2025, 2, 28)},
       "La regla no tiene ninguna fecha entre la inicial y la final"},
  };
  for (const Case& c : cases) {
    const ChoicesReading reading = readChoices(c.choices);
    EXPECT_EQ(reading.refusal, c.refusal) << rruleOf(c.choices);
    EXPECT_FALSE(reading.recurrence.has_value());
  }
  EXPECT_TRUE(readChoices(monthly).ok());
}

// Texts written elsewhere: read if libical expands them, shown in the form
// only when they are one of its choices.
TEST(RecurrenceRead, AcceptsRulesTheFormDidNotWrite) {
  const Date start = ymd(2025, 1, 1);
  const Recurrence twice = mustRead("FREQ=MONTHLY;BYMONTHDAY=1,15", start);
  EXPECT_EQ(twice.occurrencesBetween(start, ymd(2025, 2, 28)).dates,
            (std::vector<Date>{ymd(2025, 1, 1), ymd(2025, 1, 15), ymd(2025, 2, 1), ymd(2025, 2, 15)}));
  EXPECT_FALSE(choicesOf(twice, Shift::None).has_value());

  const Recurrence lastWeekday = mustRead("FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1", start);
  EXPECT_EQ(lastWeekday.occurrencesBetween(ymd(2025, 5, 1), ymd(2025, 8, 31)).dates,
            (std::vector<Date>{ymd(2025, 5, 30), ymd(2025, 6, 30), ymd(2025, 7, 31), ymd(2025, 8, 29)}));
  EXPECT_FALSE(choicesOf(lastWeekday, Shift::None).has_value());

  // With its property name, in lower case, without BYDAY: the start's weekday.
  const Recurrence weekly = mustRead("RRULE:freq=weekly", start);
  EXPECT_EQ(weekly.rrule(), "freq=weekly");
  const auto choices = choicesOf(weekly, Shift::None);
  ASSERT_TRUE(choices.has_value());
  EXPECT_EQ(choices->weekdays, Weekdays{Weekday::Wednesday});
  EXPECT_EQ(rruleOf(*choices), "FREQ=WEEKLY;BYDAY=WE");

  // A monthly rule without a day takes the start's; a 31st start skips short months.
  const Recurrence monthly = mustRead("FREQ=MONTHLY", ymd(2025, 1, 31));
  EXPECT_EQ(monthly.occurrencesBetween(start, ymd(2025, 4, 30)).dates,
            (std::vector<Date>{ymd(2025, 1, 31), ymd(2025, 3, 31)}));
  EXPECT_EQ(choicesOf(monthly, Shift::None)->monthDay, 31);

  // An UNTIL written as a UTC time counts by its day.
  const Recurrence untilTime = mustRead("FREQ=DAILY;UNTIL=20250103T235959Z", start);
  EXPECT_EQ(untilTime.parts().until, ymd(2025, 1, 3));
  EXPECT_EQ(untilTime.occurrencesBetween(start, ymd(2025, 12, 31)).dates.size(), 3u);
}

TEST(RecurrenceRead, RefusesRulesWithTheirReason) {
  const Date start = ymd(2025, 1, 1);
  struct Case {
    const char* rrule;
    Date start;
    const char* refusal;
  } cases[] = {
      {"", start, "Falta la regla de repetición"},
      {"RRULE:  ", start, "Falta la regla de repetición"},
      {"FREQ=FORTNIGHTLY", start, "La regla «FREQ=FORTNIGHTLY» no se puede leer"},
      {"BYDAY=MO", start, "La regla «BYDAY=MO» no se puede leer"},
      {"FREQ=MONTHLY;X-PAGO=1", start, "La regla «FREQ=MONTHLY;X-PAGO=1» no se puede leer"},
      {"FREQ=MONTHLY;COUNT=2;UNTIL=20250601", start, "La regla «FREQ=MONTHLY;COUNT=2;UNTIL=20250601» no se puede leer"},
      {"FREQ=HOURLY", start, "La regla se repite por horas, minutos o segundos; aquí solo hay días"},
      {"FREQ=DAILY;BYHOUR=9", start, "La regla nombra horas, minutos o segundos; aquí solo hay días"},
      {"FREQ=MONTHLY;RSCALE=HEBREW", start, "La regla usa otro calendario; solo se admite el gregoriano"},
      {"FREQ=MONTHLY;BYDAY=6MO", start, "La regla no se repite nunca: ningún mes tiene 6 lunes"},
      {"FREQ=YEARLY;BYMONTH=3;BYDAY=-7SA", start, "La regla no se repite nunca: ningún mes tiene 7 sábados"},
      {"FREQ=WEEKLY;BYMONTHDAY=3", start, "La regla «FREQ=WEEKLY;BYMONTHDAY=3» no da ninguna fecha"},
      {"FREQ=DAILY", Date(), "Falta la fecha inicial"},
      {"FREQ=DAILY", ymd(2200, 1, 1), "La fecha inicial debe estar entre los años 1900 y 2199"},
      {"FREQ=DAILY;UNTIL=22000101", start, "La fecha final debe estar entre los años 1900 y 2199"},
      {"FREQ=MONTHLY;UNTIL=20241231", start, "La fecha final es anterior a la inicial"},
      // Never: refused at once, without asking libical to search to its last year.
      {"FREQ=MONTHLY;BYMONTH=2;BYMONTHDAY=31", start, "La regla no se repite nunca: el 31 de febrero no existe"},
      {"FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=30", start, "La regla no se repite nunca: el 30 de febrero no existe"},
      {"FREQ=DAILY;BYMONTH=4,6;BYMONTHDAY=31", start,
       "La regla no se repite nunca: ninguno de sus meses tiene los días que nombra"},
      {"FREQ=MONTHLY;BYMONTH=2;BYMONTHDAY=-30", start, "La regla no se repite nunca: febrero no tiene 30 días"},
      {"FREQ=YEARLY;INTERVAL=4;BYMONTH=2;BYMONTHDAY=29", start,
       "La regla no se repite nunca: el 29 de febrero solo existe en los años bisiestos, y la regla no pasa por "
       "ninguno"},
      {"FREQ=MONTHLY;BYMONTHDAY=31;COUNT=2;BYMONTH=4", start,
       "La regla no se repite nunca: el 31 de abril no existe"},
      {"FREQ=MONTHLY;BYMONTHDAY=31;UNTIL=20250130", start,
       "La regla no tiene ninguna fecha entre la inicial y la final"},
  };
  for (const Case& c : cases) {
    const RecurrenceReading reading = Recurrence::read(c.rrule, c.start);
    EXPECT_EQ(reading.refusal, c.refusal) << c.rrule;
    EXPECT_FALSE(reading.recurrence.has_value()) << c.rrule;
  }
}

TEST(RecurrenceRead, FourYearlyLeapDaysFromALeapYearOccur) {
  const Recurrence rule = mustRead("FREQ=YEARLY;INTERVAL=4;BYMONTH=2;BYMONTHDAY=29", ymd(2024, 1, 1));
  EXPECT_EQ(rule.occurrencesBetween(ymd(2024, 1, 1), ymd(2032, 12, 31)).dates,
            (std::vector<Date>{ymd(2024, 2, 29), ymd(2028, 2, 29), ymd(2032, 2, 29)}));
}

TEST(RecurrenceExpand, NextAfterSkipsTheDayItself) {
  const Recurrence rule = mustRead("FREQ=MONTHLY;BYMONTHDAY=-1", ymd(2025, 1, 1));
  EXPECT_EQ(rule.nextAfter(ymd(2025, 1, 31)), ymd(2025, 2, 28));
  EXPECT_EQ(rule.nextAfter(ymd(2025, 1, 30)), ymd(2025, 1, 31));
  EXPECT_EQ(rule.nextAfter(ymd(2020, 6, 1)), ymd(2025, 1, 31));  // before the start: the first one
  const Recurrence twice = mustRead("FREQ=DAILY;COUNT=2", ymd(2025, 1, 1));
  EXPECT_EQ(twice.nextAfter(ymd(2025, 1, 1)), ymd(2025, 1, 2));
  EXPECT_EQ(twice.nextAfter(ymd(2025, 1, 2)), std::nullopt);
}

// An expansion walks at most kMaxSteps occurrences and says when it stopped.
TEST(RecurrenceExpand, ADenseRuleOverCenturiesStopsAtTheCapAndSaysSo) {
  const Recurrence daily = mustRead("FREQ=DAILY", ymd(1900, 1, 1));
  const Expansion all = daily.occurrencesBetween(ymd(1900, 1, 1), ymd(2199, 12, 31));
  EXPECT_FALSE(all.complete);
  ASSERT_EQ(all.dates.size(), static_cast<size_t>(kMaxSteps));
  EXPECT_EQ(all.dates.back(), Date::fromDayCount(ymd(1900, 1, 1).dayCount() + kMaxSteps - 1));
  // A range further on is reached without walking from the start.
  const Expansion late = daily.occurrencesBetween(ymd(2190, 1, 1), ymd(2190, 1, 3));
  EXPECT_TRUE(late.complete);
  EXPECT_EQ(late.dates.size(), 3u);
}

// A cursor started late (moved to a later period, or by libical's own jump)
// gives exactly the occurrences a walk from the start gives from there on.
TEST(RecurrenceExpand, ALateStartGivesWhatAWalkFromTheStartGives) {
  const char* rules[] = {
      "FREQ=DAILY;INTERVAL=3",
      "FREQ=WEEKLY;BYDAY=SA",
      "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,TH",
      "FREQ=WEEKLY;INTERVAL=3",
      "FREQ=WEEKLY;INTERVAL=2;BYDAY=SU",
      "FREQ=WEEKLY;INTERVAL=3;BYDAY=SA,SU",
      "FREQ=WEEKLY;INTERVAL=2;BYDAY=SU;COUNT=30",
      "FREQ=WEEKLY;INTERVAL=2;BYDAY=TU,SU;BYSETPOS=1",
      "FREQ=WEEKLY;INTERVAL=2;BYDAY=SU,MO;WKST=SU",
      "FREQ=MONTHLY;BYMONTHDAY=31",
      "FREQ=MONTHLY;INTERVAL=2;BYMONTHDAY=-1",
      "FREQ=MONTHLY;INTERVAL=3;BYDAY=-1FR",
      "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1",
      "FREQ=MONTHLY;INTERVAL=5",
      "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=29",
      "FREQ=YEARLY;INTERVAL=2;BYMONTH=11;BYDAY=3MO",
      "FREQ=YEARLY",
      "FREQ=YEARLY;BYYEARDAY=100",
      "FREQ=MONTHLY;BYMONTHDAY=15;COUNT=40",
      "FREQ=WEEKLY;BYDAY=FR;UNTIL=20280101",
  };
  const Date starts[] = {ymd(2020, 1, 31), ymd(2021, 3, 17)};
  const Date end = ymd(2029, 12, 31);
  for (const char* text : rules) {
    for (Date start : starts) {
      SCOPED_TRACE(std::string(text) + " desde " + std::to_string(start.year()) + "-" +
                   std::to_string(start.month()));
      const Recurrence rule = mustRead(text, start);
      const std::vector<Date> all = rule.occurrencesBetween(start, end).dates;
      ASSERT_FALSE(all.empty());
      for (int64_t day = start.dayCount(); day < end.dayCount() - 400; day += 11) {
        const Date from = Date::fromDayCount(day);
        auto first = std::lower_bound(all.begin(), all.end(), from);
        const Date to = Date::fromDayCount(day + 400);
        const std::vector<Date> expected(first, std::upper_bound(all.begin(), all.end(), to));
        ASSERT_EQ(rule.occurrencesBetween(from, to).dates, expected) << "desde el día " << from;
      }
    }
  }
}

}  // namespace
}  // namespace fin::schedule
