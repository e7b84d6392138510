// SPDX-License-Identifier: GPL-3.0-or-later
// The access window "Acceso": the password and the working date, at every
// start after the first run. One wrong password ends the program; so does
// closing the window without the check. The access decision (admission.h)
// runs it while the main window opens, and reads GLO:ACCESO afterwards.
#pragma once

#include "data/access/context.h"
#include "ui/window_decl.h"

namespace fin::access {

ui::Response Login(Context& context, ui::Request request = ui::Request::None);
ui::WindowDecl loginWindow();

}  // namespace fin::access
