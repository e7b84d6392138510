// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/csv_export.h"

namespace fin::ui {
namespace {

// Bytes gathered before they go to the file: a few writes per slice.
constexpr size_t kFlushBytes = 1 << 20;

}  // namespace

CsvExport::CsvExport(Messages& messages, std::unique_ptr<ExportRows> rows, std::filesystem::path target,
                     CsvStyle style)
    : PhasedJob(FirstSlice::StartsAndWorks),
      messages_(messages),
      rows_(std::move(rows)),
      file_(std::move(target)),
      out_(style) {}

CsvExport::Outcome CsvExport::outcome() const {
  switch (phase()) {
    case Phase::Done: return Outcome::Written;
    case Phase::Failed: return Outcome::Failed;
    case Phase::Cancelled: return Outcome::Cancelled;
    case Phase::NotStarted:
    case Phase::Working: break;
  }
  return Outcome::Running;
}

// The temporary file, the byte-order mark and the titles.
Status CsvExport::begin() {
  FIN_RETURN_IF_ERROR(file_.open());
  out_.bytes() += CsvWriter::kByteOrderMark;
  for (const std::string& title : rows_->titles()) out_.text(title);
  out_.endRow();
  return rows_->start(total_);
}

// A batch of rows, gathered and written to the file a few times a slice.
Status CsvExport::work(Deadline, Next& next) {
  bool done = false;
  FIN_RETURN_IF_ERROR(rows_->write(out_, kBatchRows, done));
  written_ = out_.rows() - 1;  // the titles are not a row of the export
  next = done ? Next::Finish : Next::More;
  if (out_.bytes().size() >= kFlushBytes) return flush();
  return Status::ok();
}

// The last bytes, then the file takes its name.
Status CsvExport::finish() {
  FIN_RETURN_IF_ERROR(flush());
  return file_.commit();
}

Status CsvExport::flush() {
  FIN_RETURN_IF_ERROR(file_.append(out_.bytes()));
  out_.bytes().clear();
  return Status::ok();
}

// A read failure has been shown by the access object; a file that could
// not be written is told here.
Status CsvExport::failed(Status why) {
  file_.abandon();
  failure_ = std::move(why);
  if (failure_.reported()) return failure_;
  MessageArgs args;
  args.file = file_.target().string();
  args.errorText = failure_.errorText();
  (void)messages_.raise(msg::ExportFailed, args);
  failure_.markReported();
  return failure_;
}

void CsvExport::abandon() { file_.abandon(); }

}  // namespace fin::ui
