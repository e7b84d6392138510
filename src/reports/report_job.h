// The walk of one report: reads its table in the order of its key and lays
// the records out into pages, in slices driven by a timer that fires every
// 0.1 s, so that the window showing the progress stays responsive and its
// "Cancelar" is heard between slices.
//
// Use (on the GUI thread, with an event loop running):
//   ReportJob job(context, declOf(Report::ReporteCXC));
//   connect(&job, &ReportJob::progressed, ...);   // 0-100
//   connect(&job, &ReportJob::finished, ...);     // one outcome, once
//   job.start();
// then, on Outcome::Ready, job.document() holds the pages. Every outcome
// arrives through finished(), from the event loop — never inside start().
// A receiver may call cancel() from progressed(); a job is deleted with
// deleteLater() from inside its own signals, never with delete.
//
// Outcomes:
//   Ready      the pages are laid out; the tables are closed again.
//   NoRecords  no detail band printed: the key holds no record or, for a
//              report over a range of dates, none of them lies in the range.
//              The caller shows message 25 ("No hay Registros").
//   Cancelled  cancel() was called: no pages.
//   Failed     a read failed; the access object has already shown the
//              failure (message 1, or the open messages) and failure() holds
//              it. No pages: a half report is never shown.
//
// The walk reads through the table's access object without touching its
// record buffer (the caller's window keeps its record), with quick-scan on
// for the walk. The records read are formatted into the pages as they are
// read, so the preview never reads the table again.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <memory>
#include <optional>
#include <string>

#include "data/context.h"
#include "data/date.h"
#include "data/position.h"
#include "data/record.h"
#include "data/status.h"
#include "data/store_file.h"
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

class ReportJob : public QObject {
  Q_OBJECT

 public:
  enum class Outcome { Running, Ready, NoRecords, Cancelled, Failed };

  // Time between two slices of the walk, and the time a slice may take.
  static constexpr int kTickMs = 100;
  static constexpr int kSliceMs = 90;

  // The pages are laid out for `paper`.
  // REQUIRES: `decl` is sound and outlives the job; `context` outlives the job.
  ReportJob(Context& context, const ReportDecl& decl, ReportRange range = {}, Paper paper = kLetter,
            QObject* parent = nullptr);
  ~ReportJob() override;

  // Opens the report's tables and starts the walk. GLO:NOMBRE and GLO:FECHA
  // are taken now. Call once.
  void start();
  // Abandons a running walk: finished(Cancelled) is emitted before this
  // returns, the tables are closed, no pages are kept. Nothing when not running.
  void cancel();

  Outcome outcome() const { return outcome_; }
  int percent() const { return percent_; }
  // The pages, once the outcome is Ready; null otherwise.
  std::shared_ptr<const ReportDocument> document() const { return document_; }
  // The failure, once the outcome is Failed (already shown to the user).
  const Status& failure() const { return failure_; }

 signals:
  void progressed(int percent);
  void finished(fin::reports::ReportJob::Outcome outcome);

 private:
  void tick();
  Status prepare();
  Status scanWalk(const Position* after, Record& scratch, const StoreFile::Visitor& visit);
  Status readEnds(Record& first, Record& last, bool& empty);
  Status readBatch(bool& more);
  void consume(const Record& record);
  void printDetail(const Record& record);
  bool printable(const Record& record) const;
  Record lookupRecord(const Record& record);
  void complete();
  void end(Outcome outcome);

  bool walkIsPositioned() const;

  Context& context_;
  const ReportDecl& decl_;
  ReportRange range_;
  Paper paper_;
  QTimer timer_;
  Outcome outcome_ = Outcome::Running;
  int percent_ = 0;
  Status failure_;
  std::shared_ptr<const ReportDocument> document_;

  // The walk.
  std::unique_ptr<TablesInUse> tables_;
  bool quickScanBefore_ = false;
  bool prepared_ = false;
  bool stopped_ = false;  // the walk passed the end of its range
  Record scratch_;
  std::optional<Position> last_;
  std::optional<KeyProgress> progress_;
  std::unique_ptr<Paginator> paginator_;

  // The group being read: its value of the group field, and whether its header printed.
  std::optional<std::string> group_;
  bool groupPrinted_ = false;
};

}  // namespace fin::reports
