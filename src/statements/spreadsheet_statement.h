// SPDX-License-Identifier: GPL-3.0-or-later
// A bank's statement saved as a spreadsheet: an Excel book (.xlsx, read as
// a ZIP through libzip with its sheet streamed through expat) or an old
// Excel 97-2003 book (.xls, read through FreeXL). A sheet becomes rows of
// text cells shaped as a CSV file's rows (csv_rows.h), so the columns are
// mapped as a CSV file's are (csv_layout.h):
// - a text cell is its text (UTF-8);
// - a number cell is its value written exactly with a point decimal and no
//   grouping ("-50", "1234.5"): a whole number below 2^53 digit for digit,
//   any other to the 15 significant digits a double holds, so a sum's
//   rounding noise (0.30000000000000004) reads as what was meant (0.3) and
//   a number with more than two real decimals (12.345) stays so, and is
//   refused as an amount;
// - a number cell with a date format is its date "AAAA-MM-DD" (the time of
//   day dropped): the 1900 date system with its 29 February 1900 that never
//   was (written as such, so it is refused as a date, never moved), or the
//   1904 system when the book says so;
// - other cells: a boolean "VERDADERO"/"FALSO", an error as written ("#N/A").
// In an .xls book FreeXL turns the serials into dates itself, and gives the
// serial 0 the date of the serial 1: a date cell on that day (1900-01-01,
// or 1904-01-02 in the 1904 system) is given as the text "fecha ambigua
// 1900-01-01", which no date reads.
// The header is found past the rows above it (the bank's name, the account,
// the period): the first row among a sheet's first 100 whose texts name a
// date column and an amount column (roleOfHeader). The first sheet that has
// one is read; the others are passed over.
// Refused, with the reason: a book encrypted with a password, a ZIP or
// compound file that is no book or is damaged, a book whose sheets have no
// header row.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "statements/csv_layout.h"
#include "statements/csv_rows.h"
#include "statements/csv_statement.h"
#include "statements/data_rows.h"
#include "statements/transaction.h"

namespace fin::statements {

// True when `head` (a file's first bytes) begins an .xlsx book: a ZIP
// archive whose first entries name the book's "xl/" folder.
[[nodiscard]] bool looksLikeXlsx(std::string_view head);
// True when `head` begins a compound file (an .xls book, or an .xlsx book
// encrypted with a password, which the reader refuses saying so).
[[nodiscard]] bool looksLikeXls(std::string_view head);

enum class CellKind : uint8_t { Empty, Text, Number, Date };

class SpreadsheetBook;

// One sheet's rows as a stream of CsvRows: line is the sheet's row number
// (from 1); rows the file leaves out (empty ones) are not given.
class SpreadsheetRows {
 public:
  // Opens the book at `path` and its sheet `sheet` (from 0).
  SpreadsheetRows(const std::string& path, size_t sheet);
  ~SpreadsheetRows();
  SpreadsheetRows(const SpreadsheetRows&) = delete;
  SpreadsheetRows& operator=(const SpreadsheetRows&) = delete;

  // The next row (valid until the next call); null at the end and on failure.
  [[nodiscard]] const CsvRow* next();
  // What the cell i of the row last given held.
  [[nodiscard]] CellKind kind(size_t i) const { return i < kinds_.size() && i < row_.count ? kinds_[i] : CellKind::Empty; }
  // The book's sheets' names, in its order (known once opened).
  [[nodiscard]] const std::vector<std::string>& sheetNames() const;
  // Why the book or the sheet could not be read, in Spanish; empty otherwise.
  [[nodiscard]] const std::string& failure() const;
  [[nodiscard]] int64_t bytesRead() const;
  [[nodiscard]] int64_t totalBytes() const;

 private:
  std::unique_ptr<SpreadsheetBook> book_;
  CsvRow row_;
  std::vector<CellKind> kinds_;
};

// A book's sample, shaped as a CSV file's so its columns are mapped the same
// way: `failure` why the book cannot be read as a statement (empty when it
// can); the layout's columns those the header's names give
// (columnsFromHeader), `columns` the header's width (`skip` and `separator`
// are meaningless here), the date order and decimal mark from the sample's
// text cells (number and date cells need neither); `columnNames` the
// header's cells, `rows` up to kSpreadsheetSampleRows rows after it.
struct SpreadsheetSample : CsvSample {
  size_t sheet = 0;        // the sheet read (from 0)...
  std::string sheetName;   // ...and its name, to tell the user
  int64_t headerRow = 0;   // the header's row number, from 1
};

inline constexpr size_t kSpreadsheetSampleRows = 20;

// Opens the book and finds the sheet and the header to read.
[[nodiscard]] SpreadsheetSample sampleSpreadsheet(const std::string& path);

// The rows after the sample's header as data rows (for a CsvSurvey of the
// whole sheet). REQUIRES: sample.failure is empty.
[[nodiscard]] std::unique_ptr<DataRows> spreadsheetDataRows(const std::string& path, const SpreadsheetSample& sample);

// The rows after the sample's header as transactions, read by `layout`'s
// columns as a CSV file's are; a number cell's amount is read exactly
// whatever decimal mark the layout says, a text cell's by the layout's.
// Rows with every cell empty are passed over. Ordinals count the rows
// given; line is the row number. A "Saldo" column gives the closing balance
// as a CSV file's does.
// REQUIRES: sample.failure is empty and layout.problem() is empty.
[[nodiscard]] std::unique_ptr<TransactionReader> openSpreadsheetReader(const std::string& path,
                                                                       const SpreadsheetSample& sample,
                                                                       const CsvLayout& layout);

}  // namespace fin::statements
