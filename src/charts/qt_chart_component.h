// The chart component drawn with Qt Charts: each chart is a QChartView
// placed at its pixel rectangle inside the window given to createChart (a
// child of it), holding one QChart built at draw() from the parts added.
//
// What it draws:
// - one region per chart, covering the whole chart: its caption is the
//   chart's title, its border a line around the chart; a second region is
//   refused (kBadArgument);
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

  // The view of a created chart, or nullptr: for windows that lay it out
  // and for tests that inspect what was drawn.
  QChartView* view(int chart) const;

  // The parts added to a chart, kept until draw() builds the QChart from them.
  struct Region;
  struct Chart;

 private:
  Chart* find(int chart) const;
  Region* findRegion(int chart, int region) const;
  // The result of a call that names a region findRegion() did not find.
  int missing(int chart) const;

  std::map<int, std::unique_ptr<Chart>> charts_;
};

// The component a chart window draws with: a QtChartComponent unless a test
// installed a factory of its own.
std::unique_ptr<ChartComponent> newChartComponent();
// Installs the factory newChartComponent() uses; an empty one restores Qt's.
void setChartComponentFactory(std::function<std::unique_ptr<ChartComponent>()> factory);

}  // namespace fin::charts
