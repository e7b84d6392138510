// SPDX-License-Identifier: GPL-3.0-or-later
// `finanzas --reparar ARCHIVO`: the repair's salvage of a damaged table's
// file, run on the terminal on a copy of it (data/recovery/table_repair.h).
#pragma once

#include <filesystem>

namespace fin::app {

// Salvages `file` (relative to `dataDir` unless absolute) into the new file
// "<file>.recuperado" beside it and prints the records saved and lost, or
// why nothing was salvaged (on stderr). `file` itself is never changed.
// Returns the exit code: 0 when the new file was written, 1 otherwise.
int salvageOnTerminal(const std::filesystem::path& dataDir, const std::filesystem::path& file);

}  // namespace fin::app
