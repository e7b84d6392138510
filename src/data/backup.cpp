#include "data/backup.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <system_error>
#include <vector>

#include "data/durable_file.h"
#include "data/store_file.h"
#include "data/tables.h"

namespace fin::backup {
namespace {

constexpr const char* kPartial = ".parcial-";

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

Status copyAndCheck(const std::filesystem::path& from, const std::filesystem::path& to) {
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
  Connection copy;
  rc = sqlite3_open_v2(to.c_str(), &copy.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) return sqliteFailure(to, copy.db, rc);
  sqlite3_backup* job = sqlite3_backup_init(copy.db, "main", source.db, "main");
  if (!job) return sqliteFailure(to, copy.db, sqlite3_errcode(copy.db));
  rc = sqlite3_backup_step(job, -1);  // all pages in one read transaction: one consistent moment
  const int finished = sqlite3_backup_finish(job);
  if (rc != SQLITE_DONE) return sqliteFailure(from, nullptr, rc);
  if (finished != SQLITE_OK) return sqliteFailure(to, copy.db, finished);
  // A copy is one file of its own, with no log beside it.
  const std::string mode = firstColumn(copy.db, "PRAGMA journal_mode = DELETE");
  if (mode != "delete") return failure(to, mode);
  StoreFile::registerCollation(copy.db);
  const std::string verdict = firstColumn(copy.db, "PRAGMA integrity_check(1)");
  if (verdict != "ok") return failure(from, "la copia no pasó la verificación: " + verdict);
  return Status::ok();
}

// Removes the partial folders of other days, left by a backup cut short.
void removeStalePartials(const std::filesystem::path& root, const std::string& today) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(root, ec)) {
    const std::string name = e.path().filename().string();
    if (name.starts_with(".") && name.find(kPartial) != std::string::npos && !name.starts_with("." + today))
      std::filesystem::remove_all(e.path(), ec);
  }
}

// Removes the dated folders beyond the last kDaysKept, never anything else.
void pruneOldDays(const std::filesystem::path& root) {
  std::error_code ec;
  std::vector<std::filesystem::path> days;
  for (const auto& e : std::filesystem::directory_iterator(root, ec))
    if (e.is_directory(ec) && isDayName(e.path().filename().string())) days.push_back(e.path());
  std::sort(days.begin(), days.end());
  for (size_t i = 0; i + kDaysKept < days.size(); ++i) std::filesystem::remove_all(days[i], ec);
}

}  // namespace

Status copyDatabase(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code ec;
  if (std::filesystem::exists(std::filesystem::symlink_status(to, ec))) return failure(to, "ya existe (17)");
  Status s = copyAndCheck(from, to);
  if (!s) {
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) std::filesystem::remove(to.string() + suffix, ec);
  }
  return s;
}

Status backUpDaily(const std::filesystem::path& dataDir, Date day, Outcome& outcome) {
  const std::filesystem::path root = dataDir / kFolder;
  const std::string today = dayName(day);
  outcome = Outcome{.folder = root / today, .made = false, .files = 0};
  std::error_code ec;
  if (std::filesystem::is_directory(outcome.folder, ec)) return Status::ok();
  std::filesystem::create_directories(root, ec);
  if (ec) return failure(root, ec.message() + " (" + std::to_string(ec.value()) + ")");
  removeStalePartials(root, today);

  const std::filesystem::path partial = root / ("." + today + kPartial + std::to_string(getpid()));
  std::filesystem::remove_all(partial, ec);
  std::filesystem::create_directory(partial, ec);
  if (ec) return failure(partial, ec.message() + " (" + std::to_string(ec.value()) + ")");
  Status s;
  for (const TableDef& t : allTables()) {
    const std::filesystem::path file = dataDir / std::string(t.diskName);
    if (!std::filesystem::exists(file, ec)) continue;  // a table never used has no file yet
    s = copyDatabase(file, partial / std::string(t.diskName));
    if (!s) break;
    ++outcome.files;
  }
  if (s) s = durable::syncDirectory(partial);
  if (s && std::rename(partial.c_str(), outcome.folder.c_str()) != 0) {
    const int code = errno;
    if (std::filesystem::is_directory(outcome.folder, ec)) {  // another copy of the program made it meanwhile
      std::filesystem::remove_all(partial, ec);
      outcome.files = 0;
      return Status::ok();
    }
    s = failure(outcome.folder, std::error_code(code, std::generic_category()).message() + " (" +
                                    std::to_string(code) + ")");
  }
  if (!s) {
    std::filesystem::remove_all(partial, ec);
    outcome.files = 0;
    return s;
  }
  outcome.made = true;
  (void)durable::syncDirectory(root);  // the backup is whole; a lost entry only means another tomorrow
  pruneOldDays(root);
  return Status::ok();
}

}  // namespace fin::backup
