// SPDX-License-Identifier: GPL-3.0-or-later
// Writing rows (ui/export_rows.h) to a CSV file as a long job
// (data/long_job.h), a batch of rows at a time, so that a window shows how
// far it is and hears "Cancelar" in between; the command line runs it to
// its end. Plain C++ (no Qt).
//
// The file is written whole before it takes its name (durable::StagedFile):
// the rows go to a temporary file beside it, which replaces the target once
// the last row is on the disk. A failure or a cancel leaves no file behind:
// the target stays as it was, absent or with its former contents.
//
// Once the job has ended, outcome() says how:
//   Written    every row is in the file.
//   Failed     the file could not be written (message 59, saying why, has
//              been raised) or a read failed (the access object showed it);
//              failure() holds the reason.
//   Cancelled  cancel() was called before the file was complete.
#pragma once

#include <filesystem>
#include <memory>

#include "data/recovery/durable_file.h"
#include "data/long_job.h"
#include "data/schema/messages.h"
#include "data/status.h"
#include "ui/csv_writer.h"
#include "ui/export_rows.h"

namespace fin::ui {

class CsvExport final : public PhasedJob {
 public:
  enum class Outcome { Running, Written, Failed, Cancelled };

  // Rows read and written in one go; a slice writes batches until its budget is spent.
  static constexpr int kBatchRows = 1000;

  // REQUIRES: `messages` and whatever `rows` reads outlive the job.
  CsvExport(Messages& messages, std::unique_ptr<ExportRows> rows, std::filesystem::path target, CsvStyle style);

  // The slices (PhasedJob): the first creates the temporary file, writes the
  // titles and goes on to the rows; each writes at least one batch of rows,
  // and more while its budget lasts. The step's position is the rows
  // written, out of those the rows said would follow. A cancel of an export
  // still running removes the temporary file; a file already complete stays.

  Outcome outcome() const;
  int64_t rowsWritten() const { return written_; }
  const std::filesystem::path& target() const { return file_.target(); }
  const Status& failure() const { return failure_; }

 private:
  Status begin() override;
  Status work(Deadline until, Next& next) override;
  Status finish() override;
  Status failed(Status why) override;
  void abandon() override;
  Progress progress() const override { return {.position = written_, .bound = total_}; }

  Status flush();

  Messages& messages_;
  std::unique_ptr<ExportRows> rows_;
  durable::StagedFile file_;
  CsvWriter out_;
  Status failure_;
  int64_t written_ = 0;
  int64_t total_ = 0;
};

}  // namespace fin::ui
