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
  host_.keep(c.createChart({.window = host_.window(), .x = 10, .y = 12, .width = 950, .height = 509, .style = 3}));
  host_.keep(c.addRegion({.caption = decl_.monthsCaption, .border = 1}));
  host_.keep(c.addGrid({}));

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
  host_.keep(c.addLabelAxis({.labels = kMonthLabels, .position = 2, .axisText = axisText}));
  host_.keep(c.addDataAxis({.decimals = 2}));  // scaled to the values
  host_.keep(c.addBarSeries({.values = values, .kind = 1, .style = 7, .lucent = 1, .valueLabels = 2}));
  host_.keep(c.draw());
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
