// SPDX-License-Identifier: GPL-3.0-or-later
// The making of one chart a slice at a time (a PhasedJob, data/long_job.h):
// a chart window's runner steps it, so that the window keeps drawing, shows
// the job's notice and progress and hears "Cancelar"; makeChart() runs one
// to its end where no window waits on it.
//
// What every chart's job shares: its first slice only takes the making of
// the chart (so that the window shows the notice or the bar before the
// read) — or, when another job of the same chart holds it, fails with
// Cancelled and leaves that one untouched. A failure rolls back what the
// chart had begun and takes the standing chart down, so that none shows
// data it was not made from; a cancel rolls back and leaves the chart
// before. Either way, and once drawn, the making is let go.
#pragma once

#include <optional>

#include "charts/chart_host.h"
#include "charts/period_reader.h"
#include "data/long_job.h"
#include "data/status.h"

namespace fin::charts {

class ChartJob : public PhasedJob {
 public:
  // Once the job has ended: ok when the chart is drawn; otherwise why not
  // (a failure, already shown; Cancelled for a cancelled job or a chart
  // asked for while another was being made).
  const Status& status() const;

 protected:
  // REQUIRES: `host` outlives the job.
  explicit ChartJob(ChartHost& host) : PhasedJob(FirstSlice::StartsOnly), host_(host) {}

  // The chart's own start, once the job holds the making.
  virtual Status beginChart() { return Status::ok(); }
  // The chart's own end after its last unit (its drawing).
  virtual Status finishChart() { return Status::ok(); }
  // Undoes what the chart had begun besides its read (a transaction).
  virtual void rollBack() {}

  ChartHost& host_;
  std::optional<PeriodRead> period_;  // the register's read, while it lasts

 private:
  Status begin() final;
  Status finish() final;
  Status failed(Status why) final;
  void abandon() final;
  void letGoOfMaking();

  Status status_;
  bool making_ = false;
};

}  // namespace fin::charts
