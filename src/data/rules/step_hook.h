// SPDX-License-Identifier: GPL-3.0-or-later
// The named steps of a write that spans two files (a transfer and its link,
// a scheduled occurrence and its template), announced as each is reached,
// so that a test can end a real process at any one of them (a kill between
// two commits) and check what the next start settles. Nothing is installed
// in the program: a step then costs a test of an empty function.
#pragma once

#include <functional>
#include <string_view>

namespace fin {

using StepHook = std::function<void(std::string_view step)>;

// Installs the hook every step calls (an empty one: none). Not thread-safe:
// install it before the writes begin.
void setStepHook(StepHook hook);

// Announces that a write has reached `step` ("traspaso:marcado").
void reachedStep(std::string_view step);

}  // namespace fin
