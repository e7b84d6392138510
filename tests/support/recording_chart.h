// SPDX-License-Identifier: GPL-3.0-or-later
// The test double of the chart component: records every call with all the
// fields of its description, in order, and answers each with a result the
// test chooses.
//
// A call is kept as its text, the fields in their declared order, those left
// out with their defaults (a count left out as the number of values):
//   createChart(window, 10, 2, 2, 784, 448, 0, 3, 0, "", "")
//   addGridlessSeries(10, 1, [1500, 0, -2.5], 3, 0, 0, 53, 0, -2, 1, 1, 0)
// Texts are quoted, values are a list of their shortest exact decimal forms,
// and the window handle reads "window" (or "null"); the handle itself is
// kept in windows().
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "charts/chart_component.h"

namespace fin::test {

class RecordingChart : public charts::ChartComponent {
 public:
  Status createChart(const charts::ChartFrame& frame) override;
  Status addRegion(const charts::ChartRegion& region) override;
  Status addGrid(const charts::ChartGrid& grid) override;
  Status addGridlessSeries(const charts::GridlessSeries& series) override;
  Status addLegend(const charts::ChartLegend& legend) override;
  Status addLabelAxis(const charts::LabelAxis& axis) override;
  Status addDataAxis(const charts::DataAxis& axis) override;
  Status addBarSeries(const charts::BarSeries& series) override;
  Status addLineSeries(const charts::LineSeries& series) override;
  Status draw(int chart = charts::kChartId) override;
  Status deleteChart(int chart = charts::kChartId) override;

  // The calls made so far, as texts, in order.
  const std::vector<std::string>& calls() const { return calls_; }
  // The window handles given to createChart, in order.
  const std::vector<const QWidget*>& windows() const { return windows_; }
  void clear() {
    calls_.clear();
    windows_.clear();
  }

  // What every call answers from now on (ok at first).
  void answer(Status result) { result_ = std::move(result); }

  // Values as a call shows them: "[1500.0, 12.34, -0.5]".
  static std::string valuesText(std::span<const double> values);

 private:
  Status record(std::string call);

  std::vector<std::string> calls_;
  std::vector<const QWidget*> windows_;
  Status result_;
};

}  // namespace fin::test
