// SPDX-License-Identifier: GPL-3.0-or-later
// The walk of a report: what its caller is told (no records, cancelled, a
// failed read), what it leaves behind (tables closed, the record buffer
// untouched) and how little it reads of a range.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QPrinter>

#include "data/store/store_file.h"
#include "reports/report_fixture.h"
#include "reports/report_output.h"

namespace fin::test {
namespace {

using reports::Report;
using reports::ReportJob;

class ReportWalk : public ReportFixture {
 protected:
  void documents(int n) {
    addMany(TableId::cxc, n, [](Record& r, int i) {
      ASSERT_TRUE(r.setText(cxc::REFERENCIA, "R" + std::to_string(100000 + i)));
      r.setDate(cxc::FECHA, Date::fromDayCount(Date::fromYmd(2020, 1, 1)->dayCount() + i / 4));
      ASSERT_TRUE(r.setDecimal(cxc::IMPORTE, 100 * i));
    });
  }

  // Writes, behind the store's back (as another tool might), a text longer
  // than its field into one row of `table`, so that reading that row fails.
  void damage(TableId table, const char* column, int64_t rowid) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(ctx.file(table).path().c_str(), &db), SQLITE_OK);
    Connection::registerCollation(db);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA ignore_check_constraints = ON", nullptr, nullptr, nullptr), SQLITE_OK);
    const std::string sql = std::string("UPDATE ") + std::string(tableDef(table).label) + " SET " + column +
                            " = '" + std::string(300, 'x') + "' WHERE rowid = " + std::to_string(rowid);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_changes(db), 1);
    sqlite3_close(db);
  }
};

TEST_F(ReportWalk, AnEmptyTableGivesNoRecordsAndNoPages) {
  const ReportRun r = run(Report::ReporteCXC);
  EXPECT_EQ(r.outcome, ReportJob::Outcome::NoRecords);
  EXPECT_EQ(r.doc, nullptr);
  EXPECT_TRUE(presenter.boxes.empty());
  EXPECT_EQ(msg::NoRecords, 25);
}

TEST_F(ReportWalk, CancelBeforeTheFirstSliceOrFromTheProgressLeavesNoPages) {
  documents(500);
  {
    auto job = std::make_shared<ReportJob>(ctx, reports::declOf(Report::ReporteCXC));
    ui::JobRunner runner;
    std::vector<ui::JobRunner::End> ends;
    runner.start(job, walkPace(), [&](ui::JobRunner::End end) { ends.push_back(end); });
    runner.cancel();
    EXPECT_EQ(ends, std::vector<ui::JobRunner::End>{ui::JobRunner::End::Cancelled});
    EXPECT_EQ(job->outcome(), ReportJob::Outcome::Cancelled);
    QTest::qWait(3 * static_cast<int>(ReportJob::kTick.count()));  // no slice runs after the cancel
    EXPECT_EQ(ends.size(), 1u);
    EXPECT_EQ(job->document(), nullptr);
    runner.cancel();  // nothing more
    job->cancel();
    EXPECT_EQ(ends.size(), 1u);
    EXPECT_EQ(job->outcome(), ReportJob::Outcome::Cancelled);
  }
  auto job = std::make_shared<ReportJob>(ctx, reports::declOf(Report::ReporteCXC));
  ui::JobRunner runner;
  QEventLoop loop;
  ui::JobRunner::End end = ui::JobRunner::End::Done;
  QObject::connect(&runner, &ui::JobRunner::stepped, &runner, &ui::JobRunner::cancel);
  runner.start(job, walkPace(), [&](ui::JobRunner::End e) {
    end = e;
    loop.quit();
  });
  loop.exec();
  EXPECT_EQ(end, ui::JobRunner::End::Cancelled);
  EXPECT_EQ(job->outcome(), ReportJob::Outcome::Cancelled);
  EXPECT_EQ(job->document(), nullptr);
  EXPECT_EQ(ctx.file(TableId::cxc).useCount(), 0);
}

TEST_F(ReportWalk, AFailedReadMidWalkIsShownOnceAndGivesNoHalfReport) {
  documents(3000);
  damage(TableId::cxc, "CONCEPTO", 2500);
  const ReportRun r = run(Report::ReporteCXC);
  EXPECT_EQ(r.outcome, ReportJob::Outcome::Failed);
  EXPECT_EQ(r.doc, nullptr);
  EXPECT_EQ(presenter.numbers(), std::vector<uint16_t>{1});  // "Error de Retribución", naming the file
  EXPECT_NE(presenter.boxes[0].text.find("kovar04.tps"), std::string::npos);
  EXPECT_EQ(ctx.file(TableId::cxc).useCount(), 0);
}

TEST_F(ReportWalk, TheWalkLeavesTheTablesClosedAndTheRecordBufferAsItWas) {
  documents(40);
  TablesInUse held(ctx, {TableId::cxc});  // the list window that printed
  FileAccess& f = ctx.file(TableId::cxc);
  f.buffer().clear();
  ASSERT_TRUE(f.buffer().setText(cxc::REFERENCIA, "R100007"));
  ASSERT_TRUE(f.fetch(cxc::KEYREFERENCIA));
  const Record before = f.buffer();
  const ReportRun r = run(Report::ReporteCXC);
  ASSERT_EQ(r.outcome, ReportJob::Outcome::Ready);
  EXPECT_TRUE(f.buffer() == before);
  EXPECT_EQ(f.useCount(), 1);  // the window's own use only
  EXPECT_FALSE(f.quickScanOn());
}

TEST_F(ReportWalk, ProgressOnlyGoesForwardAndEndsAtAHundred) {
  documents(2000);
  const ReportRun r = run(Report::ReporteCXC);
  ASSERT_EQ(r.outcome, ReportJob::Outcome::Ready);
  ASSERT_FALSE(r.progress.empty());
  EXPECT_TRUE(std::is_sorted(r.progress.begin(), r.progress.end()));
  EXPECT_EQ(r.progress.back(), 100);
}

// The operations report starts at the initial date and stops after the
// final one: a record it cannot read outside the range does not stop it,
// while the expenses report, which reads every operation, fails on it.
TEST_F(ReportWalk, TheOperationsReportReadsOnlyItsRange) {
  addMany(TableId::Operacio, 90, [](Record& r, int i) {
    r.setDate(ope::FECHA, *Date::fromYmd(2026, 1 + i / 30, 1 + i % 28));
    ASSERT_TRUE(r.setText(ope::TIPO, "EGRESO"));
    ASSERT_TRUE(r.setDecimal(ope::EGRESO, 100 + i));
  });
  damage(TableId::Operacio, "CONCEPTO", 5);   // in January
  damage(TableId::Operacio, "CONCEPTO", 75);  // in March, beyond the first operation after the range
  const reports::ReportRange february{day(2026, 2, 1), day(2026, 2, 28)};
  const ReportRun ops = run(Report::ReporteOperaciones, february);
  ASSERT_EQ(ops.outcome, ReportJob::Outcome::Ready);
  EXPECT_EQ(rows(*ops.doc).size(), 30u);
  EXPECT_TRUE(presenter.boxes.empty());
  EXPECT_EQ(run(Report::ReporteOperacionesEgresos, february).outcome, ReportJob::Outcome::Failed);
}

// Page 1 is given as soon as it is finished, while the walk goes on: the
// slice that finishes it ends there, later slices append pages that never
// change again, and the whole report is the one a walk to the end gives.
TEST_F(ReportWalk, PageOneComesFirstAndTheRestArriveUnchangedUntilTheWholeReport) {
  documents(3000);
  const ReportRun whole = run(Report::ReporteCXC);
  ASSERT_EQ(whole.outcome, ReportJob::Outcome::Ready);
  ASSERT_GT(whole.doc->pageCount(), 10);

  ReportJob job(ctx, reports::declOf(Report::ReporteCXC));
  Step step = job.stepFor(std::chrono::hours(1));
  ASSERT_TRUE(step.running()) << "the first slice ends at page 1";
  const auto doc = job.document();
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->pageCount(), 1);
  EXPECT_FALSE(doc->complete());
  EXPECT_EQ(bands(*doc, 0), bands(*whole.doc, 0)) << "page 1 as the whole report prints it";
  EXPECT_GT(step.position, 0);
  EXPECT_LT(step.position, 100);

  int pages = doc->pageCount();
  std::vector<BandOnPage> firstPage = bands(*doc, 0);
  while ((step = job.stepFor(std::chrono::microseconds(500))).running()) {
    EXPECT_EQ(job.document(), doc) << "one document, growing";
    EXPECT_GE(doc->pageCount(), pages);
    pages = doc->pageCount();
  }
  EXPECT_EQ(job.outcome(), ReportJob::Outcome::Ready);
  EXPECT_TRUE(doc->complete());
  EXPECT_EQ(bands(*doc, 0), firstPage) << "a finished page never changes";
  ASSERT_EQ(doc->pageCount(), whole.doc->pageCount());
  for (int p = 0; p < doc->pageCount(); ++p) EXPECT_EQ(bands(*doc, p), bands(*whole.doc, p)) << "page " << p + 1;
  EXPECT_EQ(ctx.file(TableId::cxc).useCount(), 0);
}

// A read that fails after page 1 was given: the failure is shown once, the
// job lets the pages go, and what a preview holds of them stays incomplete:
// neither the PDF nor the printer takes it.
TEST_F(ReportWalk, AFailureAfterPageOneLeavesAnIncompleteReportThatIsNeitherSavedNorPrinted) {
  documents(3000);
  damage(TableId::cxc, "CONCEPTO", 2500);
  ReportJob job(ctx, reports::declOf(Report::ReporteCXC));
  ASSERT_TRUE(job.stepFor(std::chrono::hours(1)).running());
  const auto held = job.document();
  ASSERT_NE(held, nullptr);
  EXPECT_TRUE(presenter.boxes.empty());
  EXPECT_EQ(runToEnd(job).state, Step::State::Failed);
  EXPECT_EQ(job.outcome(), ReportJob::Outcome::Failed);
  EXPECT_EQ(job.document(), nullptr);
  EXPECT_EQ(presenter.numbers(), std::vector<uint16_t>{1});
  EXPECT_FALSE(held->complete());
  EXPECT_GT(held->pageCount(), 1);

  const QString pdf = QString::fromStdString((dir.path() / "mitad.pdf").string());
  const Status saved = reports::savePdf(*held, pdf);
  EXPECT_FALSE(saved);
  EXPECT_NE(saved.errorText().find("incompleto"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "mitad.pdf"));
  QPrinter printer;
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString((dir.path() / "impreso.pdf").string()));
  EXPECT_FALSE(reports::printPages(*held, printer, 0, held->pageCount() - 1));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "impreso.pdf"));
  EXPECT_EQ(ctx.file(TableId::cxc).useCount(), 0);
}

}  // namespace
}  // namespace fin::test
