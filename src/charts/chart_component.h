// SPDX-License-Identifier: GPL-3.0-or-later
// Folder charts/: the charts of incomes and expenses: the chart interface, its
// Qt Charts implementation and the chart windows. It may include data/ and
// ui/.
//
// The charting component as the chart windows speak to it: one call to
// create a chart in a window, calls that add its parts (a region, a grid, a
// series, a legend, axes), one that draws it and one that deletes it.
//
// Each call takes a small description with named fields; a field left out
// takes its default, so a call states only what it means. A chart is named
// by an identifier (the windows always use kChartId), texts are UTF-8
// strings, values are consecutive doubles, and every call returns a Status
// that the caller keeps. The component must accept every call with the
// values the windows pass; the look of the chart is its own.
//
// Conventions of every call:
// - The result is ok, or Code::NotFound for an identifier that names no
//   created chart or a region number that names no region of it, or
//   Code::Invalid for an argument the call cannot take (no window, a
//   negative size, fewer values than counted).
// - A numeric field whose meaning is not stated takes 0 for "the
//   component's own choice". An implementation may ignore a field; the
//   recording double keeps them all.
// - Region numbers count from 1 in the order regions are added.
// - Colours are Windows colour values (0x00BBGGRR); 0 leaves the colour to
//   the component.
//
// Not thread-safe: a component belongs to one window, on the GUI thread.
#pragma once

#include <span>
#include <string_view>

#include "data/status.h"

class QWidget;

namespace fin::charts {

// The identifier every chart window gives its chart.
inline constexpr int kChartId = 10;

// A chart created inside `window` at (x, y), `width` by `height` pixels.
struct ChartFrame {
  QWidget* window = nullptr;
  int chart = kChartId;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  int backColor = 0;
  int style = 0;                  // 0: a chart without a frame; any other style frames it
  int options = 0;                // kept for the shape of the call
  std::string_view backImage{};   // a picture behind the chart, kept for the shape of the call
  std::string_view fontName{};    // the family of the chart's texts; "": the component's
};

// A region of the chart: the four position values 0 cover the whole chart.
struct ChartRegion {
  int chart = kChartId;
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  std::string_view caption{};  // shown above the region
  int border = 0;              // non-zero: a line around the region
};

// A grid in a region: the plot area shows grid lines behind a series with
// axes. Position values 0 cover the whole region.
struct ChartGrid {
  int chart = kChartId;
  int region = 1;
  int backColor = 0;
  int lineColor = 0;
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// A series drawn without axes (a pie) of the first `count` values (all of
// them when left out). Its slices take their labels from the region's
// legend, in order.
struct GridlessSeries {
  int chart = kChartId;
  int region = 1;
  std::span<const double> values{};
  int count = -1;
  int palette = 0;
  int style = 0;
  int kind = 0;
  int alignment = 0;
  int explode = 0;
  int valueLabels = 0;
  int labelPosition = 0;
  int hatch = 0;
  // The values the series takes: `count`, or all of them.
  int counted() const { return count < 0 ? static_cast<int>(values.size()) : count; }
};

// The region's legend: `labels` holds one label after another, each
// followed by "*" (the last "*" may be missing when the text was cut).
struct ChartLegend {
  int chart = kChartId;
  int region = 1;
  std::string_view labels{};
  int alignment = 0;
  int backColor = 0;
  int style = 0;
  int textColor = 0;
  int fontSize = 0;
  int bold = 0;
};

// The axis of labels under the bars: `labels` separated by "|", and
// `axisText` as the axis title.
struct LabelAxis {
  int chart = kChartId;
  int region = 1;
  std::string_view labels{};
  int position = 0;
  int tickCount = 0;
  int alignment = 0;
  int fontSize = 0;
  int textColor = 0;
  int lineColor = 0;
  int lineStyle = 0;
  int options = 0;
  std::string_view axisText{};
};

// The axis of values: from `minimum` to `maximum`, or scaled to the values
// when both are 0.0; labels with `decimals` decimals followed by `unit`;
// `axisText` as the axis title.
struct DataAxis {
  int chart = kChartId;
  int region = 1;
  int position = 0;
  double minimum = 0.0;
  double maximum = 0.0;
  int tickCount = 0;
  int fontSize = 0;
  int textColor = 0;
  int lineColor = 0;
  int lineStyle = 0;
  int decimals = 0;
  std::string_view unit{};
  std::string_view axisText{};
};

// A series of bars, one for each of the first `count` values (all of them
// when left out), on the region's label axis; a negative value is a bar
// below zero. With `valueLabels` non-zero each bar's value can be read from
// the chart.
struct BarSeries {
  int chart = kChartId;
  int region = 1;
  std::span<const double> values{};
  int count = -1;
  int kind = 0;
  int style = 0;
  int lucent = 0;
  int color = 0;
  int horizontal = 0;
  int hatch = 0;
  int valueLabels = 0;
  int labelPosition = 0;
  int options = 0;
  // The series' entry in the legend, shown when a region has more than one
  // series: its bars then stand side by side over each label.
  std::string_view name{};
  // The values the series takes: `count`, or all of them.
  int counted() const { return count < 0 ? static_cast<int>(values.size()) : count; }
};

// A series of points joined by a line, one for each of the first `count`
// values (all of them when left out), over the region's label axis; shown
// in the legend by `name` when the region has more than one series.
struct LineSeries {
  int chart = kChartId;
  int region = 1;
  std::span<const double> values{};
  int count = -1;
  int color = 0;
  int width = 0;  // the line's width in pixels; 0: the component's
  std::string_view name{};
  int counted() const { return count < 0 ? static_cast<int>(values.size()) : count; }
};

class ChartComponent {
 public:
  virtual ~ChartComponent() = default;

  // Creates the chart, replacing a chart of that identifier that is still there.
  virtual Status createChart(const ChartFrame& frame) = 0;
  virtual Status addRegion(const ChartRegion& region) = 0;
  virtual Status addGrid(const ChartGrid& grid) = 0;
  virtual Status addGridlessSeries(const GridlessSeries& series) = 0;
  virtual Status addLegend(const ChartLegend& legend) = 0;
  virtual Status addLabelAxis(const LabelAxis& axis) = 0;
  virtual Status addDataAxis(const DataAxis& axis) = 0;
  virtual Status addBarSeries(const BarSeries& series) = 0;
  virtual Status addLineSeries(const LineSeries& series) = 0;
  // Shows the chart as its parts say. Until then the chart shows nothing.
  virtual Status draw(int chart = kChartId) = 0;
  // Removes the chart from its window.
  virtual Status deleteChart(int chart = kChartId) = 0;
};

}  // namespace fin::charts
