// SPDX-License-Identifier: GPL-3.0-or-later
// The preview of an import: every transaction of the file with its date,
// type, concept, amount, payee, the category proposed, its state and whether
// it is ticked, paged as any list is. The user unticks rows ("Marcar o
// desmarcar"), changes a category ("Categoría...") and presses "Importar",
// which writes the ticked rows (import_writer.h) and closes the window;
// "Volver" leaves without writing anything.
#pragma once

#include "data/access/context.h"
#include "imports/import_session.h"
#include "ui/list_window.h"

namespace fin::imports {

ui::ListDecl importPreviewList(int64_t importId, const ImportSource& source, const ImportCounts& counts);

// Shows the preview of the session's import; Completed once it was written.
ui::Response VistaPreviaImportacion(Context& context, ImportSession& session);

// The list's summary: "12 nuevas, 3 duplicadas, 1 rechazada".
QString countsText(const ImportCounts& counts);

}  // namespace fin::imports
