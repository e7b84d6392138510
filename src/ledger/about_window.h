// SPDX-License-Identifier: GPL-3.0-or-later
// "Acerca de Finanzas personales", reached from the main window's "Inicio":
// the program's name and version, what it is for, its licence (the GNU GPL,
// version 3 or later), that it comes with no warranty, and its copyright.
// The version is the one the program was built as (CMake's project
// version). It reads no table and changes nothing.
#pragma once

#include "data/access/context.h"
#include "ui/window_decl.h"

namespace fin::ledger {

ui::Response AcercaDe(Context& context, ui::Request request = ui::Request::None);
ui::WindowDecl aboutWindow();

}  // namespace fin::ledger
