// One window's chart as the chart logic addresses it: the component that
// draws it, the window that hosts it, and the result of the most recent call
// to the component. That result decides whether a chart stands: the chart
// before is deleted ahead of the next one only when it is non-zero.
#pragma once

#include "charts/chart_component.h"
#include "data/status.h"

namespace fin::charts {

class ChartHost {
 public:
  // Neither the component nor the window is owned; both outlive the host.
  ChartHost(ChartComponent& component, QWidget* window) : component_(component), window_(window) {}

  ChartComponent& component() { return component_; }
  QWidget* window() const { return window_; }

  // Keeps the result of a call.
  void keep(int result) { result_ = result; }

  // Deletes chart kChartId when the most recent call's result is non-zero.
  void deleteStanding() {
    if (result_ != 0) keep(component_.deleteChart(kChartId));
  }

  // Runs `make` (a chart's making, returning its Status) unless one is being
  // made already: a callback of that one asking for another gets Cancelled.
  template <typename Make>
  Status makeOnce(Make&& make) {
    if (making_) return Status::error(Code::Cancelled, "Ya se está generando la gráfica (0)");
    making_ = true;
    Status s = make();
    making_ = false;
    return s;
  }

 private:
  ChartComponent& component_;
  QWidget* window_;
  int result_ = 0;
  bool making_ = false;
};

}  // namespace fin::charts
