// SPDX-License-Identifier: GPL-3.0-or-later
#include "charts/annual_chart.h"

#include <array>
#include <string>
#include <utility>

#include "charts/period_reader.h"
#include "data/schema/tables.h"

namespace fin::charts {

AnnualChart::AnnualChart(Context& context, ChartComponent& component, QWidget* window, const ChartDecl& decl)
    : decl_(decl),
      tables_(context, {TableId::Operacio}),
      operations_(context.file(TableId::Operacio)),
      longReads_(operations_),
      host_(component, window) {}

// Sums the year's months a slice of operations at a time, then draws them.
// Positioned at the year's first day, the read ends at the first operation
// of a later year: neither earlier nor later years are read.
class AnnualChart::Job final : public ChartJob {
 public:
  Job(AnnualChart& chart, int year) : ChartJob(chart.host_), chart_(chart), year_(year) {}
  ~Job() override { cancel(); }

 private:
  Progress progress() const override { return {.position = read_}; }

  Status beginChart() override {
    const auto first = Date::fromYmd(year_, 1, 1);
    const auto last = Date::fromYmd(year_, 12, 31);
    const uint16_t fields[] = {ope::TIPO.index, ope::FORMA.index, chart_.decl_.amount.index};
    if (first && last) period_.emplace(chart_.operations_, *first, *last, fields);  // else no stored date falls in it
    return Status::ok();
  }

  // The year's operations until the slice's time is spent.
  Status work(Deadline until, Next& next) override {
    const ChartDecl& decl = chart_.decl_;
    next = Next::Finish;
    if (!period_ || period_->ended()) return Status::ok();
    FIN_RETURN_IF_ERROR(period_->read(until, [&](const Record& op) {
      ++read_;
      if (op.rawText(ope::TIPO) != decl.tipo || kept_sums::inSubset(transfers(), op)) return;
      sums_[static_cast<size_t>(op.date(ope::FECHA).month() - 1)] += op.decimal(decl.amount);
    }));
    if (!period_->ended()) next = Next::More;
    return Status::ok();
  }

  Status finishChart() override {
    ChartComponent& c = host_.component();
    std::array<double, 12> values{};
    for (size_t m = 0; m < sums_.size(); ++m) values[m] = chartValue(sums_[m]);
    const std::string axisText = std::string(chart_.decl_.axisWord) + " " + std::to_string(year_);
    host_.deleteStanding();
    host_.keep(c.createChart({.window = host_.window(), .x = 10, .y = 12, .width = 950, .height = 509, .style = 3}));
    host_.keep(c.addRegion({.caption = chart_.decl_.monthsCaption, .border = 1}));
    host_.keep(c.addGrid({}));
    host_.keep(c.addLabelAxis({.labels = kMonthLabels, .position = 2, .axisText = axisText}));
    host_.keep(c.addDataAxis({.decimals = 2}));  // scaled to the values
    host_.keep(c.addBarSeries({.values = values, .kind = 1, .style = 7, .lucent = 1, .valueLabels = 2}));
    host_.keep(c.draw());
    return Status::ok();
  }

  AnnualChart& chart_;
  int year_;
  int64_t read_ = 0;
  std::array<int64_t, 12> sums_{};
};

std::unique_ptr<ChartJob> AnnualChart::makeJob(int year) { return std::make_unique<Job>(*this, year); }

Status AnnualChart::makeChart(int year) {
  const std::unique_ptr<ChartJob> job = makeJob(year);
  (void)runToEnd(*job);
  return job->status();
}

}  // namespace fin::charts
