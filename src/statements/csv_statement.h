// SPDX-License-Identifier: GPL-3.0-or-later
// A CSV statement: a sample of its first rows with the layout its header's
// names give (for the window where the user maps its columns), a survey of
// the whole file for how its dates and amounts are written, and the reader
// that turns each data row into a transaction. Every pass streams the file.
//
// Every row after the header (or after the preamble, when there is no
// header) is a data row. A row the layout cannot read is given refused,
// saying why and naming the value, and the reading goes on: a row with
// another number of columns than the file's (cells left empty past the last
// column do not count), an empty row, a date that does not exist, an amount
// with letters, more than two decimals or beyond 9.999.999,99, amounts in
// both the income and the expense column, a sign column that says neither
// way, or a quoted cell that runs over a line end into text with the
// separator (quotes that should have closed on their line, swallowing the
// rows after them; a cell with line ends alone is read). Quotes left open to
// the end of the file fail it, naming the line where they open.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "statements/csv_layout.h"
#include "statements/data_rows.h"
#include "statements/statement_file.h"
#include "statements/transaction.h"
#include "statements/value_parsers.h"

namespace fin::statements {

struct CsvSample {
  // Why the file cannot be read as a CSV statement, in Spanish; empty when it
  // can. The rest is meaningful only when it can.
  std::string failure;
  // The layout proposed. The separator: the one that splits the first rows
  // into columns most evenly (rows of the commonest width, times the
  // separators in each). The header: the last row before the first row of
  // that width with a cell written as a date (whether or not its day
  // exists) that names two columns as banks name them, else the row just
  // before that first dated row when it holds only names; the data begin
  // right after the header (or at that dated row when there is none); the
  // rows before are `skip` (a bank's preamble). The columns: only from the
  // header's names (columnsFromHeader); none is ever guessed from what the
  // cells hold, so a file without a header has none. The date order and
  // decimal mark: from the sample's values (CsvSurvey decides them from the
  // whole file).
  CsvLayout layout;
  // The columns' names (UTF-8): the header's cells, or "Columna 1", "Columna 2"...
  std::vector<std::string> columnNames;
  // Up to kSampleRows rows of data after the header, their cells in UTF-8.
  std::vector<std::vector<std::string>> rows;
};

inline constexpr size_t kSampleRows = 20;

// Reads the first rows of the file (at most kSniffBytes of it).
// REQUIRES: file.format == Format::Csv.
[[nodiscard]] CsvSample sampleCsv(const StatementFile& file);

// True when the header's names alone give a layout that reads the file: a
// date column and an amount (one signed column, or both an income and an
// expense column), with no problem(). When false, the columns must be said
// by the user: the command line refuses the file ("Impórtelo desde el
// programa para indicar sus columnas"); the window proposes what the names
// gave and asks. When true, the window may still show it for confirmation.
[[nodiscard]] bool headerGivesCompleteLayout(const CsvSample& sample);

// What the whole file says of the values of a layout's columns.
struct CsvConventions {
  DateOrderFinding dateOrder;  // of the date column
  DecimalFinding decimals;     // of the amount columns together
};

// The data rows of a CSV file after the rows a layout's skip and header
// leave out, split by its separator.
[[nodiscard]] std::unique_ptr<DataRows> csvDataRows(const StatementFile& file, const CsvLayout& framing);

// The whole file read once, a slice at a time, counting for every column
// how its text cells read as dates and amounts. Framed by a layout's
// separator, skip and header (or over any table's data rows); any columns of
// a layout so framed can then be asked about.
class CsvSurvey {
 public:
  CsvSurvey(const StatementFile& file, const CsvLayout& framing);
  explicit CsvSurvey(std::unique_ptr<DataRows> rows);
  ~CsvSurvey();
  CsvSurvey(const CsvSurvey&) = delete;
  CsvSurvey& operator=(const CsvSurvey&) = delete;

  // Reads on for about `bytes` more of the file. True while there is more
  // to read; false once it has been read to its end or failed.
  bool advance(int64_t bytes);
  void finish();
  bool done() const { return done_; }
  int64_t bytesRead() const;
  int64_t totalBytes() const;

  // Known once done():
  const std::string& failure() const;  // quotes left open, or the file unreadable
  int64_t dataRows() const { return dataRows_; }
  CsvConventions conventionsFor(const CsvLayout& layout) const;

 private:
  struct Column {
    DateOrderSurvey dates;
    DecimalSurvey amounts;
  };
  std::unique_ptr<DataRows> rows_;
  std::vector<Column> columns_;
  int64_t dataRows_ = 0;
  bool done_ = false;
};

// The data rows of a CSV file read by `layout` as transactions, in file
// order; ordinals count data rows from 1, lines are the file's. A value
// date column gives each row's value date when it reads (an unreadable one
// is left null, the row still read by its date). With a balance column, the
// reader's closingBalance() (once read to the end) is the balance of the
// last row in file order of a file in ascending date order, of the first
// row of one in descending order (the first and last dates read tell which;
// when they are equal, each balance being the one before plus its row's
// amount, or the reverse, tells), with that row's date; none when nothing
// tells or the balance there cannot be read.
// REQUIRES: file.format == Format::Csv and layout.problem() is empty.
[[nodiscard]] std::unique_ptr<TransactionReader> openCsvReader(const StatementFile& file, const CsvLayout& layout);

// Any table's data rows read by `layout` as openCsvReader reads a CSV
// file's: a cell not written as text (isText) needs no date order or
// decimal mark; rows of another width are refused only when the rows are
// fixedWidth. REQUIRES: layout.problem() is empty.
[[nodiscard]] std::unique_ptr<TransactionReader> openTableReader(std::unique_ptr<DataRows> rows, const CsvLayout& layout);

}  // namespace fin::statements
