// SPDX-License-Identifier: GPL-3.0-or-later
// The making of one chart a slice at a time (a LongJob, data/long_job.h):
// a chart window's runner steps it, so that the window keeps drawing, shows
// the job's notice and progress and hears "Cancelar"; makeChart() runs one
// to its end where no window waits on it.
#pragma once

#include "data/long_job.h"
#include "data/status.h"

namespace fin::charts {

class ChartJob : public LongJob {
 public:
  // Once the job has ended: ok when the chart is drawn; otherwise why not
  // (a failure, already shown; Cancelled for a cancelled job or a chart
  // asked for while another was being made).
  const Status& status() const { return status_; }

 protected:
  Status status_;
};

}  // namespace fin::charts
