// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/store/store_file.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <system_error>

#include "data/codecs/collation.h"
#include "data/store/schema_check.h"
#include "data/store/store_cursor.h"

namespace fin {
namespace {

// The parameter that holds a probe's query: numbered beyond any key's values
// (?1 ... ?k+1), which the conditions after it in a scan's SQL use.
constexpr int kProbeParameter = 100;

bool fileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

// Where a link leads, for the user to find it; empty when `path` is no link.
std::string linkTarget(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec))) return {};
  const std::filesystem::path target = std::filesystem::read_symlink(path, ec);
  return ec ? std::string("otro lugar") : target.string();
}

// Holds a file locked with an advisory lock of its own (flock, which SQLite's
// record locks never meet), released with the object or the process, so that
// two copies of the program creating the same file take turns: the second
// finds the table made and leaves it as it is.
class CreationTurn {
 public:
  explicit CreationTurn(const std::string& file) {
    fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    while (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~CreationTurn() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  CreationTurn(const CreationTurn&) = delete;
  CreationTurn& operator=(const CreationTurn&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace

StoreFile::StoreFile(const TableDef& def)
    : def_(def), sql_(def), codec_(def), kept_(keptStructuresFor(def)), inUse_(kept_.size(), false) {}

StoreFile::~StoreFile() {
  close();
  for (StoreCursor* cursor : cursors_) cursor->store_ = nullptr;
}

void StoreFile::close() {
  for (StoreCursor* cursor : cursors_) cursor->release();
  conn_.close();
  std::fill(inUse_.begin(), inUse_.end(), false);
}

// --- opening ---

// The format: the version, the table's columns. False (with the error
// recorded) when the file is not a table of this program as it stands; a
// file without any schema passes, for the caller to create its table.
bool StoreFile::verifySchema(int& version) {
  version = 0;
  int schemaRows = 0;
  {
    // One statement, one moment: another copy of the program creating the
    // table commits the schema and the version together, never between them.
    Connection::Statement st =
        conn_.prepare("SELECT (SELECT user_version FROM pragma_user_version), (SELECT count(*) FROM sqlite_master)");
    if (!st.ok()) return conn_.fail(st.rc()).isOk();
    const int rc = sqlite3_step(st.get());
    if (rc != SQLITE_ROW) return conn_.fail(rc).isOk();
    version = sqlite3_column_int(st.get(), 0);
    schemaRows = sqlite3_column_int(st.get(), 1);
  }
  if (version == 0) {
    // An empty file (for instance one created by hand) receives the table.
    if (schemaRows != 0 || readOnly_) {
      conn_.recordError("El archivo no tiene el formato de esta tabla (0)");
      return false;
    }
    return true;  // the caller creates the schema
  }
  if (version > kSchemaVersion) {
    conn_.recordError("El archivo fue escrito por una versión más reciente del programa (" + std::to_string(version) +
                      ")");
    return false;
  }
  Connection::Statement st = conn_.prepare("SELECT name FROM pragma_table_info(?1)");
  if (!st.ok()) return conn_.fail(st.rc()).isOk();
  sqlite3_bind_text(st.get(), 1, def_.label.data(), static_cast<int>(def_.label.size()), SQLITE_STATIC);
  std::vector<std::string> columns;
  int rc;
  while ((rc = sqlite3_step(st.get())) == SQLITE_ROW)
    columns.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0)));
  if (rc != SQLITE_DONE) return conn_.fail(rc).isOk();
  bool matches = columns.size() == def_.fields.size() + 1 && columns[0] == "RECNO";
  for (size_t i = 0; matches && i < def_.fields.size(); ++i) matches = columns[i + 1] == def_.fields[i].name;
  if (!matches) {
    conn_.recordError("Las columnas del archivo no son las de la tabla " + std::string(def_.label) + " (0)");
    return false;
  }
  return true;
}

Status StoreFile::createStructure(KeptStructure& kept) {
  kept.discard();  // the records inserted so far are taken with the others
  for (const SchemaObject& o : kept.schema()) FIN_RETURN_IF_ERROR(conn_.execute(o.sql));
  return kept.rebuild(conn_);
}

// A file written before some structure receives it, made and filled in one
// transaction with the new version, or not at all (it is then read by
// scanning and summing, as before, and the next writable open tries again).
Status StoreFile::addStructures() {
  FIN_RETURN_IF_ERROR(beginImmediate());
  int version = 0;
  Status s = schema_check::readVersion(conn_, version);  // again: another copy of the program may have added them meanwhile
  for (const auto& kept : kept_)
    if (s && version < kept->sinceVersion()) s = createStructure(*kept);
  if (s && version < kSchemaVersion) s = conn_.execute("PRAGMA user_version = " + std::to_string(kSchemaVersion));
  if (s) s = commit();
  if (!s) rollback();
  return s;
}

// Touches both ends of every index and of the table: a cheap way to meet
// damaged pages early, without reading the whole file. What the damage is
// is told later, by the repair.
bool StoreFile::probeEnds() {
  std::vector<std::string> probes;
  for (Direction d : {Direction::Forward, Direction::Backward})
    probes.push_back("SELECT " + sql_.columns() + " FROM " + sql_.table() + sql_.orderBy(nullptr, d) + " LIMIT 1");
  for (const KeyDef& k : sql_.indexedKeys()) {
    for (Direction d : {Direction::Forward, Direction::Backward}) {
      std::string sql = "SELECT RECNO FROM " + sql_.table() + " INDEXED BY " + sqlName(k.name);
      if (k.skipsEmpty()) sql += " WHERE " + sql_.skipCondition(k);
      probes.push_back(sql + sql_.orderBy(&k, d) + " LIMIT 1");
    }
  }
  for (const std::string& sql : probes) {
    Connection::Statement st = conn_.prepare(sql);
    const int rc = st.ok() ? sqlite3_step(st.get()) : st.rc();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
      conn_.recordError(rc);
      return false;
    }
  }
  return true;
}

StoreFile::OpenOutcome StoreFile::unreadable(bool acceptDamage) {
  const bool full = conn_.lastErrorWasDiskFull();
  if (full) {
    close();
    return OpenOutcome::DiskFull;
  }
  const bool busy = conn_.lastErrorWasBusy();
  // A file SQLite finds no database in is taken as damaged too: its first
  // page (the header and the start of the schema) can be lost while its
  // records are intact. The repair tells it from a file that is not a table.
  const bool corrupt = conn_.lastErrorWasCorrupt() || conn_.lastErrorWasNotADatabase();
  close();
  if (busy) return OpenOutcome::Locked;
  return corrupt && !acceptDamage ? OpenOutcome::Damaged : OpenOutcome::Failed;
}

StoreFile::OpenOutcome StoreFile::open(const std::string& path, StoreOpenOptions options) {
  close();
  if (const std::string target = linkTarget(path); !target.empty()) {
    conn_.recordError(target);
    return OpenOutcome::Link;
  }
  if (!fileExists(path)) {
    conn_.recordError("El archivo no existe (2)");
    return OpenOutcome::Missing;
  }
  readOnly_ = options.readOnly;
  const Connection::Mode mode = !options.readOnly ? Connection::Mode::ReadWrite
                                : options.frozen  ? Connection::Mode::Frozen
                                                  : Connection::Mode::ReadOnly;
  if (!conn_.open(path, mode)) {
    if (conn_.lastErrorWasDiskFull()) return OpenOutcome::DiskFull;
    if (!linkTarget(path).empty()) return OpenOutcome::Link;  // made a link meanwhile: the open refused it
    return conn_.lastErrorWasAccessRefused() ? OpenOutcome::AccessRefused : OpenOutcome::Failed;
  }
  if (!options.readOnly && sqlite3_db_readonly(conn_.handle(), "main") == 1) {
    conn_.recordError("Permiso de escritura denegado (8)");
    close();
    return OpenOutcome::AccessRefused;
  }
  int version = 0;
  if (!verifySchema(version)) return unreadable(options.acceptDamage);
  conn_.setBusyWait(kTransactionWaitMs);
  if (sql_.sealed() && version == 1) {
    // Written in the clear by an earlier version: enciphered now, once.
    if (options.readOnly || !encipherPlainFile()) {
      if (options.readOnly) conn_.recordError("Un archivo sin cifrar solo se cifra al abrirlo para escribir (0)");
      close();
      return OpenOutcome::Failed;
    }
  }
  if (!options.readOnly) {
    (void)conn_.execute("PRAGMA journal_mode = WAL");  // a restored backup or an abandoned repair left it; a hint only
    (void)conn_.execute("PRAGMA synchronous = FULL");  // the default stays if refused
    if (version > 0 && version < kSchemaVersion && addStructures()) version = kSchemaVersion;
  }
  bool emptyFile = false;
  {
    Connection::Statement st = conn_.prepare("SELECT count(*) FROM sqlite_master");
    emptyFile = st.ok() && sqlite3_step(st.get()) == SQLITE_ROW && sqlite3_column_int(st.get(), 0) == 0;
  }
  if (emptyFile) {
    close();
    Status created = create(path);
    if (!created) return OpenOutcome::Failed;
    return open(path, options);
  }
  if (options.acceptDamage) return OpenOutcome::Opened;  // read as it is, by scanning and summing
  bool match = false;
  if (!schema_check::keysMatch(conn_, sql_, kept_, match)) return unreadable(false);
  if (!match) {
    conn_.recordError("Las claves del archivo no coinciden con la tabla (11)");
    close();
    return OpenOutcome::Damaged;
  }
  if (!probeEnds()) return unreadable(false);
  for (size_t i = 0; i < kept_.size(); ++i) {
    if (version < kept_[i]->sinceVersion()) continue;
    inUse_[i] = catchUp(*kept_[i]);
    // A structure whose own pages are damaged is repaired with the file:
    // derived data, rebuilt from the table, never a reason to refuse it.
    if (!inUse_[i] && conn_.lastErrorWasCorrupt()) return unreadable(false);
  }
  if (!conn_.readInteger("PRAGMA data_version", dataVersion_)) dataVersion_ = -1;
  return OpenOutcome::Opened;
}

void StoreFile::refreshKept() {
  if (readOnly_ || inTransaction() || std::find(inUse_.begin(), inUse_.end(), true) == inUse_.end()) return;
  int64_t version = 0;
  if (!conn_.readInteger("PRAGMA data_version", version) || version == dataVersion_) return;
  dataVersion_ = version;
  for (size_t i = 0; i < kept_.size(); ++i)
    if (inUse_[i]) inUse_[i] = catchUp(*kept_[i]) && coversEveryRecord(*kept_[i]);
}

bool StoreFile::coversEveryRecord(KeptStructure& kept) {
  int64_t covered = 0;
  int64_t records = 0;
  const std::string countAll = "SELECT count(*) FROM " + sql_.table();
  if (!conn_.readInteger(kept.countCoveredSql(), covered) || !conn_.readInteger(countAll, records)) return false;
  if (covered == records) return true;
  if (!beginImmediate()) return false;
  // Again inside the transaction: another copy of the program may have done it meanwhile.
  bool done = conn_.readInteger(kept.countCoveredSql(), covered) && conn_.readInteger(countAll, records);
  if (done && covered != records) done = kept.coverMissing(conn_).isOk();
  if (done) done = commit().isOk();
  if (!done) rollback();
  return done;
}

bool StoreFile::highestRecord(int64_t& recno) {
  return conn_.readInteger("SELECT max(RECNO) FROM " + sql_.table(), recno);
}

bool StoreFile::catchUp(KeptStructure& kept) {
  int64_t covered = 0;
  int64_t stored = 0;
  for (const std::string& sql : kept.probeSql())
    if (!conn_.readInteger(sql, covered)) return false;
  if (!conn_.readInteger(kept.highestCoveredSql(), covered) || !highestRecord(stored)) return false;
  if (stored <= covered) return true;
  if (readOnly_ || !beginImmediate()) return false;
  // Again inside the transaction: another copy of the program may have done it meanwhile.
  bool done = conn_.readInteger(kept.highestCoveredSql(), covered) && highestRecord(stored);
  if (done && stored > covered) done = kept.coverBeyond(conn_, covered).isOk();
  if (done) done = commit().isOk();
  if (!done) rollback();
  return done;
}

// --- creating ---

Status StoreFile::create(const std::string& path, StoreCreateOptions options) {
  // Another copy of the program opening the new file may hold it a moment
  // longer than a lock wait: its turn ends, and this one tries again.
  Status s;
  for (int attempt = 0; attempt < 3; ++attempt) {
    s = createOnce(path, options);
    if (s.code() != Code::Locked) break;
  }
  return s;
}

Status StoreFile::createOnce(const std::string& path, StoreCreateOptions options) {
  close();
  CreationTurn turn(path);  // makes the file, empty, when missing; a lock not had only loses the turn-taking
  std::error_code ec;
  const bool existed = std::filesystem::file_size(path, ec) > 0 && !ec;  // the turn may have made it, empty
  readOnly_ = false;
  auto abandon = [&](Status s) {
    close();
    if (!existed && s.code() != Code::Locked && linkTarget(path).empty()) {  // a file another copy holds is left to it
      std::error_code ec;
      std::filesystem::remove(path, ec);
      std::filesystem::remove(path + "-wal", ec);
      std::filesystem::remove(path + "-shm", ec);
    }
    return s;
  };
  Status s = conn_.open(path, Connection::Mode::Create);
  // The page size a salvage assumes of a file whose header is damaged; a
  // no-op on a file another copy of the program made meanwhile.
  if (s) s = conn_.execute("PRAGMA page_size = 4096");
  if (s) s = conn_.execute("PRAGMA journal_mode = WAL");
  if (s) s = beginImmediate();
  if (!s) return abandon(s);
  int version = 0;
  s = schema_check::readVersion(conn_, version);
  if (s && version == 0) {  // nobody else created it meanwhile
    s = conn_.execute(sql_.createTable());
    for (const KeyDef& k : sql_.indexedKeys())
      if (s) s = conn_.execute(sql_.createIndex(k));
    for (size_t i = 0; i < kept_.size(); ++i) {
      if (s) s = createStructure(*kept_[i]);
      inUse_[i] = s.isOk();  // the seed record is inserted with its entries
    }
    if (s && def_.seededWithOneRecord && options.withSeedRecord) {
      Record seed(def_);
      int64_t recno = 0;
      s = insert(seed, recno);
    }
    if (s) s = conn_.execute("PRAGMA user_version = " + std::to_string(kSchemaVersion));
  }
  if (s) s = commit();
  if (!s) {
    rollback();
    return abandon(s);
  }
  close();
  return Status::ok();
}

// A protected table kept in the clear by version 1: its records are read as
// they stand and stored again enciphered, in one transaction, with the
// freed pages overwritten and the log emptied, so no plain value remains in
// the file. On failure the file is as it was.
Status StoreFile::encipherPlainFile() {
  std::vector<std::pair<int64_t, Record>> rows;
  FIN_RETURN_IF_ERROR(beginImmediate());
  {
    RowCodec plainCodec(def_, RowCodec::Plain{});  // the values read are plain
    Connection::Statement st = conn_.prepare("SELECT " + sql_.columns() + " FROM " + sql_.table() + " ORDER BY RECNO");
    Status s = st.ok() ? Status::ok() : conn_.fail(st.rc());
    Record scratch(def_);
    int rc = SQLITE_DONE;
    while (s && (rc = sqlite3_step(st.get())) == SQLITE_ROW) {
      int64_t recno = 0;
      s = plainCodec.decodeRow(st.get(), scratch, recno);
      if (s) rows.emplace_back(recno, scratch);
    }
    if (s && rc != SQLITE_DONE) s = conn_.fail(rc);
    if (!s) {
      rollback();
      return s;
    }
  }
  conn_.finalizeStatements();
  const std::string plain = sqlName(std::string_view(std::string(def_.label) + "_claro"));
  Status s = conn_.execute("PRAGMA secure_delete = ON");
  for (const KeyDef& k : def_.keys)
    if (s) s = conn_.execute("DROP INDEX IF EXISTS " + sqlName(k.name));
  if (s) s = conn_.execute("ALTER TABLE " + sql_.table() + " RENAME TO " + plain);
  if (s) s = conn_.execute(sql_.createTable());
  for (const auto& [recno, record] : rows) {
    if (!s) break;
    Connection::Statement st = conn_.prepare(sql_.insertAt());
    if (!st.ok()) {
      s = conn_.fail(st.rc());
      break;
    }
    codec_.bindRecord(st.get(), record, 1);
    sqlite3_bind_int64(st.get(), static_cast<int>(def_.fields.size() + 1), recno);
    const int rc = sqlite3_step(st.get());
    if (rc != SQLITE_DONE) s = conn_.fail(rc);
  }
  if (s) s = conn_.execute("DROP TABLE " + plain);
  if (s) s = conn_.execute("PRAGMA user_version = " + std::to_string(kSchemaVersion));
  if (s) s = commit();
  if (!s) {
    rollback();
    return s;
  }
  conn_.finalizeStatements();
  return conn_.execute("PRAGMA wal_checkpoint(TRUNCATE)");
}

// --- reading ---

Status StoreFile::runScan(const std::string& sql, const std::function<void(sqlite3_stmt*)>& bind, Record& scratch,
                          const Visitor& visit, std::span<const uint16_t> fields) {
  Connection::Statement st = conn_.prepare(sql);
  if (!st.ok()) return conn_.fail(st.rc());
  bind(st.get());
  int rc;
  while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
    int64_t recno = 0;
    if (Status s = codec_.decodeRow(st.get(), scratch, recno, fields); !s) return conn_.failWith(s.code(), s.errorText());
    if (!visit(scratch, recno)) return Status::ok();
  }
  return rc == SQLITE_DONE ? Status::ok() : conn_.fail(rc);
}

const KeptStructure* StoreFile::narrowing(const TextProbe* probe) const {
  if (!probe) return nullptr;
  for (size_t i = 0; i < kept_.size(); ++i)
    if (inUse_[i] && kept_[i]->candidatesSql(probe->field, kProbeParameter)) return kept_[i].get();
  return nullptr;
}

bool StoreFile::narrows(const TextProbe* probe) const { return narrowing(probe) != nullptr; }

// The candidates come first, one row of the table looked up for each: the
// join is written CROSS so that SQLite never walks the table instead.
std::string StoreFile::rowSource(const TextProbe* probe) const {
  const KeptStructure* kept = narrowing(probe);
  if (!kept) return sql_.table();
  return "(" + *kept->candidatesSql(probe->field, kProbeParameter) + ") CROSS JOIN " + sql_.table() +
         " ON RECNO = hallado";
}

void StoreFile::bindProbe(sqlite3_stmt* st, const TextProbe* probe) const {
  const KeptStructure* kept = narrowing(probe);
  if (!kept) return;
  const std::string query = kept->candidatesParameter(*probe);
  sqlite3_bind_text(st, kProbeParameter, query.data(), static_cast<int>(query.size()), SQLITE_TRANSIENT);
}

Status StoreFile::scan(const KeyDef* key, Direction direction, const Position* from, bool includeFrom,
                       Record& scratch, const Visitor& visit, std::span<const uint16_t> fields,
                       const TextProbe* probe) {
  if (probe) refreshKept();
  const std::string select = "SELECT " + sql_.columns(fields) + " FROM " + rowSource(probe);
  const std::string skip = key ? sql_.skipCondition(*key) : std::string();
  if (!from)
    return runScan(select + (skip.empty() ? "" : " WHERE " + skip) + sql_.orderBy(key, direction),
                   [&](sqlite3_stmt* st) { bindProbe(st, probe); }, scratch, visit, fields);
  if (!key)
    return runScan(select + " WHERE " + sql_.afterCondition(nullptr, direction, includeFrom) +
                       sql_.orderBy(key, direction),
                   [&](sqlite3_stmt* st) {
                     sqlite3_bind_int64(st, 1, from->recno);
                     bindProbe(st, probe);
                   }, scratch, visit, fields);
  const std::string where = " WHERE " + (skip.empty() ? "" : skip + " AND ");
  // The rows after a position come in two runs, each reached by one seek of
  // the index: those with the same key values and a later record number,
  // then those with later key values. (One condition over both lets the
  // index seek on the key values only and step through every duplicate
  // before the position: quadratic over a key with many equal values.)
  bool stopped = false;
  const Visitor untilStopped = [&](const Record& row, int64_t recno) {
    stopped = !visit(row, recno);
    return !stopped;
  };
  FIN_RETURN_IF_ERROR(runScan(
      select + where + sql_.sameValuesCondition(*key, direction, includeFrom) +
          (direction == Direction::Backward ? " ORDER BY RECNO DESC" : " ORDER BY RECNO"),
      [&](sqlite3_stmt* st) {
        RowCodec::bindKeyValues(st, *key, *from, 1, true);
        bindProbe(st, probe);
      }, scratch, untilStopped, fields));
  if (stopped) return Status::ok();
  return runScan(
      select + where + sql_.laterValuesCondition(*key, direction) + sql_.orderBy(key, direction),
      [&](sqlite3_stmt* st) {
        RowCodec::bindKeyValues(st, *key, *from, 1, false);
        bindProbe(st, probe);
      }, scratch, visit, fields);
}

std::string StoreFile::cursorSql(const KeyDef& key, bool fromPosition, bool includeFrom,
                                 std::span<const uint16_t> fields) const {
  std::string where = sql_.skipCondition(key);
  if (fromPosition)
    where += (where.empty() ? "" : " AND ") + sql_.afterCondition(&key, Direction::Forward, includeFrom);
  return "SELECT " + sql_.columns(fields) + " FROM " + sql_.table() + (where.empty() ? "" : " WHERE " + where) +
         sql_.orderBy(&key, Direction::Forward);
}

Status StoreFile::scanInFileOrder(const KeyDef* view, int64_t afterRecno, Record& scratch, const Visitor& visit,
                                  std::span<const uint16_t> fields) {
  const std::string skip = view ? sql_.skipCondition(*view) : std::string();
  return runScan("SELECT " + sql_.columns(fields) + " FROM " + sql_.table() + " WHERE RECNO > ?1" +
                     (skip.empty() ? "" : " AND " + skip) + " ORDER BY RECNO",
                 [&](sqlite3_stmt* st) { sqlite3_bind_int64(st, 1, afterRecno); }, scratch, visit, fields);
}

Status StoreFile::fetchRecno(int64_t recno, Record& out) {
  Connection::Statement st = conn_.prepare(sql_.fetchRecno());
  if (!st.ok()) return conn_.fail(st.rc());
  sqlite3_bind_int64(st.get(), 1, recno);
  const int rc = sqlite3_step(st.get());
  if (rc == SQLITE_DONE) return Status::error(Code::NotFound);
  if (rc != SQLITE_ROW) return conn_.fail(rc);
  int64_t got = 0;
  Status s = codec_.decodeRow(st.get(), out, got);
  return s ? s : conn_.failWith(s.code(), s.errorText());
}

Status StoreFile::fetchByKey(const KeyDef& key, const Record& values, Record& out, int64_t& recno) {
  std::string sql = "SELECT " + sql_.columns() + " FROM " + sql_.table() + " WHERE ";
  const std::string skip = sql_.skipCondition(key);
  if (!skip.empty()) sql += skip + " AND ";
  for (size_t i = 0; i < key.components.size(); ++i) {
    if (i) sql += " AND ";
    sql += sqlName(def_.field(key.components[i].field).name) + " = ?" + std::to_string(i + 1);
  }
  sql += sql_.orderBy(&key, Direction::Forward) + " LIMIT 1";
  bool found = false;
  Status s = runScan(
      sql, [&](sqlite3_stmt* st) { RowCodec::bindKeyValues(st, key, positionOf(key, values, 0), 1, false); }, out,
      [&](const Record&, int64_t r) {
        found = true;
        recno = r;
        return false;
      });
  if (!s) return s;
  return found ? Status::ok() : Status::error(Code::NotFound);
}

Status StoreFile::count(const KeyDef* key, int64_t& n) {
  refreshKept();
  for (size_t i = 0; i < kept_.size(); ++i)
    if (inUse_[i] && kept_[i]->answerSums(conn_, key, nullptr, {}, n, {})) return Status::ok();
  std::string sql = "SELECT count(*) FROM " + sql_.table();
  if (key && key->skipsEmpty()) sql += " WHERE " + sql_.skipCondition(*key);
  Connection::Statement st = conn_.prepare(sql);
  if (!st.ok()) return conn_.fail(st.rc());
  const int rc = sqlite3_step(st.get());
  if (rc != SQLITE_ROW) return conn_.fail(rc);
  n = sqlite3_column_int64(st.get(), 0);
  return Status::ok();
}

Status StoreFile::sum(const KeyDef* key, std::span<const uint16_t> fields, std::span<int64_t> sums,
                      const KeptSubset* subset) {
  refreshKept();
  int64_t count = 0;
  for (size_t i = 0; i < kept_.size(); ++i)
    if (inUse_[i] && kept_[i]->answerSums(conn_, key, subset, fields, count, sums)) return Status::ok();
  std::string sql = "SELECT ";
  for (size_t i = 0; i < fields.size(); ++i) sql += (i ? ", SUM(" : "SUM(") + sqlName(def_.field(fields[i]).name) + ")";
  // Every row is read anyway: the table in its own order, not through the
  // key's index, which would look each row up at random (ten times slower
  // when the key's order is not the order of insertion).
  sql += " FROM " + sql_.table() + " NOT INDEXED";
  std::string where;
  if (key && key->skipsEmpty()) where = sql_.skipCondition(*key);
  if (subset) where = where.empty() ? sql_.subsetCondition(*subset) : "(" + where + ") AND " + sql_.subsetCondition(*subset);
  if (!where.empty()) sql += " WHERE " + where;
  Connection::Statement st = conn_.prepare(sql);
  if (!st.ok()) return conn_.fail(st.rc());
  const int rc = sqlite3_step(st.get());
  if (rc != SQLITE_ROW) return conn_.fail(rc);
  for (size_t i = 0; i < fields.size(); ++i) sums[i] = sqlite3_column_int64(st.get(), static_cast<int>(i));
  return Status::ok();
}

Status StoreFile::sumsByMonth(uint16_t group, int32_t from, int32_t to, std::vector<MonthSums>& out) {
  out.clear();
  for (size_t i = 0; i < kept_.size(); ++i) {
    const std::optional<std::string> sql = kept_[i]->byMonthSql(group, inUse_[i]);
    if (!sql) continue;
    if (inUse_[i]) FIN_RETURN_IF_ERROR(kept_[i]->beforeCommit(conn_));  // the transaction's own inserts count
    Connection::Statement st = conn_.prepare(*sql);
    if (!st.ok()) return conn_.fail(st.rc());
    sqlite3_bind_int(st.get(), 1, from);
    sqlite3_bind_int(st.get(), 2, to);
    int rc;
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
      MonthSums row;
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0));
      row.value = text ? text : "";
      row.month = sqlite3_column_int(st.get(), 1);
      row.count = sqlite3_column_int64(st.get(), 2);
      for (size_t f = 0; f < def_.keptSums.size(); ++f)
        row.sums.push_back(sqlite3_column_int64(st.get(), static_cast<int>(f) + 3));
      out.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) return conn_.fail(rc);
    return Status::ok();
  }
  return Status::error(Code::NotFound);
}

Status StoreFile::maxOf(const KeyDef& key, int64_t& max) {
  std::string sql = "SELECT " + sqlName(def_.field(key.components[0].field).name) + " FROM " + sql_.table();
  if (key.skipsEmpty()) sql += " WHERE " + sql_.skipCondition(key);
  sql += sql_.orderBy(&key, Direction::Backward) + " LIMIT 1";
  Connection::Statement st = conn_.prepare(sql);
  if (!st.ok()) return conn_.fail(st.rc());
  const int rc = sqlite3_step(st.get());
  if (rc == SQLITE_DONE) {
    max = 0;
    return Status::ok();
  }
  if (rc != SQLITE_ROW) return conn_.fail(rc);
  max = sqlite3_column_int64(st.get(), 0);
  return Status::ok();
}

Status StoreFile::countBefore(const KeyDef& key, const Position& position, int64_t& n) {
  std::string sql = "SELECT count(*) FROM " + sql_.table() + " WHERE ";
  if (key.skipsEmpty()) sql += sql_.skipCondition(key) + " AND ";
  sql += sql_.afterCondition(&key, Direction::Backward, false);
  Connection::Statement st = conn_.prepare(sql);
  if (!st.ok()) return conn_.fail(st.rc());
  RowCodec::bindKeyValues(st.get(), key, position, 1, true);
  const int rc = sqlite3_step(st.get());
  if (rc != SQLITE_ROW) return conn_.fail(rc);
  n = sqlite3_column_int64(st.get(), 0);
  return Status::ok();
}

Status StoreFile::scanSortedBy(uint16_t field, bool descending, const KeyDef* view, Record& scratch,
                               const Visitor& visit, std::span<const uint16_t> fields, const TextProbe* probe) {
  if (probe) refreshKept();
  const FieldDef& f = def_.field(field);
  std::string sql = "SELECT " + sql_.columns(fields) + " FROM " + rowSource(probe);
  if (view && view->skipsEmpty()) sql += " WHERE " + sql_.skipCondition(*view);
  sql += " ORDER BY " + sqlName(f.name);
  if (f.isText()) sql += std::string(" COLLATE ") + collation::kCollationName;
  sql += descending ? " DESC, RECNO" : ", RECNO";
  return runScan(sql, [&](sqlite3_stmt* st) { bindProbe(st, probe); }, scratch, visit, fields);
}

Status StoreFile::recnoAt(const KeyDef* key, int64_t ordinal, int64_t& recno) {
  std::string sql = "SELECT RECNO FROM " + sql_.table();
  if (key && key->skipsEmpty()) sql += " WHERE " + sql_.skipCondition(*key);
  sql += sql_.orderBy(key, Direction::Forward) + " LIMIT 1 OFFSET ?1";
  Connection::Statement st = conn_.prepare(sql);
  if (!st.ok()) return conn_.fail(st.rc());
  sqlite3_bind_int64(st.get(), 1, ordinal);
  const int rc = sqlite3_step(st.get());
  recno = rc == SQLITE_ROW ? sqlite3_column_int64(st.get(), 0) : 0;
  return rc == SQLITE_ROW || rc == SQLITE_DONE ? Status::ok() : conn_.fail(rc);
}

Status StoreFile::findUniqueConflict(const Record& record, int64_t exceptRecno, const KeyDef*& conflict) {
  conflict = nullptr;
  for (const KeyDef& k : sql_.indexedKeys()) {
    if (!k.unique()) continue;
    bool allEmpty = true;
    for (const KeyComponent& c : k.components) allEmpty = allEmpty && record.isEmpty(c.field);
    if (allEmpty && k.skipsEmpty()) continue;
    std::string sql = "SELECT RECNO FROM " + sql_.table() + " WHERE RECNO <> ?1";
    for (size_t i = 0; i < k.components.size(); ++i)
      sql += " AND " + sqlName(def_.field(k.components[i].field).name) + " = ?" + std::to_string(i + 2);
    if (k.skipsEmpty()) sql += " AND " + sql_.skipCondition(k);
    sql += " LIMIT 1";
    Connection::Statement st = conn_.prepare(sql);
    if (!st.ok()) return conn_.fail(st.rc());
    sqlite3_bind_int64(st.get(), 1, exceptRecno);
    RowCodec::bindKeyValues(st.get(), k, positionOf(k, record, 0), 2, false);
    const int rc = sqlite3_step(st.get());
    if (rc == SQLITE_ROW) {
      conflict = &k;
      return Status::ok();
    }
    if (rc != SQLITE_DONE) return conn_.fail(rc);
  }
  return Status::ok();
}

// --- writing ---

void StoreFile::discardKept() {
  for (const auto& kept : kept_) kept->discard();
}

Status StoreFile::beginImmediate() {
  discardKept();  // what an ended transaction left is not this one's
  return conn_.execute("BEGIN IMMEDIATE");
}

Status StoreFile::commit() {
  for (size_t i = 0; i < kept_.size(); ++i)
    if (inUse_[i]) FIN_RETURN_IF_ERROR(kept_[i]->beforeCommit(conn_));
  return conn_.execute("COMMIT");
}

void StoreFile::rollback() {
  discardKept();
  conn_.rollback();
}

Status StoreFile::insert(const Record& record, int64_t& recno) {
  const bool keeping = std::find(inUse_.begin(), inUse_.end(), true) != inUse_.end();
  const bool own = keeping && !inTransaction();
  if (own) FIN_RETURN_IF_ERROR(beginImmediate());
  Status s;
  {
    Connection::Statement st = conn_.prepare(sql_.insert());
    if (!st.ok()) {
      s = conn_.fail(st.rc());
    } else {
      codec_.bindRecord(st.get(), record, 1);
      const int rc = sqlite3_step(st.get());
      if (rc == SQLITE_DONE)
        recno = sqlite3_last_insert_rowid(conn_.handle());
      else
        s = conn_.fail(rc);
    }
  }
  for (size_t i = 0; s && i < kept_.size(); ++i)
    if (inUse_[i]) s = kept_[i]->inserted(conn_, record, recno);
  if (own) {
    if (s) s = commit();
    if (!s) rollback();
  }
  return s;
}

Status StoreFile::updateFields(int64_t recno, std::span<const uint16_t> fields, const Record& record) {
  std::string sql = "UPDATE " + sql_.table() + " SET ";
  for (size_t i = 0; i < fields.size(); ++i)
    sql += (i ? ", " : "") + sqlName(def_.fields[fields[i]].name) + " = ?" + std::to_string(i + 1);
  sql += " WHERE RECNO = ?" + std::to_string(fields.size() + 1);
  Connection::Statement st = conn_.prepare(sql);
  if (!st.ok()) return conn_.fail(st.rc());
  for (size_t i = 0; i < fields.size(); ++i) codec_.bindField(st.get(), static_cast<int>(i + 1), record, fields[i]);
  sqlite3_bind_int64(st.get(), static_cast<int>(fields.size() + 1), recno);
  const int rc = sqlite3_step(st.get());
  if (rc != SQLITE_DONE) return conn_.fail(rc);
  return sqlite3_changes(conn_.handle()) == 1 ? Status::ok() : Status::error(Code::NotFound);
}

Status StoreFile::remove(int64_t recno) {
  Connection::Statement st = conn_.prepare(sql_.remove());
  if (!st.ok()) return conn_.fail(st.rc());
  sqlite3_bind_int64(st.get(), 1, recno);
  const int rc = sqlite3_step(st.get());
  return rc == SQLITE_DONE ? Status::ok() : conn_.fail(rc);
}

}  // namespace fin
