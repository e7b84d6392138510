// SPDX-License-Identifier: GPL-3.0-or-later
// A CSV file's rows as a stream, through libcsv (RFC 4180: fields in double
// quotes may hold separators, line ends and doubled quotes). The file is fed
// to the parser a line at a time; only the rows of that line are held.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "statements/line_source.h"
#include "statements/statement_file.h"

namespace fin::statements {

// One row: its cells' bytes as the file has them (quotes undone, not decoded).
struct CsvRow {
  std::vector<std::string> cells;  // only the first `count` are this row's (the rest are kept for reuse)
  size_t count = 0;
  int64_t line = 0;     // the line it begins on
  int64_t endLine = 0;  // the line it ends on (later than `line` when a quoted cell holds line ends)

  std::string_view cell(size_t i) const { return i < count ? std::string_view(cells[i]) : std::string_view(); }
};

class CsvRows {
 public:
  // The largest cell; a larger one means quotes left open, and fails the file.
  static constexpr size_t kMaxCell = 1024 * 1024;

  CsvRows(const StatementFile& file, char separator);
  ~CsvRows();
  CsvRows(const CsvRows&) = delete;
  CsvRows& operator=(const CsvRows&) = delete;

  // The next row (valid until the next call), or null at the end of the
  // file and on failure: quotes opened and never closed ("Hay unas comillas
  // sin cerrar desde la línea 12."; so is a cell beyond kMaxCell), or the
  // file unreadable.
  const CsvRow* next();

  const std::string& failure() const { return failure_.empty() ? lines_.failure() : failure_; }
  int64_t bytesRead() const { return lines_.bytesRead(); }
  int64_t totalBytes() const { return lines_.totalBytes(); }

 private:
  struct Parser;
  static void onCell(void* bytes, size_t length, void* self);
  static void onRowEnd(int terminator, void* self);
  void feed(std::string_view text);
  void unclosedQuote();

  LineSource lines_;
  std::unique_ptr<Parser> parser_;
  CsvRow current_;
  std::vector<CsvRow> ready_;
  size_t readyCount_ = 0;
  size_t readyPosition_ = 0;
  int64_t rowLine_ = 0;  // the line the row being parsed began on; 0 between rows
  bool finished_ = false;
  std::string failure_;
};

}  // namespace fin::statements
