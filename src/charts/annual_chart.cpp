// SPDX-License-Identifier: GPL-3.0-or-later
#include "charts/annual_chart.h"

#include <chrono>
#include <optional>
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
  Job(AnnualChart& chart, int year) : chart_(chart), year_(year) {}
  ~Job() override { cancel(); }

  Step stepFor(Budget budget) override {
    if (state_ == Step::State::Running && !started_) {
      begin();  // alone, so that the window shows its notice before the read
      return step();
    }
    const auto until = std::chrono::steady_clock::now() + budget;
    while (state_ == Step::State::Running) {
      if (Status s = readSome(until); !s) {
        chart_.host_.deleteStanding();
        end(Step::State::Failed, std::move(s));
      }
      if (std::chrono::steady_clock::now() >= until) break;
    }
    return step();
  }

  void cancel() override {
    if (state_ != Step::State::Running) return;
    const Status cancelled = Status::error(Code::Cancelled, "Gráfica cancelada");
    if (!started_) {  // it holds nothing yet
      state_ = Step::State::Failed;
      status_ = cancelled;
      return;
    }
    end(Step::State::Failed, cancelled);
  }

 private:
  Step step() const { return {.state = state_, .position = read_}; }

  void begin() {
    started_ = true;
    if (!chart_.host_.takeMaking()) {  // another job of this chart is under way: it goes on untouched
      state_ = Step::State::Failed;
      status_ = ChartHost::alreadyMaking();
      return;
    }
    const auto first = Date::fromYmd(year_, 1, 1);
    const auto last = Date::fromYmd(year_, 12, 31);
    const uint16_t fields[] = {ope::TIPO.index, ope::FORMA.index, chart_.decl_.amount.index};
    if (first && last) period_.emplace(chart_.operations_, *first, *last, fields);  // else no stored date falls in it
  }

  Status readSome(PeriodRead::Deadline until) {
    const ChartDecl& decl = chart_.decl_;
    if (period_ && !period_->ended()) {
      FIN_RETURN_IF_ERROR(period_->read(until, [&](const Record& op) {
        ++read_;
        if (op.rawText(ope::TIPO) != decl.tipo || kept_sums::inSubset(transfers(), op)) return;
        sums_[static_cast<size_t>(op.date(ope::FECHA).month() - 1)] += op.decimal(decl.amount);
      }));
      if (!period_->ended()) return Status::ok();
    }
    draw();
    end(Step::State::Done, Status::ok());
    return Status::ok();
  }

  void draw() {
    ChartHost& host = chart_.host_;
    ChartComponent& c = host.component();
    std::array<double, 12> values{};
    for (size_t m = 0; m < sums_.size(); ++m) values[m] = chartValue(sums_[m]);
    const std::string axisText = std::string(chart_.decl_.axisWord) + " " + std::to_string(year_);
    host.deleteStanding();
    host.keep(c.createChart({.window = host.window(), .x = 10, .y = 12, .width = 950, .height = 509, .style = 3}));
    host.keep(c.addRegion({.caption = chart_.decl_.monthsCaption, .border = 1}));
    host.keep(c.addGrid({}));
    host.keep(c.addLabelAxis({.labels = kMonthLabels, .position = 2, .axisText = axisText}));
    host.keep(c.addDataAxis({.decimals = 2}));  // scaled to the values
    host.keep(c.addBarSeries({.values = values, .kind = 1, .style = 7, .lucent = 1, .valueLabels = 2}));
    host.keep(c.draw());
  }

  void end(Step::State state, Status status) {
    state_ = state;
    status_ = std::move(status);
    chart_.host_.releaseMaking();
    period_.reset();
  }

  AnnualChart& chart_;
  int year_;
  bool started_ = false;
  Step::State state_ = Step::State::Running;
  int64_t read_ = 0;
  std::array<int64_t, 12> sums_{};
  std::optional<PeriodRead> period_;
};

std::unique_ptr<ChartJob> AnnualChart::makeJob(int year) { return std::make_unique<Job>(*this, year); }

Status AnnualChart::makeChart(int year) {
  const std::unique_ptr<ChartJob> job = makeJob(year);
  (void)runToEnd(*job);
  return job->status();
}

}  // namespace fin::charts
