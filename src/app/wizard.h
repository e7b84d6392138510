// The first-run wizard "Bienvenido": the password and the user's name, then
// the bank accounts, debtors, creditors and the two kinds of categories,
// page by page. Its finish marks the program as set up; a cancel leaves the
// configuration as it was (the records added on its pages stay), so the next
// start shows it again. The main window calls it while it opens.
#pragma once

#include "data/context.h"
#include "ui/window_decl.h"

namespace fin::app {

ui::Response Wizard(Context& context, ui::Request request = ui::Request::None);
ui::WindowDecl wizardWindow();

}  // namespace fin::app
