// SPDX-License-Identifier: GPL-3.0-or-later
// The daily backup of the data: every data file copied with SQLite's
// online backup API (a consistent copy even while another copy of the
// program writes) into "respaldos/AAAA-MM-DD/" beside them, each copy
// checked with PRAGMA integrity_check. The seven newest backups are kept.
//
// A file not changed since the last backup (the same file, size and times
// as that backup's kFingerprints recorded) is not copied again: the day's
// folder links that backup's verified copy. The backup can be stopped at
// any moment (the program makes it while it runs and stops it at "Salir");
// a stopped backup adds no dated folder, its hidden folder is removed by
// the next backup, and it is made again at the next start.
//
// A backup is built in a hidden folder of its own and takes its dated name
// only once every copy is verified, so a dated folder always holds a whole,
// sound backup; a failure removes what it wrote and leaves the earlier
// backups as they were. A damaged data file does not stop the others: the
// day's folder then holds the last sound copy of it from an earlier backup,
// and a note (kDamagedNote) says so. To restore one: close the program and
// copy its files back into the data directory (see docs/storage.md).
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "data/codecs/date.h"
#include "data/status.h"

namespace fin::backup {

inline constexpr const char* kFolder = "respaldos";
inline constexpr int kDaysKept = 7;

inline constexpr const char* kDamagedNote = "ARCHIVOS-DAÑADOS.txt";
// Beside the tables, the imported invoices' XML files (cfdi/AAAA/MM/UUID.xml):
// each backup holds the folder whole. A kept file is never written again
// once it has its name, so the backup links it (or copies it where the file
// system has no links).
inline constexpr const char* kInvoiceFolder = "cfdi";
// In each dated folder: which state of each data file its copy holds.
inline constexpr const char* kFingerprints = ".huellas";

// Asked often while a backup runs; true stops it.
using StopRequest = std::function<bool()>;

// A data file that could not be copied soundly (its pages are damaged).
struct DamagedFile {
  std::string file;                 // "kovar03.tps"
  std::string why;                  // what the copy met
  std::filesystem::path standIn{};  // the earlier backup whose copy of it the day's folder holds; empty: none
};

struct Outcome {
  std::filesystem::path folder;  // respaldos/AAAA-MM-DD
  bool made = false;             // false when that day's backup was there already
  int files = 0;                 // files in the folder, verified (stand-ins and carried ones included)
  int carried = 0;               // of them, unchanged since the last backup and linked from it
  std::vector<DamagedFile> damaged{};
  // Dated folders later than the day (a clock that was once ahead): never
  // removed here, only told, so that the user decides.
  std::vector<std::filesystem::path> futureDated{};
};

// Makes the backup of `day` unless it exists already, then removes the
// oldest backups beyond the seven newest by the time they were made, never
// the one just made nor one dated after `day`. A damaged data file is
// listed in `outcome.damaged` and the others are backed up all the same. On
// failure (a full disk, a folder that cannot be written) the status names
// the file and the reason, `outcome.folder` says where the backup was to
// go, and no dated folder was added or removed. When `stop` says so, the
// backup ends as soon as it can with Code::Cancelled. Begins by removing
// what earlier backups left (removeAbandoned).
Status backUpDaily(const std::filesystem::path& dataDir, Date day, Outcome& outcome, const StopRequest& stop = {});

// Removes the half-written folders of backups whose program is no longer
// running (killed while it wrote one) and those of stopped backups. Never fails.
void removeAbandoned(const std::filesystem::path& dataDir);

// Copies one database file to `to` (a new file) with the online backup API
// (one consistent moment, even while another copy of the program writes)
// and checks the copy. On failure `to` does not exist afterwards, and
// `sourceDamaged` (when given) tells whether `from`'s own pages are damaged.
Status copyDatabase(const std::filesystem::path& from, const std::filesystem::path& to,
                    bool* sourceDamaged = nullptr);

}  // namespace fin::backup
