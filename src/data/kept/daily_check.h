// SPDX-License-Identifier: GPL-3.0-or-later
// The day's check of the structures kept beside the tables, run after the
// backup on connections of its own (it runs beside the program): each
// structure a file's version holds is compared with its table in one read,
// which leaves the program's writes free, and only when they differ is it
// rebuilt, in a transaction of its own. A check that needs to write (the
// text index's) is left to the repair.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fin::kept {

// Checks every data file of `dataDir` that keeps a structure. Stops, leaving
// the rest unchecked, as soon as `stop` says so (true). The names of the
// files with a structure rebuilt go into `mended`; false with `error`
// naming each file that could not be checked (the others are checked all
// the same).
bool checkFiles(const std::filesystem::path& dataDir, const std::function<bool()>& stop,
                std::vector<std::string>& mended, std::string& error);

}  // namespace fin::kept
