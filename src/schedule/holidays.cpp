// SPDX-License-Identifier: GPL-3.0-or-later
#include "schedule/holidays.h"

#include <algorithm>

#include "schedule/recurrence.h"

namespace fin::schedule {

namespace {

Date day(int year, int month, int dayOfMonth) { return Date::fromYmd(year, month, dayOfMonth).value(); }

// The n-th Monday of a month (n from 1).
Date nthMonday(int year, int month, int n) {
  const Date first = day(year, month, 1);
  const int toMonday = (8 - static_cast<int>(weekdayOf(first))) % 7;
  return Date::fromDayCount(first.dayCount() + toMonday + 7 * (n - 1));
}

std::vector<Holiday> spain(int year) {
  return {
      {day(year, 1, 1), "Año Nuevo"},
      {day(year, 1, 6), "Epifanía del Señor"},
      {Date::fromDayCount(easterSunday(year).dayCount() - 2), "Viernes Santo"},
      {day(year, 5, 1), "Fiesta del Trabajo"},
      {day(year, 8, 15), "Asunción de la Virgen"},
      {day(year, 10, 12), "Fiesta Nacional de España"},
      {day(year, 11, 1), "Todos los Santos"},
      {day(year, 12, 6), "Día de la Constitución Española"},
      {day(year, 12, 8), "Inmaculada Concepción"},
      {day(year, 12, 25), "Natividad del Señor"},
  };
}

std::vector<Holiday> mexico(int year) {
  const bool mondays = year >= 2006;
  std::vector<Holiday> days = {
      {day(year, 1, 1), "Año Nuevo"},
      {mondays ? nthMonday(year, 2, 1) : day(year, 2, 5), "Día de la Constitución"},
      {mondays ? nthMonday(year, 3, 3) : day(year, 3, 21), "Natalicio de Benito Juárez"},
      {day(year, 5, 1), "Día del Trabajo"},
      {day(year, 9, 16), "Día de la Independencia"},
      {mondays ? nthMonday(year, 11, 3) : day(year, 11, 20), "Día de la Revolución"},
      {day(year, 12, 25), "Navidad"},
  };
  constexpr const char* kTransmission = "Transmisión del Poder Ejecutivo Federal";
  if (year >= 2024 && (year - 2024) % 6 == 0) days.push_back({day(year, 10, 1), kTransmission});
  if (year >= 1970 && year <= 2018 && (2018 - year) % 6 == 0) days.push_back({day(year, 12, 1), kTransmission});
  std::sort(days.begin(), days.end(), [](const Holiday& a, const Holiday& b) { return a.date < b.date; });
  return days;
}

}  // namespace

Date easterSunday(int year) {
  const int a = year % 19;
  const int b = year / 100;
  const int c = year % 100;
  const int d = b / 4;
  const int e = b % 4;
  const int f = (b + 8) / 25;
  const int g = (b - f + 1) / 3;
  const int h = (19 * a + b - d - g + 15) % 30;
  const int i = c / 4;
  const int k = c % 4;
  const int l = (32 + 2 * e + 2 * i - h - k) % 7;
  const int m = (a + 11 * h + 22 * l) / 451;
  const int month = (h + l - 7 * m + 114) / 31;
  const int dayOfMonth = (h + l - 7 * m + 114) % 31 + 1;
  return day(year, month, dayOfMonth);
}

std::vector<Holiday> nationalHolidays(Country country, int year) {
  if (year < kFirstYear || year > kLastYear) return {};
  return country == Country::Spain ? spain(year) : mexico(year);
}

}  // namespace fin::schedule
