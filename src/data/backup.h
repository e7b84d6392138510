// The daily backup of the data: the sixteen files copied with SQLite's
// online backup API (a consistent copy even while another copy of the
// program writes) into "respaldos/AAAA-MM-DD/" beside them, each copy
// checked with PRAGMA integrity_check. The last seven days are kept.
//
// A backup is built in a hidden folder of its own and takes its dated name
// only once every copy is verified, so a dated folder always holds a whole,
// sound backup; a failure removes what it wrote and leaves the earlier
// backups as they were. To restore one: close the program and copy its
// files back into the data directory (see docs/storage.md).
#pragma once

#include <filesystem>

#include "data/date.h"
#include "data/status.h"

namespace fin::backup {

inline constexpr const char* kFolder = "respaldos";
inline constexpr int kDaysKept = 7;

struct Outcome {
  std::filesystem::path folder;  // respaldos/AAAA-MM-DD
  bool made = false;             // false when that day's backup was there already
  int files = 0;                 // files copied and verified
};

// Makes the backup of `day` unless it exists already, then removes the
// dated folders beyond the last seven. On failure the status names the file
// and the reason, `outcome.folder` says where the backup was to go, and no
// dated folder was added or removed.
Status backUpDaily(const std::filesystem::path& dataDir, Date day, Outcome& outcome);

// Copies one database file to `to` (a new file) with the online backup API
// and checks the copy. On failure `to` does not exist afterwards.
Status copyDatabase(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace fin::backup
