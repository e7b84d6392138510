// SPDX-License-Identifier: GPL-3.0-or-later
// The daily backup of the data: every data file copied with SQLite's
// online backup API (a consistent copy even while another copy of the
// program writes) into "respaldos/AAAA-MM-DD/" beside them, each copy
// checked with PRAGMA integrity_check. The seven newest backups are kept.
//
// Every day's folder holds copies of its own, never shared with another
// day's: one damaged block of the disk then damages one day only. A file not
// changed since the last backup (the same file, size and times as that
// backup's kFingerprints recorded, and the same bytes, by their checksum) is
// not copied through SQLite again: the last backup's copy is copied byte for
// byte and checked against the checksum it had when it was verified, so a
// copy that went bad on the disk is found the next day and made anew from
// the data file. The backup can be stopped at any moment (the program makes
// it while it runs and stops it at "Salir"), also in the middle of a check;
// a stopped backup adds no dated folder, its hidden folder is removed by the
// next backup, and it is made again at the next start.
//
// Only folders the program made are ever removed: each dated folder holds
// the mark kMark (or, made by an earlier version, kFingerprints), and a
// dated name that is a link, or a folder without the mark, is never touched.
// One backup runs at a time over a backup folder, across every copy of the
// program: it holds kLock (an advisory lock that ends with its holder), and
// what a backup left half-written is removed only by one that holds it, so
// a folder is known abandoned by the lock, never by a process number that
// another process may have taken since.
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
#include <memory>
#include <string>
#include <vector>

#include "data/codecs/date.h"
#include "data/status.h"

namespace fin::backup {

inline constexpr const char* kFolder = "respaldos";
inline constexpr int kDaysKept = 7;

inline constexpr const char* kDamagedNote = "ARCHIVOS-DAÑADOS.txt";
// Beside the tables, the imported invoices' XML files (cfdi/AAAA/MM/UUID.xml):
// each backup holds the folder whole, every file a copy of its own.
inline constexpr const char* kInvoiceFolder = "cfdi";
// In each dated folder: which state of each data file its copy holds, and
// the checksums of the copy and of the data file it was made from.
inline constexpr const char* kFingerprints = ".huellas";
// In each dated folder the program made.
inline constexpr const char* kMark = ".respaldo-finanzas";
// In the backup folder: held by the backup under way.
inline constexpr const char* kLock = ".respaldo-en-curso";

// Asked often while a backup runs; true stops it.
using StopRequest = std::function<bool()>;

// A stop asked from another thread ("Salir"): a backup given one looks at it
// between steps, and request() also breaks off the statement it is running
// (a long check of one copy), so that it ends within milliseconds.
class StopSignal {
 public:
  StopSignal();
  ~StopSignal();
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;
  // Any thread.
  void request();
  bool requested() const;

  // For the backup: the database connection (an sqlite3*) whose statements
  // request() breaks off while it is watched.
  void watch(void* connection);
  void unwatch(void* connection);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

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
  int carried = 0;               // of them, unchanged since the last backup and copied from its copy
  bool busy = false;             // another backup (of another copy of the program) was under way: none made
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
// While another backup holds kLock, none is made (`outcome.busy`).
Status backUpDaily(const std::filesystem::path& dataDir, Date day, Outcome& outcome, const StopRequest& stop = {});
// The same, stopped by a signal.
Status backUpDaily(const std::filesystem::path& dataDir, Date day, Outcome& outcome, StopSignal& stop);

// Removes the half-written folders of backups that are no longer under way
// (a program killed while it wrote one) and those of stopped backups,
// unless a backup holds kLock. Never fails.
void removeAbandoned(const std::filesystem::path& dataDir);

// After a damaged data file was repaired: the newest backup, when it was
// made with the file's last sound copy standing in (or without it, its note
// names the file), receives a verified copy of the repaired file instead,
// and its note of damaged files forgets it. Nothing otherwise (a newer
// backup holds a sound copy already). Code::Locked while a backup runs.
Status refreshFile(const std::filesystem::path& dataDir, const std::string& file);

// The backup folders the program made that hold a copy of `file`, newest first.
std::vector<std::filesystem::path> foldersHolding(const std::filesystem::path& dataDir, const std::string& file);

// Copies one database file to `to` (a new file) with the online backup API
// (one consistent moment, even while another copy of the program writes)
// and checks the copy. On failure `to` does not exist afterwards, and
// `sourceDamaged` (when given) tells whether `from`'s own pages are damaged.
Status copyDatabase(const std::filesystem::path& from, const std::filesystem::path& to,
                    bool* sourceDamaged = nullptr);

}  // namespace fin::backup
