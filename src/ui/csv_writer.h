// SPDX-License-Identifier: GPL-3.0-or-later
// Rows as a spreadsheet reads them from a CSV file, in the user's number
// convention: where amounts are written 1.234,56 the cells are separated by
// ";" and decimals by a comma; where they are written 1,234.56, by "," and a
// point. The file is UTF-8 opened by a byte-order mark, so that a
// spreadsheet reads the accents; lines end in CR LF.
//
// A cell is quoted when it holds the separator, a quote or a line break,
// and its quotes are doubled (RFC 4180). Texts lose their trailing spaces.
// A text that a spreadsheet would take for a formula (one that begins with
// "=", "+", "-", "@", a tab or a carriage return: "=HYPERLINK(...)") is
// written after an apostrophe, which keeps it a text the spreadsheet shows
// as typed; amounts and dates are never texts, so they stay numbers.
// Amounts are written as the stored value, unformatted: no thousands
// separator, every decimal place, a leading minus (-1234,56). Dates are
// día/mes/año (25/12/2026); no date is an empty cell.
//
// Plain C++ (no Qt): the lists, the reports and the command line write
// through it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "data/codecs/date.h"
#include "ui/picture.h"

namespace fin::ui {

struct CsvStyle {
  char separator = ',';
  char decimal = '.';
  bool operator==(const CsvStyle&) const = default;
};

// The CSV style of a number convention: ";" with a decimal comma, "," with a decimal point.
CsvStyle csvStyleFor(NumberSeparators numbers);

class CsvWriter {
 public:
  // The UTF-8 byte-order mark a file opens with.
  static constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

  explicit CsvWriter(CsvStyle style) : style_(style) {}

  CsvStyle style() const { return style_; }

  // One cell each, left to right.
  void text(std::string_view utf8);
  // A text as a record keeps it, in Windows-1252.
  void textCp1252(std::string_view bytes);
  // `units` in units of 10^-places, with all `places` decimals.
  void number(int64_t units, int places);
  // A number as a picture showed it ("  -1,234.56" with `shownWith` as its
  // separators), written unformatted: spaces and thousands separators
  // dropped, the decimal sign the style's. Blank is an empty cell.
  void shownNumber(std::string_view shown, NumberSeparators shownWith);
  void date(Date d);
  void empty();
  // Ends the row.
  void endRow();

  // What was written so far; the caller may take it and clear it.
  std::string& bytes() { return bytes_; }
  // Rows ended so far.
  int64_t rows() const { return rows_; }

 private:
  void beginCell();

  CsvStyle style_;
  std::string bytes_;
  std::string utf8_;  // a Windows-1252 text being written, in UTF-8
  bool rowStarted_ = false;
  int64_t rows_ = 0;
};

}  // namespace fin::ui
