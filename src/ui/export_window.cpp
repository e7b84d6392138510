// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/export_window.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "ui/job_runner.h"
#include "ui/platform.h"
#include "ui/window.h"

namespace fin::ui {
namespace {

// "Exportando...": what one export carries into its window.
struct ExportRun {
  std::shared_ptr<CsvExport> job;
};

void startExport(Window& w, ExportRun& run) {
  const JobDisplay display{.bar = "?PROGRESS:THERMOMETER", .percent = "?PROGRESS:PCTTEXT", .cancel = "?PROGRESS:CANCEL"};
  w.runner().start(run.job, display, [&w](JobRunner::End) { w.finish(Response::Completed); });
}

// The close box cancels the export, as "Cancelar" does.
void cancelExport(Window& w) {
  if (w.runner().running())
    w.runner().cancel();
  else
    w.finish(Response::Cancelled);
}

WindowDecl exportWindow(ExportRun& run) {
  const QString file = run.job ? QString::fromStdString(run.job->target().filename().string()) : QString();
  return WindowDecl{
      .procedure = "Exportando",
      .title = "Exportando...",
      .parts = {TextDecl{"?EXPORT:FILE", "Archivo: " + file}, ProgressDecl{"?PROGRESS:THERMOMETER"},
                TextDecl{"?PROGRESS:PCTTEXT", "0% completado"},
                RowDecl{{StretchDecl{},
                         // Its action is the runner's: it cancels the export.
                         ButtonDecl{.control = "?PROGRESS:CANCEL", .caption = "Cancelar", .tip = "Cancela la exportación"},
                         StretchDecl{}}}},
      .registers = false,  // the window that exports is registered already
      .opened = [&run](Window& w) { startExport(w, run); },
      .firstFocus = "?PROGRESS:CANCEL",
      .closeBox = cancelExport,
      .minimumWidth = 142,
      .minimumHeight = 59,
  };
}

}  // namespace

QString exportFileName(const QString& title) {
  QString name = title;
  name.replace(QRegularExpression(R"([/\\:*?"<>|])"), "-");
  return name.trimmed().isEmpty() ? QStringLiteral("exportado") : name.trimmed();
}

std::optional<std::filesystem::path> askCsvPath(QWidget* parent, const QString& name) {
  const QString proposed = QDir(documentsFolder()).filePath(exportFileName(name) + ".csv");
  std::optional<QString> path =
      platform().saveChooser->chooseSavePath(parent, "Exportar", "Archivos CSV (*.csv)", proposed);
  if (!path) return std::nullopt;
  if (!path->endsWith(".csv", Qt::CaseInsensitive)) *path += ".csv";
  return std::filesystem::path(QFile::encodeName(*path).toStdString());
}

std::shared_ptr<CsvExport> runCsvExport(Context& context, std::unique_ptr<ExportRows> rows,
                                        const std::filesystem::path& target) {
  ExportRun run{std::make_shared<CsvExport>(context.messages(), std::move(rows), target,
                                            csvStyleFor(numberSeparators()))};
  Window window(context, exportWindow(run));
  (void)window.run();  // the job's outcome tells how the export ended
  return run.job;
}

WindowDecl exportWindowDecl() {
  static ExportRun run;
  return exportWindow(run);
}

}  // namespace fin::ui
