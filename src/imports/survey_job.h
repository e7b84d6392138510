// SPDX-License-Identifier: GPL-3.0-or-later
// A whole-file survey of a statement (statements::CsvSurvey, QifSurvey) read
// as a long job (a PhasedJob, data/long_job.h), a megabyte at a time, so
// that a window shows how far it is and the user may cancel it. No Qt.
#pragma once

#include <cstdint>

#include "data/long_job.h"
#include "data/status.h"

namespace fin::imports {

// REQUIRES: `survey` outlives the job.
template <typename Survey>
class SurveyJob final : public PhasedJob {
 public:
  explicit SurveyJob(Survey& survey) : PhasedJob(FirstSlice::StartsAndWorks), survey_(survey) {}

 private:
  static constexpr int64_t kBytesPerUnit = 1 << 20;

  Status begin() override { return Status::ok(); }
  Status work(Deadline, Next& next) override {
    const bool more = !survey_.done() && survey_.advance(kBytesPerUnit);
    next = more ? Next::More : Next::Finish;
    return Status::ok();
  }
  Progress progress() const override { return {.position = survey_.bytesRead(), .bound = survey_.totalBytes()}; }

  Survey& survey_;
};

}  // namespace fin::imports
