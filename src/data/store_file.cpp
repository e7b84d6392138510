// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/store_file.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <filesystem>
#include <limits>
#include <charconv>
#include <map>
#include <unordered_set>
#include <system_error>

#include "data/collation.h"
#include "data/cp1252.h"
#include "data/decimal.h"
#include "data/store_cursor.h"
#include "data/durable_file.h"
#include "data/kept_sums.h"

namespace fin {
namespace {

// Spanish wording of the store's error codes, for %ErrorText.
std::string errorWording(int rc) {
  switch (rc & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return "La tabla está bloqueada por otro usuario";
    case SQLITE_CONSTRAINT: return "El registro viola una restricción de la tabla";
    case SQLITE_READONLY: return "La tabla está abierta solo para lectura";
    case SQLITE_CORRUPT: return "El archivo está dañado";
    case SQLITE_NOTADB: return "El archivo no es una tabla de este sistema";
    case SQLITE_FULL: return "El disco está lleno";
    case SQLITE_CANTOPEN: return "No se pudo abrir el archivo";
    case SQLITE_PERM:
    case SQLITE_AUTH: return "Permiso denegado";
    case SQLITE_IOERR: return "Error de lectura o escritura en el disco";
    case SQLITE_NOMEM: return "Memoria insuficiente";
    default: return sqlite3_errstr(rc);
  }
}

// The parameter that holds a text index probe's query: numbered beyond any
// key's values (?1 ... ?k+1), which the conditions after it in a scan's SQL use.
constexpr int kProbeParameter = 100;

bool isBusy(int rc) { return (rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED; }
bool isCorrupt(int rc) { return (rc & 0xFF) == SQLITE_CORRUPT; }

bool fileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

}  // namespace

static std::string afterCondition(const TableDef& def, const KeyDef* key, Direction direction, bool include);

// A cached prepared statement, reset and unbound when it goes out of scope.
class StoreFile::Statement {
 public:
  Statement(sqlite3_stmt* st, int rc) : st_(st), rc_(rc) {}
  Statement(Statement&& o) noexcept : st_(o.st_), rc_(o.rc_) { o.st_ = nullptr; }
  ~Statement() {
    if (st_) {
      sqlite3_reset(st_);
      sqlite3_clear_bindings(st_);
    }
  }
  sqlite3_stmt* get() const { return st_; }
  int rc() const { return rc_; }
  bool ok() const { return st_ != nullptr; }

 private:
  sqlite3_stmt* st_;
  int rc_;
};

StoreFile::StoreFile(const TableDef& def) : def_(def) {
  if (!def_.ownerPassword.empty()) sealer_.emplace(def_.ownerPassword, def_.diskName);
  std::string names;
  std::string params;
  std::string sets;
  for (size_t i = 0; i < def_.fields.size(); ++i) {
    const std::string name = sqlName(def_.fields[i].name);
    const std::string param = "?" + std::to_string(i + 1);
    names += (i ? ", " : "") + name;
    params += (i ? ", " : "") + param;
    sets += (i ? ", " : "") + name + " = " + param;
  }
  const std::string table = sqlName(def_.label);
  insertSql_ = "INSERT INTO " + table + " (" + names + ") VALUES (" + params + ")";
  const std::string recnoParam = "?" + std::to_string(def_.fields.size() + 1);
  insertAtSql_ = "INSERT INTO " + table + " (" + names + ", RECNO) VALUES (" + params + ", " + recnoParam + ")";
  updateSql_ = "UPDATE " + table + " SET " + sets + " WHERE RECNO = " + recnoParam;
  fetchRecnoSql_ = "SELECT " + selectColumns() + " FROM " + table + " WHERE RECNO = ?1";
  removeSql_ = "DELETE FROM " + table + " WHERE RECNO = ?1";
  if (text_index::indexes(def_)) textInsertSql_ = text_index::insertSql(def_);
  if (kept_sums::kept(def_)) {
    tally_.emplace(def_);
    tallySql_ = kept_sums::addTallySql(def_);
    keptReadSql_ = kept_sums::readSql(def_);
  }
}

void StoreFile::registerCollation(sqlite3* db) {
  sqlite3_create_collation_v2(db, collation::kCollationName, SQLITE_UTF8, nullptr, collation::compareSqliteText,
                              nullptr);
}

StoreFile::~StoreFile() {
  close();
  for (StoreCursor* cursor : cursors_) cursor->store_ = nullptr;
}

void StoreFile::close() {
  for (StoreCursor* cursor : cursors_) cursor->release();
  finalizeStatements();
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
  exclusive_ = false;
}

StoreFile::Statement StoreFile::prepare(const std::string& sql) {
  auto it = statements_.find(sql);
  if (it != statements_.end()) return Statement(it->second, SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(st);
    return Statement(nullptr, rc);
  }
  statements_.emplace(sql, st);
  return Statement(st, SQLITE_OK);
}

void StoreFile::recordError(int rc) {
  lastRc_ = rc;
  lastCorrupt_ = isCorrupt(rc);
  lastError_ = errorWording(rc) + " (" + std::to_string(rc) + ")";
}

void StoreFile::recordError(const std::string& text) {
  lastRc_ = SQLITE_OK;
  lastCorrupt_ = false;
  lastError_ = text;
}

bool StoreFile::refused(int rc) {
  recordError(rc);
  return false;
}

Status StoreFile::fail(int rc) {
  recordError(rc);
  Code code = Code::Failed;
  switch (rc & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: code = Code::Locked; break;
    case SQLITE_READONLY: code = Code::ReadOnly; break;
    case SQLITE_CONSTRAINT:
      code = (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY) ? Code::Duplicate : Code::Invalid;
      break;
    default: break;
  }
  return Status::error(code, lastError_);
}

Status StoreFile::failWith(Code code, const std::string& text) {
  recordError(text);
  return Status::error(code, text);
}

Status StoreFile::execute(const char* sql) {
  char* err = nullptr;
  int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &err);
  sqlite3_free(err);
  return rc == SQLITE_OK ? Status::ok() : fail(rc);
}

// --- schema ---

std::string StoreFile::createTableSql() const {
  std::string sql = "CREATE TABLE " + sqlName(def_.label) + " (RECNO INTEGER PRIMARY KEY AUTOINCREMENT";
  std::vector<bool> inKey(def_.fields.size(), false);
  for (const KeyDef& k : def_.keys)
    for (const KeyComponent& c : k.components) inKey[c.field] = true;
  for (size_t i = 0; i < def_.fields.size(); ++i) {
    const FieldDef& f = def_.fields[i];
    const std::string name = sqlName(f.name);
    sql += ", " + name;
    if (sealer_) {  // an enciphered value: its length and range are checked when it is read back
      sql += " TEXT NOT NULL DEFAULT ''";
      continue;
    }
    if (f.isText()) {
      sql += " TEXT NOT NULL DEFAULT ''";
      if (inKey[i]) sql += std::string(" COLLATE ") + collation::kCollationName;
      sql += " CHECK(length(" + name + ") <= " + std::to_string(f.capacity()) + ")";
      continue;
    }
    int64_t lo = 0;
    int64_t hi = 0;
    switch (f.type) {
      case FieldType::Int32: lo = std::numeric_limits<int32_t>::min(); hi = std::numeric_limits<int32_t>::max(); break;
      case FieldType::Int16: lo = std::numeric_limits<int16_t>::min(); hi = std::numeric_limits<int16_t>::max(); break;
      case FieldType::Byte: hi = 255; break;
      case FieldType::Date: hi = std::numeric_limits<uint32_t>::max(); break;
      case FieldType::Decimal: hi = decimal::maxMagnitude(f.size); lo = -hi; break;
      default: break;
    }
    sql += " INTEGER NOT NULL DEFAULT 0 CHECK(" + name + " BETWEEN " + std::to_string(lo) + " AND " +
           std::to_string(hi) + ")";
  }
  return sql + ")";
}

std::span<const KeyDef> StoreFile::indexedKeys() const {
  if (sealer_) return {};
  return def_.keys;
}

std::string StoreFile::skipCondition(const KeyDef& key) const {
  if (!key.skipsEmpty()) return {};
  std::string cond;
  for (const KeyComponent& c : key.components) {
    const FieldDef& f = def_.field(c.field);
    if (!cond.empty()) cond += " OR ";
    cond += sqlName(f.name) + (f.isText() ? " <> ''" : " <> 0");
  }
  return key.components.size() > 1 ? "(" + cond + ")" : cond;
}

std::string StoreFile::createIndexSql(const KeyDef& key) const {
  std::string sql = std::string("CREATE ") + (key.unique() ? "UNIQUE " : "") + "INDEX " + sqlName(key.name) + " ON " +
                    sqlName(def_.label) + " (";
  for (size_t i = 0; i < key.components.size(); ++i) {
    if (i) sql += ", ";
    sql += sqlName(def_.field(key.components[i].field).name);
    if (key.components[i].descending) sql += " DESC";
  }
  sql += ")";
  if (key.skipsEmpty()) sql += " WHERE " + skipCondition(key);
  return sql;
}

std::string StoreFile::selectColumns(std::span<const uint16_t> fields) const {
  std::string cols = "RECNO";
  if (fields.empty()) {
    for (const FieldDef& f : def_.fields) cols += ", " + sqlName(f.name);
  } else {
    for (uint16_t f : fields) cols += ", " + sqlName(def_.field(f).name);
  }
  return cols;
}

std::string StoreFile::orderBy(const KeyDef* key, Direction direction) const {
  const bool back = direction == Direction::Backward;
  std::string sql = " ORDER BY ";
  if (key) {
    for (const KeyComponent& c : key->components)
      sql += sqlName(def_.field(c.field).name) + ((c.descending != back) ? " DESC, " : ", ");
  }
  return sql + (back ? "RECNO DESC" : "RECNO");
}

// The format: the version, the table's columns. False (with the error
// recorded) when the file is not a table of this program as it stands; a
// file without any schema passes, for the caller to create its table.
bool StoreFile::verifySchema(int& version) {
  version = 0;
  int schemaRows = 0;
  {
    // One statement, one moment: another copy of the program creating the
    // table commits the schema and the version together, never between them.
    Statement st = prepare("SELECT (SELECT user_version FROM pragma_user_version), (SELECT count(*) FROM sqlite_master)");
    if (!st.ok()) return refused(st.rc());
    int rc = sqlite3_step(st.get());
    if (rc != SQLITE_ROW) return refused(rc);
    version = sqlite3_column_int(st.get(), 0);
    schemaRows = sqlite3_column_int(st.get(), 1);
  }
  if (version == 0) {
    // An empty file (for instance one created by hand) receives the table.
    if (schemaRows != 0 || readOnly_) {
      recordError("El archivo no tiene el formato de esta tabla (0)");
      return false;
    }
    return true;  // the caller creates the schema
  }
  if (version > kSchemaVersion) {
    recordError("El archivo fue escrito por una versión más reciente del programa (" + std::to_string(version) + ")");
    return false;
  }
  Statement st = prepare("SELECT name FROM pragma_table_info(?1)");
  if (!st.ok()) return refused(st.rc());
  sqlite3_bind_text(st.get(), 1, def_.label.data(), static_cast<int>(def_.label.size()), SQLITE_STATIC);
  std::vector<std::string> columns;
  int rc;
  while ((rc = sqlite3_step(st.get())) == SQLITE_ROW)
    columns.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0)));
  if (rc != SQLITE_DONE) return refused(rc);
  bool matches = columns.size() == def_.fields.size() + 1 && columns[0] == "RECNO";
  for (size_t i = 0; matches && i < def_.fields.size(); ++i) matches = columns[i + 1] == def_.fields[i].name;
  if (!matches) {
    recordError("Las columnas del archivo no son las de la tabla " + std::string(def_.label) + " (0)");
    return false;
  }
  return true;
}

// Whether every key is an index with the definition's SQL. False when the
// schema could not be read (the error recorded).
bool StoreFile::keysMatch(bool& match) {
  Statement st = prepare("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = ?1");
  if (!st.ok()) return refused(st.rc());
  sqlite3_bind_text(st.get(), 1, def_.label.data(), static_cast<int>(def_.label.size()), SQLITE_STATIC);
  std::map<std::string, std::string> indices;
  int rc;
  while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
    const auto* sql = sqlite3_column_text(st.get(), 1);
    indices[reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0))] =
        sql ? reinterpret_cast<const char*>(sql) : "";
  }
  if (rc != SQLITE_DONE) return refused(rc);
  match = indices.size() == indexedKeys().size();
  for (const KeyDef& k : indexedKeys()) {
    auto it = indices.find(std::string(k.name));
    if (it == indices.end() || it->second != createIndexSql(k)) match = false;
  }
  // As the file's version holds them, whether or not this opening uses
  // them: a file opened to be repaired uses neither, and is checked whole.
  const Derived held = derivedHeld();
  if (!held.known) return false;
  bool textMatch = true, sumsMatch = true;
  if (held.textIndex && !derivedMatches(text_index::schema(def_), textMatch)) return false;
  if (held.keptSums && !derivedMatches(kept_sums::schema(def_), sumsMatch)) return false;
  match = match && textMatch && sumsMatch;
  return true;
}

StoreFile::Derived StoreFile::derivedHeld() {
  int version = 0;
  if (!readVersion(version)) return {};
  return {.known = true,
          .textIndex = version >= kTextIndexVersion && text_index::indexes(def_),
          .keptSums = version >= kKeptSumsVersion && kept_sums::kept(def_)};
}

bool StoreFile::derivedMatches(const std::vector<text_index::SchemaObject>& objects, bool& match) {
  match = true;
  for (const text_index::SchemaObject& o : objects) {
    Statement st = prepare("SELECT sql FROM sqlite_master WHERE type = ?1 AND name = ?2");
    if (!st.ok()) return refused(st.rc());
    sqlite3_bind_text(st.get(), 1, o.type.data(), static_cast<int>(o.type.size()), SQLITE_STATIC);
    sqlite3_bind_text(st.get(), 2, o.name.data(), static_cast<int>(o.name.size()), SQLITE_STATIC);
    const int rc = sqlite3_step(st.get());
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return refused(rc);
    const auto* sql = rc == SQLITE_ROW ? sqlite3_column_text(st.get(), 0) : nullptr;
    if (!sql || reinterpret_cast<const char*>(sql) != o.sql) match = false;
  }
  return true;
}

// PRAGMA user_version, read through a statement that is reset before the
// caller can close the file.
Status StoreFile::readVersion(int& version) {
  Statement st = prepare("PRAGMA user_version");
  const int rc = st.ok() ? sqlite3_step(st.get()) : st.rc();
  if (rc != SQLITE_ROW) return fail(rc);
  version = sqlite3_column_int(st.get(), 0);
  return Status::ok();
}

// Creates the text index and fills it from the records, inside the
// caller's transaction.
Status StoreFile::createTextIndex() {
  for (const text_index::SchemaObject& o : text_index::schema(def_)) FIN_RETURN_IF_ERROR(execute(o.sql.c_str()));
  return text_index::indexes(def_) ? execute(text_index::rebuildSql(def_).c_str()) : Status::ok();
}

// Creates the kept sums and sums the records, inside the caller's transaction.
Status StoreFile::createKeptSums() {
  if (tally_) tally_->clear();  // the records inserted so far are summed with the others
  for (const text_index::SchemaObject& o : kept_sums::schema(def_)) FIN_RETURN_IF_ERROR(execute(o.sql.c_str()));
  return kept_sums::kept(def_) ? execute(kept_sums::rebuildSql(def_).c_str()) : Status::ok();
}

// A file written before the text index or the kept sums receives them, made
// and filled in one transaction with the new version, or not at all (it is
// then read by scanning and summing, as before, and the next writable open
// tries again).
Status StoreFile::addDerived() {
  FIN_RETURN_IF_ERROR(beginImmediate());
  int version = 0;
  Status s = readVersion(version);  // again: another copy of the program may have added them meanwhile
  if (s && version < kTextIndexVersion) s = createTextIndex();
  if (s && version < kKeptSumsVersion) s = createKeptSums();
  if (s && version < kSchemaVersion) s = execute(("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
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
    probes.push_back("SELECT " + selectColumns() + " FROM " + sqlName(def_.label) + orderBy(nullptr, d) + " LIMIT 1");
  for (const KeyDef& k : indexedKeys()) {
    for (Direction d : {Direction::Forward, Direction::Backward}) {
      std::string sql = "SELECT RECNO FROM " + sqlName(def_.label) + " INDEXED BY " + sqlName(k.name);
      if (k.skipsEmpty()) sql += " WHERE " + skipCondition(k);
      probes.push_back(sql + orderBy(&k, d) + " LIMIT 1");
    }
  }
  for (const std::string& sql : probes) {
    Statement st = prepare(sql);
    int rc = st.ok() ? sqlite3_step(st.get()) : st.rc();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
      recordError(rc);
      return false;
    }
  }
  return true;
}

int StoreFile::connect(const std::string& path, int flags) {
  // Memory statistics cost a global mutex on every allocation; the program reads none.
  static const bool configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
  (void)configured;
  close();
  path_ = path;
  int rc = sqlite3_open_v2(path.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    close();
    return rc;
  }
  sqlite3_extended_result_codes(db_, 1);
  registerCollation(db_);
  sqlite3_busy_timeout(db_, kLockRecoveryMs);
  return SQLITE_OK;
}

StoreFile::OpenOutcome StoreFile::open(const std::string& path, StoreOpenOptions options) {
  close();
  lastCorrupt_ = false;
  if (!fileExists(path)) {
    recordError("El archivo no existe (2)");
    return OpenOutcome::Missing;
  }
  readOnly_ = options.readOnly;
  int rc = connect(path, options.readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE);
  if (rc != SQLITE_OK) {
    recordError(rc);
    return (rc & 0xFF) == SQLITE_CANTOPEN || (rc & 0xFF) == SQLITE_PERM ? OpenOutcome::AccessRefused
                                                                        : OpenOutcome::Failed;
  }
  if (!options.readOnly && sqlite3_db_readonly(db_, "main") == 1) {
    recordError("Permiso de escritura denegado (8)");
    close();
    return OpenOutcome::AccessRefused;
  }
  // The outcome of a failure to read the file, by the code recorded.
  auto unreadable = [&] {
    const int code = lastRc_;
    close();
    if (isBusy(code)) return OpenOutcome::Locked;
    return isCorrupt(code) && !options.acceptDamage ? OpenOutcome::Damaged : OpenOutcome::Failed;
  };
  int version = 0;
  if (!verifySchema(version)) return unreadable();
  sqlite3_busy_timeout(db_, kTransactionWaitMs);
  if (sealer_ && version == 1) {
    // Written in the clear by an earlier version: enciphered now, once.
    if (options.readOnly || !encipherPlainFile()) {
      if (options.readOnly) recordError("Un archivo sin cifrar solo se cifra al abrirlo para escribir (0)");
      close();
      return OpenOutcome::Failed;
    }
  }
  if (!options.readOnly) {
    (void)execute("PRAGMA journal_mode = WAL");  // a restored backup or an abandoned repair left it; a hint only
    (void)execute("PRAGMA synchronous = FULL");  // the default stays if refused
    if (version > 0 && version < kSchemaVersion && addDerived()) version = kSchemaVersion;
  }
  textIndex_ = version >= kTextIndexVersion && text_index::indexes(def_);
  keptSums_ = version >= kKeptSumsVersion && kept_sums::kept(def_);
  bool emptyFile = false;
  {
    Statement st = prepare("SELECT count(*) FROM sqlite_master");
    emptyFile = st.ok() && sqlite3_step(st.get()) == SQLITE_ROW && sqlite3_column_int(st.get(), 0) == 0;
  }
  if (emptyFile) {
    close();
    Status created = create(path);
    if (!created) return OpenOutcome::Failed;
    return open(path, options);
  }
  if (options.acceptDamage) {
    textIndex_ = false;  // a damaged file is read as it is, by scanning and summing
    keptSums_ = false;
    return OpenOutcome::Opened;
  }
  bool match = false;
  if (!keysMatch(match)) return unreadable();
  if (!match) {
    recordError("Las claves del archivo no coinciden con la tabla (11)");
    close();
    return OpenOutcome::Damaged;
  }
  if (!probeEnds()) return unreadable();
  if (textIndex_ && !indexOthersInserts()) textIndex_ = false;
  if (keptSums_ && !sumOthersInserts()) keptSums_ = false;
  return OpenOutcome::Opened;
}

bool StoreFile::readInteger(const std::string& sql, int64_t& value) {
  Statement st = prepare(sql);
  if (!st.ok() || sqlite3_step(st.get()) != SQLITE_ROW) return false;
  value = sqlite3_column_int64(st.get(), 0);  // 0 for a NULL (the max of an empty table)
  return true;
}

bool StoreFile::highestRecord(int64_t& recno) { return readInteger("SELECT max(RECNO) FROM " + sqlName(def_.label), recno); }

bool StoreFile::sumOthersInserts() {
  int64_t added = 0;
  int64_t stored = 0;
  if (!readInteger(kept_sums::highestAddedSql(def_), added) || !highestRecord(stored)) return false;
  if (stored <= added) return true;
  if (readOnly_ || !beginImmediate()) return false;
  // Again inside the transaction: another copy of the program may have done it meanwhile.
  bool done = readInteger(kept_sums::highestAddedSql(def_), added) && highestRecord(stored);
  if (done && stored > added) done = execute(kept_sums::rebuildSql(def_).c_str()).isOk();
  if (done) done = commit().isOk();
  if (!done) rollback();
  return done;
}

bool StoreFile::readKeptSums(const KeyDef* key, std::span<const uint16_t> fields, int64_t& count,
                             std::span<int64_t> sums) {
  if (!keptSums_ || !writeTally()) return false;
  std::vector<int> columns;
  for (uint16_t f : fields) {
    const auto at = std::find(def_.keptSums.begin(), def_.keptSums.end(), f);
    if (at == def_.keptSums.end()) return false;
    columns.push_back(static_cast<int>(at - def_.keptSums.begin()) + 1);
  }
  Statement st = prepare(keptReadSql_);
  if (!st.ok()) return false;
  const std::string set = kept_sums::rowSet(key);
  sqlite3_bind_text(st.get(), 1, set.c_str(), static_cast<int>(set.size()), SQLITE_TRANSIENT);
  if (sqlite3_step(st.get()) != SQLITE_ROW) return false;
  count = sqlite3_column_int64(st.get(), 0);
  for (size_t i = 0; i < columns.size(); ++i) sums[i] = sqlite3_column_int64(st.get(), columns[i]);
  return true;
}

bool StoreFile::indexOthersInserts() {
  int64_t indexed = 0;
  int64_t stored = 0;
  if (!readInteger(text_index::highestIndexedSql(def_), indexed) || !highestRecord(stored)) return false;
  if (stored <= indexed) return true;
  if (readOnly_ || !beginImmediate()) return false;
  // Again inside the transaction: another copy of the program may have done it meanwhile.
  bool done = readInteger(text_index::highestIndexedSql(def_), indexed);
  if (done) {
    Statement st = prepare(text_index::indexBeyondSql(def_));
    if (st.ok()) sqlite3_bind_int64(st.get(), 1, indexed);
    done = st.ok() && sqlite3_step(st.get()) == SQLITE_DONE;
  }
  if (done) done = commit().isOk();
  if (!done) rollback();
  return done;
}

namespace {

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
  int rc = connect(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  auto abandon = [&](Status s) {
    close();
    if (!existed && s.code() != Code::Locked) {  // a file another copy holds is left to it
      std::error_code ec;
      std::filesystem::remove(path, ec);
      std::filesystem::remove(path + "-wal", ec);
      std::filesystem::remove(path + "-shm", ec);
    }
    return s;
  };
  if (rc != SQLITE_OK) return abandon(fail(rc));
  Status s = execute("PRAGMA journal_mode = WAL");
  if (!s) return abandon(s);
  s = beginImmediate();
  if (!s) return abandon(s);
  int version = 0;
  s = readVersion(version);
  if (!s) {
    rollback();
    return abandon(s);
  }
  if (version == 0) {  // nobody else created it meanwhile
    s = execute(createTableSql().c_str());
    for (const KeyDef& k : indexedKeys()) {
      if (s) s = execute(createIndexSql(k).c_str());
    }
    if (s) s = createTextIndex();
    if (s) s = createKeptSums();
    if (s && def_.seededWithOneRecord && options.withSeedRecord) {
      Record seed(def_);
      int64_t recno = 0;
      s = insert(seed, recno);
    }
    if (s) s = execute(("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
    if (!s) {
      rollback();
      return abandon(s);
    }
  }
  s = commit();
  if (!s) return abandon(s);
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
    std::optional<Sealer> sealer = std::move(sealer_);  // the values read are plain
    sealer_.reset();
    Record scratch(def_);
    Status s = runScan("SELECT " + selectColumns() + " FROM " + sqlName(def_.label) + " ORDER BY RECNO",
                       [](sqlite3_stmt*) {}, scratch, [&](const Record& r, int64_t recno) {
                         rows.emplace_back(recno, r);
                         return true;
                       });
    sealer_ = std::move(sealer);
    if (!s) {
      rollback();
      return s;
    }
  }
  finalizeStatements();
  const std::string plainName = std::string(def_.label) + "_claro";
  const std::string plain = sqlName(std::string_view(plainName));
  Status s = execute("PRAGMA secure_delete = ON");
  for (const KeyDef& k : def_.keys)
    if (s) s = execute(("DROP INDEX IF EXISTS " + sqlName(k.name)).c_str());
  if (s) s = execute(("ALTER TABLE " + sqlName(def_.label) + " RENAME TO " + plain).c_str());
  if (s) s = execute(createTableSql().c_str());
  for (const auto& [recno, record] : rows)
    if (s) s = insertAt(recno, record);
  if (s) s = execute(("DROP TABLE " + plain).c_str());
  if (s) s = execute(("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
  if (s) s = commit();
  if (!s) {
    rollback();
    return s;
  }
  finalizeStatements();
  return execute("PRAGMA wal_checkpoint(TRUNCATE)");
}

size_t StoreFile::maxDirectoryPath() {
  // "respaldos/.AAAA-MM-DD.parcial-<pid>/kovar001.tps-journal" and the names of repairs are shorter than this.
  constexpr size_t kLongestName = 64;
  const sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
  const size_t limit = vfs ? static_cast<size_t>(vfs->mxPathname) : 512;
  return limit > kLongestName ? limit - kLongestName : 0;
}

// --- reading ---

Status StoreFile::decodeRow(sqlite3_stmt* st, Record& out, int64_t& recno, std::span<const uint16_t> fields) {
  recno = sqlite3_column_int64(st, 0);
  const size_t count = fields.empty() ? def_.fields.size() : fields.size();
  for (size_t i = 0; i < count; ++i) {
    const int col = static_cast<int>(i + 1);
    const auto field = fields.empty() ? static_cast<uint16_t>(i) : fields[i];
    // Made in place, not assigned: this runs for every field of every row read.
    const Status s = decodeField(st, col, out, field);
    if (!s) return failWith(Code::Invalid, "Valor inválido en el registro " + std::to_string(recno) + ": " + s.errorText());
  }
  return Status::ok();
}

Status StoreFile::decodeField(sqlite3_stmt* st, int col, Record& out, uint16_t field) {
  if (!sealer_ && !def_.fields[field].isText()) return out.setNumber(field, sqlite3_column_int64(st, col));
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
  const std::string_view value(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(st, col)));
  return sealer_ ? openSealed(value, out, field) : out.setText(field, value);
}

// A protected table's value, opened: its text, or its number written in digits.
Status StoreFile::openSealed(std::string_view sealed, Record& out, uint16_t field) {
  std::optional<std::string> plain = sealer_->open(sealed);
  if (!plain) return Status::error(Code::Failed, "el valor no se puede descifrar");
  if (def_.fields[field].isText()) return out.setRawText(field, *plain);
  int64_t number = 0;
  const auto [end, ec] = std::from_chars(plain->data(), plain->data() + plain->size(), number);
  if (ec != std::errc() || end != plain->data() + plain->size()) return Status::error(Code::Failed, "número ilegible");
  return out.setNumber(field, number);
}

void StoreFile::bindField(sqlite3_stmt* st, int param, const Record& record, uint16_t field) {
  // The texts stay in bindTexts_ until the statement has run, so SQLite need not copy them.
  if (sealer_) {
    bindTexts_.resize(def_.fields.size());
    bindTexts_[field] = sealer_->seal(def_.fields[field].isText() ? std::string(record.rawText(field))
                                                                  : std::to_string(record.number(field)));
    sqlite3_bind_text(st, param, bindTexts_[field].data(), static_cast<int>(bindTexts_[field].size()), SQLITE_STATIC);
    return;
  }
  if (def_.fields[field].isText()) {
    bindTexts_.resize(def_.fields.size());
    std::string& utf8 = bindTexts_[field];
    utf8.clear();
    cp1252::appendUtf8(record.rawText(field), utf8);
    sqlite3_bind_text(st, param, utf8.data(), static_cast<int>(utf8.size()), SQLITE_STATIC);
  } else {
    sqlite3_bind_int64(st, param, record.number(field));
  }
}

void StoreFile::bindRecord(sqlite3_stmt* st, const Record& record, int firstParam) {
  for (size_t i = 0; i < def_.fields.size(); ++i)
    bindField(st, firstParam + static_cast<int>(i), record, static_cast<uint16_t>(i));
}

Position StoreFile::positionOf(const KeyDef& key, const Record& record, int64_t recno) {
  Position p;
  p.recno = recno;
  for (const KeyComponent& c : key.components) {
    KeyValue v;
    v.isText = record.def().field(c.field).isText();
    if (v.isText)
      v.text = record.text(c.field);
    else
      v.number = record.number(c.field);
    p.values.push_back(std::move(v));
  }
  return p;
}

void StoreFile::bindKeyValues(sqlite3_stmt* st, const KeyDef& key, const Position& from, int firstParam,
                              bool withRecno) {
  for (size_t i = 0; i < key.components.size() && i < from.values.size(); ++i) {
    const KeyValue& v = from.values[i];
    const int param = firstParam + static_cast<int>(i);
    if (v.isText)
      sqlite3_bind_text(st, param, v.text.data(), static_cast<int>(v.text.size()), SQLITE_TRANSIENT);
    else
      sqlite3_bind_int64(st, param, v.number);
  }
  if (withRecno) sqlite3_bind_int64(st, firstParam + static_cast<int>(key.components.size()), from.recno);
}

Status StoreFile::runScan(const std::string& sql, const std::function<void(sqlite3_stmt*)>& bind, Record& scratch,
                          const Visitor& visit, std::span<const uint16_t> fields) {
  Statement st = prepare(sql);
  if (!st.ok()) return fail(st.rc());
  bind(st.get());
  int rc;
  while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
    int64_t recno = 0;
    FIN_RETURN_IF_ERROR(decodeRow(st.get(), scratch, recno, fields));
    if (!visit(scratch, recno)) return Status::ok();
  }
  return rc == SQLITE_DONE ? Status::ok() : fail(rc);
}

// The condition "after `from` in the order of the key": for components
// c1..ck and RECNO it reads c1 >= ?1 AND (c1 > ?1 OR (c1 = ?1 AND (... RECNO > ?k+1))),
// whose leading range lets the index seek straight to the position.
static std::string afterCondition(const TableDef& def, const KeyDef* key, Direction direction, bool include) {
  const bool back = direction == Direction::Backward;
  const std::string recnoOp = back ? (include ? "<=" : "<") : (include ? ">=" : ">");
  if (!key) return "RECNO " + recnoOp + " ?1";
  const size_t k = key->components.size();
  std::string inner = "RECNO " + recnoOp + " ?" + std::to_string(k + 1);
  for (size_t i = k; i-- > 0;) {
    const KeyComponent& c = key->components[i];
    const std::string col = sqlName(def.field(c.field).name);
    const std::string param = "?" + std::to_string(i + 1);
    const bool greater = c.descending == back;
    inner = "(" + col + (greater ? " > " : " < ") + param + " OR (" + col + " = " + param + " AND " + inner + "))";
  }
  const KeyComponent& first = key->components[0];
  const bool greater = first.descending == back;
  return sqlName(def.field(first.field).name) + (greater ? " >= ?1" : " <= ?1") + " AND " + inner;
}

// The rows with the key values of a position and a record number beyond
// it: c1 = ?1 AND ... AND ck = ?k AND RECNO > ?k+1.
static std::string sameValuesCondition(const TableDef& def, const KeyDef& key, Direction direction, bool include) {
  const bool back = direction == Direction::Backward;
  std::string sql;
  for (size_t i = 0; i < key.components.size(); ++i)
    sql += sqlName(def.field(key.components[i].field).name) + " = ?" + std::to_string(i + 1) + " AND ";
  return sql + "RECNO " + (back ? (include ? "<=" : "<") : (include ? ">=" : ">")) + " ?" +
         std::to_string(key.components.size() + 1);
}

// The rows whose key values come after those of a position: c1 > ?1 for a
// key of one component; c1 >= ?1 AND (c1 > ?1 OR (c1 = ?1 AND c2 > ?2)) ... for more.
static std::string laterValuesCondition(const TableDef& def, const KeyDef& key, Direction direction) {
  const bool back = direction == Direction::Backward;
  auto column = [&](size_t i) { return sqlName(def.field(key.components[i].field).name); };
  auto beyond = [&](size_t i) { return key.components[i].descending == back ? " > ?" : " < ?"; };
  const size_t k = key.components.size();
  std::string inner = column(k - 1) + beyond(k - 1) + std::to_string(k);
  for (size_t i = k - 1; i-- > 0;) {
    const std::string param = "?" + std::to_string(i + 1);
    inner = "(" + column(i) + beyond(i) + std::to_string(i + 1) + " OR (" + column(i) + " = " + param + " AND " +
            inner + "))";
  }
  if (k == 1) return inner;
  return column(0) + (key.components[0].descending == back ? " >= ?1" : " <= ?1") + " AND " + inner;
}

bool StoreFile::narrows(const text_index::Probe* probe) const {
  return probe && textIndex_ && text_index::indexes(def_, probe->field);
}

// The candidates come first, one row of the table looked up for each: the
// join is written CROSS so that SQLite never walks the table instead.
std::string StoreFile::rowSource(const text_index::Probe* probe) const {
  if (!narrows(probe)) return sqlName(def_.label);
  const std::string index = sqlName(text_index::tableName(def_));
  return "(SELECT rowid AS hallado FROM " + index + " WHERE " + index + " MATCH ?" +
         std::to_string(kProbeParameter) + ") CROSS JOIN " + sqlName(def_.label) + " ON RECNO = hallado";
}

void StoreFile::bindProbe(sqlite3_stmt* st, const text_index::Probe* probe) {
  if (!narrows(probe)) return;
  const std::string query = text_index::matchExpression(*probe);
  sqlite3_bind_text(st, kProbeParameter, query.data(), static_cast<int>(query.size()), SQLITE_TRANSIENT);
}

Status StoreFile::scan(const KeyDef* key, Direction direction, const Position* from, bool includeFrom,
                       Record& scratch, const Visitor& visit, std::span<const uint16_t> fields,
                       const text_index::Probe* probe) {
  const std::string select = "SELECT " + selectColumns(fields) + " FROM " + rowSource(probe);
  const std::string skip = key ? skipCondition(*key) : std::string();
  if (!from)
    return runScan(select + (skip.empty() ? "" : " WHERE " + skip) + orderBy(key, direction),
                   [&](sqlite3_stmt* st) { bindProbe(st, probe); }, scratch, visit, fields);
  if (!key)
    return runScan(select + " WHERE " + afterCondition(def_, nullptr, direction, includeFrom) + orderBy(key, direction),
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
      select + where + sameValuesCondition(def_, *key, direction, includeFrom) +
          (direction == Direction::Backward ? " ORDER BY RECNO DESC" : " ORDER BY RECNO"),
      [&](sqlite3_stmt* st) {
        bindKeyValues(st, *key, *from, 1, true);
        bindProbe(st, probe);
      }, scratch, untilStopped, fields));
  if (stopped) return Status::ok();
  return runScan(
      select + where + laterValuesCondition(def_, *key, direction) + orderBy(key, direction),
      [&](sqlite3_stmt* st) {
        bindKeyValues(st, *key, *from, 1, false);
        bindProbe(st, probe);
      }, scratch, visit, fields);
}

std::string StoreFile::cursorSql(const KeyDef& key, bool fromPosition, bool includeFrom,
                                 std::span<const uint16_t> fields) const {
  std::string where = skipCondition(key);
  if (fromPosition)
    where += (where.empty() ? "" : " AND ") + afterCondition(def_, &key, Direction::Forward, includeFrom);
  return "SELECT " + selectColumns(fields) + " FROM " + sqlName(def_.label) + (where.empty() ? "" : " WHERE " + where) +
         orderBy(&key, Direction::Forward);
}

Status StoreFile::scanInFileOrder(const KeyDef* view, int64_t afterRecno, Record& scratch, const Visitor& visit,
                                  std::span<const uint16_t> fields) {
  const std::string skip = view ? skipCondition(*view) : std::string();
  return runScan("SELECT " + selectColumns(fields) + " FROM " + sqlName(def_.label) + " WHERE RECNO > ?1" +
                     (skip.empty() ? "" : " AND " + skip) + " ORDER BY RECNO",
                 [&](sqlite3_stmt* st) { sqlite3_bind_int64(st, 1, afterRecno); }, scratch, visit, fields);
}

Status StoreFile::scanFromValues(const KeyDef& key, Direction direction, const Record& values, Record& scratch,
                                 const Visitor& visit, std::span<const uint16_t> fields) {
  Position from = positionOf(key, values, 0);
  from.recno = direction == Direction::Forward ? std::numeric_limits<int64_t>::min()
                                               : std::numeric_limits<int64_t>::max();
  return scan(&key, direction, &from, true, scratch, visit, fields);
}

Status StoreFile::fetchRecno(int64_t recno, Record& out) {
  Statement st = prepare(fetchRecnoSql_);
  if (!st.ok()) return fail(st.rc());
  sqlite3_bind_int64(st.get(), 1, recno);
  int rc = sqlite3_step(st.get());
  if (rc == SQLITE_DONE) return Status::error(Code::NotFound);
  if (rc != SQLITE_ROW) return fail(rc);
  int64_t got = 0;
  return decodeRow(st.get(), out, got);
}

Status StoreFile::fetchByKey(const KeyDef& key, const Record& values, Record& out, int64_t& recno) {
  std::string sql = "SELECT " + selectColumns() + " FROM " + sqlName(def_.label) + " WHERE ";
  std::string skip = skipCondition(key);
  if (!skip.empty()) sql += skip + " AND ";
  for (size_t i = 0; i < key.components.size(); ++i) {
    if (i) sql += " AND ";
    sql += sqlName(def_.field(key.components[i].field).name) + " = ?" + std::to_string(i + 1);
  }
  sql += orderBy(&key, Direction::Forward) + " LIMIT 1";
  bool found = false;
  Status s = runScan(
      sql, [&](sqlite3_stmt* st) { bindKeyValues(st, key, positionOf(key, values, 0), 1, false); }, out,
      [&](const Record&, int64_t r) {
        found = true;
        recno = r;
        return false;
      });
  if (!s) return s;
  return found ? Status::ok() : Status::error(Code::NotFound);
}

Status StoreFile::count(const KeyDef* key, int64_t& n) {
  if (readKeptSums(key, {}, n, {})) return Status::ok();
  std::string sql = "SELECT count(*) FROM " + sqlName(def_.label);
  if (key && key->skipsEmpty()) sql += " WHERE " + skipCondition(*key);
  Statement st = prepare(sql);
  if (!st.ok()) return fail(st.rc());
  int rc = sqlite3_step(st.get());
  if (rc != SQLITE_ROW) return fail(rc);
  n = sqlite3_column_int64(st.get(), 0);
  return Status::ok();
}

Status StoreFile::sum(const KeyDef* key, std::span<const uint16_t> fields, std::span<int64_t> sums) {
  int64_t count = 0;
  if (readKeptSums(key, fields, count, sums)) return Status::ok();
  std::string sql = "SELECT ";
  for (size_t i = 0; i < fields.size(); ++i) sql += (i ? ", SUM(" : "SUM(") + sqlName(def_.field(fields[i]).name) + ")";
  // Every row is read anyway: the table in its own order, not through the
  // key's index, which would look each row up at random (ten times slower
  // when the key's order is not the order of insertion).
  sql += " FROM " + sqlName(def_.label) + " NOT INDEXED";
  if (key && key->skipsEmpty()) sql += " WHERE " + skipCondition(*key);
  Statement st = prepare(sql);
  if (!st.ok()) return fail(st.rc());
  int rc = sqlite3_step(st.get());
  if (rc != SQLITE_ROW) return fail(rc);
  for (size_t i = 0; i < fields.size(); ++i) sums[i] = sqlite3_column_int64(st.get(), static_cast<int>(i));
  return Status::ok();
}

Status StoreFile::maxOf(const KeyDef& key, int64_t& max) {
  std::string sql = "SELECT " + sqlName(def_.field(key.components[0].field).name) + " FROM " + sqlName(def_.label);
  if (key.skipsEmpty()) sql += " WHERE " + skipCondition(key);
  sql += orderBy(&key, Direction::Backward) + " LIMIT 1";
  Statement st = prepare(sql);
  if (!st.ok()) return fail(st.rc());
  int rc = sqlite3_step(st.get());
  if (rc == SQLITE_DONE) {
    max = 0;
    return Status::ok();
  }
  if (rc != SQLITE_ROW) return fail(rc);
  max = sqlite3_column_int64(st.get(), 0);
  return Status::ok();
}

Status StoreFile::countBefore(const KeyDef& key, const Position& position, int64_t& n) {
  std::string sql = "SELECT count(*) FROM " + sqlName(def_.label) + " WHERE ";
  if (key.skipsEmpty()) sql += skipCondition(key) + " AND ";
  sql += afterCondition(def_, &key, Direction::Backward, false);
  Statement st = prepare(sql);
  if (!st.ok()) return fail(st.rc());
  bindKeyValues(st.get(), key, position, 1, true);
  int rc = sqlite3_step(st.get());
  if (rc != SQLITE_ROW) return fail(rc);
  n = sqlite3_column_int64(st.get(), 0);
  return Status::ok();
}

Status StoreFile::scanSortedBy(uint16_t field, bool descending, const KeyDef* view, Record& scratch,
                               const Visitor& visit, std::span<const uint16_t> fields,
                               const text_index::Probe* probe) {
  const FieldDef& f = def_.field(field);
  std::string sql = "SELECT " + selectColumns(fields) + " FROM " + rowSource(probe);
  if (view && view->skipsEmpty()) sql += " WHERE " + skipCondition(*view);
  sql += " ORDER BY " + sqlName(f.name);
  if (f.isText()) sql += std::string(" COLLATE ") + collation::kCollationName;
  sql += descending ? " DESC, RECNO" : ", RECNO";
  return runScan(sql, [&](sqlite3_stmt* st) { bindProbe(st, probe); }, scratch, visit, fields);
}

Status StoreFile::recnoAt(const KeyDef* key, int64_t ordinal, int64_t& recno) {
  std::string sql = "SELECT RECNO FROM " + sqlName(def_.label);
  if (key && key->skipsEmpty()) sql += " WHERE " + skipCondition(*key);
  sql += orderBy(key, Direction::Forward) + " LIMIT 1 OFFSET ?1";
  Statement st = prepare(sql);
  if (!st.ok()) return fail(st.rc());
  sqlite3_bind_int64(st.get(), 1, ordinal);
  int rc = sqlite3_step(st.get());
  recno = rc == SQLITE_ROW ? sqlite3_column_int64(st.get(), 0) : 0;
  return rc == SQLITE_ROW || rc == SQLITE_DONE ? Status::ok() : fail(rc);
}

Status StoreFile::findUniqueConflict(const Record& record, int64_t exceptRecno, const KeyDef*& conflict) {
  conflict = nullptr;
  for (const KeyDef& k : indexedKeys()) {
    if (!k.unique()) continue;
    bool allEmpty = true;
    for (const KeyComponent& c : k.components) allEmpty = allEmpty && record.isEmpty(c.field);
    if (allEmpty && k.skipsEmpty()) continue;
    std::string sql = "SELECT RECNO FROM " + sqlName(def_.label) + " WHERE RECNO <> ?1";
    for (size_t i = 0; i < k.components.size(); ++i)
      sql += " AND " + sqlName(def_.field(k.components[i].field).name) + " = ?" + std::to_string(i + 2);
    if (k.skipsEmpty()) sql += " AND " + skipCondition(k);
    sql += " LIMIT 1";
    Statement st = prepare(sql);
    if (!st.ok()) return fail(st.rc());
    sqlite3_bind_int64(st.get(), 1, exceptRecno);
    bindKeyValues(st.get(), k, positionOf(k, record, 0), 2, false);
    int rc = sqlite3_step(st.get());
    if (rc == SQLITE_ROW) {
      conflict = &k;
      return Status::ok();
    }
    if (rc != SQLITE_DONE) return fail(rc);
  }
  return Status::ok();
}

// --- writing ---

Status StoreFile::beginImmediate() {
  if (tally_) tally_->clear();  // what an ended transaction left is not this one's
  return execute("BEGIN IMMEDIATE");
}

Status StoreFile::commit() {
  FIN_RETURN_IF_ERROR(writeTally());
  return execute("COMMIT");
}

void StoreFile::rollback() {
  if (tally_) tally_->clear();
  if (db_ && !sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

// Adds the records inserted in the open transaction to the kept sums, in it.
// Should SQLite have ended the transaction on its own (a full disk rolls it
// back), what was tallied went with it.
Status StoreFile::writeTally() {
  if (!tally_ || tally_->empty()) return Status::ok();
  if (!inTransaction()) {
    tally_->clear();
    return Status::ok();
  }
  Statement st = prepare(tallySql_);
  if (!st.ok()) return fail(st.rc());
  for (const kept_sums::Tally::Row& row : tally_->rows()) {
    int n = 1;
    sqlite3_bind_text(st.get(), n++, row.set.c_str(), static_cast<int>(row.set.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(st.get(), n++, row.count);
    for (int64_t sum : row.sums) sqlite3_bind_int64(st.get(), n++, sum);
    sqlite3_bind_int64(st.get(), n, tally_->highest());
    const int rc = sqlite3_step(st.get());
    sqlite3_reset(st.get());
    if (rc != SQLITE_DONE) return fail(rc);
  }
  tally_->clear();
  return Status::ok();
}

Status StoreFile::writeTexts(int64_t recno, const Record& record) {
  Statement st = prepare(textInsertSql_);
  if (!st.ok()) return fail(st.rc());
  sqlite3_bind_int64(st.get(), 1, recno);
  for (size_t i = 0; i < def_.searchedTexts.size(); ++i)
    bindField(st.get(), static_cast<int>(i + 2), record, def_.searchedTexts[i]);
  const int rc = sqlite3_step(st.get());
  return rc == SQLITE_DONE ? Status::ok() : fail(rc);
}

Status StoreFile::insertKeepingDerived(const Record& record, const std::function<Status(int64_t& recno)>& insert,
                                       int64_t& recno) {
  if (!textIndex_ && !keptSums_) return insert(recno);
  const bool own = !inTransaction();
  if (own) FIN_RETURN_IF_ERROR(beginImmediate());
  Status s = insert(recno);
  if (s && textIndex_) s = writeTexts(recno, record);
  if (s && keptSums_) tally_->add(record, recno);
  if (own) {
    if (s) s = commit();
    if (!s) rollback();
  }
  return s;
}

bool StoreFile::inTransaction() const { return db_ && !sqlite3_get_autocommit(db_); }

Status StoreFile::insert(const Record& record, int64_t& recno) {
  return insertKeepingDerived(record, [&](int64_t& stored) {
    Statement st = prepare(insertSql_);
    if (!st.ok()) return fail(st.rc());
    bindRecord(st.get(), record, 1);
    int rc = sqlite3_step(st.get());
    if (rc != SQLITE_DONE) return fail(rc);
    stored = sqlite3_last_insert_rowid(db_);
    return Status::ok();
  }, recno);
}

Status StoreFile::update(int64_t recno, const Record& record) {
  Statement st = prepare(updateSql_);
  if (!st.ok()) return fail(st.rc());
  bindRecord(st.get(), record, 1);
  sqlite3_bind_int64(st.get(), static_cast<int>(def_.fields.size() + 1), recno);
  int rc = sqlite3_step(st.get());
  if (rc != SQLITE_DONE) return fail(rc);
  return sqlite3_changes(db_) == 1 ? Status::ok() : Status::error(Code::NotFound);
}

Status StoreFile::updateChanged(int64_t recno, const Record& record, const Record& stored) {
  // Only the changed columns are written, so the indices of the others are left alone.
  std::vector<uint16_t> changed;
  for (size_t i = 0; i < def_.fields.size(); ++i) {
    const auto f = static_cast<uint16_t>(i);
    const bool differs = def_.fields[i].isText() ? record.rawText(f) != stored.rawText(f)
                                                 : record.number(f) != stored.number(f);
    if (differs) changed.push_back(f);
  }
  if (changed.empty()) return Status::ok();
  return updateFields(recno, changed, record);
}

Status StoreFile::updateFields(int64_t recno, std::span<const uint16_t> fields, const Record& record) {
  std::string sql = "UPDATE " + sqlName(def_.label) + " SET ";
  for (size_t i = 0; i < fields.size(); ++i)
    sql += (i ? ", " : "") + sqlName(def_.fields[fields[i]].name) + " = ?" + std::to_string(i + 1);
  sql += " WHERE RECNO = ?" + std::to_string(fields.size() + 1);
  Statement st = prepare(sql);
  if (!st.ok()) return fail(st.rc());
  for (size_t i = 0; i < fields.size(); ++i) bindField(st.get(), static_cast<int>(i + 1), record, fields[i]);
  sqlite3_bind_int64(st.get(), static_cast<int>(fields.size() + 1), recno);
  int rc = sqlite3_step(st.get());
  if (rc != SQLITE_DONE) return fail(rc);
  return sqlite3_changes(db_) == 1 ? Status::ok() : Status::error(Code::NotFound);
}

Status StoreFile::remove(int64_t recno) {
  Statement st = prepare(removeSql_);
  if (!st.ok()) return fail(st.rc());
  sqlite3_bind_int64(st.get(), 1, recno);
  int rc = sqlite3_step(st.get());
  return rc == SQLITE_DONE ? Status::ok() : fail(rc);
}

Status StoreFile::checkpoint() { return execute("PRAGMA wal_checkpoint(PASSIVE)"); }

void StoreFile::setQuickScan(bool on) {
  (void)execute(on ? "PRAGMA cache_size = -32768" : "PRAGMA cache_size = -2000");  // a hint only
}

// --- repair ---

void StoreFile::finalizeStatements() {
  for (auto& [sql, st] : statements_) sqlite3_finalize(st);
  statements_.clear();
}

Status StoreFile::takeExclusive() {
  // Leaving WAL mode succeeds only for the file's one connection, and merges
  // the log into the file; the exclusive transaction then keeps newcomers out.
  {
    Statement st = prepare("PRAGMA journal_mode = DELETE");
    const int rc = st.ok() ? sqlite3_step(st.get()) : st.rc();
    if (rc != SQLITE_ROW) return fail(rc);
    const auto* mode = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0));
    if (!mode || std::string_view(mode) != "delete") return fail(SQLITE_BUSY);
  }
  Status s = execute("BEGIN EXCLUSIVE");
  if (!s) {
    (void)execute("PRAGMA journal_mode = WAL");  // back as it was; should it fail, the next open does it
    return s;
  }
  exclusive_ = true;
  return Status::ok();
}

void StoreFile::releaseExclusive() {
  if (!exclusive_) return;
  rollback();
  (void)execute("PRAGMA journal_mode = WAL");  // should it fail, the next writable open does it
  exclusive_ = false;
}

Status StoreFile::checkIntegrity() {
  std::string verdict;
  {
    Statement st = prepare("PRAGMA integrity_check(1)");
    if (!st.ok()) return fail(st.rc());
    const int rc = sqlite3_step(st.get());
    if (rc != SQLITE_ROW) return fail(rc);
    verdict = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0));
  }
  if (verdict != "ok") {
    for (char& c : verdict)
      if (c == '\n') c = ' ';
    if (verdict.size() > 200) verdict.resize(200);
    return failWith(Code::Failed, "El archivo está dañado: " + verdict + " (11)");
  }
  // FTS5's check is written as an insert, which a file opened only to read
  // refuses; there the pages of the index are checked, not its contents.
  if (textIndex_ && !readOnly_) {
    const int rc = sqlite3_exec(db_, text_index::integrityCheckSql(def_).c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
      recordError(rc);
      return failWith(Code::Failed, "El índice de textos del archivo está dañado: " + lastError_ + " (11)");
    }
  }
  if (!keptSums_) return Status::ok();
  FIN_RETURN_IF_ERROR(writeTally());
  Statement st = prepare(kept_sums::matchesSql(def_));
  if (!st.ok()) return fail(st.rc());
  const int rc = sqlite3_step(st.get());
  if (rc != SQLITE_ROW) return fail(rc);
  if (sqlite3_column_int(st.get(), 0) == 1) return Status::ok();
  return failWith(Code::Failed, "Las sumas guardadas del archivo no coinciden con sus registros (11)");
}

Status StoreFile::checkKeys() {
  bool match = false;
  if (!keysMatch(match)) return Status::error(Code::Failed, lastError_);
  if (!match) return failWith(Code::Failed, "Las claves del archivo no coinciden con la tabla (11)");
  return Status::ok();
}

Status StoreFile::recreateKeys() {
  finalizeStatements();  // a statement prepared on an index would hold it
  for (const KeyDef& k : indexedKeys()) {
    FIN_RETURN_IF_ERROR(execute(("DROP INDEX IF EXISTS " + sqlName(k.name)).c_str()));
    FIN_RETURN_IF_ERROR(execute(createIndexSql(k).c_str()));
  }
  auto dropAll = [&](const std::vector<text_index::SchemaObject>& objects) {
    for (auto o = objects.rbegin(); o != objects.rend(); ++o)  // the triggers name the table: they go first
      FIN_RETURN_IF_ERROR(execute(("DROP " + o->type + " IF EXISTS \"" + o->name + "\"").c_str()));
    return Status::ok();
  };
  // What the file's version holds is made again from the records, whether
  // or not this opening uses it (a file opened to be repaired uses neither):
  // the text index and the kept sums are keys of their own kind.
  const Derived held = derivedHeld();
  if (!held.known) return Status::error(Code::Failed, lastError_);
  if (held.textIndex) {
    FIN_RETURN_IF_ERROR(dropAll(text_index::schema(def_)));
    FIN_RETURN_IF_ERROR(createTextIndex());
  }
  if (held.keptSums) {
    FIN_RETURN_IF_ERROR(dropAll(kept_sums::schema(def_)));
    FIN_RETURN_IF_ERROR(createKeptSums());
  }
  return Status::ok();
}

Status StoreFile::scanKeyRecnos(const KeyDef& key, const std::function<void(int64_t)>& visit) {
  std::string sql = "SELECT RECNO FROM " + sqlName(def_.label) + " INDEXED BY " + sqlName(key.name);
  if (key.skipsEmpty()) sql += " WHERE " + skipCondition(key);
  Statement st = prepare(sql + orderBy(&key, Direction::Forward));
  if (!st.ok()) return fail(st.rc());
  int rc;
  while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) visit(sqlite3_column_int64(st.get(), 0));
  return rc == SQLITE_DONE ? Status::ok() : fail(rc);
}

Status StoreFile::insertAt(int64_t recno, const Record& record) {
  int64_t stored = recno;
  return insertKeepingDerived(record, [&](int64_t&) {
    Statement st = prepare(insertAtSql_);
    if (!st.ok()) return fail(st.rc());
    bindRecord(st.get(), record, 1);
    sqlite3_bind_int64(st.get(), static_cast<int>(def_.fields.size() + 1), recno);
    const int rc = sqlite3_step(st.get());
    return rc == SQLITE_DONE ? Status::ok() : fail(rc);
  }, stored);
}

Status StoreFile::sequence(int64_t& value) {
  value = 0;
  Statement st = prepare("SELECT seq FROM sqlite_sequence WHERE name = ?1");
  if (!st.ok()) return fail(st.rc());
  sqlite3_bind_text(st.get(), 1, def_.label.data(), static_cast<int>(def_.label.size()), SQLITE_STATIC);
  const int rc = sqlite3_step(st.get());
  if (rc == SQLITE_ROW) value = sqlite3_column_int64(st.get(), 0);
  return rc == SQLITE_ROW || rc == SQLITE_DONE ? Status::ok() : fail(rc);
}

Status StoreFile::raiseSequence(int64_t value) {
  for (const char* sql : {"UPDATE sqlite_sequence SET seq = ?1 WHERE name = ?2 AND seq < ?1",
                          "INSERT INTO sqlite_sequence (name, seq) SELECT ?2, ?1 "
                          "WHERE NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = ?2)"}) {
    Statement st = prepare(sql);
    if (!st.ok()) return fail(st.rc());
    sqlite3_bind_int64(st.get(), 1, value);
    sqlite3_bind_text(st.get(), 2, def_.label.data(), static_cast<int>(def_.label.size()), SQLITE_STATIC);
    const int rc = sqlite3_step(st.get());
    if (rc != SQLITE_DONE) return fail(rc);
  }
  return Status::ok();
}

// --- reading a damaged file's pages ---

Status StoreFile::fileImage(FileImage& image) {
  sqlite3_file* file = nullptr;
  if (!db_) return failWith(Code::NotOpen, "La tabla no fue abierta (0)");
  const int rc = sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &file);
  if (rc != SQLITE_OK) return fail(rc);
  sqlite3_int64 size = 0;
  if (!file || !file->pMethods) return failWith(Code::Failed, "El archivo no está abierto (0)");
  const int sizeRc = file->pMethods->xFileSize(file, &size);
  if (sizeRc != SQLITE_OK) return fail(sizeRc);
  image.size = static_cast<uint64_t>(size);
  image.read = [file](uint64_t offset, std::span<uint8_t> into) {
    return into.size() <= static_cast<size_t>(std::numeric_limits<int>::max()) &&
           file->pMethods->xRead(file, into.data(), static_cast<int>(into.size()),
                                 static_cast<sqlite3_int64>(offset)) == SQLITE_OK;
  };
  return Status::ok();
}

Status StoreFile::copyTo(const std::filesystem::path& to) {
  FileImage image;
  FIN_RETURN_IF_ERROR(fileImage(image));
  return durable::copyFile(image, to);
}

Status StoreFile::recordFromPage(const pages::Row& row, Record& out) {
  using Kind = pages::Value::Kind;
  if (row.values.size() != def_.fields.size() + 1 || row.values[0].kind != Kind::Null)
    return Status::error(Code::Invalid, "no es un registro de la tabla");
  out.clear();
  for (size_t i = 0; i < def_.fields.size(); ++i) {
    const pages::Value& v = row.values[i + 1];
    const auto field = static_cast<uint16_t>(i);
    const bool text = sealer_ || def_.fields[i].isText();
    if (v.kind != (text ? Kind::Text : Kind::Integer))
      return Status::error(Code::Invalid, "tipo de valor equivocado en " + std::string(def_.fields[i].name));
    Status s = sealer_ ? openSealed(v.bytes, out, field)
               : text  ? out.setText(field, v.bytes)
                       : out.setNumber(field, v.integer);
    if (!s) return Status::error(Code::Invalid, s.errorText());
  }
  return Status::ok();
}

Status StoreFile::scanPages(Record& scratch, const Visitor& visit, PageScan& result) {
  FileImage image;
  FIN_RETURN_IF_ERROR(fileImage(image));
  result = {};
  std::unordered_set<int64_t> seen;
  auto take = [&](const pages::Row& row) {
    // sqlite_sequence's row of this table: its name and the highest number given.
    if (row.values.size() == 2 && row.values[0].kind == pages::Value::Kind::Text &&
        row.values[0].bytes == def_.label && row.values[1].kind == pages::Value::Kind::Integer) {
      result.highestSequence = std::max(result.highestSequence, row.values[1].integer);
      return true;
    }
    if (row.values.size() != def_.fields.size() + 1 || row.values[0].kind != pages::Value::Kind::Null)
      return true;  // a row of another table of the file: the schema's, sqlite_sequence's
    if (seen.contains(row.rowid)) return true;
    if (!recordFromPage(row, scratch)) {
      result.refused.push_back(row.rowid);
      return true;
    }
    seen.insert(row.rowid);
    return visit(scratch, row.rowid);
  };
  const Status s = pages::scanLeafRows(image, take);
  return s ? s : failWith(s.code(), s.errorText());
}

}  // namespace fin
