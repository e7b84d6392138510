// SPDX-License-Identifier: GPL-3.0-or-later
// The data rows of a statement laid out as a table: a CSV file's rows after
// its preamble and header, a spreadsheet's rows after its header row. Both
// are mapped to transactions by the same columns (csv_layout.h), surveyed
// and read by the same code (csv_statement.h); what differs between them is
// only what this interface says.
#pragma once

#include <cstdint>
#include <string>

#include "statements/csv_rows.h"
#include "statements/text_encoding.h"

namespace fin::statements {

class DataRows {
 public:
  virtual ~DataRows() = default;
  // The next data row (valid until the next call); null at the end and on failure.
  virtual const CsvRow* next() = 0;
  // True when the cell at `column` of the row last given was written as
  // text, to be read by the layout's date order and decimal mark. A
  // spreadsheet's number and date cells are not: they are given in one
  // fixed form ("-50.25", "2026-01-31") that needs neither.
  [[nodiscard]] virtual bool isText(size_t column) const = 0;
  // How the cells' bytes are encoded.
  [[nodiscard]] virtual Encoding encoding() const = 0;
  // True when every row must have the file's number of columns (a CSV
  // file, where another count means a broken row); a sheet leaves its
  // trailing empty cells out, so a shorter row is a whole one there.
  [[nodiscard]] virtual bool fixedWidth() const = 0;
  [[nodiscard]] virtual const std::string& failure() const = 0;
  [[nodiscard]] virtual int64_t bytesRead() const = 0;
  [[nodiscard]] virtual int64_t totalBytes() const = 0;
};

}  // namespace fin::statements
