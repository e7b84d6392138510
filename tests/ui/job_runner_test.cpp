// SPDX-License-Identifier: GPL-3.0-or-later
// The runner of a window's long work: the controls it drives while a job
// runs and after, how the job ends (done, failed, cancelled by the button,
// by closing the window, by another job) and that nothing runs inside
// start() or after a cancel.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "ui/job_runner.h"

namespace fin::test {
namespace {

using ui::JobDisplay;
using ui::JobRunner;

// A job of `slices` slices over two passes (the second twice as long); it
// fails at slice `failAt` when asked to.
class CountingJob : public LongJob {
 public:
  explicit CountingJob(int slices, std::optional<int> failAt = std::nullopt) : slices_(slices), failAt_(failAt) {}
  Step stepFor(Budget) override {
    ++stepped;
    if (cancelled) return {.state = Step::State::Failed};
    const int half = slices_ / 2;
    const bool secondPass = stepped > half;
    Step s{.position = secondPass ? 2 * (stepped - half) : stepped, .bound = secondPass ? 2 * (slices_ - half) : half};
    if (failAt_ && stepped == *failAt_) s.state = Step::State::Failed;
    if (stepped == slices_) s.state = Step::State::Done;
    return s;
  }
  void cancel() override { ++cancelled; }
  int stepped = 0;
  int cancelled = 0;

 private:
  int slices_;
  std::optional<int> failAt_;
};

// A dialog with the controls a job shows in.
class JobWindow : public QDialog {
 public:
  JobWindow() {
    auto* layout = new QVBoxLayout(this);
    for (QWidget* w : std::initializer_list<QWidget*>{bar, percent, notice, cancel}) layout->addWidget(w);
    bar->setObjectName("?BAR");
    percent->setObjectName("?PCT");
    notice->setObjectName("?AVISO");
    cancel->setObjectName("?CANCEL");
    cancel->setEnabled(false);
    cancel->hide();
  }
  QProgressBar* bar = new QProgressBar;
  QLabel* percent = new QLabel;
  QLabel* notice = new QLabel;
  QPushButton* cancel = new QPushButton("Cancelar");
};

const JobDisplay kDisplay{.bar = "?BAR",
                          .percent = "?PCT",
                          .notice = "?AVISO",
                          .noticeText = "Generando gráfico...",
                          .cancel = "?CANCEL",
                          .cancelHiddenWhenIdle = true};

// Runs the event loop until the runner has nothing running (at most 10 s).
void waitWhileRunning(const JobRunner& runner) {
  for (int i = 0; i < 1000 && runner.running(); ++i) QTest::qWait(10);
}

TEST(JobRunner, ShowsEachSliceInTheWindowAndTidiesUpWhenTheJobIsDone) {
  JobWindow window;
  JobRunner runner(&window);
  auto job = std::make_shared<CountingJob>(6);
  std::vector<JobRunner::End> ends;
  struct Seen {
    int min, max, value;
    QString percent, notice;
    bool cancelShown, cancelEnabled;
  };
  std::vector<Seen> seen;
  QObject::connect(&runner, &JobRunner::stepped, [&](const Step&) {
    seen.push_back({window.bar->minimum(), window.bar->maximum(), window.bar->value(), window.percent->text(),
                    window.notice->text(), !window.cancel->isHidden(), window.cancel->isEnabled()});
  });
  runner.start(job, kDisplay, [&](JobRunner::End end) { ends.push_back(end); });
  EXPECT_EQ(job->stepped, 0) << "no slice inside start()";
  EXPECT_TRUE(runner.running());
  waitWhileRunning(runner);

  ASSERT_EQ(seen.size(), 6u);
  const int bounds[] = {3, 3, 3, 6, 6, 6};
  const int values[] = {1, 2, 3, 2, 4, 6};
  const char* percents[] = {"33% completado", "66% completado", "100% completado",
                            "33% completado", "66% completado", "100% completado"};
  for (size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].min, 0);
    EXPECT_EQ(seen[i].max, bounds[i]);
    EXPECT_EQ(seen[i].value, values[i]);
    EXPECT_EQ(seen[i].percent, percents[i]);
    EXPECT_EQ(seen[i].notice, "Generando gráfico...");
    EXPECT_TRUE(seen[i].cancelShown);
    EXPECT_TRUE(seen[i].cancelEnabled);
  }
  EXPECT_EQ(ends, std::vector<JobRunner::End>{JobRunner::End::Done});
  EXPECT_EQ(window.notice->text(), "");
  EXPECT_TRUE(window.cancel->isHidden());
  EXPECT_FALSE(window.cancel->isEnabled());
  EXPECT_EQ(job->cancelled, 0);
  QTest::qWait(30);
  EXPECT_EQ(job->stepped, 6) << "no slice after the end";
}

TEST(JobRunner, AFailedJobEndsAtItsFailure) {
  JobRunner runner;  // no window: nothing shown
  auto job = std::make_shared<CountingJob>(6, 2);
  std::vector<JobRunner::End> ends;
  runner.start(job, {}, [&](JobRunner::End end) { ends.push_back(end); });
  waitWhileRunning(runner);
  EXPECT_EQ(ends, std::vector<JobRunner::End>{JobRunner::End::Failed});
  EXPECT_EQ(job->stepped, 2);
  EXPECT_EQ(job->cancelled, 0);
}

// Every way a running job is abandoned: the job is cancelled once, the
// caller hears Cancelled once (but not from a runner that is being
// deleted), and no slice follows.
TEST(JobRunner, AJobIsCancelledByItsButtonByClosingTheWindowAndByTheNextJob) {
  struct Case {
    const char* name;
    std::function<void(JobWindow&, JobRunner&, std::unique_ptr<JobRunner>&)> abandon;
    bool told;
  };
  const Case cases[] = {
      {"the cancel button", [](JobWindow& w, JobRunner&, auto&) { w.cancel->click(); }, true},
      {"closing the window", [](JobWindow& w, JobRunner&, auto&) { w.reject(); }, true},
      {"a receiver of the step",
       [](JobWindow&, JobRunner& r, auto&) {
         QObject::connect(&r, &JobRunner::stepped, &r, &JobRunner::cancel);
         QTest::qWait(30);
       },
       true},
      {"another job", [](JobWindow&, JobRunner& r, auto&) { r.start(std::make_shared<CountingJob>(1), {}, {}); }, true},
      {"deleting the runner", [](JobWindow&, JobRunner&, std::unique_ptr<JobRunner>& r) { r.reset(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JobWindow window;
    window.show();
    auto runner = std::make_unique<JobRunner>(&window);
    auto job = std::make_shared<CountingJob>(1000000);
    std::vector<JobRunner::End> ends;
    runner->start(job, kDisplay, [&](JobRunner::End end) { ends.push_back(end); });
    while (job->stepped < 2) QTest::qWait(1);
    JobRunner& r = *runner;
    c.abandon(window, r, runner);
    EXPECT_EQ(job->cancelled, 1);
    EXPECT_EQ(ends, c.told ? std::vector<JobRunner::End>{JobRunner::End::Cancelled} : std::vector<JobRunner::End>{});
    const int stepped = job->stepped;
    QTest::qWait(30);
    EXPECT_EQ(job->stepped, stepped) << "no slice after the cancel";
    EXPECT_EQ(window.notice->text(), "");
    EXPECT_TRUE(window.cancel->isHidden());
    if (runner) runner->cancel();  // nothing more
    EXPECT_EQ(job->cancelled, 1);
  }
}

// A job whose slices turn the event loop, as a message box it shows does.
class BoxShowingJob : public LongJob {
 public:
  Step stepFor(Budget) override {
    ++depth;
    maxDepth = std::max(maxDepth, depth);
    ++stepped;
    if (stepped == 3 && whileThirdBoxIsUp) QTimer::singleShot(0, whileThirdBoxIsUp);
    QTest::qWait(20);  // the box is up: timers fire, the window may be closed
    --depth;
    return {.position = stepped, .bound = 100};
  }
  void cancel() override {
    ++cancelled;
    depthAtCancel = depth;
  }
  int depth = 0, maxDepth = 0, stepped = 0, cancelled = 0, depthAtCancel = -1;
  std::function<void()> whileThirdBoxIsUp;
};

TEST(JobRunner, ASliceIsNeverEnteredAgainNorCancelledFromWithin) {
  JobWindow window;
  JobRunner runner(&window);
  auto job = std::make_shared<BoxShowingJob>();
  job->whileThirdBoxIsUp = [&window] { window.reject(); };  // closed while a box is up
  std::vector<JobRunner::End> ends;
  runner.start(job, kDisplay, [&](JobRunner::End end) { ends.push_back(end); });
  waitWhileRunning(runner);
  EXPECT_EQ(job->stepped, 3);
  EXPECT_EQ(job->cancelled, 1);
  EXPECT_EQ(job->depthAtCancel, 0) << "cancelled once its slice returned";
  EXPECT_EQ(ends, std::vector<JobRunner::End>{JobRunner::End::Cancelled});
  EXPECT_EQ(job->maxDepth, 1);
}

}  // namespace
}  // namespace fin::test
