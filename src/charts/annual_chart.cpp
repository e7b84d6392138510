#include "charts/annual_chart.h"

#include <string>

#include "charts/period_reader.h"
#include "data/tables.h"

namespace fin::charts {
namespace {

void show(const ChartNotice& notice, std::string_view text) {
  if (notice) notice(text);
}

}  // namespace

AnnualChart::AnnualChart(Context& context, ChartComponent& component, QWidget* window, const ChartDecl& decl)
    : decl_(decl),
      tables_(context, {TableId::Operacio}),
      operations_(context.file(TableId::Operacio)),
      longReads_(operations_),
      host_(component, window) {}

Status AnnualChart::makeChart(int year, const ChartNotice& notice) {
  return host_.makeOnce([&] { return make(year, notice); });
}

Status AnnualChart::make(int year, const ChartNotice& notice) {
  ChartComponent& c = host_.component();
  host_.deleteStanding();
  host_.keep(c.createChart(host_.window(), kChartId, 10, 12, 950, 509, 0, 3, 0, "", ""));
  host_.keep(c.addRegion(kChartId, 0, 0, 0, 0, decl_.monthsCaption, 1));
  host_.keep(c.addGrid(kChartId, 1, 0, 0, 0, 0, 0, 0));

  show(notice, kGeneratingNotice);
  std::array<int64_t, 12> sums{};
  Status s = sumMonths(year, sums);
  show(notice, "");
  if (!s) {
    host_.deleteStanding();
    return s;
  }

  std::array<double, 12> values{};
  for (size_t m = 0; m < sums.size(); ++m) values[m] = chartValue(sums[m]);
  const std::string axisText = std::string(decl_.axisWord) + " " + std::to_string(year);
  host_.keep(c.addLabelAxis(kChartId, 1, kMonthLabels, 2, 0, 0, 0, 0, 0, 0, 0, axisText));
  host_.keep(c.addDataAxis(kChartId, 1, 0, 0.0, 0.0, 0, 0, 0, 0, 0, 2, "", ""));
  host_.keep(c.addBarSeries(kChartId, 1, values, static_cast<int>(values.size()), 1, 7, 1, 0, 0, 0, 2, 0, 0));
  host_.keep(c.draw(kChartId));
  return Status::ok();
}

// Positioned at the year's first day, the read ends at the first operation
// of a later year: neither earlier nor later years are read.
Status AnnualChart::sumMonths(int year, std::array<int64_t, 12>& sums) {
  const auto first = Date::fromYmd(year, 1, 1);
  const auto last = Date::fromYmd(year, 12, 31);
  if (!first || !last) return Status::ok();  // no stored date falls in such a year
  const uint16_t fields[] = {ope::TIPO.index, decl_.amount.index};
  return readPeriod(operations_, *first, *last, fields, [&](const Record& op) {
    if (op.rawText(ope::TIPO) != decl_.tipo) return;
    sums[static_cast<size_t>(op.date(ope::FECHA).month() - 1)] += op.decimal(decl_.amount);
  });
}

}  // namespace fin::charts
