// SPDX-License-Identifier: GPL-3.0-or-later
// The chart component drawn with Qt Charts: each chart is a QChartView
// placed at its pixel rectangle inside the window given to createChart (a
// child of it), holding one QChart built at draw() from the parts added.
//
// What it draws:
// - one region per chart, covering the whole chart: its caption is the
//   chart's title, its border a line around the chart; a second region is
//   refused (Code::Invalid);
// - a gridless series as a pie, one slice for each value that is not zero,
//   labelled in the legend by the legend's labels in order; the slice shows
//   the amount with 2 decimals when it is large enough to hold it. A
//   negative value cannot be a share of a whole: its slice takes the size
//   of its magnitude, is hatched instead of filled, and shows its amount
//   with its minus sign;
// - a bar series as vertical bars over the label axis, each bar's value in
//   its tooltip (whatever `valueLabels` says: twelve amounts written over
//   the bars would run into each other); negative bars go below zero in a
//   warmer colour;
// - a data axis from its bounds, or scaled to the values (zero always
//   included) when both bounds are 0.0, with the decimals asked for and
//   thousands grouped.
// Before draw() a created chart shows only its frame (style non-zero) over
// the window's own background. Colours and fonts are the component's own;
// a non-zero background colour or font family given to createChart is used.
//
// A component belongs to one window (chart identifiers are its own) and
// lives on the GUI thread. Deleting it deletes the charts it still shows.
#pragma once

#include <QPointer>
#include <functional>
#include <map>
#include <memory>

#include "charts/chart_component.h"

QT_BEGIN_NAMESPACE
class QChartView;
QT_END_NAMESPACE

namespace fin::charts {

class QtChartComponent final : public ChartComponent {
 public:
  QtChartComponent();
  ~QtChartComponent() override;
  QtChartComponent(const QtChartComponent&) = delete;
  QtChartComponent& operator=(const QtChartComponent&) = delete;

  Status createChart(const ChartFrame& frame) override;
  Status addRegion(const ChartRegion& region) override;
  Status addGrid(const ChartGrid& grid) override;
  Status addGridlessSeries(const GridlessSeries& series) override;
  Status addLegend(const ChartLegend& legend) override;
  Status addLabelAxis(const LabelAxis& axis) override;
  Status addDataAxis(const DataAxis& axis) override;
  Status addBarSeries(const BarSeries& series) override;
  Status addLineSeries(const LineSeries& series) override;
  Status draw(int chart = kChartId) override;
  Status deleteChart(int chart = kChartId) override;

  // The view of a created chart, or nullptr: for windows that lay it out
  // and for tests that inspect what was drawn.
  QChartView* view(int chart) const;

  // The parts added to a chart, kept until draw() builds the QChart from them.
  struct Region;
  struct Chart;

 private:
  Chart* find(int chart) const;
  // The region, or nullptr with `missing` saying which of the two names nothing.
  Region* findRegion(int chart, int region, Status& missing) const;

  std::map<int, std::unique_ptr<Chart>> charts_;
};

// The component a chart window draws with: a QtChartComponent unless a test
// installed a factory of its own.
std::unique_ptr<ChartComponent> newChartComponent();
// Installs the factory newChartComponent() uses; an empty one restores Qt's.
void setChartComponentFactory(std::function<std::unique_ptr<ChartComponent>()> factory);

}  // namespace fin::charts
