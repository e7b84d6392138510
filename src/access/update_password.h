// SPDX-License-Identifier: GPL-3.0-or-later
// The password change "Cambio de contraseña": the current password is
// checked, then the new one replaces it. Reached from the main window's menus.
#pragma once

#include "data/access/context.h"
#include "ui/window_decl.h"

namespace fin::access {

ui::Response UpdatePassword(Context& context, ui::Request request = ui::Request::None);
ui::WindowDecl updatePasswordWindow();

}  // namespace fin::access
