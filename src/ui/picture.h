// SPDX-License-Identifier: GPL-3.0-or-later
// Display pictures: how a value is shown and what a user may type for it.
//
//   @sN       a text of N characters
//   @n...     a number: @n[-][_|0]W[.D][b]
//               -   the picture is signed: a negative value shows "-" and may be typed
//               _   no thousands separator (otherwise the group separator groups thousands)
//               0   leading zeros fill the width
//               W   width in characters, D decimals (after "."), b blank when zero
//             (@N is the same as @n)
//   @d6       a date as dd/mm/yyyy
//   @p...p    a pattern: "#" a digit, "<" a digit or a blank while leading
//             zeros last, anything else itself (@p<<#p: three places)
//
// Numbers are written with the user's separators: a decimal point and a
// comma between thousands (1,234.56), or the other way round (1.234,56).
// A picture takes the process-wide separators when it is made (the window
// layer sets them once at start from the desktop's locale) or the ones it is
// given; nothing here reads a locale.
//
// Formatting never cuts: a value wider than the picture is shown whole.
// Parsing returns nullopt for input the picture does not accept, so the
// entry can beep, redisplay and keep the focus.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "data/codecs/date.h"

namespace fin::ui {

struct NumberSeparators {
  char decimal = '.';
  char group = ',';
  bool operator==(const NumberSeparators&) const = default;
};
inline constexpr NumberSeparators kPointDecimals{'.', ','};  // 1,234.56
inline constexpr NumberSeparators kCommaDecimals{',', '.'};  // 1.234,56

// The separators new pictures take. Set once at start, before any window.
void setNumberSeparators(NumberSeparators separators);
NumberSeparators numberSeparators();

class Picture {
 public:
  enum class Kind { Text, Number, Date, Pattern };

  static std::optional<Picture> parse(std::string_view written);
  // A text picture of `width` characters.
  static Picture text(int width);
  // This number picture taking a sign as well, in one more place, so that it
  // holds as many digits as before (written() stays as declared).
  Picture withSign() const;
  // This picture writing and reading numbers with `separators`.
  Picture withSeparators(NumberSeparators separators) const;
  NumberSeparators separators() const { return separators_; }

  Kind kind() const { return kind_; }
  bool isText() const { return kind_ == Kind::Text; }
  // Characters of a text; characters shown for the others.
  int width() const { return width_; }
  int decimals() const { return decimals_; }
  bool isSigned() const { return signed_; }
  bool blankWhenZero() const { return blankZero_; }
  const std::string& written() const { return spec_; }

  // A number held in units of 10^-places, shown with the picture's decimals
  // (rounded half away from zero when the picture has fewer).
  std::string formatNumber(int64_t units, int places) const;
  std::string formatDate(Date d) const;
  // Texts are shown as they are (a text picture never cuts either).
  std::string formatText(std::string_view utf8) const { return std::string(utf8); }

  // What the user typed, as a number in units of 10^-places. Refused: signs
  // on an unsigned picture, more decimals than the picture shows, more
  // integer digits than its width holds, a group separator anywhere but
  // between groups of three digits before the decimal one (with a point for
  // decimals "1,234.56" is taken, "1234,56" and "1.234,56" are not: a group
  // separator is never read as the decimal one), any other character. Blank
  // means 0.
  std::optional<int64_t> parseNumber(std::string_view typed, int places) const;

  // Why a typed number is refused (None: it is taken).
  enum class Refusal { None, Separator, Digits, Decimals, Sign, Character };
  // Checks a typed number. While typing (`complete` false) only what no
  // further key can mend is refused (a letter, a sign the picture has no
  // room for, one digit too many); where the commas stand is judged when
  // the text is complete.
  Refusal checkNumber(std::string_view typed, bool complete) const;
  // The largest value the picture takes, as it shows it ("9,999,999.99").
  std::string largestNumber() const;
  // Accepts d/m/yyyy with "/", "-" or "." between (a two-digit year is in
  // 2000-2079 below 80, in the 1900s otherwise) and ddmmyyyy; blank means no date.
  std::optional<Date> parseDate(std::string_view typed) const;
  // A text fits when it has at most `width` characters (trailing blanks
  // aside), all of them in Windows-1252.
  bool acceptsText(std::string_view utf8) const;

  // What the entry expects, for a user whose text it refused ("use el punto
  // para los decimales (1,234.56)", or "use la coma..." with a comma for
  // decimals); empty when `typed` is taken. UTF-8.
  std::string explainRefusal(std::string_view typed, bool complete) const;

  // Integer digits the width holds with the sign, point and separators.
  int integerDigits() const;

 private:
  Kind kind_ = Kind::Text;
  std::string spec_;
  int width_ = 0;
  int decimals_ = 0;
  bool signed_ = false;
  bool grouping_ = true;
  bool zeroFill_ = false;
  bool blankZero_ = false;
  std::string pattern_;
  NumberSeparators separators_ = numberSeparators();
};

}  // namespace fin::ui
