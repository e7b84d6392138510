// SPDX-License-Identifier: GPL-3.0-or-later
// The program's log: what the user is not shown but someone looking into a
// fault needs — the store's own words for a damaged page ("*** in database
// main *** Page 415: btreeInitPage() returns error code 11"), error codes,
// what a repair or a backup did step by step. The messages the user reads
// say what happened in the user's words; the details go here.
//
// One file, "finanzas.log" in the data directory, written a line at a time
// ("2026-12-11 09:30:00 reparación: ..."), never read by the program. When it
// passes kLogLimit it becomes "finanzas.log.1" (the one before goes), so the
// two never hold much more than twice that. Until a directory is set, or
// when the file cannot be written, lines go nowhere: a log never stops the
// program. Any thread may write.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace fin::event_log {

inline constexpr const char* kFileName = "finanzas.log";
inline constexpr uintmax_t kLogLimit = 1 << 20;

// From now on lines go to kFileName in `dataDir`; an empty path stops the log.
void useDirectory(const std::filesystem::path& dataDir);

// Appends one line: the local time, `topic` and `text` (line breaks in it
// become spaces).
void write(std::string_view topic, std::string_view text);

// The file lines go to now (empty when none).
std::filesystem::path file();

}  // namespace fin::event_log
