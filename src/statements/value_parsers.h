// SPDX-License-Identifier: GPL-3.0-or-later
// Dates and amounts as banks write them, read strictly: a text is one date
// or one amount, or it is refused with the reason in Spanish, naming it. The
// QIF and CSV readers share these, and the surveys that decide a file's day
// and month order and its decimal mark from everything the file holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "data/codecs/date.h"

namespace fin::statements {

// The order of a date's numbers when its year is not written first.
enum class DateOrder : uint8_t {
  DayMonthYear,  // 31/12/2026
  MonthDayYear,  // 12/31/2026
  YearMonthDay,  // 26/12/31 (a four-digit year first is read so under any order)
};

// The mark before the cents.
enum class DecimalMark : uint8_t {
  Comma,  // 1.234,56
  Point,  // 1,234.56
};

// The largest amount a transaction may have, in hundredths: 9.999.999,99.
inline constexpr int64_t kMaxCents = 999'999'999;

struct DateReading {
  Date date;            // null when refused
  std::string refusal;  // "La fecha «31/02/2026» no existe"; empty when read
  bool ok() const { return refusal.empty(); }
};

// Reads a date: three groups of digits separated by "/", "-", ".", "'" or
// spaces beside them ("31/12/2026", "12/31'26", "1/ 2'26", "31.12.2026",
// "2026-12-31"), or eight digits "20261231"; or a day, a month's name and a
// year ("04 Nov 2009", "4-ene-2024", "04/nov./2024", "15-Jan-24",
// "4 de enero de 2024", "Nov 4, 2009"; names whole or abbreviated, with or
// without their point, in Spanish, Catalan, English, French, German or
// Portuguese: "enero", "sept.", "set.", "març", "Mai", "out"). A time after
// it ("10:22", "10:22:01", after a space or "T") is passed over. A group of
// four digits first is the year (year-month-day under any order); otherwise
// `order` says which of the first two numbers is the day (a named month
// reads the same under any order). A two-digit year after an apostrophe is
// 20yy (Quicken's way); any other is 20yy up to 69 and 19yy from 70. Years
// run from 1900 to 2199. Refused: an empty text ("Falta la fecha"), a text
// of another shape ("«xyz» no es una fecha"), a year out of range ("La
// fecha «01/01/1850» no está entre los años 1900 y 2199"), a day that does
// not exist ("La fecha «31/02/2026» no existe").
DateReading readDate(std::string_view text, DateOrder order);

// True when the text is written as a date is, whether or not its day
// exists: readDate (under one order or the other) reads it, or refuses it
// for its day or its year but not for its shape. "31/02/2026" is;
// "Importe", "12,50" and "1.234.567" are not.
[[nodiscard]] bool isDateShaped(std::string_view text);

// Reads an OFX date as the bank wrote it: the date part of a date and time
// ("20240115" of "20240115223000.000[-5:EST]"; the time and its zone never
// move it to another day), or a dashed "2024-01-15". Refused as readDate
// refuses, quoting the whole text.
[[nodiscard]] DateReading readOfxDate(std::string_view text);

struct AmountReading {
  int64_t cents = 0;    // hundredths, signed
  std::string refusal;  // "El importe «12,345» tiene más de dos decimales"; empty when read
  bool ok() const { return refusal.empty(); }
};

// Reads an amount: digits, at most one decimal mark (`mark`) with up to two
// decimals (more only when they are zeros: "12,500"), thousands grouped by
// threes with the other mark or a space ("1.234.567,89", "1 234,56"). A
// sign: "-" or "+" before, "-" after ("12,50-"), or parentheses
// ("(12,50)"); a "€" or "$" at either side is passed over. Refused: an empty
// text ("Falta el importe"), letters or a misplaced mark ("El importe «12a»
// no es un número"), more than two decimals, and beyond kMaxCents ("El
// importe «12.000.000,00» supera 9.999.999,99").
AmountReading readAmount(std::string_view text, DecimalMark mark);

// What the dates of a whole file say about their order.
struct DateOrderFinding {
  // The order to read them in: the one that alone reads the file's dates
  // (when some dates are read only one way and others only the other, the
  // more numerous way, and `conflicting` is set); year-month-day when every
  // date is written year first; nullopt when the dates cannot tell.
  std::optional<DateOrder> order;
  // True when some date could be read both ways as two different days (a
  // day and a month up to 12, not equal) and none tells: the caller must
  // ask. A date read one way only, or the same day both ways ("1/ 1'00", a
  // month's name), never makes it ambiguous.
  bool ambiguous = false;
  bool conflicting = false;
};

// Counts, date by date, which orders can read them. Feed it every date of a
// file (streamed: it keeps only counts), then ask finding().
class DateOrderSurvey {
 public:
  void add(std::string_view text);
  DateOrderFinding finding() const;

 private:
  int64_t dayFirstOnly_ = 0;
  int64_t monthFirstOnly_ = 0;
  int64_t either_ = 0;  // two different days, one per order
  int64_t yearFirst_ = 0;
};

// What the amounts of a whole file say about their decimal mark.
struct DecimalFinding {
  // The mark the amounts use; nullopt when none tells (whole numbers only).
  std::optional<DecimalMark> mark;
  // True when some amounts call for one mark and others for the other; the
  // more numerous is chosen.
  bool conflicting = false;
};

// Counts, amount by amount, what each says of the decimal mark: "12,50" or
// "1.234,56" say comma for certain, "1.234" says it only weakly (a point
// with three decimals could not be money), "1234" says nothing.
class DecimalSurvey {
 public:
  void add(std::string_view text);
  // Adds what another survey counted (the amounts of another column).
  void merge(const DecimalSurvey& other);
  DecimalFinding finding() const;

 private:
  int64_t comma_ = 0, point_ = 0;          // certain
  int64_t weakComma_ = 0, weakPoint_ = 0;  // from a group of three digits
};

}  // namespace fin::statements
