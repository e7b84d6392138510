// SPDX-License-Identifier: GPL-3.0-or-later
// The chart of one year's incomes (or expenses) month by month: twelve bars
// on an axis of month labels. This is the chart logic of
// GraficaIngresosAnual and GraficaEgresosAnual; the window owns the year's
// spin box, the button and the notice text, and runs the making of each
// chart as a job (charts/chart_job.h).
//
// Nothing is written to any table. Not thread-safe; use it on the GUI
// thread of its window.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "charts/chart_decl.h"
#include "charts/chart_host.h"
#include "charts/chart_job.h"
#include "charts/period_reader.h"
#include "data/access/context.h"
#include "data/status.h"

namespace fin::charts {

// The month labels under the bars, January first.
inline constexpr std::string_view kMonthLabels = "Ene|Feb|Mar|Abr|May|Jun|Jul|Ago|Sep|Oct|Nov|Dic";
// The notice the window shows while the operations are read.
inline constexpr std::string_view kGeneratingNotice = "Generando gráfico...";

class AnnualChart {
 public:
  // The chart goes into `window` (the widget that hosts it) through
  // `component`; none of `context`, `component` and `window` is owned, and
  // all outlive this object. Operacio is opened in `context` for the
  // object's life; its record buffer is not moved. Failures are shown
  // through `context`'s message table.
  AnnualChart(Context& context, ChartComponent& component, QWidget* window, const ChartDecl& decl);

  // The making of the chart of `year` as a job: the twelve monthly sums of
  // the operations of the declaration's kind. A year without such
  // operations (year 0, a year before the first operation) gives twelve
  // zero bars. Each step's position is the operations read so far. Done:
  // the chart standing before is replaced by the year's. Failed (the read,
  // reported): the standing chart is deleted, so no bars are shown that the
  // year's operations did not give, and status() holds the failure.
  // Cancelled: the standing chart is left as it was. While one job of this
  // chart is under way, another fails at its first slice with Cancelled.
  // REQUIRES: this chart outlives the job.
  std::unique_ptr<ChartJob> makeJob(int year);

  // The job run to its end, without pause; its status.
  Status makeChart(int year);

 private:
  class Job;

  const ChartDecl& decl_;
  TablesInUse tables_;
  FileAccess& operations_;
  LongReads longReads_;
  ChartHost host_;
};

}  // namespace fin::charts
