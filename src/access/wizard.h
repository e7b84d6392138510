// SPDX-License-Identifier: GPL-3.0-or-later
// The first-run wizard "Bienvenido": the password, the user's name and, for
// a business, its RFC (einvoices/company.h), then
// the bank accounts, debtors, creditors and the two kinds of categories,
// page by page. Its finish marks the program as set up; a cancel leaves the
// configuration as it was (the records added on its pages stay), so the next
// start shows it again. The access decision (admission.h) runs it while the
// main window opens.
#pragma once

#include "data/access/context.h"
#include "ui/window_decl.h"

namespace fin::access {

ui::Response Wizard(Context& context, ui::Request request = ui::Request::None);
ui::WindowDecl wizardWindow();

}  // namespace fin::access
