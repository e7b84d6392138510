// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/progress_window.h"

#include <utility>

#include "ui/window.h"

namespace fin::ui {
namespace {

const QString kText = QStringLiteral("?PROGRESS:USERSTRING");
const QString kBar = QStringLiteral("?PROGRESS:THERMOMETER");
const QString kPercent = QStringLiteral("?PROGRESS:PCTTEXT");
const QString kCancel = QStringLiteral("?PROGRESS:CANCEL");

// The close box abandons the work, as "Cancelar" does; the job's end closes the window.
void cancelOrClose(Window& w) {
  if (w.runner().running())
    w.runner().cancel();
  else
    w.finish(Response::Cancelled);
}

}  // namespace

WindowDecl progressWindowDecl(const ProgressWindow& shown, Action opened) {
  return WindowDecl{
      .procedure = shown.procedure,
      .title = shown.title,
      .parts = {TextDecl{kText, shown.text}, ProgressDecl{kBar}, TextDecl{kPercent, "0% completado"},
                RowDecl{{StretchDecl{},
                         // Its action is the runner's: it cancels the job.
                         ButtonDecl{.control = kCancel, .caption = "Cancelar", .tip = shown.cancelTip},
                         StretchDecl{}}}},
      .registers = false,  // the window whose work it shows is registered already
      .opened = std::move(opened),
      .firstFocus = kCancel,
      .closeBox = cancelOrClose,
      .minimumWidth = 142,
      .minimumHeight = 59,
  };
}

JobDisplay progressDisplay(JobDisplay pace) {
  pace.bar = kBar;
  pace.percent = kPercent;
  pace.cancel = kCancel;
  return pace;
}

JobRunner::End runWithProgress(Context& context, const ProgressWindow& shown, std::shared_ptr<LongJob> job) {
  JobRunner::End ended = JobRunner::End::Cancelled;
  Window window(context, progressWindowDecl(shown, [&job, &ended](Window& w) {
                  w.runner().start(job, progressDisplay(), [&w, &ended](JobRunner::End end) {
                    ended = end;
                    w.finish(end == JobRunner::End::Done ? Response::Completed : Response::Cancelled);
                  });
                }));
  (void)window.run();  // how the job ended says more than how the window closed
  return ended;
}

bool runWithProgress(Context& context, const QString& title, const QString& text, std::shared_ptr<LongJob> job) {
  return runWithProgress(context, ProgressWindow{.title = title, .text = text}, std::move(job)) ==
         JobRunner::End::Done;
}

}  // namespace fin::ui
