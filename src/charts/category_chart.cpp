#include "charts/category_chart.h"

#include <algorithm>
#include <vector>

#include "charts/category_totals.h"
#include "charts/period_reader.h"
#include "data/cp1252.h"
#include "data/decimal.h"
#include "data/tables.h"

namespace fin::charts {
namespace {

// "El valor de %Field debe ser entre %Message."

void tell(const ChartProgress& progress, ChartPass pass, int64_t position, int64_t upperBound) {
  if (progress) progress(pass, position, upperBound);
}

// Reports a category total that the scratch table cannot hold.
Status totalTooLarge(Messages& messages, const Status& refused) {
  const FieldDef& field = fieldDef(gic::TOTAL);
  const std::string bound = decimal::toPlainText(decimal::maxMagnitude(field.size), field.places);
  MessageArgs args;
  args.file = std::string(tableDef(gic::kTable).diskName);
  args.field = tableDef(gic::kTable).qualifiedName(gic::TOTAL.index);
  args.message = "-" + bound + " y " + bound;
  args.errorText = refused.errorText();
  (void)messages.raise(msg::OutOfRange, args);  // an information box: nothing to answer
  return Status::error(Code::Invalid, refused.errorText(), msg::OutOfRange).markReported();
}

}  // namespace

CategoryChart::CategoryChart(Context& context, ChartComponent& component, QWidget* window, const ChartDecl& decl)
    : decl_(decl),
      messages_(context.messages()),
      tables_(context, {TableId::Operacio, TableId::GrafIngresosCateg}),
      operations_(context.file(TableId::Operacio)),
      longReads_(operations_),
      scratch_(context.file(TableId::GrafIngresosCateg)),
      scratchRelation_(context.relation(TableId::GrafIngresosCateg)),
      host_(component, window) {}

void CategoryChart::open() {
  ChartComponent& c = host_.component();
  host_.deleteStanding();
  host_.keep(c.createChart(
      {.window = host_.window(), .x = kFrame.x, .y = kFrame.y, .width = kFrame.width, .height = kFrame.height, .style = 3}));
  host_.keep(c.addRegion({.border = 1}));
  host_.keep(c.addGrid({}));
}

Status CategoryChart::makeChart(Date from, Date to, const ChartProgress& progress) {
  return host_.makeOnce([&] {
    TopTen top;
    Status s = fillAndRead(from, to, progress, top);
    host_.deleteStanding();
    if (s) drawTopTen(top);
    return s;
  });
}

// Empties the scratch table, fills it with the period's totals and reads the
// largest ten, all in one transaction.
Status CategoryChart::fillAndRead(Date from, Date to, const ChartProgress& progress, TopTen& top) {
  FIN_RETURN_IF_ERROR(scratch_.beginBatch());
  Status s = emptyScratch(progress);
  if (s) s = gatherPeriod(from, to, progress);
  if (s) s = readTopTen(progress, top);
  if (!s) {
    scratch_.rollbackBatch();
    return s;
  }
  return scratch_.commitBatch();
}

Status CategoryChart::emptyScratch(const ChartProgress& progress) {
  int64_t rows = 0;
  FIN_RETURN_IF_ERROR(scratch_.reader().countAll(rows));
  tell(progress, ChartPass::Emptying, 0, rows);
  std::vector<int64_t> recnos;
  Record row(scratch_.def());
  FIN_RETURN_IF_ERROR(scratch_.reader().scanRecords(row, [&](const Record&, int64_t recno) {
    recnos.push_back(recno);
    return true;
  }));
  // A read that was restarted after its keys were rebuilt may list a row twice.
  std::sort(recnos.begin(), recnos.end());
  recnos.erase(std::unique(recnos.begin(), recnos.end()), recnos.end());
  int64_t deleted = 0;
  for (int64_t recno : recnos) {
    FIN_RETURN_IF_ERROR(scratch_.fetchRecno(recno));
    FIN_RETURN_IF_ERROR(scratchRelation_.remove());
    tell(progress, ChartPass::Emptying, ++deleted, rows);
  }
  return Status::ok();
}

// Adds the period up by category and stores one row per total, in the order
// the categories were first met. The totals are summed in memory and each
// row is written once: the rows are those that adding into the table
// operation by operation would leave.
Status CategoryChart::gatherPeriod(Date from, Date to, const ChartProgress& progress) {
  int64_t operations = 0;
  FIN_RETURN_IF_ERROR(operations_.reader().countAll(operations));
  tell(progress, ChartPass::Gathering, 0, operations);
  CategoryTotals totals;
  int64_t read = 0;
  const uint16_t fields[] = {ope::TIPO.index, decl_.category.index, decl_.amount.index};
  FIN_RETURN_IF_ERROR(readPeriod(operations_, from, to, fields, [&](const Record& op) {
    tell(progress, ChartPass::Gathering, ++read, operations);
    if (op.rawText(ope::TIPO) == decl_.tipo) totals.add(op.rawText(decl_.category), op.decimal(decl_.amount));
  }));
  Record& row = scratch_.buffer();
  for (const CategoryTotals::Row& total : totals.rows()) {
    row.clear();
    Status s = row.setRawText(gic::CATEGORIA, total.name);  // a name read from a field as wide
    if (s) s = row.setDecimal(gic::TOTAL, total.total);
    if (!s) return totalTooLarge(messages_, s);
    FIN_RETURN_IF_ERROR(scratch_.insert());
  }
  return Status::ok();
}

// The largest totals first (zero totals are not in the key). Each name is cut
// to its first characters and followed by "*"; the whole legend is cut too,
// so with ten long names the last label comes out short.
Status CategoryChart::readTopTen(const ChartProgress& progress, TopTen& top) {
  int64_t rows = 0;
  FIN_RETURN_IF_ERROR(scratch_.reader().countAll(rows));
  tell(progress, ChartPass::TopTen, 0, rows);
  FIN_RETURN_IF_ERROR(scratch_.set(gic::KEYTOTAL));
  std::string legend;  // Windows-1252: one byte a character
  for (size_t n = 0; n < kTopCount; ++n) {
    Status s = scratch_.next();
    if (s.code() == Code::NotFound) break;
    if (!s) return s;
    tell(progress, ChartPass::TopTen, static_cast<int64_t>(n + 1), rows);
    const Record& row = scratch_.buffer();
    legend += row.rawText(gic::CATEGORIA).substr(0, kLabelChars);
    legend += '*';
    top.values[n] = chartValue(row.decimal(gic::TOTAL));
  }
  if (legend.size() > kLegendChars) legend.resize(kLegendChars);
  top.legend = cp1252::toUtf8(legend);
  return Status::ok();
}

void CategoryChart::drawTopTen(const TopTen& top) {
  ChartComponent& c = host_.component();
  host_.keep(c.createChart({.window = host_.window(), .x = 12, .y = 12, .width = 950, .height = 500}));
  host_.keep(c.addRegion({.caption = decl_.topTenCaption}));
  host_.keep(c.addGridlessSeries(
      {.values = top.values, .kind = 53, .explode = -2, .valueLabels = 1, .labelPosition = 1}));
  host_.keep(c.addLegend({.labels = top.legend, .alignment = 15}));
  host_.keep(c.draw());
}

}  // namespace fin::charts
