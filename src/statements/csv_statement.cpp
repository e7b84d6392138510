// SPDX-License-Identifier: GPL-3.0-or-later
#include "statements/csv_statement.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>

#include "statements/csv_rows.h"
#include "statements/text_encoding.h"

namespace fin::statements {
namespace {

constexpr std::array<char, 3> kSeparators = {';', '\t', ','};
constexpr size_t kProbeRows = 40;

bool readsAsAmount(std::string_view text) {
  return readAmount(text, DecimalMark::Comma).ok() || readAmount(text, DecimalMark::Point).ok();
}

// A row with a cell written as a date, whether or not its day exists: a
// data row (the first one with a date that does not exist is still data).
bool hasDate(const CsvRow& row) {
  for (size_t i = 0; i < row.count; ++i) {
    if (isDateShaped(row.cells[i])) return true;
  }
  return false;
}

bool looksLikeHeader(const CsvRow& row) {
  bool named = false;
  for (size_t i = 0; i < row.count; ++i) {
    if (isDateShaped(row.cells[i]) || readsAsAmount(row.cells[i])) return false;
    named = named || !trimmed(row.cells[i]).empty();
  }
  return named;
}

// How many of a row's cells are names of columns banks use.
size_t rolesNamed(const CsvRow& row, Encoding encoding) {
  size_t named = 0;
  for (size_t i = 0; i < row.count; ++i) {
    if (roleOfHeader(toUtf8(trimmed(row.cells[i]), encoding)) != CsvColumnRole::None) ++named;
  }
  return named;
}

// The rows of the file's first block read with one separator.
struct Probe {
  char separator = ';';
  std::vector<CsvRow> rows;
  int width = 0;       // the commonest number of cells
  size_t matching = 0;  // rows of that width
  std::string failure;

  // The separators that split rows evenly: a separator that also stands in
  // the values (a decimal comma) splits fewer columns, or splits them unevenly.
  size_t score() const { return matching * static_cast<size_t>(width - 1); }
};

Probe probe(const StatementFile& file, char separator) {
  Probe p;
  p.separator = separator;
  CsvRows rows(file, separator);
  while (p.rows.size() < kProbeRows && rows.bytesRead() < kSniffBytes) {
    const CsvRow* row = rows.next();
    if (!row) break;
    CsvRow copy = *row;
    copy.cells.resize(copy.count);
    p.rows.push_back(std::move(copy));
  }
  p.failure = rows.failure();
  std::map<int, size_t> widths;
  for (const CsvRow& row : p.rows) ++widths[static_cast<int>(row.count)];
  for (auto [width, count] : widths) {
    if (width >= 2 && count >= p.matching) {
      p.width = width;
      p.matching = count;
    }
  }
  return p;
}

// Where the data begin. The first row of the common width with a cell
// written as a date is data; the header is the last row before it that
// names two columns as banks name them, else the row just before it when
// that holds only names. Every row after the header is data, whatever it
// holds (a row that cannot be read is given refused, never skipped); with
// no header the data begin at that first dated row.
void frame(const Probe& p, Encoding encoding, CsvLayout& layout) {
  size_t firstData = p.rows.size();
  for (size_t i = 0; i < p.rows.size() && firstData == p.rows.size(); ++i) {
    if (static_cast<int>(p.rows[i].count) == p.width && hasDate(p.rows[i])) firstData = i;
  }
  std::optional<size_t> header;
  for (size_t i = 0; i < firstData; ++i) {
    if (p.rows[i].count >= 2 && rolesNamed(p.rows[i], encoding) >= 2) header = i;
  }
  if (!header && firstData < p.rows.size() && firstData > 0 && p.rows[firstData - 1].count >= 2 &&
      looksLikeHeader(p.rows[firstData - 1]))
    header = firstData - 1;
  if (!header && firstData == p.rows.size()) {  // no dates and no names: the first row of the common width starts the table
    size_t first = 0;
    while (first < p.rows.size() && static_cast<int>(p.rows[first].count) != p.width) ++first;
    if (first < p.rows.size() && looksLikeHeader(p.rows[first])) header = first;
    else firstData = first;
  }
  layout.header = header.has_value();
  layout.skip = static_cast<int>(header ? *header : firstData);
}

// The date order and decimal mark the sample's values call for.
void guessConventions(const std::vector<const CsvRow*>& data, CsvLayout& layout) {
  DateOrderSurvey dates;
  DecimalSurvey amounts;
  for (const CsvRow* row : data) {
    if (layout.dateColumn != CsvLayout::kNone) dates.add(row->cell(static_cast<size_t>(layout.dateColumn)));
    for (int c : {layout.amountColumn, layout.incomeColumn, layout.expenseColumn}) {
      if (c != CsvLayout::kNone) amounts.add(row->cell(static_cast<size_t>(c)));
    }
  }
  layout.dateOrder = dates.finding().order.value_or(DateOrder::DayMonthYear);
  layout.decimals = amounts.finding().mark.value_or(DecimalMark::Comma);
}

std::vector<std::string> decodedCells(const CsvRow& row, Encoding encoding) {
  std::vector<std::string> cells;
  for (size_t i = 0; i < row.count; ++i) cells.push_back(toUtf8(trimmed(row.cells[i]), encoding));
  return cells;
}

}  // namespace

CsvSample sampleCsv(const StatementFile& file) {
  CsvSample sample;
  std::optional<Probe> best;
  std::string failure;
  for (char separator : kSeparators) {
    Probe p = probe(file, separator);
    if (failure.empty()) failure = p.failure;
    if (p.width >= 2 && p.failure.empty() && (!best || p.score() > best->score())) best = std::move(p);
  }
  if (!best) {
    sample.failure = !failure.empty() ? failure
                                      : "El archivo no tiene columnas separadas por comas, puntos y comas ni "
                                        "tabuladores: no parece un extracto en CSV.";
    return sample;
  }
  CsvLayout& layout = sample.layout;
  layout.separator = best->separator;
  layout.columns = best->width;
  frame(*best, file.encoding, layout);

  const size_t firstData = static_cast<size_t>(layout.skip) + (layout.header ? 1 : 0);
  for (int c = 0; c < layout.columns; ++c) sample.columnNames.push_back("Columna " + std::to_string(c + 1));
  if (layout.header && static_cast<size_t>(layout.skip) < best->rows.size()) {
    std::vector<std::string> names = decodedCells(best->rows[static_cast<size_t>(layout.skip)], file.encoding);
    for (size_t c = 0; c < names.size() && c < sample.columnNames.size(); ++c) {
      if (!names[c].empty()) sample.columnNames[c] = names[c];
    }
    columnsFromHeader(names, layout);
  }
  std::vector<const CsvRow*> data;
  for (size_t i = firstData; i < best->rows.size(); ++i) data.push_back(&best->rows[i]);
  guessConventions(data, layout);
  for (size_t i = 0; i < data.size() && i < kSampleRows; ++i) sample.rows.push_back(decodedCells(*data[i], file.encoding));
  return sample;
}

bool headerGivesCompleteLayout(const CsvSample& sample) {
  const CsvLayout& l = sample.layout;
  const bool amount = l.amountColumn != CsvLayout::kNone ||
                      (l.incomeColumn != CsvLayout::kNone && l.expenseColumn != CsvLayout::kNone);
  return sample.failure.empty() && l.header && l.dateColumn != CsvLayout::kNone && amount && l.problem().empty();
}

// ---- The data rows ----

namespace {

// The rows after the framing's skipped rows and header.
class CsvDataRows final : public DataRows {
 public:
  CsvDataRows(const StatementFile& file, const CsvLayout& framing)
      : rows_(file, framing.separator), encoding_(file.encoding), before_(framing.skip + (framing.header ? 1 : 0)) {}

  const CsvRow* next() override {
    for (; before_ > 0; --before_) {
      if (!rows_.next()) return nullptr;
    }
    return rows_.next();
  }
  bool isText(size_t) const override { return true; }
  Encoding encoding() const override { return encoding_; }
  bool fixedWidth() const override { return true; }
  const std::string& failure() const override { return rows_.failure(); }
  int64_t bytesRead() const override { return rows_.bytesRead(); }
  int64_t totalBytes() const override { return rows_.totalBytes(); }

 private:
  CsvRows rows_;
  Encoding encoding_;
  int before_;
};

}  // namespace

std::unique_ptr<DataRows> csvDataRows(const StatementFile& file, const CsvLayout& framing) {
  return std::make_unique<CsvDataRows>(file, framing);
}

// ---- Survey ----

CsvSurvey::CsvSurvey(const StatementFile& file, const CsvLayout& framing) : rows_(csvDataRows(file, framing)) {}
CsvSurvey::CsvSurvey(std::unique_ptr<DataRows> rows) : rows_(std::move(rows)) {}
CsvSurvey::~CsvSurvey() = default;

bool CsvSurvey::advance(int64_t bytes) {
  if (done_) return false;
  const int64_t until = rows_->bytesRead() + bytes;
  while (rows_->bytesRead() < until) {
    const CsvRow* row = rows_->next();
    if (!row) {
      done_ = true;
      return false;
    }
    ++dataRows_;
    if (columns_.size() < row->count) columns_.resize(row->count);
    for (size_t c = 0; c < row->count; ++c) {
      if (!rows_->isText(c)) continue;
      columns_[c].dates.add(row->cells[c]);
      columns_[c].amounts.add(row->cells[c]);
    }
  }
  return true;
}

void CsvSurvey::finish() {
  while (advance(int64_t{1} << 40)) {
  }
}

int64_t CsvSurvey::bytesRead() const { return rows_->bytesRead(); }
int64_t CsvSurvey::totalBytes() const { return rows_->totalBytes(); }
const std::string& CsvSurvey::failure() const { return rows_->failure(); }

CsvConventions CsvSurvey::conventionsFor(const CsvLayout& layout) const {
  auto has = [&](int column) { return column >= 0 && static_cast<size_t>(column) < columns_.size(); };
  CsvConventions found;
  if (has(layout.dateColumn)) found.dateOrder = columns_[static_cast<size_t>(layout.dateColumn)].dates.finding();
  DecimalSurvey amounts;
  for (int c : {layout.amountColumn, layout.incomeColumn, layout.expenseColumn}) {
    if (has(c)) amounts.merge(columns_[static_cast<size_t>(c)].amounts);
  }
  found.decimals = amounts.finding();
  return found;
}

// ---- Reader ----

namespace {

std::string quoted(std::string_view text) { return "«" + std::string(text) + "»"; }

// The balance a CSV states: a balance column's value at the end of the
// statement. Which row that is depends on the file's order: the last row of
// a file in ascending date order, the first of one in descending order.
// When the dates cannot tell (all of one day), the balances' arithmetic
// does: in ascending order each balance is the one before plus its row's
// amount. When neither tells, the file states none.
class ClosingBalance {
 public:
  // One data row: its date and amount when read, its balance cell's reading.
  void add(const Date& date, const std::optional<int64_t>& cents, const std::optional<int64_t>& balance) {
    if (!date.isNull()) {
      if (firstDate_.isNull()) firstDate_ = date;
      lastDate_ = date;
    }
    if (balance && !date.isNull()) {
      if (!first_) first_ = StatedBalance{date, *balance};
      last_ = StatedBalance{date, *balance};
    }
    if (previous_ && cents && balance) {
      if (*balance == previous_->balance + *cents) ++ascending_;
      if (previous_->balance == *balance + previous_->cents) ++descending_;
    }
    previous_ = cents && balance ? std::optional(Step{*cents, *balance}) : std::nullopt;
  }

  std::optional<StatedBalance> closing() const {
    if (!firstDate_.isNull() && firstDate_ < lastDate_) return last_;
    if (!firstDate_.isNull() && lastDate_ < firstDate_) return first_;
    if (ascending_ > 0 && descending_ == 0) return last_;
    if (descending_ > 0 && ascending_ == 0) return first_;
    return std::nullopt;
  }

 private:
  struct Step {
    int64_t cents = 0, balance = 0;
  };
  Date firstDate_, lastDate_;
  std::optional<StatedBalance> first_, last_;
  std::optional<Step> previous_;
  int64_t ascending_ = 0, descending_ = 0;
};

class TableReader final : public TransactionReader {
 public:
  TableReader(std::unique_ptr<DataRows> rows, const CsvLayout& layout)
      : rows_(std::move(rows)), layout_(layout), encoding_(rows_->encoding()) {}

  bool next(Transaction& out) override {
    const CsvRow* row = rows_->next();
    if (!row) {
      ended_ = rows_->failure().empty();
      return false;
    }
    out.clear();
    out.ordinal = ++ordinal_;
    out.line = row->line;
    fill(*row, out);
    return true;
  }

  const std::string& failure() const override { return rows_->failure(); }
  int64_t bytesRead() const override { return rows_->bytesRead(); }
  int64_t totalBytes() const override { return rows_->totalBytes(); }
  std::optional<StatedBalance> closingBalance() const override {
    return ended_ && layout_.balanceColumn != CsvLayout::kNone ? balance_.closing() : std::nullopt;
  }

 private:
  std::string_view cell(const CsvRow& row, int column) const {
    return column == CsvLayout::kNone ? std::string_view() : trimmed(row.cell(static_cast<size_t>(column)));
  }
  std::string_view text(const CsvRow& row, int column) {
    assignUtf8(scratch_, cell(row, column), encoding_);
    return scratch_;
  }
  void assign(std::string& out, const CsvRow& row, int column) const {
    assignUtf8(out, cell(row, column), encoding_);
  }
  // The decimal mark of an amount cell: a number not written as text has a point.
  DecimalMark markOf(int column) const {
    return rows_->isText(static_cast<size_t>(column)) ? layout_.decimals : DecimalMark::Point;
  }
  AmountReading amountAt(const CsvRow& row, int column) {
    return readAmount(text(row, column), markOf(column));
  }

  // True when a cell runs over a line end into what reads as more cells: the
  // quotes that opened it were meant to close on its first line.
  bool swallowsRows(const CsvRow& row) const {
    if (row.endLine == row.line) return false;
    for (size_t i = 0; i < row.count; ++i) {
      const size_t lineEnd = row.cells[i].find('\n');
      if (lineEnd != std::string::npos && row.cells[i].find(layout_.separator, lineEnd) != std::string::npos) return true;
    }
    return false;
  }

  // Why a row's shape cannot be read; empty when it can.
  std::string shapeRefusal(const CsvRow& row) const {
    auto quotes = [&] {
      return "unas comillas abiertas en la línea " + std::to_string(row.line) + " no se cierran hasta la línea " +
             std::to_string(row.endLine);
    };
    size_t count = row.count;
    while (count > static_cast<size_t>(layout_.columns) && trimmed(row.cells[count - 1]).empty()) --count;
    if (rows_->fixedWidth() && count != static_cast<size_t>(layout_.columns)) {
      std::string why = "La fila tiene " + std::to_string(count) + (count == 1 ? " columna" : " columnas") +
                        " y el archivo " + std::to_string(layout_.columns);
      return row.endLine > row.line ? why + ": " + quotes() : why;
    }
    if (swallowsRows(row)) return "La fila engloba otras: " + quotes();
    for (size_t i = 0; i < count; ++i) {
      if (!trimmed(row.cells[i]).empty()) return {};
    }
    return "La fila está vacía";
  }

  // The amount of a row's income and expense columns: money in above 0, out below.
  AmountReading twoColumnAmount(const CsvRow& row) const {
    const std::string in = toUtf8(cell(row, layout_.incomeColumn), encoding_);
    const std::string out = toUtf8(cell(row, layout_.expenseColumn), encoding_);
    if (in.empty() && out.empty()) return {0, "Falta el importe"};
    const AmountReading income = in.empty() ? AmountReading{} : readAmount(in, markOf(layout_.incomeColumn));
    const AmountReading expense = out.empty() ? AmountReading{} : readAmount(out, markOf(layout_.expenseColumn));
    if (!income.ok()) return income;
    if (!expense.ok()) return expense;
    if (income.cents != 0 && expense.cents != 0)
      return {0, "La fila tiene importe de abono (" + quoted(in) + ") y de cargo (" + quoted(out) + ")"};
    return {income.cents != 0 ? std::abs(income.cents) : -std::abs(expense.cents), {}};
  }

  // The amount of an amount column whose sign another column gives.
  AmountReading signedAmount(const CsvRow& row) {
    AmountReading amount = amountAt(row, layout_.amountColumn);
    if (!amount.ok()) return amount;
    const std::string written = toUtf8(cell(row, layout_.signColumn), encoding_);
    if (written.empty()) return {0, "Falta si el importe es cargo o abono"};
    const std::optional<CsvDirection> direction = directionOf(written);
    if (!direction) return {0, quoted(written) + " no dice si el importe es cargo o abono"};
    if (amount.cents < 0 && *direction == CsvDirection::In)
      return {0, "El importe " + quoted(toUtf8(cell(row, layout_.amountColumn), encoding_)) +
                     " es negativo y la fila dice que es un abono (" + quoted(written) + ")"};
    return {*direction == CsvDirection::In ? amount.cents : -std::abs(amount.cents), {}};
  }

  AmountReading amountOf(const CsvRow& row) {
    if (layout_.amountColumn == CsvLayout::kNone) return twoColumnAmount(row);
    if (layout_.signColumn != CsvLayout::kNone) return signedAmount(row);
    return amountAt(row, layout_.amountColumn);
  }

  void fill(const CsvRow& row, Transaction& out) {
    if (std::string refusal = shapeRefusal(row); !refusal.empty()) {
      out.refusal = refusal;
      balance_.add(Date(), std::nullopt, std::nullopt);
      for (size_t i = 0; i < row.count; ++i) {
        if (i > 0) out.conceptText += layout_.separator == '\t' ? ' ' : layout_.separator;
        out.conceptText += toUtf8(trimmed(row.cells[i]), encoding_);
      }
      return;
    }
    assign(out.payee, row, layout_.payeeColumn);
    if (layout_.conceptColumn == CsvLayout::kNone) out.conceptText = out.payee;
    else assign(out.conceptText, row, layout_.conceptColumn);
    assign(out.reference, row, layout_.referenceColumn);
    const DateReading date = readDate(text(row, layout_.dateColumn), layout_.dateOrder);
    const AmountReading amount = amountOf(row);
    out.date = date.date;
    out.cents = amount.cents;
    out.refusal = !date.ok() ? date.refusal : amount.refusal;
    if (layout_.valueDateColumn != CsvLayout::kNone && !cell(row, layout_.valueDateColumn).empty()) {
      // An unreadable value date is left out rather than refusing a row whose date was read.
      out.valueDate = readDate(text(row, layout_.valueDateColumn), layout_.dateOrder).date;
    }
    if (layout_.balanceColumn != CsvLayout::kNone) {
      const AmountReading balance = amountAt(row, layout_.balanceColumn);
      balance_.add(date.date, amount.ok() ? std::optional(amount.cents) : std::nullopt,
                   balance.ok() ? std::optional(balance.cents) : std::nullopt);
    }
  }

  std::unique_ptr<DataRows> rows_;
  CsvLayout layout_;
  Encoding encoding_;
  int64_t ordinal_ = 0;
  std::string scratch_;  // a date's or an amount's text, decoded
  ClosingBalance balance_;
  bool ended_ = false;  // read to its end without failing
};

}  // namespace

std::unique_ptr<TransactionReader> openCsvReader(const StatementFile& file, const CsvLayout& layout) {
  return openTableReader(csvDataRows(file, layout), layout);
}

std::unique_ptr<TransactionReader> openTableReader(std::unique_ptr<DataRows> rows, const CsvLayout& layout) {
  return std::make_unique<TableReader>(std::move(rows), layout);
}

}  // namespace fin::statements
