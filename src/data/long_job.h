// SPDX-License-Identifier: GPL-3.0-or-later
// Work too long to be done between two turns of a window's event loop (a
// rebuild of derived amounts, the walk of a report, the reading of a chart's
// period), done a slice at a time so that the window keeps drawing, shows
// how far the work is and hears "Cancelar" in between.
//
// A job knows nothing of windows: it is given a budget of time, works about
// that long and says where it stands. The window frame's runner
// (ui/job_runner.h) steps it from the event loop; tests, benchmarks and
// tools without a window may step it themselves (runToEnd). Every job of
// the program is built on one skeleton, PhasedJob below, which holds the
// slice loop and where the job stands. No Qt.
#pragma once

#include <chrono>
#include <cstdint>
#include <utility>

#include "data/status.h"

namespace fin {

// Where a job stands after a slice.
struct Step {
  enum class State : uint8_t {
    Running,  // more slices to go
    Done,     // the work is complete; the job holds its result
    Failed,   // the work stopped; the failure has been shown to the user
  };
  State state = State::Running;
  // How far the work is through its current pass, and that pass's size,
  // as a progress bar shows them; each pass may start again from 0.
  int64_t position = 0;
  int64_t bound = 0;

  bool running() const { return state == State::Running; }
};

class LongJob {
 public:
  using Budget = std::chrono::steady_clock::duration;

  virtual ~LongJob() = default;

  // Works for about `budget` (a slice may pass it by one batch of rows) and
  // says where the job stands. The first slice starts the work. Once the
  // job is done or failed, a further slice does nothing and says so again.
  virtual Step stepFor(Budget budget) = 0;

  // Abandons the work: what it had begun and not completed is undone (a
  // write transaction rolled back, no pages kept, nothing drawn), and the
  // tables it opened are let go. The user is not told: they asked for it.
  // No slice follows. Once the job is done, what it stored or drew stays;
  // a result it only holds for its caller (a report's pages) may be let go.
  virtual void cancel() = 0;
};

// The skeleton of a long job, with the budget loop written once. A job says
// what its start, one unit of its work and its finish are; the skeleton runs
// them slice by slice and keeps where the job stands (phase()):
//   - the first slice starts the work (begin()); it goes on to work in the
//     same slice unless the job asks for a first slice that only starts
//     (so that a window shows the job's notice and its bar at 0 first);
//   - a slice works one unit (work()) at least, and more while its budget
//     lasts, unless a unit asks that the next one wait for the next slice
//     (a pass ended, a page to show);
//   - after the last unit, finish() completes the work (a commit, the last
//     page, the drawing) and the job is Done.
// A failure of begin(), work() or finish() ends the job Failed through
// failed(), which undoes what was begun and tells the user. cancel() ends a
// started job Cancelled through abandon(); one not yet started holds nothing
// and just ends. Once the job has ended no hook runs again (but
// dropResult(), below) and a further slice says the same again.
class PhasedJob : public LongJob {
 public:
  enum class Phase : uint8_t {
    NotStarted,  // no slice yet: the job holds nothing
    Working,     // started; units to go
    Done,        // finished: the job holds its result
    Failed,      // ended by a failure: undone, the user told
    Cancelled,   // ended by cancel(): undone, nothing told
  };

  Step stepFor(Budget budget) final;
  // Ends the job as above; a job already done keeps what it stored, but may
  // let go of a result it only held for its caller (dropResult()), and is
  // then Cancelled.
  void cancel() final;

  Phase phase() const { return phase_; }
  bool ended() const { return phase_ == Phase::Done || phase_ == Phase::Failed || phase_ == Phase::Cancelled; }

 protected:
  using Deadline = std::chrono::steady_clock::time_point;

  enum class FirstSlice : uint8_t {
    StartsOnly,      // the first slice only begins: a window shows the job before its work
    StartsAndWorks,  // the first slice begins and goes on to work
  };

  // What follows a unit of work.
  enum class Next : uint8_t {
    More,       // more units; the slice goes on while its budget lasts
    NextSlice,  // more units, from the next slice on
    Finish,     // it was the last unit: finish() follows at once
  };

  // Where the job is, as a progress bar shows it.
  struct Progress {
    int64_t position = 0;
    int64_t bound = 0;
  };

  explicit PhasedJob(FirstSlice first) : first_(first) {}

  // Takes what the work needs (opens tables, begins a transaction).
  virtual Status begin() = 0;
  // One unit of the work: a batch of rows, or a read until `until`, when
  // the slice's budget is spent. Sets `next`.
  virtual Status work(Deadline until, Next& next) = 0;
  // Completes the work after its last unit.
  virtual Status finish() { return Status::ok(); }
  // `why` ended the job: undoes what was begun and tells the user (unless
  // `why` was told already). Returns the failure as the job ends with it.
  virtual Status failed(Status why) { return why; }
  // cancel() of a started job: undoes what was begun; nothing is told.
  virtual void abandon() {}
  // cancel() of a job done: lets go of a result held only for the caller;
  // true when there was one, and the job is then Cancelled.
  virtual bool dropResult() { return false; }
  // The position and bound of the current pass.
  virtual Progress progress() const = 0;

  // For a job with a face of its own besides its slices (a rebuild run to
  // its end with steps of its own size): the first slice's begin(), and one
  // unit of the job's own run under the skeleton's rules (finish() after the
  // last, failed() on a failure). Each returns the failure the job ended
  // with, and does nothing once the job has ended (or, for startNow(), has
  // begun).
  Status startNow();
  template <typename Unit>  // Status unit(Next& next)
  Status workNow(Unit&& unit);

 private:
  Step step() const;
  Status settle(Status status, Next next);

  const FirstSlice first_;
  Phase phase_ = Phase::NotStarted;
};

template <typename Unit>
Status PhasedJob::workNow(Unit&& unit) {
  if (phase_ != Phase::Working) return Status::ok();
  Next next = Next::More;
  Status s = unit(next);
  return settle(std::move(s), next);
}

// Steps `job` until it is done or failed, without pause, and returns its last
// step: for work run where no window is waiting on it.
inline Step runToEnd(LongJob& job) {
  Step step;
  do step = job.stepFor(std::chrono::hours(1));
  while (step.running());
  return step;
}

}  // namespace fin
