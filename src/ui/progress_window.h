// SPDX-License-Identifier: GPL-3.0-or-later
// The one window of long work: a small window of its own, modal to the
// window that calls it, which runs a long job (data/long_job.h) through its
// runner (ui/job_runner.h) and shows a line saying what is being done, the
// progress bar, the share done ("45% completado") and "Cancelar"; its close
// box cancels the job as "Cancelar" does. The import's steps, the export of
// rows to a CSV file and the walk of a report run in it.
#pragma once

#include <QString>
#include <memory>
#include <string>

#include "data/access/context.h"
#include "data/long_job.h"
#include "ui/job_runner.h"
#include "ui/window_decl.h"

namespace fin::ui {

// What the window says of the work it runs.
struct ProgressWindow {
  std::string procedure = "Progreso";  // its name among the program's windows ("Exportando")
  QString title;                       // "Exportando..."
  QString text{};                      // the line over the bar: what is being done ("Archivo: datos.csv")
  QString cancelTip{};                 // the tip of "Cancelar" ("Cancela la exportación")
};

// The window's declaration. `opened` starts the job in the window's runner,
// shown as progressDisplay() says; the job's end should finish the window.
WindowDecl progressWindowDecl(const ProgressWindow& shown, Action opened);

// How the window shows its job: the bar, the share done and "Cancelar",
// paced as `pace` says (its slice and period; the controls it names are
// replaced).
JobDisplay progressDisplay(JobDisplay pace = {});

// Runs `job` in the window until it ends (the window then closes) and says
// how it ended; a failure has been told by the job.
JobRunner::End runWithProgress(Context& context, const ProgressWindow& shown, std::shared_ptr<LongJob> job);

// The same for a window that says only its title and what is being done;
// true when the job completed, false when it failed (the job told the user
// why) or the user cancelled it.
bool runWithProgress(Context& context, const QString& title, const QString& text, std::shared_ptr<LongJob> job);

}  // namespace fin::ui
