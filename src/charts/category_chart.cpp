// SPDX-License-Identifier: GPL-3.0-or-later
#include "charts/category_chart.h"

#include <algorithm>
#include <array>
#include <span>
#include <utility>
#include <vector>

#include "charts/category_totals.h"
#include "charts/period_reader.h"
#include "data/codecs/cp1252.h"
#include "data/codecs/decimal.h"
#include "data/schema/tables.h"

namespace fin::charts {
namespace {

// "El valor de %Field debe ser entre %Message."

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

// Empties the scratch table, fills it with the period's totals and reads the
// largest ten, all in one transaction, then draws them; a unit of work at a
// time: a few hundred rows written, or the register read until the slice's
// time is spent.
class CategoryChart::Job final : public ChartJob {
 public:
  Job(CategoryChart& chart, Date from, Date to, ChartProgress progress)
      : ChartJob(chart.host_), chart_(chart), from_(from), to_(to), progress_(std::move(progress)) {}
  ~Job() override { cancel(); }

 private:
  enum class Pass : uint8_t { Emptying, Gathering, Storing, TopTen };
  // Rows deleted or written by one unit of work; a unit of the read goes on
  // until the slice's time is spent.
  static constexpr size_t kWrites = 256;

  Progress progress() const override { return {.position = at_, .bound = bound_}; }

  void tell(ChartPass pass, int64_t position, int64_t upperBound) {
    at_ = position;
    bound_ = upperBound;
    if (progress_) progress_(pass, position, upperBound);
  }

  Status beginChart() override { return listScratchRows(); }

  Status work(Deadline until, Next& next) override {
    switch (pass_) {
      case Pass::Emptying: return emptySome();
      case Pass::Gathering: return gatherSome(until);
      case Pass::Storing: return storeSome();
      case Pass::TopTen: break;
    }
    next = Next::Finish;
    return readTopTenAndDraw();
  }

  // Rolls the scratch table back to the rows of the chart before.
  void rollBack() override {
    if (chart_.scratch_.inBatch()) chart_.scratch_.rollbackBatch();
  }

  // The scratch table's rows, to be deleted inside the transaction.
  Status listScratchRows() {
    FileAccess& scratch = chart_.scratch_;
    FIN_RETURN_IF_ERROR(scratch.beginBatch());
    int64_t rows = 0;
    FIN_RETURN_IF_ERROR(scratch.reader().countAll(rows));
    tell(ChartPass::Emptying, 0, rows);
    Record row(scratch.def());
    FIN_RETURN_IF_ERROR(scratch.reader().scanRecords(row, [&](const Record&, int64_t recno) {
      recnos_.push_back(recno);
      return true;
    }));
    // A read that was restarted after its keys were rebuilt may list a row twice.
    std::sort(recnos_.begin(), recnos_.end());
    recnos_.erase(std::unique(recnos_.begin(), recnos_.end()), recnos_.end());
    return Status::ok();
  }

  Status emptySome() {
    FileAccess& scratch = chart_.scratch_;
    for (size_t n = 0; n < kWrites && next_ < recnos_.size(); ++n) {
      FIN_RETURN_IF_ERROR(scratch.fetchRecno(recnos_[next_++]));
      FIN_RETURN_IF_ERROR(chart_.scratchRelation_.remove());
      tell(ChartPass::Emptying, static_cast<int64_t>(next_), bound_);
    }
    if (next_ < recnos_.size()) return Status::ok();
    int64_t operations = 0;
    FIN_RETURN_IF_ERROR(chart_.operations_.reader().countAll(operations));
    tell(ChartPass::Gathering, 0, operations);
    const uint16_t fields[] = {ope::TIPO.index, ope::FORMA.index, chart_.decl_.category.index,
                               chart_.decl_.amount.index};
    period_.emplace(chart_.operations_, from_, to_, fields);
    pass_ = Pass::Gathering;
    return Status::ok();
  }

  // Adds the period up by category, in the order the categories are first met.
  Status gatherSome(PeriodRead::Deadline until) {
    const ChartDecl& decl = chart_.decl_;
    FIN_RETURN_IF_ERROR(period_->read(until, [&](const Record& op) {
      tell(ChartPass::Gathering, at_ + 1, bound_);
      if (op.rawText(ope::TIPO) == decl.tipo && !kept_sums::inSubset(transfers(), op))
        totals_.add(op.rawText(decl.category), op.decimal(decl.amount));
    }));
    if (!period_->ended()) return Status::ok();
    next_ = 0;
    pass_ = Pass::Storing;
    return Status::ok();
  }

  // One row per total, each written once: the rows that adding into the
  // table operation by operation would leave.
  Status storeSome() {
    FileAccess& scratch = chart_.scratch_;
    const std::vector<CategoryTotals::Row>& totals = totals_.rows();
    Record& row = scratch.buffer();
    for (size_t n = 0; n < kWrites && next_ < totals.size(); ++n) {
      const CategoryTotals::Row& total = totals[next_++];
      row.clear();
      Status s = row.setRawText(gic::CATEGORIA, total.name);  // a name read from a field as wide
      if (s) s = row.setDecimal(gic::TOTAL, total.total);
      if (!s) return totalTooLarge(chart_.messages_, s);
      FIN_RETURN_IF_ERROR(scratch.insert());
    }
    if (next_ == totals.size()) pass_ = Pass::TopTen;
    return Status::ok();
  }

  // The largest totals first (zero totals are not in the key). Each name is
  // cut to its first characters and followed by "*"; the whole legend is cut
  // too, so with ten long names the last label comes out short. Then the
  // transaction ends and the chart is drawn.
  Status readTopTenAndDraw() {
    FileAccess& scratch = chart_.scratch_;
    int64_t rows = 0;
    FIN_RETURN_IF_ERROR(scratch.reader().countAll(rows));
    tell(ChartPass::TopTen, 0, rows);
    FIN_RETURN_IF_ERROR(scratch.set(gic::KEYTOTAL));
    std::array<double, kTopCount> values{};
    std::string legend;  // Windows-1252: one byte a character
    for (size_t n = 0; n < kTopCount; ++n) {
      Status s = scratch.next();
      if (s.code() == Code::NotFound) break;
      if (!s) return s;
      tell(ChartPass::TopTen, static_cast<int64_t>(n + 1), rows);
      const Record& row = scratch.buffer();
      legend += row.rawText(gic::CATEGORIA).substr(0, kLabelChars);
      legend += '*';
      values[n] = chartValue(row.decimal(gic::TOTAL));
    }
    if (legend.size() > kLegendChars) legend.resize(kLegendChars);
    FIN_RETURN_IF_ERROR(scratch.commitBatch());
    draw(values, cp1252::toUtf8(legend));
    return Status::ok();
  }

  void draw(std::span<const double> values, const std::string& legend) {
    ChartComponent& c = host_.component();
    host_.deleteStanding();
    host_.keep(c.createChart({.window = host_.window(), .x = 12, .y = 12, .width = 950, .height = 500}));
    host_.keep(c.addRegion({.caption = chart_.decl_.topTenCaption}));
    host_.keep(c.addGridlessSeries(
        {.values = values, .kind = 53, .explode = -2, .valueLabels = 1, .labelPosition = 1}));
    host_.keep(c.addLegend({.labels = legend, .alignment = 15}));
    host_.keep(c.draw());
  }

  CategoryChart& chart_;
  Date from_;
  Date to_;
  ChartProgress progress_;
  Pass pass_ = Pass::Emptying;
  int64_t at_ = 0;     // the current pass's position and bound, as last told
  int64_t bound_ = 0;
  std::vector<int64_t> recnos_;  // the scratch table's rows to delete
  size_t next_ = 0;              // the next of them to delete, or of the totals to store
  CategoryTotals totals_;
};

std::unique_ptr<ChartJob> CategoryChart::makeJob(Date from, Date to, ChartProgress progress) {
  return std::make_unique<Job>(*this, from, to, std::move(progress));
}

Status CategoryChart::makeChart(Date from, Date to, const ChartProgress& progress) {
  const std::unique_ptr<ChartJob> job = makeJob(from, to, progress);
  (void)runToEnd(*job);
  return job->status();
}

}  // namespace fin::charts
