// SPDX-License-Identifier: GPL-3.0-or-later
// Work too long to be done between two turns of a window's event loop (a
// rebuild of derived amounts, the walk of a report, the reading of a chart's
// period), done a slice at a time so that the window keeps drawing, shows
// how far the work is and hears "Cancelar" in between.
//
// A job knows nothing of windows: it is given a budget of time, works about
// that long and says where it stands. The window frame's runner
// (ui/job_runner.h) steps it from the event loop; tests, benchmarks and
// tools without a window may step it themselves (runToEnd). No Qt.
#pragma once

#include <chrono>
#include <cstdint>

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

// Steps `job` until it is done or failed, without pause, and returns its last
// step: for work run where no window is waiting on it.
inline Step runToEnd(LongJob& job) {
  Step step;
  do step = job.stepFor(std::chrono::hours(1));
  while (step.running());
  return step;
}

}  // namespace fin
