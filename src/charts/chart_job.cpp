// SPDX-License-Identifier: GPL-3.0-or-later
#include "charts/chart_job.h"

#include <utility>

namespace fin::charts {

const Status& ChartJob::status() const {
  static const Status cancelled = Status::error(Code::Cancelled, "Gráfica cancelada");
  return phase() == Phase::Cancelled ? cancelled : status_;
}

Status ChartJob::begin() {
  if (!host_.takeMaking()) return ChartHost::alreadyMaking();  // the job under way goes on untouched
  making_ = true;
  return beginChart();
}

Status ChartJob::finish() {
  FIN_RETURN_IF_ERROR(finishChart());
  letGoOfMaking();
  return Status::ok();
}

Status ChartJob::failed(Status why) {
  if (making_) {
    rollBack();
    host_.deleteStanding();
    letGoOfMaking();
  }
  status_ = std::move(why);
  return status_;
}

void ChartJob::abandon() {
  rollBack();
  letGoOfMaking();
}

void ChartJob::letGoOfMaking() {
  host_.releaseMaking();
  making_ = false;
  period_.reset();
}

}  // namespace fin::charts
