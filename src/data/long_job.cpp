// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/long_job.h"

#include <utility>

namespace fin {

Step PhasedJob::stepFor(Budget budget) {
  if (phase_ == Phase::NotStarted) {
    (void)startNow();  // a failure has been told and has ended the job
    if (first_ == FirstSlice::StartsOnly) return step();
  }
  const Deadline until = std::chrono::steady_clock::now() + budget;
  Next next = Next::More;
  do {  // a unit at least, so that every slice moves the job on; a failure has been told and has ended it
    (void)workNow([&](Next& unitNext) {
      Status s = work(until, unitNext);
      next = unitNext;
      return s;
    });
  } while (phase_ == Phase::Working && next == Next::More && std::chrono::steady_clock::now() < until);
  return step();
}

void PhasedJob::cancel() {
  switch (phase_) {
    case Phase::NotStarted: phase_ = Phase::Cancelled; return;
    case Phase::Working:
      phase_ = Phase::Cancelled;
      abandon();
      return;
    case Phase::Done:
      if (dropResult()) phase_ = Phase::Cancelled;
      return;
    case Phase::Failed:
    case Phase::Cancelled: return;
  }
}

Status PhasedJob::startNow() {
  if (phase_ != Phase::NotStarted) return Status::ok();
  phase_ = Phase::Working;
  return settle(begin(), Next::More);
}

// Finishes the work after its last unit; a failure ends the job.
Status PhasedJob::settle(Status status, Next next) {
  if (status && next == Next::Finish) {
    status = finish();
    if (status) phase_ = Phase::Done;
  }
  if (status) return status;
  phase_ = Phase::Failed;
  return failed(std::move(status));
}

Step PhasedJob::step() const {
  const Progress at = progress();
  Step s{.position = at.position, .bound = at.bound};
  if (phase_ == Phase::Done) s.state = Step::State::Done;
  if (phase_ == Phase::Failed || phase_ == Phase::Cancelled) s.state = Step::State::Failed;
  return s;
}

}  // namespace fin
