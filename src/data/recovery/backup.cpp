// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/recovery/backup.h"

#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <system_error>
#include <vector>

#include "data/recovery/durable_file.h"
#include "data/store/connection.h"
#include "data/schema/tables.h"

namespace fin::backup {
namespace {

constexpr const char* kPartial = ".parcial-";
// A stopped backup's folder takes this name at once and goes at the next
// backup: removing hundreds of megabytes written to the disk takes longer
// than "Salir" may wait.
constexpr const char* kStopped = ".detenido-";

// Pages copied between two looks at the stop request, each step's pages
// written to the disk before the next: stopping never waits on more than
// one step's flush.
constexpr int kPagesPerStep = 256;
// Virtual machine instructions of the check between two looks at it.
constexpr int kInstructionsPerLook = 10000;

bool stopped(const StopRequest& stop) { return stop && stop(); }

Status stoppedStatus() { return Status::error(Code::Cancelled, "respaldo detenido"); }

int interruptWhenStopped(void* stop) { return stopped(*static_cast<const StopRequest*>(stop)) ? 1 : 0; }

std::string dayName(Date day) {
  char name[16];
  std::snprintf(name, sizeof name, "%04d-%02d-%02d", day.year(), day.month(), day.day());
  return name;
}

bool isDayName(const std::string& name) {
  if (name.size() != 10 || name[4] != '-' || name[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

Status failure(const std::filesystem::path& file, const std::string& why) {
  return Status::error(Code::Failed, file.filename().string() + ": " + why);
}

Status sqliteFailure(const std::filesystem::path& file, sqlite3* db, int rc) {
  const std::string text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  return failure(file, text + " (" + std::to_string(rc) + ")");
}

// Closes a connection when it goes out of scope.
struct Connection {
  sqlite3* db = nullptr;
  ~Connection() { sqlite3_close_v2(db); }
};

// A descriptor of the copy, for writing its pages to the disk step by step.
// Only closed after the copy's connection (declared before it), whose
// locks the closing of another descriptor of the file would release.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

std::string firstColumn(sqlite3* db, const char* sql) {
  sqlite3_stmt* st = nullptr;
  std::string value;
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
    const auto* text = sqlite3_column_text(st, 0);
    if (text) value = reinterpret_cast<const char*>(text);
  } else {
    value = sqlite3_errmsg(db);
  }
  sqlite3_finalize(st);
  return value;
}

// Whether an SQLite result code says the file's own pages are damaged.
bool damageCode(int rc) { return (rc & 0xFF) == SQLITE_CORRUPT || (rc & 0xFF) == SQLITE_NOTADB; }

Status flushed(const std::filesystem::path& to, int fd) {
  if (::fdatasync(fd) == 0) return Status::ok();
  return failure(to, durable::failureReason(errno));
}

// Copies the pages of `from` into the open `copy` as one consistent moment:
// a read transaction held from the first step to the last, however many
// steps it takes and whatever other programs write meanwhile.
Status copyPages(const std::filesystem::path& from, const std::filesystem::path& to, sqlite3* copy, int fd,
                 const StopRequest& stop, bool& sourceDamaged) {
  // Opened for writing though only read: the last connection to close a
  // file in WAL mode removes its log, which a read-only one cannot.
  Connection source;
  int rc = sqlite3_open_v2(from.c_str(), &source.db, SQLITE_OPEN_READWRITE, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_close_v2(source.db);
    source.db = nullptr;
    rc = sqlite3_open_v2(from.c_str(), &source.db, SQLITE_OPEN_READONLY, nullptr);
  }
  if (rc != SQLITE_OK) return sqliteFailure(from, source.db, rc);
  sqlite3_busy_timeout(source.db, kTransactionWaitMs);
  rc = sqlite3_exec(source.db, "BEGIN; SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
  sourceDamaged = damageCode(rc);
  if (rc != SQLITE_OK) return sqliteFailure(from, source.db, rc);
  sqlite3_backup* job = sqlite3_backup_init(copy, "main", source.db, "main");
  if (!job) return sqliteFailure(to, copy, sqlite3_errcode(copy));
  Status s;
  do {
    rc = sqlite3_backup_step(job, kPagesPerStep);
    if (rc == SQLITE_OK && stopped(stop)) s = stoppedStatus();
    else if (rc == SQLITE_OK) s = flushed(to, fd);
  } while (rc == SQLITE_OK && s);
  const int finished = sqlite3_backup_finish(job);
  if (!s) return s;
  sourceDamaged = damageCode(rc);
  if (rc != SQLITE_DONE) return sqliteFailure(from, nullptr, rc);
  if (finished != SQLITE_OK) return sqliteFailure(to, copy, finished);
  return Status::ok();
}

// `sourceDamaged` tells a damaged source apart from a failure of the copy
// itself (a full disk): only the first may be stood in for by an older copy.
Status copyAndCheck(const std::filesystem::path& from, const std::filesystem::path& to, const StopRequest& stop,
                    bool& sourceDamaged) {
  sourceDamaged = false;
  Descriptor file;
  Connection copy;
  int rc = sqlite3_open_v2(to.c_str(), &copy.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) return sqliteFailure(to, copy.db, rc);
  // The pages go to the disk a step at a time below, not in one long flush at the end.
  // Without a journal, a stopped copy is let go at once: a rollback would cut the
  // file back to nothing, which for hundreds of megabytes on the disk takes long.
  rc = sqlite3_exec(copy.db, "PRAGMA synchronous = OFF; PRAGMA journal_mode = OFF", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return sqliteFailure(to, copy.db, rc);
  file.fd = ::open(to.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (file.fd < 0) return failure(to, durable::failureReason(errno));
  Status s = copyPages(from, to, copy.db, file.fd, stop, sourceDamaged);
  if (!s) return s;
  // A copy is one file of its own, with no log beside it.
  const std::string mode = firstColumn(copy.db, "PRAGMA journal_mode = DELETE");
  if (mode != "delete") return failure(to, mode);
  if (s = flushed(to, file.fd); !s) return s;
  fin::Connection::registerCollation(copy.db);
  sqlite3_progress_handler(copy.db, kInstructionsPerLook, interruptWhenStopped, const_cast<StopRequest*>(&stop));
  const std::string verdict = firstColumn(copy.db, "PRAGMA integrity_check(1)");
  if (stopped(stop)) return stoppedStatus();
  sourceDamaged = verdict != "ok";
  if (verdict != "ok") return failure(from, "la copia no pasó la verificación: " + verdict);
  return Status::ok();
}

void removeCopy(const std::filesystem::path& to) {
  std::error_code ec;
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) std::filesystem::remove(to.string() + suffix, ec);
}

Status copyVerified(const std::filesystem::path& from, const std::filesystem::path& to, const StopRequest& stop,
                    bool& sourceDamaged) {
  std::error_code ec;
  sourceDamaged = false;
  if (std::filesystem::exists(std::filesystem::symlink_status(to, ec))) return failure(to, "ya existe (17)");
  Status s = copyAndCheck(from, to, stop, sourceDamaged);
  if (!s && s.code() != Code::Cancelled) removeCopy(to);  // a stopped one goes with its folder, later
  return s;
}

// The dated backup folders under `root`, by name.
std::vector<std::filesystem::path> datedFolders(const std::filesystem::path& root) {
  std::error_code ec;
  std::vector<std::filesystem::path> days;
  for (const auto& e : std::filesystem::directory_iterator(root, ec))
    if (e.is_directory(ec) && isDayName(e.path().filename().string())) days.push_back(e.path());
  std::sort(days.begin(), days.end());
  return days;
}

// Puts in `to` the newest sound copy of `file` among the backups dated
// before `today`; returns the folder it came from, or an empty path.
std::filesystem::path standInFor(const std::filesystem::path& root, const std::string& file, const std::string& today,
                                 const std::filesystem::path& to, const StopRequest& stop) {
  std::vector<std::filesystem::path> days = datedFolders(root);
  std::error_code ec;
  for (auto it = days.rbegin(); it != days.rend(); ++it) {
    if (it->filename().string() >= today || !std::filesystem::exists(*it / file, ec)) continue;
    bool damaged = false;
    if (copyVerified(*it / file, to, stop, damaged)) return *it;
  }
  return {};
}

// The note that tells a reader of the folder which copies are older.
Status writeDamagedNote(const std::filesystem::path& folder, const std::string& today,
                        const std::vector<DamagedFile>& damaged) {
  std::string text;
  for (const DamagedFile& d : damaged) {
    text += d.file + ": dañado el " + today + " (" + d.why + "). ";
    text += d.standIn.empty() ? "No había una copia sana anterior: no está en este respaldo.\n"
                              : "Esta carpeta guarda la copia del respaldo " + d.standIn.filename().string() + ".\n";
  }
  return durable::writeFile(folder / kDamagedNote, text);
}

// Whether the program that named a partial folder ".AAAA-MM-DD.parcial-PID" still runs.
bool writerRuns(const std::string& name) {
  const size_t at = name.rfind(kPartial);
  if (at == std::string::npos) return false;
  const std::string pid = name.substr(at + std::string(kPartial).size());
  if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) return false;
  const long n = std::stol(pid);
  return n == getpid() || ::kill(static_cast<pid_t>(n), 0) == 0 || errno == EPERM;
}

// Keeps the kDaysKept newest backups by the time they were made (a clock
// once ahead gave later names to older ones), never `made` itself; a folder
// dated after `today` is never removed, only listed in `future`.
void pruneOldDays(const std::filesystem::path& root, const std::filesystem::path& made, const std::string& today,
                  std::vector<std::filesystem::path>& future) {
  std::error_code ec;
  std::vector<std::pair<std::filesystem::file_time_type, std::filesystem::path>> past;
  for (const std::filesystem::path& d : datedFolders(root)) {
    if (d.filename().string() > today) future.push_back(d);
    else if (d != made) past.push_back({std::filesystem::last_write_time(d, ec), d});
  }
  std::sort(past.begin(), past.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second > b.second;  // newest first
  });
  for (size_t i = kDaysKept - 1; i < past.size(); ++i) std::filesystem::remove_all(past[i].second, ec);
}

using Fingerprints = std::map<std::string, std::string>;

std::string nanoseconds(const timespec& t) { return std::to_string(t.tv_sec) + "." + std::to_string(t.tv_nsec); }

// What changes whenever a file's content may have: its inode, size and
// times, and those of its log while the log holds frames. Empty when the
// file cannot be looked at.
std::string fingerprintOf(const std::filesystem::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return {};
  std::string print = std::to_string(st.st_ino) + " " + std::to_string(st.st_size) + " " +
                      nanoseconds(st.st_mtim) + " " + nanoseconds(st.st_ctim);
  struct stat log {};
  if (::stat((file.string() + "-wal").c_str(), &log) == 0 && log.st_size > 0)
    print += " wal " + std::to_string(log.st_size) + " " + nanoseconds(log.st_mtim) + " " + nanoseconds(log.st_ctim);
  return print;
}

// One line a file: "kovar07.tps<TAB>fingerprint".
Fingerprints readFingerprints(const std::filesystem::path& folder) {
  Fingerprints prints;
  std::ifstream in(folder / kFingerprints);
  for (std::string line; std::getline(in, line);) {
    const size_t tab = line.find('\t');
    if (tab != std::string::npos) prints[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return prints;
}

Status writeFingerprints(const std::filesystem::path& folder, const Fingerprints& prints) {
  std::string text;
  for (const auto& [file, print] : prints) text += file + "\t" + print + "\n";
  return durable::writeFile(folder / kFingerprints, text);
}

// The newest backup dated before `today`: the one a file unchanged since is carried from.
std::filesystem::path lastBackup(const std::filesystem::path& root, const std::string& today) {
  std::vector<std::filesystem::path> days = datedFolders(root);
  for (auto it = days.rbegin(); it != days.rend(); ++it)
    if (it->filename().string() < today) return *it;
  return {};
}

// Puts the last backup's verified copy of an unchanged file into the day's
// folder: a second name for it (backups are never written again), or a copy
// where the file system has no such names.
bool carried(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code ec;
  std::filesystem::create_hard_link(from, to, ec);
  return !ec || durable::copyFile(from, to).isOk();
}

// Where the day's backup is being written, and what it has met so far.
struct DayInProgress {
  std::filesystem::path root;
  std::string today;
  std::filesystem::path partial{};
  std::filesystem::path last{};  // the last backup, or empty
  Fingerprints lastPrints{};     // its record of the files' states
  Fingerprints prints{};         // this one's
};

// Puts data file `name` into the day's folder: carried from the last backup
// when unchanged since, else copied and verified; a damaged one by the last
// sound copy of it, told in `outcome.damaged`.
Status backUpFile(const std::filesystem::path& dataDir, const std::string& name, DayInProgress& day,
                  const StopRequest& stop, Outcome& outcome) {
  const std::string print = fingerprintOf(dataDir / name);
  const auto earlier = day.lastPrints.find(name);
  if (!print.empty() && earlier != day.lastPrints.end() && earlier->second == print &&
      carried(day.last / name, day.partial / name)) {
    day.prints[name] = print;
    ++outcome.carried;
    ++outcome.files;
    return Status::ok();
  }
  bool damaged = false;
  Status s = copyVerified(dataDir / name, day.partial / name, stop, damaged);
  if (s) {
    if (!print.empty()) day.prints[name] = print;  // taken before the copy: a write since only means a copy tomorrow
    ++outcome.files;
    return s;
  }
  if (!damaged) return s;
  // The others are backed up all the same, this one by its last sound copy.
  outcome.damaged.push_back({.file = name, .why = s.errorText(),
                             .standIn = standInFor(day.root, name, day.today, day.partial / name, stop)});
  if (stopped(stop)) return stoppedStatus();
  if (!outcome.damaged.back().standIn.empty()) ++outcome.files;
  return Status::ok();
}

// The kept invoice files into the day's folder, folder by folder; those
// being written (not yet named .xml) are left out.
Status backUpInvoiceFolder(const std::filesystem::path& from, const std::filesystem::path& to,
                           const StopRequest& stop) {
  std::error_code ec;
  if (!std::filesystem::is_directory(from, ec)) return Status::ok();
  std::vector<std::filesystem::path> folders{to};
  if (::mkdir(to.c_str(), 0700) != 0) return failure(to, durable::failureReason(errno));
  for (auto it = std::filesystem::recursive_directory_iterator(from, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (stopped(stop)) return stoppedStatus();
    const std::filesystem::path into = to / std::filesystem::relative(it->path(), from);
    if (it->is_directory(ec)) {
      if (::mkdir(into.c_str(), 0700) != 0) return failure(into, durable::failureReason(errno));
      folders.push_back(into);
    } else if (it->is_regular_file(ec) && it->path().extension() == ".xml" && !carried(it->path(), into)) {
      return failure(into, "no se pudo copiar");
    }
  }
  if (ec) return failure(from, ec.message());
  for (const std::filesystem::path& folder : folders) FIN_RETURN_IF_ERROR(durable::syncDirectory(folder));
  return Status::ok();
}

}  // namespace

Status copyDatabase(const std::filesystem::path& from, const std::filesystem::path& to, bool* sourceDamaged) {
  bool damaged = false;
  Status s = copyVerified(from, to, {}, damaged);
  if (sourceDamaged) *sourceDamaged = damaged;
  return s;
}

void removeAbandoned(const std::filesystem::path& dataDir) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dataDir / kFolder, ec)) {
    const std::string name = e.path().filename().string();
    if (!name.starts_with(".")) continue;
    if (name.find(kStopped) != std::string::npos || (name.find(kPartial) != std::string::npos && !writerRuns(name)))
      std::filesystem::remove_all(e.path(), ec);
  }
}

Status backUpDaily(const std::filesystem::path& dataDir, Date day, Outcome& outcome, const StopRequest& stop) {
  DayInProgress inProgress{.root = dataDir / kFolder, .today = dayName(day)};
  const std::filesystem::path& root = inProgress.root;
  outcome = Outcome{.folder = root / inProgress.today};
  std::error_code ec;
  removeAbandoned(dataDir);
  if (std::filesystem::is_directory(outcome.folder, ec)) return Status::ok();
  std::filesystem::create_directories(root, ec);
  if (ec) return failure(root, ec.message() + " (" + std::to_string(ec.value()) + ")");

  const std::filesystem::path partial = root / ("." + inProgress.today + kPartial + std::to_string(getpid()));
  inProgress.partial = partial;
  inProgress.last = lastBackup(root, inProgress.today);
  if (!inProgress.last.empty()) inProgress.lastPrints = readFingerprints(inProgress.last);
  std::filesystem::remove_all(partial, ec);
  std::filesystem::create_directory(partial, ec);
  if (ec) return failure(partial, ec.message() + " (" + std::to_string(ec.value()) + ")");
  Status s;
  for (const TableDef& t : allTables()) {
    const std::string name(t.diskName);
    if (!std::filesystem::exists(dataDir / name, ec)) continue;  // a table never used has no file yet
    s = stopped(stop) ? stoppedStatus() : backUpFile(dataDir, name, inProgress, stop, outcome);
    if (!s) break;
  }
  if (s) s = backUpInvoiceFolder(dataDir / kInvoiceFolder, partial / kInvoiceFolder, stop);
  if (s && !outcome.damaged.empty()) s = writeDamagedNote(partial, inProgress.today, outcome.damaged);
  if (s) s = writeFingerprints(partial, inProgress.prints);
  if (s) s = durable::syncDirectory(partial);
  if (s && stopped(stop)) s = stoppedStatus();
  if (s && std::rename(partial.c_str(), outcome.folder.c_str()) != 0) {
    const int code = errno;
    if (std::filesystem::is_directory(outcome.folder, ec)) {  // another copy of the program made it meanwhile
      std::filesystem::remove_all(partial, ec);
      outcome = Outcome{.folder = outcome.folder};
      return Status::ok();
    }
    s = failure(outcome.folder, std::error_code(code, std::generic_category()).message() + " (" +
                                    std::to_string(code) + ")");
  }
  if (!s) {
    const std::filesystem::path stopped = root / ("." + inProgress.today + kStopped + std::to_string(getpid()));
    if (s.code() != Code::Cancelled || std::rename(partial.c_str(), stopped.c_str()) != 0)
      std::filesystem::remove_all(partial, ec);
    outcome.files = 0;
    outcome.carried = 0;
    outcome.damaged.clear();
    return s;
  }
  outcome.made = true;
  (void)durable::syncDirectory(root);  // the backup is whole; a lost entry only means another tomorrow
  pruneOldDays(root, outcome.folder, inProgress.today, outcome.futureDated);
  return Status::ok();
}

}  // namespace fin::backup
