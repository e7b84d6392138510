// SPDX-License-Identifier: GPL-3.0-or-later
// One window's chart as the chart logic addresses it: the component that
// draws it, the window that hosts it, whether a call has been made to the
// component (once one has, whatever it answered, a chart may stand: it is
// deleted ahead of the next one), and whether a chart is being made.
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

  // The making of the chart is held by one job at a time: false when
  // another holds it (a chart asked for while one is being made).
  bool takeMaking() {
    if (making_) return false;
    making_ = true;
    return true;
  }
  void releaseMaking() { making_ = false; }
  // Why a chart asked for while one is being made is not made.
  static Status alreadyMaking() { return Status::error(Code::Cancelled, "Ya se está generando la gráfica (0)"); }

 private:
  ChartComponent& component_;
  QWidget* window_;
  bool called_ = false;
  bool making_ = false;
};

}  // namespace fin::charts
