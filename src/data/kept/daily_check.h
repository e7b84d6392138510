// SPDX-License-Identifier: GPL-3.0-or-later
// The day's check of the structures kept beside the tables, run after the
// backup on connections of its own (it runs beside the program): each
// structure a file's version holds is compared with its table in one read,
// which leaves the program's writes free, and only when they differ is it
// rebuilt, in a transaction of its own. A check that needs to write (the
// text index's) is left to the repair.
//
// And, at every start, the lighter look that finds the records another tool
// inserted under numbers of deleted records, which the store's catching up
// at each open (the numbers beyond the highest covered) cannot see: the
// count each structure covers against the table's.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fin::kept {

struct CheckReport {
  std::vector<std::string> mended;  // files with a structure made up to date or rebuilt
  struct Damaged {
    std::string file;
    std::string why;  // the store's words, for the log
  };
  std::vector<Damaged> damaged;  // files whose pages could not be read: for the repair
  std::string error;             // each file that could not be checked for another reason
};

// Checks every data file of `dataDir` that keeps a structure. Stops, leaving
// the rest unchecked, as soon as `stop` says so (true). False when a file
// could not be checked (report.damaged, report.error).
bool checkFiles(const std::filesystem::path& dataDir, const std::function<bool()>& stop, CheckReport& report);

// The count each structure covers against the table's, the records it
// lacks taken into account where they differ.
bool coverFiles(const std::filesystem::path& dataDir, const std::function<bool()>& stop, CheckReport& report);

// The former form of checkFiles: the names of the mended files, the others' failures.
bool checkFiles(const std::filesystem::path& dataDir, const std::function<bool()>& stop,
                std::vector<std::string>& mended, std::string& error);

}  // namespace fin::kept
