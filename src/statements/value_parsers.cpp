// SPDX-License-Identifier: GPL-3.0-or-later
#include "statements/value_parsers.h"

#include <array>
#include <cctype>

#include "statements/text_encoding.h"

namespace fin::statements {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string quoted(std::string_view text) { return "«" + std::string(text) + "»"; }

// ---- Dates ----

// A date's three groups of digits as written, before an order gives them meaning.
struct DateShape {
  std::array<std::string_view, 3> groups;
  bool apostropheYear = false;  // the year follows an apostrophe: Quicken's 20yy
  bool yearFirst = false;       // four digits first, or eight digits together
};

size_t skipSpaces(std::string_view text, size_t pos) {
  while (pos < text.size() && text[pos] == ' ') ++pos;
  return pos;
}

size_t takeDigits(std::string_view text, size_t pos, std::string_view& digits) {
  size_t end = pos;
  while (end < text.size() && isDigit(text[end])) ++end;
  digits = text.substr(pos, end - pos);
  return end;
}

// True when `rest` is empty or a time after a space or "T": "10:22", "10:22:01", "10:22:01.5".
bool isTimeOrNothing(std::string_view rest) {
  if (rest.empty()) return true;
  if (rest[0] != ' ' && rest[0] != 'T') return false;
  rest = trimmed(rest.substr(1));
  std::string_view hours, minutes, seconds;
  size_t pos = takeDigits(rest, 0, hours);
  if (hours.empty() || hours.size() > 2 || pos >= rest.size() || rest[pos] != ':') return false;
  pos = takeDigits(rest, pos + 1, minutes);
  if (minutes.size() != 2) return false;
  if (pos < rest.size() && rest[pos] == ':') {
    pos = takeDigits(rest, pos + 1, seconds);
    if (seconds.size() != 2) return false;
    if (pos < rest.size() && rest[pos] == '.') pos = takeDigits(rest, pos + 1, seconds);
  }
  return pos == rest.size();
}

std::optional<DateShape> shapeOf(std::string_view text) {
  DateShape shape;
  std::string_view first;
  size_t pos = takeDigits(text, 0, first);
  if (first.size() == 8) {
    shape.groups = {first.substr(0, 4), first.substr(4, 2), first.substr(6, 2)};
    shape.yearFirst = true;
    return isTimeOrNothing(text.substr(pos)) ? std::optional(shape) : std::nullopt;
  }
  shape.groups[0] = first;
  for (size_t g = 1; g < 3; ++g) {
    const size_t before = pos;
    pos = skipSpaces(text, pos);
    if (pos < text.size() && std::string_view("/-.'").find(text[pos]) != std::string_view::npos) {
      if (g == 2) shape.apostropheYear = text[pos] == '\'';
      pos = skipSpaces(text, pos + 1);
    } else if (pos == before) {
      return std::nullopt;  // two groups with nothing between them
    }
    pos = takeDigits(text, pos, shape.groups[g]);
    if (shape.groups[g].empty()) return std::nullopt;
  }
  if (!isTimeOrNothing(text.substr(pos))) return std::nullopt;
  shape.yearFirst = shape.groups[0].size() == 4;
  return shape;
}

int numberOf(std::string_view digits) {
  int value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

// The year a group writes; nullopt for a group of neither two nor four digits.
std::optional<int> yearOf(std::string_view digits, bool apostrophe) {
  if (digits.size() == 4) return numberOf(digits);
  if (digits.size() != 2) return std::nullopt;
  const int yy = numberOf(digits);
  if (apostrophe) return 2000 + yy;
  return yy <= 69 ? 2000 + yy : 1900 + yy;
}

struct YearMonthDay {
  std::string_view year, month, day;
};

std::optional<YearMonthDay> placesOf(const DateShape& s, DateOrder order) {
  const auto& g = s.groups;
  std::optional<YearMonthDay> places;
  if (s.yearFirst) {
    places = YearMonthDay{g[0], g[1], g[2]};
  } else if (order == DateOrder::DayMonthYear) {
    places = YearMonthDay{g[2], g[1], g[0]};
  } else if (order == DateOrder::MonthDayYear) {
    places = YearMonthDay{g[2], g[0], g[1]};
  } else {
    places = YearMonthDay{g[0], g[1], g[2]};
  }
  const bool fits = (places->year.size() == 2 || places->year.size() == 4) && places->month.size() <= 2 &&
                    places->day.size() <= 2;
  return fits ? places : std::nullopt;
}

bool yearInRange(int year) { return year >= 1900 && year <= 2199; }

std::optional<Date> dateOf(const DateShape& shape, DateOrder order) {
  auto places = placesOf(shape, order);
  if (!places) return std::nullopt;
  auto year = yearOf(places->year, shape.apostropheYear);
  if (!year || !yearInRange(*year)) return std::nullopt;
  return Date::fromYmd(*year, numberOf(places->month), numberOf(places->day));
}

// ---- Amounts ----

constexpr std::string_view kEuro = "\xE2\x82\xAC";
constexpr std::string_view kMinusSign = "\xE2\x88\x92";
constexpr std::string_view kNoBreakSpace = "\xC2\xA0";
constexpr std::string_view kNarrowNoBreakSpace = "\xE2\x80\xAF";

bool dropPrefix(std::string_view& text, std::string_view prefix) {
  if (text.substr(0, prefix.size()) != prefix) return false;
  text = trimmed(text.substr(prefix.size()));
  return true;
}

bool dropSuffix(std::string_view& text, std::string_view suffix) {
  if (text.size() < suffix.size() || text.substr(text.size() - suffix.size()) != suffix) return false;
  text = trimmed(text.substr(0, text.size() - suffix.size()));
  return true;
}

void dropCurrency(std::string_view& text) {
  for (std::string_view symbol : {kEuro, std::string_view("$")}) {
    if (dropPrefix(text, symbol) || dropSuffix(text, symbol)) return;
  }
}

// Takes the sign off `text`; true when it says the amount is negative.
bool takeSign(std::string_view& text) {
  if (text.size() >= 2 && text.front() == '(' && text.back() == ')') {
    text = trimmed(text.substr(1, text.size() - 2));
    dropCurrency(text);
    return true;
  }
  if (dropPrefix(text, "-") || dropPrefix(text, kMinusSign)) {
    dropCurrency(text);
    return true;
  }
  if (dropPrefix(text, "+")) {
    dropCurrency(text);
    return false;
  }
  return dropSuffix(text, "-");
}

// The length of the separator of thousands at `pos` (the other mark, a
// space, a no-break space or an apostrophe), or 0 when there is none.
size_t groupSeparatorAt(std::string_view text, size_t pos, char otherMark) {
  const char c = text[pos];
  if (c == otherMark || c == ' ' || c == '\'') return 1;
  for (std::string_view space : {kNoBreakSpace, kNarrowNoBreakSpace}) {
    if (text.substr(pos, space.size()) == space) return space.size();
  }
  return 0;
}

// The digits of a whole part: plain ("1234567") or grouped by threes with
// one separator throughout ("1.234.567"); nullopt otherwise.
std::optional<std::string> wholeDigits(std::string_view text, char otherMark) {
  std::string digits;
  std::string_view separator;
  size_t groupLength = 0;
  bool grouped = false;
  for (size_t pos = 0; pos < text.size();) {
    if (isDigit(text[pos])) {
      digits.push_back(text[pos++]);
      ++groupLength;
      continue;
    }
    const size_t length = groupSeparatorAt(text, pos, otherMark);
    if (length == 0) return std::nullopt;
    const std::string_view here = text.substr(pos, length);
    if (grouped ? (here != separator || groupLength != 3) : (groupLength == 0 || groupLength > 3)) return std::nullopt;
    separator = here;
    grouped = true;
    groupLength = 0;
    pos += length;
  }
  if (grouped && groupLength != 3) return std::nullopt;
  return digits;
}

enum class AmountFault : uint8_t { None, NotANumber, TooManyDecimals, TooLarge };

AmountFault centsOf(std::string_view body, DecimalMark mark, int64_t& cents) {
  const char decimal = mark == DecimalMark::Comma ? ',' : '.';
  const char other = mark == DecimalMark::Comma ? '.' : ',';
  const size_t point = body.find(decimal);
  if (point != std::string_view::npos && body.find(decimal, point + 1) != std::string_view::npos)
    return AmountFault::NotANumber;
  const std::string_view whole = body.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? std::string_view() : body.substr(point + 1);
  if (point != std::string_view::npos && fraction.empty()) return AmountFault::NotANumber;
  for (char c : fraction) {
    if (!isDigit(c)) return AmountFault::NotANumber;
  }
  if (whole.empty() && fraction.empty()) return AmountFault::NotANumber;
  auto digits = wholeDigits(whole, other);
  if (!digits) return AmountFault::NotANumber;
  for (size_t i = 2; i < fraction.size(); ++i) {
    if (fraction[i] != '0') return AmountFault::TooManyDecimals;
  }
  const size_t firstSignificant = digits->find_first_not_of('0');
  if (firstSignificant != std::string::npos && digits->size() - firstSignificant > 7) return AmountFault::TooLarge;
  int64_t value = 0;
  for (char c : *digits) value = value * 10 + (c - '0');
  value *= 100;
  if (!fraction.empty()) value += (fraction[0] - '0') * 10;
  if (fraction.size() > 1) value += fraction[1] - '0';
  if (value > kMaxCents) return AmountFault::TooLarge;
  cents = value;
  return AmountFault::None;
}

}  // namespace

DateReading readDate(std::string_view text, DateOrder order) {
  text = trimmed(text);
  if (text.empty()) return {{}, "Falta la fecha"};
  auto shape = shapeOf(text);
  auto places = shape ? placesOf(*shape, order) : std::nullopt;
  if (!places) return {{}, quoted(text) + " no es una fecha"};
  if (auto year = yearOf(places->year, shape->apostropheYear); !year || !yearInRange(*year))
    return {{}, "La fecha " + quoted(text) + " no está entre los años 1900 y 2199"};
  auto date = dateOf(*shape, order);
  if (!date) return {{}, "La fecha " + quoted(text) + " no existe"};
  return {*date, {}};
}

AmountReading readAmount(std::string_view text, DecimalMark mark) {
  const std::string_view written = trimmed(text);
  if (written.empty()) return {0, "Falta el importe"};
  std::string_view body = written;
  dropCurrency(body);
  const bool negative = takeSign(body);
  int64_t cents = 0;
  switch (centsOf(body, mark, cents)) {
    case AmountFault::None: return {negative ? -cents : cents, {}};
    case AmountFault::TooManyDecimals: return {0, "El importe " + quoted(written) + " tiene más de dos decimales"};
    case AmountFault::TooLarge: return {0, "El importe " + quoted(written) + " supera 9.999.999,99"};
    case AmountFault::NotANumber: break;
  }
  const DecimalMark other = mark == DecimalMark::Comma ? DecimalMark::Point : DecimalMark::Comma;
  if (centsOf(body, other, cents) == AmountFault::None && !body.empty())
    return {0, "El importe " + quoted(written) + " no está escrito con " +
                   (mark == DecimalMark::Comma ? "coma decimal" : "punto decimal")};
  return {0, "El importe " + quoted(written) + " no es un número"};
}

void DateOrderSurvey::add(std::string_view text) {
  auto shape = shapeOf(trimmed(text));
  if (!shape) return;
  if (shape->yearFirst) {
    if (dateOf(*shape, DateOrder::DayMonthYear)) ++yearFirst_;
    return;
  }
  const bool dayFirst = dateOf(*shape, DateOrder::DayMonthYear).has_value();
  const bool monthFirst = dateOf(*shape, DateOrder::MonthDayYear).has_value();
  if (dayFirst && monthFirst) {
    ++either_;
  } else if (dayFirst) {
    ++dayFirstOnly_;
  } else if (monthFirst) {
    ++monthFirstOnly_;
  }
}

DateOrderFinding DateOrderSurvey::finding() const {
  DateOrderFinding f;
  if (dayFirstOnly_ > 0 || monthFirstOnly_ > 0) {
    f.conflicting = dayFirstOnly_ > 0 && monthFirstOnly_ > 0;
    if (dayFirstOnly_ > monthFirstOnly_) f.order = DateOrder::DayMonthYear;
    else if (monthFirstOnly_ > dayFirstOnly_) f.order = DateOrder::MonthDayYear;
    else f.ambiguous = true;
  } else if (either_ > 0) {
    f.ambiguous = true;
  } else if (yearFirst_ > 0) {
    f.order = DateOrder::YearMonthDay;
  }
  return f;
}

void DecimalSurvey::add(std::string_view text) {
  text = trimmed(text);
  const size_t lastComma = text.rfind(',');
  const size_t lastPoint = text.rfind('.');
  const bool hasComma = lastComma != std::string_view::npos;
  const bool hasPoint = lastPoint != std::string_view::npos;
  if (!hasComma && !hasPoint) return;
  if (hasComma && hasPoint) {
    ++(lastComma > lastPoint ? comma_ : point_);
    return;
  }
  const char mark = hasComma ? ',' : '.';
  const size_t last = hasComma ? lastComma : lastPoint;
  size_t decimals = 0;
  while (last + 1 + decimals < text.size() && isDigit(text[last + 1 + decimals])) ++decimals;
  const bool several = text.find(mark) != last;
  const bool commaIsDecimal = mark == ',';
  if (several) {
    ++(commaIsDecimal ? point_ : comma_);  // a mark written twice separates thousands
  } else if (decimals == 1 || decimals == 2) {
    ++(commaIsDecimal ? comma_ : point_);
  } else if (decimals == 3) {
    ++(commaIsDecimal ? weakPoint_ : weakComma_);
  }
}

void DecimalSurvey::merge(const DecimalSurvey& other) {
  comma_ += other.comma_;
  point_ += other.point_;
  weakComma_ += other.weakComma_;
  weakPoint_ += other.weakPoint_;
}

DecimalFinding DecimalSurvey::finding() const {
  auto decide = [](int64_t comma, int64_t point) {
    DecimalFinding f;
    f.conflicting = comma > 0 && point > 0;
    if (comma > point) f.mark = DecimalMark::Comma;
    if (point > comma) f.mark = DecimalMark::Point;
    return f;
  };
  if (comma_ > 0 || point_ > 0) return decide(comma_, point_);
  return decide(weakComma_, weakPoint_);
}

}  // namespace fin::statements
