// SPDX-License-Identifier: GPL-3.0-or-later
// A new password is typed twice, in the wizard and in the password change,
// and is checked before anything is stored: the two must be the same, and
// an empty one is kept only once the user said so.
#pragma once

#include <string_view>

#include "ui/window.h"

namespace fin::access {

// The two texts as typed. False, after saying why, when they differ or when
// the password is empty and the user did not want the program left without
// one; `title` heads the message boxes.
bool newPasswordConfirmed(ui::Window& w, std::string_view password, std::string_view confirmation,
                          const char* title);

// Only the mismatch (the wizard checks it when its first page is left).
bool newPasswordMatches(ui::Window& w, std::string_view password, std::string_view confirmation, const char* title);

}  // namespace fin::access
