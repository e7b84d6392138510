// SPDX-License-Identifier: GPL-3.0-or-later
// `finanzas --exportar TABLA ARCHIVO`: a whole table written to a CSV file
// from the terminal, as the lists export their rows (ui/csv_export.h):
// every record, every field a column named by the field, in the order of
// the table's first key, in the CSV style of the user's number convention.
#pragma once

#include <filesystem>
#include <string>

#include "data/schema/messages.h"

namespace fin::app {

// Exports the table named `table` (its label or its prefix, in any letter
// case: "Operacio", "ope") of the data in `dataDir` to `file` (relative to
// the current directory unless absolute). Says on stdout how many records
// were written or, on stderr through `messages` and in words of its own,
// why none were: a table the program does not have, one that keeps the
// password, data not there, a file that cannot be written, a table held
// locked by another program. Returns the exit code: 0 when the file was
// written, 1 otherwise (and then no file is left).
int exportOnTerminal(const std::filesystem::path& dataDir, Messages& messages, const std::string& table,
                     const std::filesystem::path& file);

}  // namespace fin::app
