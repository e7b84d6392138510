// SPDX-License-Identifier: GPL-3.0-or-later
// The one way a window runs long work: a LongJob (data/long_job.h) stepped a
// slice at a time from the event loop, so that the window keeps drawing
// between slices. The runner shows the job in the window's controls, named
// as the window declares them: the progress bar, the "N% completado" text,
// a notice while the job runs ("Generando gráfico...") and the button that
// cancels it.
//
// Use (a window's runner is Window::runner()):
//   w.runner().start(job, {.bar = "?PROGRESO"}, [&w](JobRunner::End end) { ... });
// The first slice runs once the event loop turns, never inside start();
// `finished` is called once, from the event loop or from cancel(). Closing
// the window cancels a job still running, and so does deleting the runner.
//
// One job at a time: starting another cancels the one running. A slice is
// never entered again while it runs (a message box the job shows turns the
// event loop). On the GUI thread only.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>

#include "data/long_job.h"

class QWidget;

namespace fin::ui {

// What a window shows of a job and how the job is paced. Controls are named
// as declared; an empty name: the window has no such control.
struct JobDisplay {
  QString bar{};         // a QProgressBar: each slice sets it to the step's position out of its bound
  QString percent{};     // a QLabel: "45% completado"
  QString notice{};      // a QLabel: `noticeText` while the job runs, the empty text once it ends
  QString noticeText{};  // "Generando gráfico..."
  QString cancel{};      // a QPushButton that cancels the job: enabled while it runs
  bool cancelHiddenWhenIdle = false;  // the cancel button is shown only while a job runs
  std::chrono::milliseconds slice{25};  // the work of one slice
  std::chrono::milliseconds period{0};  // from one slice's start to the next; 0: the next turn of the event loop
};

class JobRunner : public QObject {
  Q_OBJECT
 public:
  enum class End { Done, Failed, Cancelled };
  using Finished = std::function<void(End end)>;

  // Shows its jobs in `window`'s controls (none for nullptr: a job run where
  // no window shows it), as a child of it. Closing `window`, when it is a
  // dialog, cancels the job running.
  explicit JobRunner(QWidget* window = nullptr);
  // Cancels a job still running, without calling its `finished`.
  ~JobRunner() override;
  JobRunner(const JobRunner&) = delete;
  JobRunner& operator=(const JobRunner&) = delete;

  // Starts `job` (cancelling one still running; never from inside one of
  // its slices). `finished` learns how it ended: Done (the job holds its
  // result), Failed (the user was told), Cancelled.
  void start(std::shared_ptr<LongJob> job, JobDisplay display, Finished finished);
  // Abandons the running job: the job is cancelled and `finished(Cancelled)`
  // is called before this returns — or, when asked from inside one of the
  // job's slices (a message box the job shows turns the event loop), as
  // soon as that slice returns. Nothing when none runs.
  void cancel();
  bool running() const { return job_ != nullptr; }
  // Lets the running job go, neither cancelled nor finished, for another
  // runner to go on with (a report's walk goes on in its preview once the
  // first page shows); the controls show it no more and `finished` is not
  // called. Null when none runs. Never from inside one of the job's slices:
  // from a receiver of `stepped`, or between slices.
  std::shared_ptr<LongJob> handOver();

 signals:
  // After each slice, once the window shows it. A receiver may cancel().
  void stepped(fin::Step step);

 private:
  void tick();
  void show(const Step& step);
  void end(End how);
  std::shared_ptr<LongJob> letGo();
  template <typename T>
  T* control(const QString& name) const;

  QPointer<QWidget> window_;
  QTimer timer_;
  std::shared_ptr<LongJob> job_;
  JobDisplay display_;
  Finished finished_;
  QMetaObject::Connection cancelClicked_;
  bool inSlice_ = false;
  bool cancelAfterSlice_ = false;
};

}  // namespace fin::ui
