// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/csv_export.h"

namespace fin::ui {
namespace {

// Bytes gathered before they go to the file: a few writes per slice.
constexpr size_t kFlushBytes = 1 << 20;

}  // namespace

CsvExport::CsvExport(Messages& messages, std::unique_ptr<ExportRows> rows, std::filesystem::path target,
                     CsvStyle style)
    : messages_(messages), rows_(std::move(rows)), file_(std::move(target)), out_(style) {}

Step CsvExport::step() const {
  Step s{.position = written_, .bound = total_};
  if (outcome_ == Outcome::Written) s.state = Step::State::Done;
  if (outcome_ == Outcome::Failed || outcome_ == Outcome::Cancelled) s.state = Step::State::Failed;
  return s;
}

Step CsvExport::stepFor(Budget budget) {
  if (outcome_ != Outcome::Running) return step();
  const auto until = std::chrono::steady_clock::now() + budget;
  Status s;
  if (!begun_) {
    begun_ = true;
    s = begin();
  }
  bool done = false;
  while (s && !done) {  // a batch at least, so that every slice moves the export on
    s = writeBatch(done);
    if (std::chrono::steady_clock::now() >= until) break;
  }
  if (s && done) s = flush();
  if (s && done) s = file_.commit();
  if (!s) {
    fail(std::move(s));
  } else if (done) {
    outcome_ = Outcome::Written;
  }
  return step();
}

// The temporary file, the byte-order mark and the titles.
Status CsvExport::begin() {
  FIN_RETURN_IF_ERROR(file_.open());
  out_.bytes() += CsvWriter::kByteOrderMark;
  for (const std::string& title : rows_->titles()) out_.text(title);
  out_.endRow();
  return rows_->start(total_);
}

Status CsvExport::writeBatch(bool& done) {
  FIN_RETURN_IF_ERROR(rows_->write(out_, kBatchRows, done));
  written_ = out_.rows() - 1;  // the titles are not a row of the export
  if (out_.bytes().size() >= kFlushBytes) return flush();
  return Status::ok();
}

Status CsvExport::flush() {
  FIN_RETURN_IF_ERROR(file_.append(out_.bytes()));
  out_.bytes().clear();
  return Status::ok();
}

// A read failure has been shown by the access object; a file that could
// not be written is told here.
void CsvExport::fail(Status why) {
  file_.abandon();
  outcome_ = Outcome::Failed;
  failure_ = std::move(why);
  if (failure_.reported()) return;
  MessageArgs args;
  args.file = file_.target().string();
  args.errorText = failure_.errorText();
  (void)messages_.raise(msg::ExportFailed, args);
  failure_.markReported();
}

void CsvExport::cancel() {
  if (outcome_ != Outcome::Running) return;
  file_.abandon();
  outcome_ = Outcome::Cancelled;
}

}  // namespace fin::ui
