// The charting component as the chart windows speak to it: one call to
// create a chart in a window, calls that add its parts (a region, a grid, a
// series, a legend, axes), one that draws it and one that deletes it.
//
// The calls keep the shape in which the windows make them: a chart is named
// by an identifier (the windows always use kChartId), texts are UTF-8
// strings, values are consecutive doubles, and every call returns an int
// that the caller keeps. The component must accept every call with the
// values the windows pass; the look of the chart is its own.
//
// Conventions of every call:
// - The result is kChartOk on success, otherwise one of the negative codes
//   below; it is never 0, so "a call has been made" reads as a non-zero
//   result (the windows delete a standing chart only then).
// - A numeric argument whose meaning is not stated takes 0 for "the
//   component's own choice". An implementation may ignore an argument; the
//   recording double keeps them all.
// - Region numbers count from 1 in the order regions are added.
// - Colours are Windows colour values (0x00BBGGRR); 0 leaves the colour to
//   the component.
//
// Not thread-safe: a component belongs to one window, on the GUI thread.
#pragma once

#include <span>
#include <string_view>

class QWidget;

namespace fin::charts {

// The identifier every chart window gives its chart.
inline constexpr int kChartId = 10;

// Results of the calls.
inline constexpr int kChartOk = 1;
inline constexpr int kNoSuchChart = -1;   // the identifier names no created chart
inline constexpr int kNoSuchRegion = -2;  // the region number names no region of the chart
inline constexpr int kBadArgument = -3;   // no window, a negative size, fewer values than counted

class ChartComponent {
 public:
  virtual ~ChartComponent() = default;

  // Creates chart `chart` inside `window` at (x, y), `width` by `height`
  // pixels, replacing a chart of that identifier that is still there.
  // `style` 0 is a chart without a frame; any other style frames it.
  // `fontName` is the family of the chart's texts ("" the component's).
  // `options` and `backImage` (a picture behind the chart) are kept for the
  // shape of the call.
  virtual int createChart(QWidget* window, int chart, int x, int y, int width, int height, int backColor, int style,
                          int options, std::string_view backImage, std::string_view fontName) = 0;

  // Adds a region to the chart: the four position values 0 cover the whole
  // chart. The caption is shown above the region; `border` non-zero draws a
  // line around it.
  virtual int addRegion(int chart, int left, int top, int width, int height, std::string_view caption,
                        int border) = 0;

  // Adds a grid to a region: the plot area shows grid lines behind a
  // series with axes. Position values 0 cover the whole region.
  virtual int addGrid(int chart, int region, int backColor, int lineColor, int left, int top, int width,
                      int height) = 0;

  // Adds a series drawn without axes (a pie) of the first `count` values.
  // Its slices take their labels from the region's legend, in order.
  virtual int addGridlessSeries(int chart, int region, std::span<const double> values, int count, int palette,
                                int style, int kind, int alignment, int explode, int valueLabels,
                                int labelPosition, int hatch) = 0;

  // Adds the region's legend: `labels` holds one label after another, each
  // followed by "*" (the last "*" may be missing when the text was cut).
  virtual int addLegend(int chart, int region, std::string_view labels, int alignment, int backColor, int style,
                        int textColor, int fontSize, int bold) = 0;

  // Adds the axis of labels under the bars: `labels` separated by "|", and
  // `axisText` as the axis title.
  virtual int addLabelAxis(int chart, int region, std::string_view labels, int position, int tickCount,
                           int alignment, int fontSize, int textColor, int lineColor, int lineStyle, int options,
                           std::string_view axisText) = 0;

  // Adds the axis of values: from `minimum` to `maximum`, or scaled to the
  // values when both are 0.0; labels with `decimals` decimals followed by
  // `unit`; `axisText` as the axis title.
  virtual int addDataAxis(int chart, int region, int position, double minimum, double maximum, int tickCount,
                          int fontSize, int textColor, int lineColor, int lineStyle, int decimals,
                          std::string_view unit, std::string_view axisText) = 0;

  // Adds a series of bars, one for each of the first `count` values, on the
  // region's label axis; a negative value is a bar below zero. With
  // `valueLabels` non-zero each bar's value can be read from the chart.
  virtual int addBarSeries(int chart, int region, std::span<const double> values, int count, int kind, int style,
                           int lucent, int color, int horizontal, int hatch, int valueLabels, int labelPosition,
                           int options) = 0;

  // Shows the chart as its parts say. Until then the chart shows nothing.
  virtual int draw(int chart) = 0;

  // Removes the chart from its window.
  virtual int deleteChart(int chart) = 0;
};

}  // namespace fin::charts
