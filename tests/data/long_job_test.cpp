// SPDX-License-Identifier: GPL-3.0-or-later
// The skeleton every long job is built on: which of a job's own steps run in
// which slice, and where the job stands after a failure or a cancel.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "data/long_job.h"

namespace fin {
namespace {

using namespace std::chrono_literals;

// A job of `units` units whose steps say what they did, in order, and whose
// failures come where a test puts them.
class ScriptedJob final : public PhasedJob {
 public:
  using PhasedJob::FirstSlice;

  ScriptedJob(FirstSlice first, int units) : PhasedJob(first), units_(units) {}

  std::vector<std::string> did;
  bool failBegin = false;
  int failAtUnit = -1;  // the unit that fails, or none
  bool failFinish = false;
  int pauseAfterUnit = -1;  // the unit after which the next waits for the next slice
  bool holdsResult = false;

 private:
  Status begin() override {
    did.push_back("begin");
    return failBegin ? Status::error(Code::Failed, "begin") : Status::ok();
  }
  Status work(Deadline, Next& next) override {
    const int unit = done_++;
    did.push_back("unit " + std::to_string(unit));
    if (unit == failAtUnit) return Status::error(Code::Failed, "unit");
    next = done_ == units_ ? Next::Finish : unit == pauseAfterUnit ? Next::NextSlice : Next::More;
    return Status::ok();
  }
  Status finish() override {
    did.push_back("finish");
    holdsResult = !failFinish;
    return failFinish ? Status::error(Code::Failed, "finish") : Status::ok();
  }
  Status failed(Status why) override {
    did.push_back("failed: " + why.errorText());
    return why;
  }
  void abandon() override { did.push_back("abandon"); }
  bool dropResult() override {
    did.push_back("drop");
    return std::exchange(holdsResult, false);
  }
  Progress progress() const override { return {.position = done_, .bound = units_}; }

  int units_;
  int done_ = 0;
};

using Did = std::vector<std::string>;

TEST(PhasedJob, AFirstSliceThatOnlyStartsLeavesTheWorkToTheNext) {
  ScriptedJob job(ScriptedJob::FirstSlice::StartsOnly, 3);
  Step step = job.stepFor(1h);
  EXPECT_TRUE(step.running());
  EXPECT_EQ(job.did, (Did{"begin"}));
  step = job.stepFor(1h);
  EXPECT_EQ(step.state, Step::State::Done);
  EXPECT_EQ(step.position, 3);
  EXPECT_EQ(step.bound, 3);
  EXPECT_EQ(job.did, (Did{"begin", "unit 0", "unit 1", "unit 2", "finish"}));
  EXPECT_EQ(job.phase(), PhasedJob::Phase::Done);
}

// However short the budget, a slice works one unit, so every slice moves
// the job on; a unit that asks for the next slice ends its own.
TEST(PhasedJob, ASliceWorksAUnitAtLeastAndStopsWhereAUnitAsksForTheNextSlice) {
  ScriptedJob job(ScriptedJob::FirstSlice::StartsAndWorks, 4);
  job.pauseAfterUnit = 1;
  EXPECT_TRUE(job.stepFor(1h).running());
  EXPECT_EQ(job.did, (Did{"begin", "unit 0", "unit 1"}));
  EXPECT_TRUE(job.stepFor(0ms).running());
  EXPECT_EQ(job.did.back(), "unit 2");
  EXPECT_EQ(job.stepFor(0ms).state, Step::State::Done);
  EXPECT_EQ(job.did, (Did{"begin", "unit 0", "unit 1", "unit 2", "unit 3", "finish"}));
}

// Wherever the job fails, it is undone and told once, ends Failed, and no
// step of its own runs again however often it is stepped or cancelled.
TEST(PhasedJob, AFailureAnywhereEndsTheJobOnceAndNothingRunsAfter) {
  struct Case {
    const char* name;
    bool failBegin;
    int failAtUnit;
    bool failFinish;
    Did did;
  };
  const Case cases[] = {
      {"begin", true, -1, false, {"begin", "failed: begin"}},
      {"a unit", false, 1, false, {"begin", "unit 0", "unit 1", "failed: unit"}},
      {"finish", false, -1, true, {"begin", "unit 0", "unit 1", "finish", "failed: finish"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedJob job(ScriptedJob::FirstSlice::StartsAndWorks, 2);
    job.failBegin = c.failBegin;
    job.failAtUnit = c.failAtUnit;
    job.failFinish = c.failFinish;
    EXPECT_EQ(job.stepFor(1h).state, Step::State::Failed);
    EXPECT_EQ(job.stepFor(1h).state, Step::State::Failed);
    job.cancel();
    EXPECT_EQ(job.phase(), PhasedJob::Phase::Failed);
    EXPECT_EQ(job.did, c.did);
  }
}

TEST(PhasedJob, ACancelUndoesOnlyAJobThatHasBegun) {
  ScriptedJob notStarted(ScriptedJob::FirstSlice::StartsOnly, 2);
  notStarted.cancel();
  EXPECT_EQ(notStarted.phase(), PhasedJob::Phase::Cancelled);
  EXPECT_EQ(notStarted.stepFor(1h).state, Step::State::Failed);
  EXPECT_TRUE(notStarted.did.empty()) << "it held nothing: nothing to undo, nothing begun after";

  ScriptedJob working(ScriptedJob::FirstSlice::StartsOnly, 2);
  (void)working.stepFor(1h);
  working.cancel();
  working.cancel();
  EXPECT_EQ(working.phase(), PhasedJob::Phase::Cancelled);
  EXPECT_EQ(working.stepFor(1h).state, Step::State::Failed);
  EXPECT_EQ(working.did, (Did{"begin", "abandon"}));
}

// A job done keeps what it stored; a result held only for its caller is let
// go, and only then does the job count as cancelled.
TEST(PhasedJob, ACancelAfterTheEndLetsGoOfAResultHeldForTheCallerOnly) {
  ScriptedJob holding(ScriptedJob::FirstSlice::StartsAndWorks, 1);
  ASSERT_EQ(holding.stepFor(1h).state, Step::State::Done);
  holding.cancel();
  EXPECT_EQ(holding.phase(), PhasedJob::Phase::Cancelled);
  EXPECT_FALSE(holding.holdsResult);

  ScriptedJob stored(ScriptedJob::FirstSlice::StartsAndWorks, 1);
  ASSERT_EQ(stored.stepFor(1h).state, Step::State::Done);
  stored.holdsResult = false;  // all it did is stored
  stored.cancel();
  EXPECT_EQ(stored.phase(), PhasedJob::Phase::Done);
  EXPECT_EQ(stored.did, (Did{"begin", "unit 0", "finish", "drop"})) << "never abandoned";
}

}  // namespace
}  // namespace fin
