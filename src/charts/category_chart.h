// SPDX-License-Identifier: GPL-3.0-or-later
// The chart of a period's incomes (or expenses) by category: the ten
// categories with the largest totals as a pie with its legend. This is the
// chart logic of GraficaIngresosCategoria and GraficaEgresosCategoria; the
// window owns the dates, the button and the progress bar, and calls this.
//
// Making a chart adds the period's operations up by category in the scratch
// table GrafIngresosCateg and reads the ten largest totals back by
// GIC:KEYTOTAL. Emptying the table, filling it and reading the ten run in
// ONE write transaction on it, so two copies of the program charting at the
// same time never add into each other's rows: the second waits for the lock
// (2 seconds) or fails. The rows stay in the table after the chart.
//
// The making is a job (charts/chart_job.h) that holds the transaction from
// its first slice to its last; a cancelled one rolls back and draws nothing.
//
// Not thread-safe; use it on the GUI thread of its window.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "charts/chart_decl.h"
#include "charts/chart_host.h"
#include "charts/chart_job.h"
#include "charts/period_reader.h"
#include "data/access/context.h"
#include "data/codecs/date.h"
#include "data/status.h"

namespace fin::charts {

// The passes of making a category chart, as the progress bar shows them.
enum class ChartPass : uint8_t {
  Emptying,   // the scratch table's rows deleted; upper bound: its rows
  Gathering,  // the period's operations read; upper bound: the operations of the register
  TopTen,     // the largest totals read; upper bound: the scratch table's rows
};

// Told at the start of each pass (position 0) and after each row of it.
// It runs inside the write transaction: keep it short. A chart asked for
// from it is refused (Cancelled).
using ChartProgress = std::function<void(ChartPass pass, int64_t position, int64_t upperBound)>;

class CategoryChart {
 public:
  // How many categories the chart shows, and how its legend is cut.
  static constexpr size_t kTopCount = 10;
  static constexpr size_t kLabelChars = 20;    // of each category name
  static constexpr size_t kLegendChars = 199;  // of the whole legend text
  // Where the chart stands in its window, in pixels.
  struct Frame {
    int x, y, width, height;
  };
  static constexpr Frame kFrame{2, 2, 784, 448};

  // The chart goes into `window` (the widget that hosts it) through
  // `component`; none of `context`, `component` and `window` is owned, and
  // all outlive this object. Operacio and GrafIngresosCateg are opened in
  // `context` for the object's life; Operacio's record buffer is not moved.
  // Failures are shown through `context`'s message table.
  CategoryChart(Context& context, ChartComponent& component, QWidget* window, const ChartDecl& decl);

  // The calls of the window's opening: an empty framed chart with a grid.
  void open();

  // The making of the chart of the operations dated `from` to `to` (both
  // included), as a job. Dates in the wrong order, or blank, chart ten zero
  // values with an empty legend. Its first slice takes the scratch table's
  // write lock; each step's position is that of the current pass, as
  // `progress` is told. Done: the component has drawn the chart. Failed:
  // the transaction is rolled back (the table keeps the rows of the chart
  // before), the standing chart is deleted so that no chart shows data it
  // was not made from, and status() holds the reported failure. Cancelled:
  // rolled back, the standing chart left as it was. While one job of this
  // chart is under way, another fails at its first slice with Cancelled,
  // changing nothing.
  // REQUIRES: this chart outlives the job.
  std::unique_ptr<ChartJob> makeJob(Date from, Date to, ChartProgress progress = {});

  // The job run to its end, without pause; its status.
  Status makeChart(Date from, Date to, const ChartProgress& progress = {});

 private:
  class Job;

  const ChartDecl& decl_;
  Messages& messages_;
  TablesInUse tables_;
  FileAccess& operations_;
  LongReads longReads_;
  FileAccess& scratch_;
  Relation& scratchRelation_;  // its rows are removed through the relation rules, like any other
  ChartHost host_;
};

}  // namespace fin::charts
