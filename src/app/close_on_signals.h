// SPDX-License-Identifier: GPL-3.0-or-later
// SIGTERM, SIGINT and SIGHUP close the program the way "Salir" does: every
// open form is cancelled (a reserved new record given back), every window
// closed, so the main window returns, start-up releases what it prepared and
// the files are closed, and the daily backup is made.
//
// The signal handler only writes the signal's number into a pipe (all a
// handler may safely do); a QSocketNotifier reads it on the GUI thread,
// which then closes the windows one step at a time: the open pop-up menu,
// else the topmost modal window (a message box, a form), else every other
// visible window. Each step runs from the event loop, so a form closed this
// way returns to its caller before the next step closes the caller. A window
// that shows after the signal (the main window after the first-run wizard
// was closed) is closed the same way.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <signal.h>
#include <memory>

namespace fin::app {

class CloseOnSignals : public QObject {
 public:
  // Installs the handlers. REQUIRES: a QApplication, and no other
  // CloseOnSignals alive (the handlers are process-wide).
  CloseOnSignals();
  // Puts back the handlers that were there before.
  ~CloseOnSignals() override;
  CloseOnSignals(const CloseOnSignals&) = delete;
  CloseOnSignals& operator=(const CloseOnSignals&) = delete;

  // The last signal received (0: none yet).
  int received() const { return received_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void readSignals();
  void closeNextWindow();

  int fds_[2] = {-1, -1};
  std::unique_ptr<QSocketNotifier> notifier_;
  struct sigaction previous_[3] = {};
  int received_ = 0;
  int steps_ = 0;
};

}  // namespace fin::app
