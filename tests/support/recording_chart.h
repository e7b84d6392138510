// The test double of the chart component: records every call with all its
// arguments, in order, and answers each with a result the test chooses.
//
// A call is kept as its text, written as the call would be written:
//   createChart(window, 10, 2, 2, 784, 448, 0, 3, 0, "", "")
//   addGridlessSeries(10, 1, [1500, 0, -2.5], 3, 0, 0, 53, 0, -2, 1, 1, 0)
// Texts are quoted, values are a list of their shortest exact decimal forms,
// and the window handle reads "window" (or "null"); the handle itself is
// kept in windows().
#pragma once

#include <string>
#include <vector>

#include "charts/chart_component.h"

namespace fin::test {

class RecordingChart : public charts::ChartComponent {
 public:
  int createChart(QWidget* window, int chart, int x, int y, int width, int height, int backColor, int style,
                  int options, std::string_view backImage, std::string_view fontName) override;
  int addRegion(int chart, int left, int top, int width, int height, std::string_view caption, int border) override;
  int addGrid(int chart, int region, int backColor, int lineColor, int left, int top, int width,
              int height) override;
  int addGridlessSeries(int chart, int region, std::span<const double> values, int count, int palette, int style,
                        int kind, int alignment, int explode, int valueLabels, int labelPosition,
                        int hatch) override;
  int addLegend(int chart, int region, std::string_view labels, int alignment, int backColor, int style,
                int textColor, int fontSize, int bold) override;
  int addLabelAxis(int chart, int region, std::string_view labels, int position, int tickCount, int alignment,
                   int fontSize, int textColor, int lineColor, int lineStyle, int options,
                   std::string_view axisText) override;
  int addDataAxis(int chart, int region, int position, double minimum, double maximum, int tickCount, int fontSize,
                  int textColor, int lineColor, int lineStyle, int decimals, std::string_view unit,
                  std::string_view axisText) override;
  int addBarSeries(int chart, int region, std::span<const double> values, int count, int kind, int style,
                   int lucent, int color, int horizontal, int hatch, int valueLabels, int labelPosition,
                   int options) override;
  int draw(int chart) override;
  int deleteChart(int chart) override;

  // The calls made so far, as texts, in order.
  const std::vector<std::string>& calls() const { return calls_; }
  // The window handles given to createChart, in order.
  const std::vector<const QWidget*>& windows() const { return windows_; }
  void clear() {
    calls_.clear();
    windows_.clear();
  }

  // What every call answers from now on (charts::kChartOk at first).
  void answer(int result) { result_ = result; }

  // Values as a call shows them: "[1500.0, 12.34, -0.5]".
  static std::string valuesText(std::span<const double> values);

 private:
  int record(std::string call);

  std::vector<std::string> calls_;
  std::vector<const QWidget*> windows_;
  int result_ = charts::kChartOk;
};

}  // namespace fin::test
