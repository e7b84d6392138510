// SPDX-License-Identifier: GPL-3.0-or-later
#include "imports/import_progress.h"

#include "ui/job_runner.h"
#include "ui/window.h"

namespace fin::imports {

using namespace fin::ui;

bool runWithProgress(Context& context, const QString& title, const QString& text, std::shared_ptr<LongJob> job) {
  bool completed = false;
  WindowDecl decl{
      .procedure = "ProgresoImportacion",
      .title = title,
      .parts = {TextDecl{"?STRING1", text}, ProgressDecl{"?PROGRESO"},
                ButtonDecl{.control = "?CANCELAR", .caption = "Cancelar", .icon = Icon::Cancel,
                           .skipsAcceptance = true}},
      .registers = false,
      .opened =
          [job, &completed](Window& w) {
            w.runner().start(job, {.bar = "?PROGRESO", .cancel = "?CANCELAR"}, [&w, &completed](JobRunner::End end) {
              completed = end == JobRunner::End::Done;
              w.finish(completed ? Response::Completed : Response::Cancelled);
            });
          },
      .minimumWidth = 180,
      .minimumHeight = 40,
  };
  Window(context, std::move(decl)).run();
  return completed;
}

}  // namespace fin::imports
