// SPDX-License-Identifier: GPL-3.0-or-later
// Exporting rows to a CSV file from a window: asking where to (the
// platform's save-as dialog, ui/platform.h) and the window "Exportando..."
// (the progress window, ui/progress_window.h) that writes them
// (ui/csv_export.h) with a progress bar, the share done and "Cancelar". The lists (ui/browse_part.h) and the report preview
// export through it.
#pragma once

#include <QString>
#include <filesystem>
#include <memory>
#include <optional>

#include "data/access/context.h"
#include "ui/csv_export.h"
#include "ui/export_rows.h"
#include "ui/window_decl.h"

class QWidget;

namespace fin::ui {

// Asks where to export, proposing "<name>.csv" in the user's documents
// folder; the path chosen, ".csv" added unless it ends so; nullopt when the
// user cancelled.
std::optional<std::filesystem::path> askCsvPath(QWidget* parent, const QString& name);

// The file name a window proposes for what it exports: `title` without the
// characters a file name cannot hold.
QString exportFileName(const QString& title);

// Writes `rows` to `target` in the CSV style of the user's number
// convention, in the window "Exportando..." (modal to the calling window),
// which closes when the export ends. Returns the ended job: its outcome()
// says how (a failure has been shown to the user).
std::shared_ptr<CsvExport> runCsvExport(Context& context, std::unique_ptr<ExportRows> rows,
                                        const std::filesystem::path& target);

// The window's declaration, for the checks that walk every window.
WindowDecl exportWindowDecl();

}  // namespace fin::ui
