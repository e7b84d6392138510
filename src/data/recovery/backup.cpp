// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/recovery/backup.h"

#include <fcntl.h>
#include <sodium.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <vector>

#include "data/event_log.h"
#include "data/recovery/durable_file.h"
#include "data/recovery/page_rows.h"
#include "data/store/connection.h"
#include "data/schema/tables.h"

namespace fin::backup {

// --- the stop signal ---

struct StopSignal::State {
  std::atomic<bool> requested{false};
  std::mutex guard;
  std::set<sqlite3*> watched;
};

StopSignal::StopSignal() : state_(std::make_unique<State>()) {}
StopSignal::~StopSignal() = default;

void StopSignal::request() {
  state_->requested = true;
  std::lock_guard lock(state_->guard);
  for (sqlite3* db : state_->watched) sqlite3_interrupt(db);  // safe from any thread while the connection is open
}

bool StopSignal::requested() const { return state_->requested; }

void StopSignal::watch(void* connection) {
  std::lock_guard lock(state_->guard);
  state_->watched.insert(static_cast<sqlite3*>(connection));
  if (state_->requested) sqlite3_interrupt(static_cast<sqlite3*>(connection));
}

void StopSignal::unwatch(void* connection) {
  std::lock_guard lock(state_->guard);
  state_->watched.erase(static_cast<sqlite3*>(connection));
}

namespace {

constexpr const char* kPartial = ".parcial-";
// A stopped backup's folder takes this name at once and goes at the next
// backup: removing hundreds of megabytes written to the disk takes longer
// than "Salir" may wait.
constexpr const char* kStopped = ".detenido-";
constexpr const char* kTopic = "respaldo";

// Pages copied between two looks at the stop request, each step's pages
// written to the disk before the next: stopping never waits on more than
// one step's flush.
constexpr int kPagesPerStep = 256;
// Virtual machine instructions of the check between two looks at it.
constexpr int kInstructionsPerLook = 10000;

// What a backup is stopped by: the request it is asked, and the signal whose
// request breaks off the statement under way (none for a plain request).
struct Stop {
  const StopRequest& asked;
  StopSignal* signal = nullptr;
  bool requested() const { return asked && asked(); }
};

Status stoppedStatus() { return Status::error(Code::Cancelled, "respaldo detenido"); }

int interruptWhenStopped(void* stop) { return static_cast<const Stop*>(stop)->requested() ? 1 : 0; }

// A connection the stop signal may break off while it lives.
class Watched {
 public:
  Watched(const Stop& stop, sqlite3* db) : signal_(stop.signal), db_(db) {
    if (signal_ && db_) signal_->watch(db_);
  }
  ~Watched() {
    if (signal_ && db_) signal_->unwatch(db_);
  }
  Watched(const Watched&) = delete;
  Watched& operator=(const Watched&) = delete;

 private:
  StopSignal* signal_;
  sqlite3* db_;
};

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

// The checksum of a file's bytes (BLAKE2b, 256 bits, in hexadecimal);
// empty when they cannot all be read.
std::string checksumOf(const FileImage& image, const Stop& stop) {
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES);
  std::vector<uint8_t> buffer(1 << 20);
  for (uint64_t at = 0; at < image.size;) {
    if (stop.requested()) return {};
    const size_t n = static_cast<size_t>(std::min<uint64_t>(buffer.size(), image.size - at));
    if (!image.read(at, std::span(buffer.data(), n))) return {};
    crypto_generichash_update(&state, buffer.data(), n);
    at += n;
  }
  unsigned char hash[crypto_generichash_BYTES];
  crypto_generichash_final(&state, hash, sizeof hash);
  char hex[2 * sizeof hash + 1];
  sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
  return hex;
}

// The checksum of a file no SQLite connection of this process has open (a copy).
std::string checksumOfFile(const std::filesystem::path& file, const Stop& stop) {
  durable::FileBytes bytes;
  if (!bytes.open(file)) return {};
  return checksumOf(bytes.image(), stop);
}

// The checksum of the bytes of the file `db` has open, read through its own
// descriptor (a second one of this process would release its locks).
std::string checksumThrough(sqlite3* db, const Stop& stop) {
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods)
    return {};
  sqlite3_int64 size = 0;
  if (file->pMethods->xFileSize(file, &size) != SQLITE_OK) return {};
  const FileImage image{static_cast<uint64_t>(size), [file](uint64_t offset, std::span<uint8_t> into) {
                          return file->pMethods->xRead(file, into.data(), static_cast<int>(into.size()),
                                                       static_cast<sqlite3_int64>(offset)) == SQLITE_OK;
                        }};
  return checksumOf(image, stop);
}

// Opens a data file to be read: never through a link (a link in the data
// directory is no file of the program's). Opened for writing though only
// read: the last connection to close a file in WAL mode removes its log,
// which a read-only one cannot.
int openSource(const std::filesystem::path& from, Connection& source) {
  int rc = sqlite3_open_v2(from.c_str(), &source.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_close_v2(source.db);
    source.db = nullptr;
    rc = sqlite3_open_v2(from.c_str(), &source.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, nullptr);
  }
  if (rc == SQLITE_OK) sqlite3_busy_timeout(source.db, kTransactionWaitMs);
  return rc;
}

// Copies the pages of `from` into the open `copy` as one consistent moment:
// a read transaction held from the first step to the last, however many
// steps it takes and whatever other programs write meanwhile. `sourceSum`
// receives the checksum of the data file's bytes as they were copied.
Status copyPages(const std::filesystem::path& from, const std::filesystem::path& to, sqlite3* copy, int fd,
                 const Stop& stop, bool& sourceDamaged, std::string& sourceSum) {
  Connection source;
  int rc = openSource(from, source);
  if (rc != SQLITE_OK) return sqliteFailure(from, source.db, rc);
  Watched watched(stop, source.db);
  rc = sqlite3_exec(source.db, "BEGIN; SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
  sourceDamaged = damageCode(rc);
  if (rc != SQLITE_OK) return sqliteFailure(from, source.db, rc);
  sqlite3_backup* job = sqlite3_backup_init(copy, "main", source.db, "main");
  if (!job) return sqliteFailure(to, copy, sqlite3_errcode(copy));
  Status s;
  do {
    rc = sqlite3_backup_step(job, kPagesPerStep);
    if (rc == SQLITE_OK && stop.requested()) s = stoppedStatus();
    else if (rc == SQLITE_OK) s = flushed(to, fd);
  } while (rc == SQLITE_OK && s);
  const int finished = sqlite3_backup_finish(job);
  if (!s) return s;
  if (stop.requested()) return stoppedStatus();
  sourceDamaged = damageCode(rc);
  if (rc != SQLITE_DONE) return sqliteFailure(from, nullptr, rc);
  if (finished != SQLITE_OK) return sqliteFailure(to, copy, finished);
  sourceSum = checksumThrough(source.db, stop);  // still inside the read: the bytes just copied
  return stop.requested() ? stoppedStatus() : Status::ok();
}

// What a sound copy of a data file is: its checksum and that of the data
// file it was made from.
struct Sums {
  std::string copy;
  std::string source;
};

// `sourceDamaged` tells a damaged source apart from a failure of the copy
// itself (a full disk): only the first may be stood in for by an older copy.
Status copyAndCheck(const std::filesystem::path& from, const std::filesystem::path& to, const Stop& stop,
                    bool& sourceDamaged, Sums& sums) {
  sourceDamaged = false;
  {
    Descriptor file;
    Connection copy;
    int rc = sqlite3_open_v2(to.c_str(), &copy.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) return sqliteFailure(to, copy.db, rc);
    Watched watched(stop, copy.db);
    // The pages go to the disk a step at a time below, not in one long flush at the end.
    // Without a journal, a stopped copy is let go at once: a rollback would cut the
    // file back to nothing, which for hundreds of megabytes on the disk takes long.
    rc = sqlite3_exec(copy.db, "PRAGMA synchronous = OFF; PRAGMA journal_mode = OFF", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return sqliteFailure(to, copy.db, rc);
    file.fd = ::open(to.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (file.fd < 0) return failure(to, durable::failureReason(errno));
    Status s = copyPages(from, to, copy.db, file.fd, stop, sourceDamaged, sums.source);
    if (!s) return s;
    // A copy is one file of its own, with no log beside it.
    const std::string mode = firstColumn(copy.db, "PRAGMA journal_mode = DELETE");
    if (mode != "delete") return failure(to, mode);
    if (s = flushed(to, file.fd); !s) return s;
    fin::Connection::registerCollation(copy.db);
    sqlite3_progress_handler(copy.db, kInstructionsPerLook, interruptWhenStopped, const_cast<Stop*>(&stop));
    const std::string verdict = firstColumn(copy.db, "PRAGMA integrity_check(1)");
    if (stop.requested()) return stoppedStatus();
    sourceDamaged = verdict != "ok";
    if (verdict != "ok") {
      event_log::write(kTopic, from.filename().string() + ": la copia no pasó la verificación: " + verdict);
      return failure(from, "la copia no pasó la verificación: " + verdict);
    }
  }
  sums.copy = checksumOfFile(to, stop);  // the copy closed: its bytes as they are on the disk
  if (stop.requested()) return stoppedStatus();
  if (sums.copy.empty()) return failure(to, "no se pudo leer la copia para su suma de comprobación");
  return Status::ok();
}

void removeCopy(const std::filesystem::path& to) {
  std::error_code ec;
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) std::filesystem::remove(to.string() + suffix, ec);
}

Status copyVerified(const std::filesystem::path& from, const std::filesystem::path& to, const Stop& stop,
                    bool& sourceDamaged, Sums& sums) {
  std::error_code ec;
  sourceDamaged = false;
  if (std::filesystem::exists(std::filesystem::symlink_status(to, ec))) return failure(to, "ya existe (17)");
  Status s = copyAndCheck(from, to, stop, sourceDamaged, sums);
  if (!s && stop.requested()) {  // whatever the interrupted statement said
    sourceDamaged = false;
    s = stoppedStatus();
  }
  if (!s && s.code() != Code::Cancelled) removeCopy(to);  // a stopped one goes with its folder, later
  return s;
}

bool isRealDirectory(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::is_directory(std::filesystem::symlink_status(p, ec));
}

// Whether the program made the dated folder: its mark, or, from an earlier
// version, its record of the files' states. A link is never the program's.
bool madeByTheProgram(const std::filesystem::path& folder) {
  std::error_code ec;
  if (!isRealDirectory(folder)) return false;
  for (const char* mark : {kMark, kFingerprints})
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(folder / mark, ec))) return true;
  return false;
}

// The dated backup folders the program made under `root`, by name.
std::vector<std::filesystem::path> datedFolders(const std::filesystem::path& root) {
  std::error_code ec;
  std::vector<std::filesystem::path> days;
  for (const auto& e : std::filesystem::directory_iterator(root, ec))
    if (isDayName(e.path().filename().string()) && madeByTheProgram(e.path())) days.push_back(e.path());
  std::sort(days.begin(), days.end());
  return days;
}

// Puts in `to` the newest sound copy of `file` among the backups dated
// before `today`; returns the folder it came from, or an empty path.
std::filesystem::path standInFor(const std::filesystem::path& root, const std::string& file, const std::string& today,
                                 const std::filesystem::path& to, const Stop& stop, Sums& sums) {
  std::vector<std::filesystem::path> days = datedFolders(root);
  std::error_code ec;
  for (auto it = days.rbegin(); it != days.rend(); ++it) {
    if (it->filename().string() >= today || !std::filesystem::exists(*it / file, ec)) continue;
    bool damaged = false;
    if (copyVerified(*it / file, to, stop, damaged, sums)) return *it;
    if (stop.requested()) return {};
  }
  return {};
}

// The note that tells a reader of the folder which copies are older.
std::string damagedNoteText(const std::string& today, const std::vector<DamagedFile>& damaged) {
  std::string text;
  for (const DamagedFile& d : damaged) {
    text += d.file + ": dañado el " + today + ". ";
    text += d.standIn.empty() ? "No había una copia sana anterior: no está en este respaldo.\n"
                              : "Esta carpeta guarda la copia del respaldo " + d.standIn.filename().string() + ".\n";
  }
  return text;
}

// Keeps the kDaysKept newest backups by the time they were made (a clock
// once ahead gave later names to older ones), never `made` itself; a folder
// dated after `today` is never removed, only listed in `future`. Only the
// program's folders count and go.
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
  for (size_t i = kDaysKept - 1; i < past.size(); ++i) {
    std::filesystem::remove_all(past[i].second, ec);  // a link inside is removed, never followed
    event_log::write(kTopic, "respaldo antiguo borrado: " + past[i].second.string());
  }
}

// One line a data file: its name, the state of the file its copy holds, the
// checksum of the copy and that of the data file when it was copied.
struct FileState {
  std::string print;
  std::string copySum;
  std::string sourceSum;
};
using Fingerprints = std::map<std::string, FileState>;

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

// "kovar07.tps<TAB>fingerprint<TAB>copy's checksum<TAB>data file's checksum"
// (an earlier version wrote the first two only: such a file is copied anew).
Fingerprints readFingerprints(const std::filesystem::path& folder) {
  Fingerprints prints;
  std::ifstream in(folder / kFingerprints);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    for (size_t at = 0;;) {
      const size_t tab = line.find('\t', at);
      fields.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
      if (tab == std::string::npos) break;
      at = tab + 1;
    }
    if (fields.size() >= 2) prints[fields[0]] = {fields[1], fields.size() > 2 ? fields[2] : "", fields.size() > 3 ? fields[3] : ""};
  }
  return prints;
}

std::string fingerprintsText(const Fingerprints& prints) {
  std::string text;
  for (const auto& [file, state] : prints)
    text += file + "\t" + state.print + "\t" + state.copySum + "\t" + state.sourceSum + "\n";
  return text;
}

// The newest backup dated before `today`: the one a file unchanged since is carried from.
std::filesystem::path lastBackup(const std::filesystem::path& root, const std::string& today) {
  std::vector<std::filesystem::path> days = datedFolders(root);
  for (auto it = days.rbegin(); it != days.rend(); ++it)
    if (it->filename().string() < today) return *it;
  return {};
}

// The checksum of the data file's bytes now, read through SQLite inside a
// read (nobody writes it meanwhile); empty when it cannot be read.
std::string sourceChecksumNow(const std::filesystem::path& file, const Stop& stop) {
  Connection source;
  if (openSource(file, source) != SQLITE_OK) return {};
  Watched watched(stop, source.db);
  if (sqlite3_exec(source.db, "BEGIN; SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK)
    return {};
  return checksumThrough(source.db, stop);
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

// An unchanged file: the data file's bytes are those copied last time, and
// the last backup's copy is copied byte for byte into the day's folder and
// found to be the copy that was verified. False when either was not so
// (what was written is removed): the file is then copied anew.
bool carried(const std::filesystem::path& dataDir, const std::string& name, const FileState& earlier,
             DayInProgress& day, const Stop& stop) {
  if (earlier.copySum.empty() || earlier.sourceSum.empty()) return false;
  if (sourceChecksumNow(dataDir / name, stop) != earlier.sourceSum) {
    if (!stop.requested())
      event_log::write(kTopic, name + ": sin cambios según sus fechas, pero sus bytes no son los del último respaldo");
    return false;
  }
  const std::filesystem::path to = day.partial / name;
  durable::FileBytes last;
  if (!last.open(day.last / name)) return false;
  // Read a megabyte at a time, each after a look at the stop: "Salir" never
  // waits for the copy of a large file.
  const FileImage& bytes = last.image();
  const FileImage stoppable{bytes.size, [&](uint64_t offset, std::span<uint8_t> into) {
                              return !stop.requested() && bytes.read(offset, into);
                            }};
  if (!durable::copyFile(stoppable, to)) return false;
  if (checksumOfFile(to, stop) == earlier.copySum) return true;
  if (!stop.requested())
    event_log::write(kTopic, (day.last / name).string() + ": la copia del respaldo anterior cambió en el disco; se copia de nuevo");
  removeCopy(to);
  return false;
}

// Puts data file `name` into the day's folder: carried from the last backup
// when unchanged since, else copied and verified; a damaged one by the last
// sound copy of it, told in `outcome.damaged`.
Status backUpFile(const std::filesystem::path& dataDir, const std::string& name, DayInProgress& day, const Stop& stop,
                  Outcome& outcome) {
  const std::string print = fingerprintOf(dataDir / name);
  const auto earlier = day.lastPrints.find(name);
  if (!print.empty() && earlier != day.lastPrints.end() && earlier->second.print == print &&
      carried(dataDir, name, earlier->second, day, stop)) {
    day.prints[name] = earlier->second;
    ++outcome.carried;
    ++outcome.files;
    return Status::ok();
  }
  if (stop.requested()) return stoppedStatus();
  bool damaged = false;
  Sums sums;
  Status s = copyVerified(dataDir / name, day.partial / name, stop, damaged, sums);
  if (s) {
    // Taken before the copy: a write since only means a copy tomorrow.
    if (!print.empty()) day.prints[name] = {print, sums.copy, sums.source};
    ++outcome.files;
    return s;
  }
  if (!damaged) return s;
  // The others are backed up all the same, this one by its last sound copy.
  Sums standInSums;
  outcome.damaged.push_back({.file = name, .why = s.errorText(),
                             .standIn = standInFor(day.root, name, day.today, day.partial / name, stop, standInSums)});
  if (stop.requested()) return stoppedStatus();
  if (!outcome.damaged.back().standIn.empty()) ++outcome.files;
  return Status::ok();
}

// The kept invoice files into the day's folder, folder by folder, each a
// copy of its own; those being written (not yet named .xml) are left out.
Status backUpInvoiceFolder(const std::filesystem::path& from, const std::filesystem::path& to, const Stop& stop) {
  std::error_code ec;
  if (!std::filesystem::is_directory(std::filesystem::symlink_status(from, ec))) return Status::ok();
  std::vector<std::filesystem::path> folders{to};
  if (::mkdir(to.c_str(), 0700) != 0) return failure(to, durable::failureReason(errno));
  for (auto it = std::filesystem::recursive_directory_iterator(from, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (stop.requested()) return stoppedStatus();
    const std::filesystem::path into = to / std::filesystem::relative(it->path(), from);
    if (it->is_symlink(ec)) continue;  // never followed
    if (it->is_directory(ec)) {
      if (::mkdir(into.c_str(), 0700) != 0) return failure(into, durable::failureReason(errno));
      folders.push_back(into);
    } else if (it->is_regular_file(ec) && it->path().extension() == ".xml") {
      FIN_RETURN_IF_ERROR(durable::copyFile(it->path(), into));
    }
  }
  if (ec) return failure(from, ec.message());
  for (const std::filesystem::path& folder : folders) FIN_RETURN_IF_ERROR(durable::syncDirectory(folder));
  return Status::ok();
}

// The lock of the backup folder, held for as long as the object lives.
class FolderLock {
 public:
  explicit FolderLock(const std::filesystem::path& root) {
    fd_ = ::open((root / kLock).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    int rc = -1;
    while (fd_ >= 0 && (rc = ::flock(fd_, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    held_ = rc == 0;
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  bool held() const { return held_; }

 private:
  int fd_ = -1;
  bool held_ = false;
};

// Under the lock: every half-written or stopped folder is abandoned (its
// backup would hold the lock).
void removeAbandonedHolding(const std::filesystem::path& root) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(root, ec)) {
    const std::string name = e.path().filename().string();
    if (!name.starts_with(".") || !isRealDirectory(e.path())) continue;
    if (name.find(kStopped) != std::string::npos || name.find(kPartial) != std::string::npos)
      std::filesystem::remove_all(e.path(), ec);
  }
}

Status backUpLocked(const std::filesystem::path& dataDir, DayInProgress& inProgress, Outcome& outcome, const Stop& stop) {
  const std::filesystem::path& root = inProgress.root;
  std::error_code ec;
  const std::filesystem::path partial = root / ("." + inProgress.today + kPartial + std::to_string(getpid()));
  inProgress.partial = partial;
  inProgress.last = lastBackup(root, inProgress.today);
  if (!inProgress.last.empty()) inProgress.lastPrints = readFingerprints(inProgress.last);
  std::filesystem::remove_all(partial, ec);
  std::filesystem::create_directory(partial, ec);
  if (ec) return failure(partial, ec.message() + " (" + std::to_string(ec.value()) + ")");
  Status s = durable::writeFile(partial / kMark, "Respaldo hecho por Finanzas personales.\n");
  for (const TableDef& t : allTables()) {
    if (!s) break;
    const std::string name(t.diskName);
    const auto status = std::filesystem::symlink_status(dataDir / name, ec);
    if (!std::filesystem::exists(status)) continue;  // a table never used has no file yet
    if (std::filesystem::is_symlink(status)) {        // no file of the program's: never followed
      event_log::write(kTopic, name + " es un enlace: no se respalda");
      continue;
    }
    s = stop.requested() ? stoppedStatus() : backUpFile(dataDir, name, inProgress, stop, outcome);
  }
  if (s) s = backUpInvoiceFolder(dataDir / kInvoiceFolder, partial / kInvoiceFolder, stop);
  if (s && !outcome.damaged.empty())
    s = durable::writeFile(partial / kDamagedNote, damagedNoteText(inProgress.today, outcome.damaged));
  if (s) s = durable::writeFile(partial / kFingerprints, fingerprintsText(inProgress.prints));
  if (s) s = durable::syncDirectory(partial);
  if (s && stop.requested()) s = stoppedStatus();
  if (s && std::rename(partial.c_str(), outcome.folder.c_str()) != 0) {
    const int code = errno;
    s = failure(outcome.folder, durable::failureReason(code));
  }
  if (!s && stop.requested()) s = stoppedStatus();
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

Status backUp(const std::filesystem::path& dataDir, Date day, Outcome& outcome, const Stop& stop) {
  DayInProgress inProgress{.root = dataDir / kFolder, .today = dayName(day)};
  const std::filesystem::path& root = inProgress.root;
  outcome = Outcome{.folder = root / inProgress.today};
  std::error_code ec;
  std::filesystem::create_directories(root, ec);
  if (ec) return failure(root, ec.message() + " (" + std::to_string(ec.value()) + ")");
  FolderLock lock(root);
  if (!lock.held()) {
    outcome.busy = true;  // another copy of the program makes it
    return Status::ok();
  }
  removeAbandonedHolding(root);
  if (std::filesystem::exists(std::filesystem::symlink_status(outcome.folder, ec))) return Status::ok();
  Status s = backUpLocked(dataDir, inProgress, outcome, stop);
  if (!s && s.code() != Code::Cancelled) event_log::write(kTopic, "no se hizo el de " + inProgress.today + ": " + s.errorText());
  return s;
}

Status rewrite(const std::filesystem::path& file, const std::string& text) {
  const std::filesystem::path fresh = file.string() + ".nuevo";
  std::error_code ec;
  std::filesystem::remove(fresh, ec);
  FIN_RETURN_IF_ERROR(durable::writeFile(fresh, text));
  return durable::replaceFile(fresh, file);
}

}  // namespace

Status copyDatabase(const std::filesystem::path& from, const std::filesystem::path& to, bool* sourceDamaged) {
  bool damaged = false;
  Sums sums;
  const StopRequest never;
  Status s = copyVerified(from, to, Stop{never}, damaged, sums);
  if (sourceDamaged) *sourceDamaged = damaged;
  return s;
}

void removeAbandoned(const std::filesystem::path& dataDir) {
  const std::filesystem::path root = dataDir / kFolder;
  std::error_code ec;
  if (!std::filesystem::is_directory(root, ec)) return;
  FolderLock lock(root);
  if (lock.held()) removeAbandonedHolding(root);
}

Status backUpDaily(const std::filesystem::path& dataDir, Date day, Outcome& outcome, const StopRequest& stop) {
  return backUp(dataDir, day, outcome, Stop{stop});
}

Status backUpDaily(const std::filesystem::path& dataDir, Date day, Outcome& outcome, StopSignal& signal) {
  const StopRequest asked = [&signal] { return signal.requested(); };
  return backUp(dataDir, day, outcome, Stop{asked, &signal});
}

namespace {

// Whether the folder's note of damaged files names `file`.
bool noteNames(const std::filesystem::path& folder, const std::string& file) {
  std::ifstream in(folder / kDamagedNote);
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(file + ":")) return true;
  return false;
}

}  // namespace

Status refreshFile(const std::filesystem::path& dataDir, const std::string& file) {
  const std::filesystem::path root = dataDir / kFolder;
  auto newestNaming = [&] {
    const std::vector<std::filesystem::path> days = datedFolders(root);
    return days.empty() || !noteNames(days.back(), file) ? std::filesystem::path() : days.back();
  };
  if (newestNaming().empty()) return Status::ok();
  FolderLock lock(root);
  if (!lock.held()) return Status::error(Code::Locked, "otro respaldo está en curso (5)");
  const std::filesystem::path folder = newestNaming();  // a backup may have ended meanwhile
  if (folder.empty()) return Status::ok();
  const std::filesystem::path fresh = folder / ("." + file + ".nueva");
  removeCopy(fresh);
  bool damaged = false;
  Sums sums;
  const StopRequest never;
  const std::string print = fingerprintOf(dataDir / file);
  FIN_RETURN_IF_ERROR(copyVerified(dataDir / file, fresh, Stop{never}, damaged, sums));
  FIN_RETURN_IF_ERROR(durable::replaceFile(fresh, folder / file));
  Fingerprints prints = readFingerprints(folder);
  prints[file] = {print, sums.copy, sums.source};
  FIN_RETURN_IF_ERROR(rewrite(folder / kFingerprints, fingerprintsText(prints)));
  // The note forgets the file; it goes when no other is left in it.
  std::ifstream in(folder / kDamagedNote);
  std::string kept;
  for (std::string line; std::getline(in, line);)
    if (!line.starts_with(file + ":")) kept += line + "\n";
  std::error_code ec;
  if (kept.empty()) std::filesystem::remove(folder / kDamagedNote, ec);
  else if (std::filesystem::exists(folder / kDamagedNote, ec)) FIN_RETURN_IF_ERROR(rewrite(folder / kDamagedNote, kept));
  event_log::write(kTopic, folder.string() + ": " + file + " reparado, copiado de nuevo");
  return Status::ok();
}

std::vector<std::filesystem::path> foldersHolding(const std::filesystem::path& dataDir, const std::string& file) {
  std::vector<std::filesystem::path> folders;
  std::error_code ec;
  for (const std::filesystem::path& d : datedFolders(dataDir / kFolder))
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(d / file, ec))) folders.push_back(d);
  std::reverse(folders.begin(), folders.end());
  return folders;
}

}  // namespace fin::backup
