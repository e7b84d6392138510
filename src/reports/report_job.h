// SPDX-License-Identifier: GPL-3.0-or-later
// The walk of one report: reads its table in the order of its key and lays
// the records out into pages, a slice at a time (a LongJob, data/long_job.h),
// so that the window showing the progress stays responsive and its
// "Cancelar" is heard between slices. The window's runner (ui/job_runner.h)
// steps it at the pace below; each step's position is the percentage read,
// out of 100.
//
// The pages can be shown before the walk ends: document() gives them from
// the moment page 1 is finished (the slice that finishes it ends there, so
// the preview opens at once), and later slices append the next ones.
//
// Once the job is done, outcome() says how it ended:
//   Ready      every page is laid out and the document is complete; the
//              tables are closed again.
//   NoRecords  no detail band printed: the key holds no record or, for a
//              report over a range of dates, none of them lies in the range.
//              The caller shows message 25 ("No hay Registros"). No page was
//              ever finished, so no preview had opened.
// and when it failed:
//   Failed     a read failed; the access object has already shown the
//              failure (message 1, or the open messages) and failure() holds
//              it. The document never becomes complete and the job lets it
//              go: a preview that holds it shows an incomplete report.
// After cancel(), it is Cancelled: the job lets its pages go, the tables closed.
//
// The walk reads through one cursor of the table's read face (one prepared
// statement stepped from slice to slice, data/store/store_cursor.h) and decodes
// only the fields the declaration reads (fieldsRead), without touching the
// access object's record buffer (the caller's window keeps its record), with
// quick-scan on for the walk. The records read are formatted into the pages
// as they are read, so the preview never reads the table again.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/access/context.h"
#include "data/codecs/date.h"
#include "data/long_job.h"
#include "data/store/position.h"
#include "data/codecs/record.h"
#include "data/status.h"
#include "data/store/store_cursor.h"
#include "data/store/store_file.h"
#include "reports/key_progress.h"
#include "reports/paginator.h"
#include "reports/report_decl.h"
#include "reports/report_document.h"

namespace fin::reports {


// The dates of a report over a range (ReporteOperaciones and
// ReporteOperacionesEgresos), both included; a blank date is day 0. Other
// reports ignore them.
struct ReportRange {
  Date initial;
  Date final;
};

class ReportJob final : public PhasedJob {
 public:
  enum class Outcome { Running, Ready, NoRecords, Cancelled, Failed };

  // The pace of a walk in its window: a slice starts every 0.1 s and takes
  // up to 90 ms of it.
  static constexpr std::chrono::milliseconds kTick{100};
  static constexpr std::chrono::milliseconds kSlice{90};

  // The pages are laid out for `paper`.
  // REQUIRES: `decl` is sound and outlives the job; `context` outlives the job.
  ReportJob(Context& context, const ReportDecl& decl, ReportRange range = {}, Paper paper = kLetter);
  ~ReportJob() override;

  // The slices (PhasedJob): the first opens the report's tables and takes
  // GLO:NOMBRE and GLO:FECHA; each reads rows until its budget is spent or
  // page 1 has just been finished. Done once the outcome is Ready or
  // NoRecords. cancel() abandons a running walk: the tables are closed, no
  // pages are kept. A walk just ended Ready lets its pages go as well (and
  // is Cancelled); after any other outcome, nothing.

  Outcome outcome() const;
  int percent() const { return percent_; }
  // The pages: null until page 1 is finished; then the document, growing
  // while the outcome is Running and complete once it is Ready; null again
  // after Failed or Cancelled.
  std::shared_ptr<const ReportDocument> document() const { return document_; }
  // The failure, once the outcome is Failed (already shown to the user).
  const Status& failure() const { return failure_; }

 private:
  Status begin() override;
  Status work(Deadline until, Next& next) override;
  Status finish() override;
  Status failed(Status why) override;
  void abandon() override;
  bool dropResult() override;
  Progress progress() const override { return {.position = percent_, .bound = 100}; }

  void open();
  Status prepare();
  Status readEnds(Record& first, Record& last, bool& empty);
  Status readUntil(Deadline until, bool& more);
  void consume(const Record& record);
  void printDetail(const Record& record);
  bool printable(const Record& record) const;
  Record lookupRecord(const Record& record);
  void closeWalk();

  bool walkIsPositioned() const;

  Context& context_;
  const ReportDecl& decl_;
  ReportRange range_;
  Paper paper_;
  bool noRecords_ = false;  // done without a detail band printed
  int percent_ = 0;
  Status failure_;
  std::shared_ptr<const ReportDocument> document_;

  // The walk.
  std::vector<uint16_t> fields_;  // what it decodes of each record
  std::unique_ptr<TablesInUse> tables_;
  std::unique_ptr<StoreCursor> cursor_;
  bool quickScanBefore_ = false;
  bool stopped_ = false;  // the walk passed the end of its range
  Record scratch_;
  std::optional<KeyProgress> progress_;
  std::unique_ptr<Paginator> paginator_;

  // The group being read: its value of the group field, and whether its header printed.
  std::optional<std::string> group_;
  bool groupPrinted_ = false;
};

}  // namespace fin::reports
