// SPDX-License-Identifier: GPL-3.0-or-later
// Before the books open: the settings file (configur, kovar001.tps) must be
// readable, or the program could not ask for the password. When its one
// record cannot be read, the user is offered, in one message, to restore it
// from the newest backup that holds a readable one (the password and name
// are then that day's); otherwise told exactly which file to restore or
// remove. The books never open without a password a readable record holds.
#pragma once

#include <filesystem>

#include "data/schema/messages.h"

namespace fin::app {

// True when the program may go on: the settings are readable (or not made
// yet), or were restored from a backup at the user's word. False, after
// saying what to do, when it must end.
bool settingsUsable(const std::filesystem::path& dataDir, Messages& messages);

}  // namespace fin::app
