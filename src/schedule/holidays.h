// SPDX-License-Identifier: GPL-3.0-or-later
// The national holidays a new holiday table starts with, for Spain and for
// Mexico. The program keeps them in a table the user edits (regional and
// local holidays added, a holiday moved to Monday by a region removed), and
// the business-day shift reads that table, never this list directly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/codecs/date.h"

namespace fin::schedule {

enum class Country : uint8_t { Spain, Mexico };

struct Holiday {
  Date date;
  std::string name;  // in Spanish, as the table shows it
};

// Easter Sunday of a Gregorian year, by the anonymous Gregorian algorithm
// (Meeus, Jones, Butcher). REQUIRES: 1583 <= year <= 9999.
[[nodiscard]] Date easterSunday(int year);

// The national holidays of `year` in date order; empty outside
// kFirstYear..kLastYear.
// Spain: 1 and 6 January, Good Friday, 1 May, 15 August, 12 October,
// 1 November, 6, 8 and 25 December: the days common to the whole country,
// as the regions may move others each year.
// Mexico, the official rest days of the Ley Federal del Trabajo: 1 January,
// the first Monday of February, the third Monday of March, 1 May,
// 16 September, the third Monday of November, 25 December, and the day the
// federal executive changes hands every six years (1 October from 2024;
// 1 December up to 2018). Before 2006 the three Mondays were the fixed days
// 5 February, 21 March and 20 November.
[[nodiscard]] std::vector<Holiday> nationalHolidays(Country country, int year);

}  // namespace fin::schedule
