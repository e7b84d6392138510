// The chart of one year's incomes (or expenses) month by month: twelve bars
// on an axis of month labels. This is the chart logic of
// GraficaIngresosAnual and GraficaEgresosAnual; the window owns the year's
// spin box, the button and the notice text, and calls this.
//
// Nothing is written to any table. Not thread-safe; use it on the GUI
// thread of its window.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "charts/chart_decl.h"
#include "charts/chart_host.h"
#include "charts/period_reader.h"
#include "data/context.h"
#include "data/status.h"

namespace fin::charts {

// The month labels under the bars, January first.
inline constexpr std::string_view kMonthLabels = "Ene|Feb|Mar|Abr|May|Jun|Jul|Ago|Sep|Oct|Nov|Dic";
// The notice shown while the operations are read.
inline constexpr std::string_view kGeneratingNotice = "Generando gráfico...";

// Receives the notice to show under the chart: kGeneratingNotice while the
// operations are read, then the empty text.
using ChartNotice = std::function<void(std::string_view text)>;

class AnnualChart {
 public:
  // The chart goes into `window` (the widget that hosts it) through
  // `component`; none of `context`, `component` and `window` is owned, and
  // all outlive this object. Operacio is opened in `context` for the
  // object's life; its record buffer is not moved. Failures are shown
  // through `context`'s message table.
  AnnualChart(Context& context, ChartComponent& component, QWidget* window, const ChartDecl& decl);

  // Makes the chart of `year`: the twelve monthly sums of the operations of
  // the declaration's kind. A year without such operations (year 0, a year
  // before the first operation) gives twelve zero bars. On success the
  // component has drawn the chart. On failure of the read (reported) the
  // chart created for it is deleted, so no bars are shown that the year's
  // operations did not give, and the Status comes back. Called again while
  // it runs (from `notice`), it does nothing and returns Cancelled.
  Status makeChart(int year, const ChartNotice& notice = {});

 private:
  Status make(int year, const ChartNotice& notice);
  Status sumMonths(int year, std::array<int64_t, 12>& sums);

  const ChartDecl& decl_;
  TablesInUse tables_;
  FileAccess& operations_;
  LongReads longReads_;
  ChartHost host_;
};

}  // namespace fin::charts
