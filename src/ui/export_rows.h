// SPDX-License-Identifier: GPL-3.0-or-later
// The rows an export writes to a CSV file (ui/csv_export.h): their column
// titles, how many rows there are, and the rows themselves, a batch at a
// time, each value written as a CSV cell (ui/csv_writer.h).
//
// Two kinds of rows: those of a list's view, in its order and within its
// filter, with the list's columns (ViewRows); and every record of a table
// with every field as a column, for the command line (TableRows). Both read
// through the store's read face page by page: only one batch of records is
// in memory at a time. Plain C++ (no Qt).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/access/file_access.h"
#include "data/access/view.h"
#include "ui/csv_writer.h"
#include "ui/field_text.h"
#include "ui/picture.h"

namespace fin::ui {

class ExportRows {
 public:
  virtual ~ExportRows() = default;
  // The title of each column, left to right (UTF-8).
  virtual std::vector<std::string> titles() const = 0;
  // Prepares the reading and says how many rows will follow, for the
  // progress. Called once, before write().
  virtual Status start(int64_t& rows) = 0;
  // Writes up to `max` more rows, one line each, and sets `done` once the
  // last row has been written. A failed read has been shown to the user
  // already (the access object's message) and is returned marked reported().
  virtual Status write(CsvWriter& out, int max, bool& done) = 0;
};

// A column: its title and the value it shows through its picture (of
// which the export keeps only the choice of a blank cell for zero).
struct ExportColumn {
  std::string title;
  ValueSource value;
  Picture picture;
};

// Writes `column`'s value in `record` as one cell: a text as it is, a date
// as día/mes/año, a number as its exact stored value, blank for zero when
// its picture leaves zero blank; a running sum is `running`, the view's up
// to the record.
void writeCell(CsvWriter& out, const ExportColumn& column, const Record& record, int64_t running = 0);

// The rows of a view, in its order and within its filter, as the list shows
// them. The view is read as it stands: the caller leaves it unchanged (no
// reload, no new order or filter) until the export has ended.
class ViewRows final : public ExportRows {
 public:
  ViewRows(View& view, std::vector<ExportColumn> columns);

  std::vector<std::string> titles() const override;
  Status start(int64_t& rows) override;
  Status write(CsvWriter& out, int max, bool& done) override;

 private:
  View& view_;
  std::vector<ExportColumn> columns_;
  std::vector<uint16_t> reads_;  // the fields the columns show
  int64_t next_ = 0;
};

// Every record of a table, every field a column titled by its name, in the
// order of the table's first key. A key that leaves out records whose value
// is blank does not lose them here: they follow the key's records, in the
// order they were stored.
class TableRows final : public ExportRows {
 public:
  // REQUIRES: `file` is in use (its table opened) for the rows' life.
  explicit TableRows(FileAccess& file);

  std::vector<std::string> titles() const override;
  Status start(int64_t& rows) override;
  Status write(CsvWriter& out, int max, bool& done) override;

  // The columns of every field of `def`, in its order.
  static std::vector<ExportColumn> columnsOf(const TableDef& def);

 private:
  Status writeLeftOut(CsvWriter& out, int max, bool& done);
  bool keyLeavesOut(const Record& record) const;

  FileAccess& file_;
  const KeyDef& key_;
  View view_;
  std::vector<ExportColumn> columns_;
  ViewRows keyed_;
  bool keyedDone_ = false;
  int64_t afterRecno_ = 0;  // the last record read of those the key leaves out
  Record scratch_;
};

}  // namespace fin::ui
