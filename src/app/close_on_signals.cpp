// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/close_on_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWidget>
#include <cerrno>

namespace fin::app {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
// Closing steps before giving up on a window that will not close (a second
// signal starts again).
constexpr int kMaxSteps = 1000;
// Between steps, so that what a closed window's caller does runs first.
constexpr int kStepMs = 10;

int writeEnd = -1;  // the handler's end of the pipe

extern "C" void onSignal(int number) {
  const int saved = errno;
  const auto byte = static_cast<unsigned char>(number);
  (void)!write(writeEnd, &byte, 1);  // a full pipe already holds a signal to act on
  errno = saved;
}

void closeWindow(QWidget* w) {
  // done() cancels a dialog without its own questions (a changed record's
  // "¿Desea Ud.cancelar?"); the form's caller then gives its reservation back.
  if (auto* dialog = qobject_cast<QDialog*>(w))
    dialog->done(QDialog::Rejected);
  else
    w->close();
}

}  // namespace

CloseOnSignals::CloseOnSignals() {
  if (pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) return;  // without a pipe the signals keep their default
  writeEnd = fds_[1];
  notifier_ = std::make_unique<QSocketNotifier>(fds_[0], QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &CloseOnSignals::readSignals);
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &action, &previous_[i]);
}

CloseOnSignals::~CloseOnSignals() {
  if (fds_[0] < 0) return;
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &previous_[i], nullptr);
  writeEnd = -1;
  notifier_.reset();
  ::close(fds_[0]);
  ::close(fds_[1]);
}

void CloseOnSignals::readSignals() {
  unsigned char byte = 0;
  while (read(fds_[0], &byte, 1) == 1) received_ = byte;
  steps_ = 0;
  qApp->installEventFilter(this);  // from now on, a window that shows is closed too
  QTimer::singleShot(0, this, &CloseOnSignals::closeNextWindow);
}

bool CloseOnSignals::eventFilter(QObject* watched, QEvent* event) {
  auto* w = qobject_cast<QWidget*>(watched);
  if (event->type() == QEvent::Show && w && w->isWindow())
    QTimer::singleShot(kStepMs, this, &CloseOnSignals::closeNextWindow);
  return false;
}

void CloseOnSignals::closeNextWindow() {
  if (++steps_ > kMaxSteps) return;
  QWidget* next = QApplication::activePopupWidget();
  if (!next) next = QApplication::activeModalWidget();
  if (next) {
    closeWindow(next);
    QTimer::singleShot(kStepMs, this, &CloseOnSignals::closeNextWindow);
    return;
  }
  bool closed = false;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible()) continue;
    closeWindow(w);
    closed = true;
  }
  if (closed) QTimer::singleShot(kStepMs, this, &CloseOnSignals::closeNextWindow);
}

}  // namespace fin::app
