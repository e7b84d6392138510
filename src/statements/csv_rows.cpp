// SPDX-License-Identifier: GPL-3.0-or-later
#include "statements/csv_rows.h"

#include <csv.h>

namespace fin::statements {

struct CsvRows::Parser {
  csv_parser state{};
};

namespace {

// Only the space pads a cell: a tab may be the separator.
int isPadding(unsigned char c) { return c == ' '; }

}  // namespace

CsvRows::CsvRows(const StatementFile& file, char separator) : lines_(file), parser_(std::make_unique<Parser>()) {
  // Lenient: a stray quote inside a cell is kept as written. libcsv tells a
  // quote left open at the end only in its strict mode, which refuses those
  // stray quotes too; onRowEnd tells it instead.
  csv_init(&parser_->state, 0);
  csv_set_delim(&parser_->state, static_cast<unsigned char>(separator));
  csv_set_space_func(&parser_->state, isPadding);
}

CsvRows::~CsvRows() { csv_free(&parser_->state); }

void CsvRows::onCell(void* bytes, size_t length, void* self) {
  auto& rows = *static_cast<CsvRows*>(self);
  CsvRow& row = rows.current_;
  if (row.count == row.cells.size()) row.cells.emplace_back();
  row.cells[row.count++].assign(bytes ? static_cast<const char*>(bytes) : "", length);
}

void CsvRows::onRowEnd(int terminator, void* self) {
  auto& rows = *static_cast<CsvRows*>(self);
  // Every line is fed with its end, so only a quoted cell still open when
  // the file ends leaves a row for the parser's end to close.
  if (terminator == -1) {
    rows.unclosedQuote();
    return;
  }
  rows.current_.line = rows.rowLine_ != 0 ? rows.rowLine_ : rows.lines_.lineNumber();
  rows.current_.endLine = rows.lines_.lineNumber();
  rows.rowLine_ = 0;
  if (rows.readyCount_ == rows.ready_.size()) rows.ready_.emplace_back();
  std::swap(rows.ready_[rows.readyCount_++], rows.current_);
  rows.current_.count = 0;
}

void CsvRows::unclosedQuote() {
  failure_ = "Hay unas comillas sin cerrar desde la línea " + std::to_string(rowLine_) + ".";
}

void CsvRows::feed(std::string_view text) {
  const size_t parsed = csv_parse(&parser_->state, text.data(), text.size(), onCell, onRowEnd, this);
  if (parsed != text.size()) {
    failure_ = "La línea " + std::to_string(lines_.lineNumber()) + " no se puede leer como CSV: " +
               csv_strerror(csv_error(&parser_->state)) + ".";
  } else if (csv_get_buffer_size(&parser_->state) > kMaxCell) {
    unclosedQuote();
  }
}

const CsvRow* CsvRows::next() {
  while (readyPosition_ == readyCount_) {
    readyPosition_ = readyCount_ = 0;
    if (finished_ || !failure_.empty()) return nullptr;
    std::string_view line;
    if (!lines_.next(line)) {
      finished_ = true;
      if (!lines_.failure().empty()) return nullptr;
      csv_fini(&parser_->state, onCell, onRowEnd, this);
      break;
    }
    // A row begins on the first line fed after the last one ended, unless that line is blank (libcsv skips it).
    if (rowLine_ == 0 && (!line.empty() || current_.count > 0)) rowLine_ = lines_.lineNumber();
    feed(line);
    if (failure_.empty()) feed("\n");
  }
  return failure_.empty() && readyPosition_ < readyCount_ ? &ready_[readyPosition_++] : nullptr;
}

}  // namespace fin::statements
