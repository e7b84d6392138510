// SPDX-License-Identifier: GPL-3.0-or-later
// "Importaciones": the imports made, newest last, with what each found and
// wrote; "Deshacer" takes the selected one back (import_undo.h) after asking,
// and says how many operations left the register.
#pragma once

#include "data/access/context.h"
#include "ui/list_window.h"

namespace fin::imports {

ui::ListDecl importsList();
ui::Response BrowseImportaciones(Context& context, ui::Request request = ui::Request::None);

// Asks, takes the import back and says what it did (for the list's button).
void undoWithQuestion(Context& context, const Record& import);

}  // namespace fin::imports
