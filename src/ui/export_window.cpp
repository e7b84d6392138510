// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/export_window.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "ui/platform.h"
#include "ui/progress_window.h"

namespace fin::ui {
namespace {

// "Exportando...": the progress window of one export.
ProgressWindow exportProgress(const std::filesystem::path& target) {
  return {.procedure = "Exportando",
          .title = "Exportando...",
          .text = "Archivo: " + QString::fromStdString(target.filename().string()),
          .cancelTip = "Cancela la exportación"};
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
  auto job = std::make_shared<CsvExport>(context.messages(), std::move(rows), target, csvStyleFor(numberSeparators()));
  (void)runWithProgress(context, exportProgress(job->target()), job);  // the job's outcome tells how the export ended
  return job;
}

WindowDecl exportWindowDecl() { return progressWindowDecl(exportProgress({}), {}); }

}  // namespace fin::ui
