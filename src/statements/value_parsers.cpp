// SPDX-License-Identifier: GPL-3.0-or-later
#include "statements/value_parsers.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "statements/text_encoding.h"

namespace fin::statements {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string quoted(std::string_view text) { return "«" + std::string(text) + "»"; }

// ---- Dates ----

// A date's parts as written, before an order gives the numbers meaning.
struct DateShape {
  std::array<std::string_view, 3> groups;  // groups of digits; the one of a named month is empty
  bool apostropheYear = false;  // the year follows an apostrophe: Quicken's 20yy
  bool yearFirst = false;       // four digits first, or eight digits together
  // A month written as a name ("ene", "Nov.", "septiembre"), 1 to 12; then
  // `dayGroup` and `yearGroup` say where the day and the year are, whatever the order.
  int namedMonth = 0;
  size_t dayGroup = 0, yearGroup = 2;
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

// A date of three groups of digits: "31/12/2026", "12/31'26", "20261231".
std::optional<DateShape> numericShapeOf(std::string_view text) {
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

bool isLetter(char c) {
  const auto b = static_cast<unsigned char>(c);
  return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b >= 0x80;
}

// The month a name says, in Spanish, Catalan, English, French, German or
// Portuguese, whole or abbreviated; 0 for any other word.
int monthNamed(std::string_view word) {
  struct Name {
    std::string_view name;
    int month;
  };
  static constexpr Name kNames[] = {
      {"enero", 1}, {"ene", 1}, {"gener", 1}, {"gen", 1}, {"january", 1}, {"jan", 1}, {"janvier", 1}, {"janv", 1},
      {"januar", 1}, {"janeiro", 1},
      {"febrero", 2}, {"feb", 2}, {"febrer", 2}, {"febr", 2}, {"february", 2}, {"fevrier", 2}, {"fevr", 2},
      {"fev", 2}, {"februar", 2}, {"fevereiro", 2},
      {"marzo", 3}, {"mar", 3}, {"marc", 3}, {"march", 3}, {"mars", 3}, {"marz", 3}, {"maerz", 3}, {"mrz", 3},
      {"marco", 3},
      {"abril", 4}, {"abr", 4}, {"april", 4}, {"apr", 4}, {"avril", 4}, {"avr", 4},
      {"mayo", 5}, {"may", 5}, {"maig", 5}, {"mai", 5}, {"maio", 5},
      {"junio", 6}, {"jun", 6}, {"juny", 6}, {"june", 6}, {"juin", 6}, {"juni", 6}, {"junho", 6},
      {"julio", 7}, {"jul", 7}, {"juliol", 7}, {"july", 7}, {"juillet", 7}, {"juil", 7}, {"juli", 7}, {"julho", 7},
      {"agosto", 8}, {"ago", 8}, {"agost", 8}, {"ag", 8}, {"august", 8}, {"aug", 8}, {"aout", 8},
      {"septiembre", 9}, {"setiembre", 9}, {"sep", 9}, {"sept", 9}, {"set", 9}, {"setembre", 9}, {"september", 9},
      {"septembre", 9}, {"setembro", 9},
      {"octubre", 10}, {"oct", 10}, {"october", 10}, {"octobre", 10}, {"oktober", 10}, {"okt", 10}, {"outubro", 10},
      {"out", 10},
      {"noviembre", 11}, {"nov", 11}, {"novembre", 11}, {"november", 11}, {"novembro", 11},
      {"diciembre", 12}, {"dic", 12}, {"desembre", 12}, {"des", 12}, {"december", 12}, {"dec", 12},
      {"decembre", 12}, {"dezember", 12}, {"dez", 12}, {"dezembro", 12},
  };
  const std::string key = foldedLatin(word);
  for (const Name& n : kNames) {
    if (n.name == key) return n.month;
  }
  return 0;
}

// A date whose month is a name: "04 Nov 2009", "4-ene-2024", "04/nov./2024",
// "15-Jan-24", "4 de enero de 2024", "Nov 4, 2009", "2009-nov-04".
std::optional<DateShape> namedShapeOf(std::string_view text) {
  constexpr size_t kLongest = 48;  // "30 de septiembre de 2024 10:22:01.5" and the like
  if (text.size() > kLongest) return std::nullopt;
  struct Part {
    std::string_view text;
    bool word = false;
    bool afterApostrophe = false;
  };
  std::array<Part, 3> parts;
  size_t count = 0;
  size_t pos = 0;
  bool apostrophe = false;
  while (count < 3) {
    while (pos < text.size() && std::string_view(" /-.,'").find(text[pos]) != std::string_view::npos) {
      apostrophe = apostrophe || text[pos] == '\'';
      ++pos;
    }
    if (pos == text.size()) break;
    size_t end = pos;
    const bool word = isLetter(text[pos]);
    while (end < text.size() && (word ? isLetter(text[end]) : isDigit(text[end]))) ++end;
    if (end == pos) return std::nullopt;
    const std::string_view piece = text.substr(pos, end - pos);
    const bool linking = word && count > 0 && piece.size() <= 3 && (foldedLatin(piece) == "de" || foldedLatin(piece) == "del");
    if (linking) {  // "4 de enero de 2024"
      pos = end;
      continue;
    }
    parts[count++] = {piece, word, apostrophe};
    apostrophe = false;
    pos = end;
    if (count < 3 && pos < text.size() && (isLetter(text[pos]) || isDigit(text[pos]))) return std::nullopt;  // "4ene"
  }
  if (count != 3 || !isTimeOrNothing(text.substr(pos))) return std::nullopt;
  DateShape shape;
  size_t monthAt = 3;
  for (size_t i = 0; i < 3; ++i) {
    if (parts[i].word) {
      if (monthAt != 3) return std::nullopt;
      monthAt = i;
    } else {
      shape.groups[i] = parts[i].text;
    }
  }
  if (monthAt == 3 || monthAt == 2) return std::nullopt;
  shape.namedMonth = monthNamed(parts[monthAt].text);
  if (shape.namedMonth == 0) return std::nullopt;
  if (monthAt == 0) {  // Nov 4, 2009
    shape.dayGroup = 1;
    shape.yearGroup = 2;
  } else if (parts[0].text.size() == 4) {  // 2009-nov-04
    shape.dayGroup = 2;
    shape.yearGroup = 0;
  } else {  // 04 nov 2009
    shape.dayGroup = 0;
    shape.yearGroup = 2;
  }
  shape.apostropheYear = parts[shape.yearGroup].afterApostrophe;
  return shape;
}

std::optional<DateShape> shapeOf(std::string_view text) {
  if (auto numeric = numericShapeOf(text)) return numeric;
  return namedShapeOf(text);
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

struct DateParts {
  std::string_view year;
  int month = 0;
  std::string_view day;
};

std::optional<DateParts> placesOf(const DateShape& s, DateOrder order) {
  const auto& g = s.groups;
  std::string_view year, month, day;
  if (s.namedMonth != 0) {
    year = g[s.yearGroup];
    day = g[s.dayGroup];
  } else if (s.yearFirst || order == DateOrder::YearMonthDay) {
    year = g[0], month = g[1], day = g[2];
  } else if (order == DateOrder::DayMonthYear) {
    year = g[2], month = g[1], day = g[0];
  } else {
    year = g[2], month = g[0], day = g[1];
  }
  const bool monthFits = s.namedMonth != 0 || (!month.empty() && month.size() <= 2);
  const bool fits = (year.size() == 2 || year.size() == 4) && monthFits && !day.empty() && day.size() <= 2;
  if (!fits) return std::nullopt;
  return DateParts{year, s.namedMonth != 0 ? s.namedMonth : numberOf(month), day};
}

bool yearInRange(int year) { return year >= 1900 && year <= 2199; }

std::optional<Date> dateOf(const DateShape& shape, DateOrder order) {
  auto places = placesOf(shape, order);
  if (!places) return std::nullopt;
  auto year = yearOf(places->year, shape.apostropheYear);
  if (!year || !yearInRange(*year)) return std::nullopt;
  return Date::fromYmd(*year, places->month, numberOf(places->day));
}

// The reading of a date of a known shape; `written` is what the refusal quotes.
DateReading readShaped(std::string_view written, const std::optional<DateShape>& shape, DateOrder order) {
  auto places = shape ? placesOf(*shape, order) : std::nullopt;
  if (!places) return {{}, quoted(written) + " no es una fecha"};
  if (auto year = yearOf(places->year, shape->apostropheYear); !year || !yearInRange(*year))
    return {{}, "La fecha " + quoted(written) + " no está entre los años 1900 y 2199"};
  auto date = dateOf(*shape, order);
  if (!date) return {{}, "La fecha " + quoted(written) + " no existe"};
  return {*date, {}};
}

// The date part of an OFX date and time: "20240115" of
// "20240115223000.000[-5:EST]", "2024-01-15" of "2024-01-15T10:00:00".
std::optional<DateShape> ofxShapeOf(std::string_view text) {
  DateShape shape;
  std::string_view rest;
  if (text.size() >= 8 && std::all_of(text.begin(), text.begin() + 8, isDigit)) {
    shape.groups = {text.substr(0, 4), text.substr(4, 2), text.substr(6, 2)};
    rest = text.substr(8);
  } else if (text.size() >= 10 && text[4] == '-' && text[7] == '-' &&
             std::all_of(text.begin(), text.begin() + 4, isDigit) && isDigit(text[5]) && isDigit(text[6]) &&
             isDigit(text[8]) && isDigit(text[9])) {
    shape.groups = {text.substr(0, 4), text.substr(5, 2), text.substr(8, 2)};
    rest = text.substr(10);
  } else {
    return std::nullopt;
  }
  // What may follow: the time (digits, a point and its fraction), then the zone in brackets.
  if (!rest.empty() && std::string_view("0123456789.[T ").find(rest[0]) == std::string_view::npos) return std::nullopt;
  shape.yearFirst = true;
  return shape;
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
  return readShaped(text, shapeOf(text), order);
}

bool isDateShaped(std::string_view text) {
  const auto shape = shapeOf(trimmed(text));
  return shape && (placesOf(*shape, DateOrder::DayMonthYear) || placesOf(*shape, DateOrder::MonthDayYear));
}

DateReading readOfxDate(std::string_view text) {
  text = trimmed(text);
  if (text.empty()) return {{}, "Falta la fecha"};
  return readShaped(text, ofxShapeOf(text), DateOrder::YearMonthDay);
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
  const std::optional<Date> dayFirst = dateOf(*shape, DateOrder::DayMonthYear);
  const std::optional<Date> monthFirst = dateOf(*shape, DateOrder::MonthDayYear);
  if (dayFirst && monthFirst) {
    if (*dayFirst != *monthFirst) ++either_;  // a named month, or "1/ 1'00", reads one day under both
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
