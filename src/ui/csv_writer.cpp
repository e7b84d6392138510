// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/csv_writer.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "data/codecs/cp1252.h"

namespace fin::ui {

CsvStyle csvStyleFor(NumberSeparators numbers) {
  return numbers.decimal == ',' ? CsvStyle{.separator = ';', .decimal = ','} : CsvStyle{.separator = ',', .decimal = '.'};
}

void CsvWriter::beginCell() {
  if (rowStarted_) bytes_ += style_.separator;
  rowStarted_ = true;
}

namespace {

// A spreadsheet takes a cell that begins so for a formula and runs it.
bool readAsFormula(std::string_view text) {
  return !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
}

}  // namespace

void CsvWriter::text(std::string_view utf8) {
  beginCell();
  while (!utf8.empty() && utf8.back() == ' ') utf8.remove_suffix(1);
  // An apostrophe first keeps it a text, as the spreadsheets show it; the
  // apostrophe itself is not shown.
  const std::string_view neutraliser = readAsFormula(utf8) ? "'" : "";
  const auto special = [this](char c) { return c == style_.separator || c == '"' || c == '\n' || c == '\r'; };
  if (std::none_of(utf8.begin(), utf8.end(), special)) {
    bytes_ += neutraliser;
    bytes_ += utf8;
    return;
  }
  bytes_ += '"';
  bytes_ += neutraliser;
  for (char c : utf8) {
    if (c == '"') bytes_ += '"';
    bytes_ += c;
  }
  bytes_ += '"';
}

void CsvWriter::textCp1252(std::string_view bytes) {
  // ASCII reads the same in both: most texts need no conversion.
  if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; })) return text(bytes);
  utf8_.clear();
  cp1252::appendUtf8(bytes, utf8_);
  text(utf8_);
}

void CsvWriter::number(int64_t units, int places) {
  beginCell();
  // The magnitude as unsigned, so that the most negative value has one too.
  const bool negative = units < 0;
  uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(units) : static_cast<uint64_t>(units);
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude > 0 || n <= places);  // at least one digit before the decimals
  if (negative) bytes_ += '-';
  for (int i = n - 1; i >= 0; --i) {
    bytes_ += digits[i];
    if (i == places && places > 0) bytes_ += style_.decimal;
  }
}

void CsvWriter::shownNumber(std::string_view shown, NumberSeparators shownWith) {
  beginCell();
  for (char c : shown) {
    if (c == ' ' || c == shownWith.group) continue;
    bytes_ += c == shownWith.decimal ? style_.decimal : c;
  }
}

void CsvWriter::date(Date d) {
  beginCell();
  if (d.isNull()) return;
  const auto two = [this](int v) {
    bytes_ += static_cast<char>('0' + v / 10 % 10);
    bytes_ += static_cast<char>('0' + v % 10);
  };
  two(d.day());
  bytes_ += '/';
  two(d.month());
  bytes_ += '/';
  if (d.year() > 9999) {  // a year the pictures show whole as well
    bytes_ += std::to_string(d.year());
    return;
  }
  two(d.year() / 100);  // four digits, as the pictures show them: 0987
  two(d.year());
}

void CsvWriter::empty() { beginCell(); }

void CsvWriter::endRow() {
  bytes_ += "\r\n";
  rowStarted_ = false;
  ++rows_;
}

}  // namespace fin::ui
