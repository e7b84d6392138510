// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/recovery/table_repair.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <system_error>
#include <vector>

#include <sqlite3.h>

#include "data/recovery/durable_file.h"
#include "data/schema/tables.h"
#include "data/store/schema_check.h"

namespace fin {
namespace {

constexpr const char* kCopySuffix = ".antes-de-reparar-";
constexpr const char* kFreshSuffix = ".reparando";

bool nameTaken(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(p, ec));
}

void removeWithSidecars(const std::filesystem::path& p) {
  std::error_code ec;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(p.string() + suffix, ec);
}

}  // namespace

Status checkIntegrity(Connection& db, const KeptStructures& kept, bool writable) {
  std::string verdict;
  {
    Connection::Statement st = db.prepare("PRAGMA integrity_check(1)");
    if (!st.ok()) return db.fail(st.rc());
    const int rc = sqlite3_step(st.get());
    if (rc != SQLITE_ROW) return db.fail(rc);
    verdict = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0));
  }
  if (verdict != "ok") {
    for (char& c : verdict)
      if (c == '\n') c = ' ';
    if (verdict.size() > 200) verdict.resize(200);
    return db.failWith(Code::Failed, "El archivo está dañado: " + verdict + " (11)");
  }
  for (const auto& structure : kept) {
    Status s = structure->check(db, writable);
    if (!s) return db.failWith(Code::Failed, s.errorText());
  }
  return Status::ok();
}

Status checkKeys(Connection& db, const TableSql& sql, const KeptStructures& kept) {
  bool match = false;
  if (!schema_check::keysMatch(db, sql, kept, match)) return Status::error(Code::Failed, db.lastError());
  if (!match) return db.failWith(Code::Failed, "Las claves del archivo no coinciden con la tabla (11)");
  return Status::ok();
}

TableRepair::TableRepair(const TableDef& def, std::filesystem::path path)
    : def_(def), path_(std::move(path)), sql_(def), codec_(def), damaged_(def), turn_(path_) {}

void TableRepair::setStopRequest(std::function<bool()> stop) { stop_ = std::move(stop); }

Status TableRepair::checkStop() const {
  return stopped() ? Status::error(Code::Cancelled, "reparación detenida") : Status::ok();
}

namespace {
int interruptWhenStopped(void* repair) { return static_cast<const std::function<bool()>*>(repair)->operator()() ? 1 : 0; }
}  // namespace

// A long statement (an index made, a text index rebuilt) hears the stop too.
void TableRepair::watchStop(Connection& db) {
  if (stop_ && db.isOpen()) sqlite3_progress_handler(db.handle(), 10000, interruptWhenStopped, &stop_);
}

TableRepair::~TableRepair() {
  releaseExclusive();
  damaged_.close();
}

Status TableRepair::begin() {
  FIN_RETURN_IF_ERROR(turn_.take());
  switch (damaged_.open(path_.string(), {.readOnly = false, .acceptDamage = true})) {
    case StoreFile::OpenOutcome::Opened: break;
    case StoreFile::OpenOutcome::Locked: return Status::error(Code::Locked, damaged_.lastError());
    default: {
      // SQLite cannot read the file at all: its first page is damaged (or
      // it is no database; the salvage then finds none of the table's rows).
      const std::string why = damaged_.lastError();
      const bool unreadable = damaged_.connection().lastErrorWasCorrupt() ||
                              damaged_.connection().lastErrorWasNotADatabase();
      if (!unreadable || !bytes_.open(path_)) return Status::error(Code::Failed, why);
      if (bytes_.image().size < uint64_t{kProgramPageSize} * 2) return Status::error(Code::Failed, kNothingRead);
      headerDamaged_ = true;
      return Status::ok();
    }
  }
  watchStop(damaged_.connection());
  return takeExclusive();
}

Status TableRepair::takeExclusive() {
  Connection& db = damaged_.connection();
  auto inUse = [](Status s) {
    return s.code() == Code::Locked ? Status::error(Code::Locked, "La tabla está en uso por otro usuario (5)") : s;
  };
  // Leaving WAL mode succeeds only for the file's one connection, and merges
  // the log into the file; the exclusive transaction then keeps newcomers out.
  {
    Connection::Statement st = db.prepare("PRAGMA journal_mode = DELETE");
    const int rc = st.ok() ? sqlite3_step(st.get()) : st.rc();
    if (rc != SQLITE_ROW) return inUse(db.fail(rc));
    const auto* mode = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0));
    if (!mode || std::string_view(mode) != "delete") return inUse(db.fail(SQLITE_BUSY));
  }
  Status s = db.execute("BEGIN EXCLUSIVE");
  if (!s) {
    (void)db.execute("PRAGMA journal_mode = WAL");  // back as it was; should it fail, the next open does it
    return inUse(s);
  }
  exclusive_ = true;
  return Status::ok();
}

void TableRepair::releaseExclusive() {
  if (!exclusive_) return;
  Connection& db = damaged_.connection();
  db.rollback();
  (void)db.execute("PRAGMA journal_mode = WAL");  // should it fail, the next writable open does it
  exclusive_ = false;
}

Status TableRepair::diagnose(Damage& damage) {
  if (headerDamaged_) {
    damage = Damage::Pages;
    return Status::ok();
  }
  // A file opened to be repaired uses none of its kept structures: their
  // pages are checked with the file's, their contents once rebuilt.
  const bool keysRight = checkKeys(damaged_.connection(), sql_, keptStructuresFor(def_)).isOk();
  const bool sound = checkIntegrity(damaged_.connection(), {}, false).isOk();
  if (keysRight && sound) {
    damage = Damage::None;
    return Status::ok();
  }
  // The records are intact when the table reads to its end and holds every
  // record its keys name: a damaged page of its tree that still reads as a
  // page (another page's bytes written over it) hides records without an error.
  Record scratch(def_);
  std::vector<int64_t> read;
  const Status everyRecord =
      damaged_.scan(nullptr, Direction::Forward, nullptr, false, scratch, [&](const Record&, int64_t recno) {
        read.push_back(recno);
        return true;
      });
  const std::vector<int64_t> named = recnosTheKeysName();
  const bool intact = everyRecord && std::includes(read.begin(), read.end(), named.begin(), named.end());
  damage = intact ? Damage::Keys : Damage::Pages;
  return Status::ok();
}

Status TableRepair::keepCopy(std::filesystem::path& copy) {
  const std::string base = path_.string() + kCopySuffix + durable::timestamp();
  copy = base;
  for (int n = 2; nameTaken(copy); ++n) copy = base + "-" + std::to_string(n);
  if (headerDamaged_) {
    FIN_RETURN_IF_ERROR(durable::copyFile(bytes_.image(), copy));
    // A log left beside it belongs to the damaged file, never to the new one: it goes with the copy.
    std::error_code ec;
    if (std::filesystem::exists(path_.string() + "-wal", ec))
      FIN_RETURN_IF_ERROR(durable::copyFile(path_.string() + "-wal", copy.string() + "-wal"));
  } else {
    FileImage image;
    FIN_RETURN_IF_ERROR(imageOf(damaged_.connection(), image));
    FIN_RETURN_IF_ERROR(durable::copyFile(image, copy));
  }
  removeOlderCopies(copy);
  return Status::ok();
}

// A copy that cannot be removed stays; it holds nothing the repair needs.
void TableRepair::removeOlderCopies(const std::filesystem::path& keep) {
  namespace fs = std::filesystem;
  const std::string prefix = path_.filename().string() + kCopySuffix;
  std::vector<std::pair<fs::file_time_type, fs::path>> copies;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(path_.parent_path(), ec)) {
    const fs::path& p = e.path();
    if (p == keep || !p.filename().string().starts_with(prefix) || !e.is_regular_file(ec) || e.is_symlink(ec))
      continue;
    copies.emplace_back(e.last_write_time(ec), p);
  }
  if (copies.size() < kCopiesKept) return;
  // Newest first, by the time written and then by name (a later name is a later copy).
  std::sort(copies.begin(), copies.end(), [](const auto& a, const auto& b) { return a > b; });
  for (size_t i = kCopiesKept - 1; i < copies.size(); ++i) fs::remove(copies[i].second, ec);
}

Status TableRepair::rebuildKeys() {
  Connection& db = damaged_.connection();
  Status s = recreateKeys();
  if (s) s = checkIntegrity(db, {}, false);
  if (s) s = db.execute("COMMIT");
  if (s) {
    releaseExclusive();
    return Status::ok();
  }
  // An index whose pages cannot be read cannot even be dropped; nor is a
  // file sound whose old pages were never freed. Its records are intact, so
  // the file is written anew from them.
  db.rollback();
  FIN_RETURN_IF_ERROR(takeExclusive());
  Salvage whole;
  return writeAnew(Source::EveryRecord, whole);
}

Status TableRepair::salvage(Salvage& result) { return writeAnew(Source::IntactPages, result); }

std::vector<int64_t> TableRepair::recnosTheKeysName() {
  std::vector<int64_t> recnos;
  for (const KeyDef& k : sql_.indexedKeys()) {
    const size_t before = recnos.size();
    // What a damaged index gives before it fails still names records.
    (void)scanKeyRecnos(k, [&](int64_t r) { recnos.push_back(r); });
    std::sort(recnos.begin() + static_cast<std::ptrdiff_t>(before), recnos.end());
    std::inplace_merge(recnos.begin(), recnos.begin() + static_cast<std::ptrdiff_t>(before), recnos.end());
    recnos.erase(std::unique(recnos.begin(), recnos.end()), recnos.end());
  }
  return recnos;
}

// Every record, read through the table in RECNO order; fails at the first
// that cannot be read or stored.
Status TableRepair::copyEveryRecord(Connection& fresh, Salvage& result) {
  Record scratch(def_);
  Status stored;
  int64_t last = 0;
  FIN_RETURN_IF_ERROR(
      damaged_.scan(nullptr, Direction::Forward, nullptr, false, scratch, [&](const Record& row, int64_t recno) {
        stored = insertAt(fresh, recno, row);
        if (stored) stored = checkStop();
        last = recno;
        result.saved += stored ? 1 : 0;
        return stored.isOk();
      }));
  FIN_RETURN_IF_ERROR(stored);
  int64_t given = 0;
  FIN_RETURN_IF_ERROR(sequence(given));
  return raiseSequence(fresh, std::max(given, last));
}

// The records of the intact leaf pages. The numbers the keys name tell how
// many were lost; every number seen anywhere (in the keys, on the pages,
// in the sequence) is never given again.
Status TableRepair::copyIntactPages(Connection& fresh, Salvage& result) {
  const std::vector<int64_t> known = headerDamaged_ ? std::vector<int64_t>{} : recnosTheKeysName();
  int64_t highest = known.empty() ? 0 : known.back();
  int64_t given = 0;
  if (!headerDamaged_ && sequence(given)) highest = std::max(highest, given);

  Record scratch(def_);
  Status stored;
  std::vector<int64_t> saved;
  std::vector<int64_t> refused;
  PageScan scan;
  const StoreFile::Visitor keep = [&](const Record& row, int64_t recno) {
    stored = insertAt(fresh, recno, row);
    if (stored.code() == Code::Duplicate) {  // a unique key an earlier record holds: this one is lost
      refused.push_back(recno);
      stored = Status::ok();
      return true;
    }
    if (stored) saved.push_back(recno);
    if (stored) stored = checkStop();
    return stored.isOk();
  };
  FIN_RETURN_IF_ERROR(headerDamaged_ ? scanTableRows(bytes_.image(), def_, scratch, keep, scan)
                                     : scanTableRows(damaged_, def_, scratch, keep, scan));
  FIN_RETURN_IF_ERROR(stored);

  std::vector<int64_t> expected(known);  // the numbers the keys name and those the pages refused
  expected.insert(expected.end(), scan.refused.begin(), scan.refused.end());
  expected.insert(expected.end(), refused.begin(), refused.end());
  std::sort(saved.begin(), saved.end());
  std::sort(expected.begin(), expected.end());
  expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
  std::vector<int64_t> lost;
  std::set_difference(expected.begin(), expected.end(), saved.begin(), saved.end(), std::back_inserter(lost));
  result.saved = static_cast<int64_t>(saved.size());
  result.lost = static_cast<int64_t>(lost.size());
  result.lostKnown = !known.empty();
  for (const std::vector<int64_t>* numbers : {&saved, &expected})
    if (!numbers->empty()) highest = std::max(highest, numbers->back());
  return raiseSequence(fresh, std::max(highest, scan.highestSequence));
}

// The new file is made by the store, as any file of the table; the records
// go in at their own numbers, and the structures kept beside the table are
// then filled from them, in the same transaction.
Status TableRepair::writeAnew(Source source, Salvage& result) {
  const std::filesystem::path freshPath = path_.string() + kFreshSuffix;
  removeWithSidecars(freshPath);  // left by a repair that was cut short
  result = {};
  Status s = StoreFile(def_).create(freshPath.string(), {.withSeedRecord = false});
  {
    Connection fresh;
    const KeptStructures kept = keptStructuresFor(def_);
    if (s) s = fresh.open(freshPath.string(), Connection::Mode::ReadWrite);
    watchStop(fresh);
    if (s) s = fresh.execute("BEGIN IMMEDIATE");
    if (s) s = source == Source::EveryRecord ? copyEveryRecord(fresh, result) : copyIntactPages(fresh, result);
    if (s && result.saved == 0 && source == Source::IntactPages)
      s = Status::error(Code::Failed, kNothingRead);
    for (const auto& structure : kept)
      if (s) s = structure->rebuild(fresh);
    if (s) s = checkStop();
    if (s) s = fresh.execute("COMMIT");
    if (!s) fresh.rollback();
    if (s) s = checkIntegrity(fresh, kept, true);
    if (s) s = checkKeys(fresh, sql_, kept);
    if (!s && stopped()) s = checkStop();  // an interrupted statement says why
  }
  if (s) s = replaceWith(freshPath);
  if (!s) removeWithSidecars(freshPath);
  return s;
}

Status TableRepair::recreateKeys() {
  Connection& db = damaged_.connection();
  db.finalizeStatements();  // a statement prepared on an index would hold it
  for (const KeyDef& k : sql_.indexedKeys()) {
    FIN_RETURN_IF_ERROR(db.execute("DROP INDEX IF EXISTS " + sqlName(k.name)));
    FIN_RETURN_IF_ERROR(db.execute(sql_.createIndex(k)));
  }
  // What the file's version holds is made again from the records: the
  // structures kept beside the table are keys of their own kind.
  int version = 0;
  FIN_RETURN_IF_ERROR(schema_check::readVersion(db, version));
  for (const auto& structure : keptStructuresFor(def_)) {
    if (version < structure->sinceVersion()) continue;
    const std::vector<SchemaObject> objects = structure->schema();
    for (auto o = objects.rbegin(); o != objects.rend(); ++o)  // the triggers name the table: they go first
      FIN_RETURN_IF_ERROR(db.execute("DROP " + o->type + " IF EXISTS \"" + o->name + "\""));
    for (const SchemaObject& o : objects) FIN_RETURN_IF_ERROR(db.execute(o.sql));
    FIN_RETURN_IF_ERROR(structure->rebuild(db));
  }
  return Status::ok();
}

Status TableRepair::scanKeyRecnos(const KeyDef& key, const std::function<void(int64_t)>& visit) {
  Connection& db = damaged_.connection();
  std::string sql = "SELECT RECNO FROM " + sql_.table() + " INDEXED BY " + sqlName(key.name);
  if (key.skipsEmpty()) sql += " WHERE " + sql_.skipCondition(key);
  Connection::Statement st = db.prepare(sql + sql_.orderBy(&key, Direction::Forward));
  if (!st.ok()) return db.fail(st.rc());
  int rc;
  while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) visit(sqlite3_column_int64(st.get(), 0));
  return rc == SQLITE_DONE ? Status::ok() : db.fail(rc);
}

Status TableRepair::insertAt(Connection& fresh, int64_t recno, const Record& record) {
  Connection::Statement st = fresh.prepare(sql_.insertAt());
  if (!st.ok()) return fresh.fail(st.rc());
  codec_.bindRecord(st.get(), record, 1);
  sqlite3_bind_int64(st.get(), static_cast<int>(def_.fields.size() + 1), recno);
  const int rc = sqlite3_step(st.get());
  return rc == SQLITE_DONE ? Status::ok() : fresh.fail(rc);
}

Status TableRepair::sequence(int64_t& value) {
  Connection& db = damaged_.connection();
  value = 0;
  Connection::Statement st = db.prepare("SELECT seq FROM sqlite_sequence WHERE name = ?1");
  if (!st.ok()) return db.fail(st.rc());
  sqlite3_bind_text(st.get(), 1, def_.label.data(), static_cast<int>(def_.label.size()), SQLITE_STATIC);
  const int rc = sqlite3_step(st.get());
  if (rc == SQLITE_ROW) value = sqlite3_column_int64(st.get(), 0);
  return rc == SQLITE_ROW || rc == SQLITE_DONE ? Status::ok() : db.fail(rc);
}

Status TableRepair::raiseSequence(Connection& fresh, int64_t value) {
  for (const char* sql : {"UPDATE sqlite_sequence SET seq = ?1 WHERE name = ?2 AND seq < ?1",
                          "INSERT INTO sqlite_sequence (name, seq) SELECT ?2, ?1 "
                          "WHERE NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = ?2)"}) {
    Connection::Statement st = fresh.prepare(sql);
    if (!st.ok()) return fresh.fail(st.rc());
    sqlite3_bind_int64(st.get(), 1, value);
    sqlite3_bind_text(st.get(), 2, def_.label.data(), static_cast<int>(def_.label.size()), SQLITE_STATIC);
    const int rc = sqlite3_step(st.get());
    if (rc != SQLITE_DONE) return fresh.fail(rc);
  }
  return Status::ok();
}

std::string TableRepair::describe(const Salvage& salvage) {
  auto records = [](int64_t n) { return std::to_string(n) + (n == 1 ? " registro" : " registros"); };
  std::string text = "se salvaron " + records(salvage.saved);
  if (!salvage.lostKnown) return text + "; no se pudo saber cuántos se perdieron";
  return text + " y se perdieron " + std::to_string(salvage.lost);
}

Status TableRepair::replaceWith(const std::filesystem::path& fresh) {
  // The damaged file is still held exclusively, so nobody writes to it while
  // the new one takes its name; closing it afterwards touches only its own
  // (unlinked) file, as it keeps no write-ahead log. Had the hold been lost,
  // another could have written what the new file lacks: then nothing is
  // replaced. A file SQLite cannot read is held by the turn: nobody can write it.
  FIN_RETURN_IF_ERROR(checkStop());
  if (headerDamaged_ ? !turn_.held() : !damaged_.connection().inTransaction())
    return Status::error(Code::Locked, "La tabla dejó de estar reservada para la reparación (5)");
  FIN_RETURN_IF_ERROR(durable::replaceFile(fresh, path_));
  if (headerDamaged_) {
    std::error_code ec;
    for (const char* suffix : {"-wal", "-shm"}) std::filesystem::remove(path_.string() + suffix, ec);  // kept with the copy
  }
  damaged_.close();
  return Status::ok();
}

namespace {

// The table whose disk name begins the file's name, followed by nothing or a dot.
const TableDef* tableNamedBy(const std::filesystem::path& file) {
  const std::string name = file.filename().string();
  const TableDef* found = nullptr;
  for (const TableDef& t : allTables()) {
    const std::string_view disk = t.diskName;
    const bool names = name.starts_with(disk) && (name.size() == disk.size() || name[disk.size()] == '.');
    if (names && (!found || disk.size() > found->diskName.size())) found = &t;
  }
  return found;
}

bool hasWriteAheadLog(const std::filesystem::path& file) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(file.string() + "-wal", ec);
  return !ec && size > 0;
}

}  // namespace

Status salvageIntoNewFile(const std::filesystem::path& file, const std::filesystem::path& to,
                          TableRepair::Salvage& result) {
  const TableDef* def = tableNamedBy(file);
  if (!def)
    return Status::error(Code::Failed, "El nombre " + file.filename().string() + " no es el de una tabla (0)");
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return Status::error(Code::NotFound, "El archivo no existe (2)");
  if (hasWriteAheadLog(file))
    return Status::error(Code::Locked, "El archivo tiene un registro de escritura (" + file.filename().string() +
                                           "-wal): cierre el programa que lo usa (5)");
  if (nameTaken(to)) return Status::error(Code::Failed, to.string() + " ya existe (17)");
  FIN_RETURN_IF_ERROR(durable::copyFile(file, to));
  Status s;
  {
    TableRepair repair(*def, to);
    s = repair.begin();
    if (s) s = repair.salvage(result);
  }
  repair_marks::clear(to);  // the turn's mark: the copy is no file of the program's
  if (!s) removeWithSidecars(to);
  return s;
}

}  // namespace fin
