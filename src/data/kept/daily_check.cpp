// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/kept/daily_check.h"

#include <sqlite3.h>

#include "data/schema/tables.h"
#include "data/store/connection.h"
#include "data/store/kept_structure.h"
#include "data/store/schema_check.h"

namespace fin::kept {
namespace {

// Checks, file by file, the structures kept beside each table, and mends those that no longer
// match. Each file that has such structures is opened read-write with a busy wait and a progress
// handler that interrupts SQLite once `stop` says so. Each structure the file's version holds is
// first compared in a plain read that is then rolled back. Only a difference takes `BEGIN
// IMMEDIATE`, compares again and mends, so the program's writes stay free meanwhile. Mended files,
// damaged files and other failures are gathered into a CheckReport.
int interruptWhenStopped(void* stop) {
  const auto& asked = *static_cast<const std::function<bool()>*>(stop);
  return asked && asked() ? 1 : 0;
}

// Compared in one read; only a difference takes the write lock, to compare
// again and rebuild. `mended` tells whether it was rebuilt.
Status checkAndMend(Connection& db, KeptStructure& kept, bool& mended) {
  mended = false;
  FIN_RETURN_IF_ERROR(db.execute("BEGIN"));
  const Status read = kept.check(db, false);
  db.rollback();  // ends the read
  // Only a mismatch goes on; success or any other error is returned as the read found it.
  if (read.code() != Code::Mismatch) return read;
  FIN_RETURN_IF_ERROR(db.execute("BEGIN IMMEDIATE"));
  // Compared again under the write lock: a write by the program between the rollback and the lock
  // may have ended the difference.
  Status s = kept.check(db, false);
  if (s.code() == Code::Mismatch) {
    s = kept.rebuild(db);
    mended = s.isOk();
  }
  if (s) s = db.execute("COMMIT");
  // Also undoes the rebuild when COMMIT itself fails, and then `mended` stays true.
  if (!s) db.rollback();
  return s;
}

// The count it covers against the table's; only a difference takes the
// write lock, to count again and take the records it lacks into account.
Status countAndCover(Connection& db, const TableDef& def, KeptStructure& kept, bool& mended) {
  mended = false;
  const std::string countAll = "SELECT count(*) FROM " + sqlName(def.label);
  auto differ = [&](bool& result) {
    int64_t covered = 0;
    int64_t records = 0;
    if (!db.readInteger(kept.countCoveredSql(), covered) || !db.readInteger(countAll, records))
      return Status::error(Code::Failed, db.lastError());
    result = covered != records;
    return Status::ok();
  };
  bool different = false;
  FIN_RETURN_IF_ERROR(db.execute("BEGIN"));
  Status s = differ(different);
  db.rollback();
  // An error, or equal counts, never takes the write lock. Example: covered 120 against 118
  // records goes on to cover what is missing.
  if (!s || !different) return s;
  FIN_RETURN_IF_ERROR(db.execute("BEGIN IMMEDIATE"));
  s = differ(different);
  if (s && different) {
    s = kept.coverMissing(db);
    mended = s.isOk();
  }
  if (s) s = db.execute("COMMIT");
  if (!s) db.rollback();
  return s;
}

using Look = Status (*)(Connection&, const TableDef&, KeptStructure&, bool&);

// Drops the table definition so that checkAndMend fits the `Look` signature.
Status checkOne(Connection& db, const TableDef&, KeptStructure& kept, bool& mended) {
  return checkAndMend(db, kept, mended);
}

// Every structure the file's version holds.
Status lookAtFile(Connection& db, const TableDef& def, Look look, bool& mended) {
  int version = 0;
  FIN_RETURN_IF_ERROR(schema_check::readVersion(db, version));
  for (const auto& kept : keptStructuresFor(def)) {
    // A file of version 4 skips a structure whose sinceVersion is 5.
    if (version < kept->sinceVersion()) continue;
    bool rebuilt = false;
    FIN_RETURN_IF_ERROR(look(db, def, *kept, rebuilt));
    // Only ever raised here, never reset, so the caller starts it false.
    mended = mended || rebuilt;
  }
  return Status::ok();
}

bool lookAtFiles(const std::filesystem::path& dataDir, const std::function<bool()>& stop, Look look,
                 CheckReport& report) {
  std::vector<std::string> failed;  // a file that cannot be checked (a damaged one) leaves the others checked
  for (const TableDef& def : allTables()) {
    const std::filesystem::path file = dataDir / std::string(def.diskName);
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(file, ec);
    // A missing file, a link or an error from symlink_status is skipped and not reported.
    if (keptStructuresFor(def).empty() || !std::filesystem::is_regular_file(status)) continue;
    if (stop && stop()) return true;
    Connection db;
    bool rebuilt = false;
    Status s = db.open(file.string(), Connection::Mode::ReadWrite);
    if (s) {
      db.setBusyWait(kTransactionWaitMs);
      // Every 10000 steps the handler asks `stop`; a nonzero return interrupts the statement that
      // is running. The handler only reads the function through the pointer.
      sqlite3_progress_handler(db.handle(), 10000, interruptWhenStopped, const_cast<std::function<bool()>*>(&stop));
      s = lookAtFile(db, def, look, rebuilt);
    }
    // Taken before close, while the connection still holds the error.
    const bool damaged = !s && (db.lastErrorWasCorrupt() || db.lastErrorWasNotADatabase());
    db.close();
    // A failure that follows a stop counts as the interruption, and the files after it stay
    // unchecked.
    if (!s && stop && stop()) return true;  // interrupted, not failed
    if (damaged) report.damaged.push_back({std::string(def.diskName), s.errorText()});
    else if (!s) failed.push_back(std::string(def.diskName) + ": " + s.errorText());
    if (rebuilt) report.mended.emplace_back(def.diskName);
  }
  // Joined as "a: why; b: why".
  for (const std::string& f : failed) report.error += (report.error.empty() ? "" : "; ") + f;
  return failed.empty() && report.damaged.empty();
}

}  // namespace

bool checkFiles(const std::filesystem::path& dataDir, const std::function<bool()>& stop, CheckReport& report) {
  return lookAtFiles(dataDir, stop, checkOne, report);
}

bool coverFiles(const std::filesystem::path& dataDir, const std::function<bool()>& stop, CheckReport& report) {
  return lookAtFiles(dataDir, stop, countAndCover, report);
}

bool checkFiles(const std::filesystem::path& dataDir, const std::function<bool()>& stop,
                std::vector<std::string>& mended, std::string& error) {
  CheckReport report;
  const bool checked = checkFiles(dataDir, stop, report);
  mended = report.mended;
  error = report.error;
  // Damaged files are folded into `error`, so this form keeps no separate list of them.
  for (const auto& d : report.damaged) error += (error.empty() ? "" : "; ") + d.file + ": " + d.why;
  return checked;
}

}  // namespace fin::kept
