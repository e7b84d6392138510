// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/kept/daily_check.h"

#include <sqlite3.h>

#include "data/schema/tables.h"
#include "data/store/connection.h"
#include "data/store/kept_structure.h"
#include "data/store/schema_check.h"

namespace fin::kept {
namespace {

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
  if (read.code() != Code::Mismatch) return read;
  FIN_RETURN_IF_ERROR(db.execute("BEGIN IMMEDIATE"));
  Status s = kept.check(db, false);
  if (s.code() == Code::Mismatch) {
    s = kept.rebuild(db);
    mended = s.isOk();
  }
  if (s) s = db.execute("COMMIT");
  if (!s) db.rollback();
  return s;
}

// Every structure the file's version holds.
Status checkFile(Connection& db, const TableDef& def, bool& mended) {
  int version = 0;
  FIN_RETURN_IF_ERROR(schema_check::readVersion(db, version));
  for (const auto& kept : keptStructuresFor(def)) {
    if (version < kept->sinceVersion()) continue;
    bool rebuilt = false;
    FIN_RETURN_IF_ERROR(checkAndMend(db, *kept, rebuilt));
    mended = mended || rebuilt;
  }
  return Status::ok();
}

}  // namespace

bool checkFiles(const std::filesystem::path& dataDir, const std::function<bool()>& stop,
                std::vector<std::string>& mended, std::string& error) {
  std::vector<std::string> failed;  // a file that cannot be checked (a damaged one) leaves the others checked
  for (const TableDef& def : allTables()) {
    const std::filesystem::path file = dataDir / std::string(def.diskName);
    std::error_code ec;
    if (keptStructuresFor(def).empty() || !std::filesystem::exists(file, ec)) continue;
    if (stop && stop()) return true;
    Connection db;
    bool rebuilt = false;
    Status s = db.open(file.string(), Connection::Mode::ReadWrite);
    if (s) {
      db.setBusyWait(kTransactionWaitMs);
      sqlite3_progress_handler(db.handle(), 10000, interruptWhenStopped, const_cast<std::function<bool()>*>(&stop));
      s = checkFile(db, def, rebuilt);
    }
    db.close();
    if (!s && stop && stop()) return true;  // interrupted, not failed
    if (!s) failed.push_back(std::string(def.diskName) + ": " + s.errorText());
    if (rebuilt) mended.emplace_back(def.diskName);
  }
  for (const std::string& f : failed) error += (error.empty() ? "" : "; ") + f;
  return failed.empty();
}

}  // namespace fin::kept
