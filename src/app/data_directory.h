// SPDX-License-Identifier: GPL-3.0-or-later
// Where the data files and kovar.INI live: the directory given with
// --data-dir, otherwise the user's data location (on Linux
// ~/.local/share/finanzas), created when missing.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace fin::app {

std::filesystem::path defaultDataDirectory();

// Creates `dir` when missing and checks that files can be written in it
// (with a new file of its own, never through a link, removed again).
// Returns the reason (an %ErrorText) when it cannot be used, after removing
// whatever it created itself; a path longer than SQLite can open files in is
// refused before anything is created. A directory that exists on a disk
// with no room left is usable for reading: nullopt, and `diskFull` (when
// given) says so.
std::optional<std::string> prepareDataDirectory(const std::filesystem::path& dir, bool* diskFull = nullptr);

// From now on the files and directories the program creates (the data
// files, kovar.INI, backups, a data directory it creates) are its owner's
// alone: mode 0600 and 0700. They hold a person's finances.
void keepNewFilesPrivate();

// Makes what an earlier version left readable by others its owner's alone:
// `dir` 0700, the program's own files in it (the data files and what goes
// beside them, kovar.INI) 0600 and its backups 0700/0600 all through; what
// else the user keeps there is not touched. Links are never followed (what
// they point to is not the program's). Returns the reason when an entry
// could not be changed.
std::optional<std::string> makeExistingFilesPrivate(const std::filesystem::path& dir);

// What to tell the user when a command-line argument is not valid text in
// the locale's encoding: the program reads its arguments as such text, so
// the bytes would be replaced and a directory given so would silently
// become another one. nullopt when every argument is valid.
std::optional<std::string> argumentsOutsideLocale(int argc, const char* const* argv);

}  // namespace fin::app
