// One window's chart as the chart logic addresses it: the component that
// draws it, the window that hosts it, and whether a call has been made to
// the component. Once one has, whatever it answered, a chart may stand: it
// is deleted ahead of the next one.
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

  // Takes the result of a call. A refused part is not told: the chart
  // shows what the component could draw of data that is sound.
  void keep(const Status&) { called_ = true; }

  // Deletes chart kChartId once any call has been made.
  void deleteStanding() {
    if (called_) keep(component_.deleteChart(kChartId));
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
  bool called_ = false;
  bool making_ = false;
};

}  // namespace fin::charts
