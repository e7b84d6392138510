// SPDX-License-Identifier: GPL-3.0-or-later
// Every window the program declares, for the checks that walk them all: a
// declaration that cannot work (an unreadable list format or picture, a
// search name that resolves to nothing, two controls of one name) fails the
// test that walks this list, not a user who opens the window.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/window_decl.h"

namespace fin::app {

struct DeclaredWindow {
  std::string procedure;
  std::function<ui::WindowDecl()> decl;
};

std::vector<DeclaredWindow> programWindows();

}  // namespace fin::app
