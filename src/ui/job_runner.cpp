// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/job_runner.h"

#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <climits>
#include <utility>

namespace fin::ui {
namespace {

int clamped(int64_t n) { return static_cast<int>(std::clamp<int64_t>(n, 0, INT_MAX)); }

}  // namespace

JobRunner::JobRunner(QWidget* window) : QObject(window), window_(window) {
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, &JobRunner::tick);
  if (auto* dialog = qobject_cast<QDialog*>(window)) connect(dialog, &QDialog::finished, this, &JobRunner::cancel);
}

// No one is told: whoever would be is going too.
JobRunner::~JobRunner() {
  finished_ = nullptr;
  cancel();
}

template <typename T>
T* JobRunner::control(const QString& name) const {
  if (name.isEmpty() || !window_) return nullptr;
  return window_->findChild<T*>(name);
}

void JobRunner::start(std::shared_ptr<LongJob> job, JobDisplay display, Finished finished) {
  Q_ASSERT_X(!inSlice_, "JobRunner::start", "a job started from inside a slice of another");
  cancel();
  job_ = std::move(job);
  display_ = std::move(display);
  finished_ = std::move(finished);
  if (auto* bar = control<QProgressBar>(display_.bar)) bar->show();
  if (auto* notice = control<QLabel>(display_.notice)) notice->setText(display_.noticeText);
  if (auto* button = control<QPushButton>(display_.cancel)) {
    button->setEnabled(true);
    button->show();
    cancelClicked_ = connect(button, &QPushButton::clicked, this, &JobRunner::cancel);
  }
  timer_.setInterval(0);  // the first slice once the window has been drawn
  timer_.start();
}

void JobRunner::cancel() {
  if (!job_) return;
  if (inSlice_) {
    cancelAfterSlice_ = true;  // a job is never cancelled in the middle of its own slice
    return;
  }
  end(End::Cancelled);
}

void JobRunner::tick() {
  if (!job_ || inSlice_) return;  // a message box of the slice turns the event loop: no slice within a slice
  const std::shared_ptr<LongJob> job = job_;
  if (timer_.interval() != static_cast<int>(display_.period.count()))
    timer_.setInterval(static_cast<int>(display_.period.count()));
  inSlice_ = true;
  const Step step = job->stepFor(display_.slice);
  inSlice_ = false;
  if (std::exchange(cancelAfterSlice_, false)) {
    end(End::Cancelled);
    return;
  }
  show(step);
  emit stepped(step);
  if (job_ != job) return;  // a receiver of the step cancelled it, or started another
  if (!step.running()) end(step.state == Step::State::Done ? End::Done : End::Failed);
}

void JobRunner::show(const Step& step) {
  if (auto* bar = control<QProgressBar>(display_.bar)) {
    if (bar->maximum() != clamped(step.bound)) bar->setRange(0, clamped(step.bound));
    bar->setValue(clamped(std::min(step.position, step.bound)));
  }
  if (auto* percent = control<QLabel>(display_.percent)) {
    const int64_t done = step.bound > 0 ? std::min(step.position, step.bound) * 100 / step.bound : 0;
    percent->setText(QString::number(done) + "% completado");
  }
}

std::shared_ptr<LongJob> JobRunner::handOver() {
  Q_ASSERT_X(!inSlice_, "JobRunner::handOver", "a job handed over from inside its own slice");
  finished_ = nullptr;
  return letGo();
}

// The job and its display are let go before `finished` runs, which may start another.
void JobRunner::end(End how) {
  const Finished finished = std::move(finished_);
  finished_ = nullptr;
  const std::shared_ptr<LongJob> job = letGo();
  if (how == End::Cancelled) job->cancel();
  if (finished) finished(how);
}

// Stops stepping the job and shows it no more; returns it.
std::shared_ptr<LongJob> JobRunner::letGo() {
  timer_.stop();
  std::shared_ptr<LongJob> job = std::move(job_);
  job_.reset();
  disconnect(cancelClicked_);
  if (auto* notice = control<QLabel>(display_.notice)) notice->setText(QString());
  if (auto* button = control<QPushButton>(display_.cancel)) {
    button->setEnabled(false);
    if (display_.cancelHiddenWhenIdle) button->hide();
  }
  return job;
}

}  // namespace fin::ui
