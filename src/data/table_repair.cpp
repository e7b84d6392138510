// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/table_repair.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <system_error>
#include <vector>

#include "data/durable_file.h"
#include "data/tables.h"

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

TableRepair::TableRepair(const TableDef& def, std::filesystem::path path)
    : def_(def), path_(std::move(path)), damaged_(def) {}

TableRepair::~TableRepair() {
  damaged_.releaseExclusive();
  damaged_.close();
}

Status TableRepair::begin() {
  switch (damaged_.open(path_.string(), {.readOnly = false, .acceptDamage = true})) {
    case StoreFile::OpenOutcome::Opened: break;
    case StoreFile::OpenOutcome::Locked: return Status::error(Code::Locked, damaged_.lastError());
    default: return Status::error(Code::Failed, damaged_.lastError());
  }
  Status s = damaged_.takeExclusive();
  if (s.code() == Code::Locked) return Status::error(Code::Locked, "La tabla está en uso por otro usuario (5)");
  return s;
}

Status TableRepair::diagnose(Damage& damage) {
  const bool keysRight = damaged_.checkKeys().isOk();
  const bool sound = damaged_.checkIntegrity().isOk();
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
  FIN_RETURN_IF_ERROR(damaged_.copyTo(copy));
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
  Status s = damaged_.recreateKeys();
  if (s) s = damaged_.checkIntegrity();
  if (s) s = damaged_.commit();
  if (s) {
    damaged_.releaseExclusive();
    return Status::ok();
  }
  // An index whose pages cannot be read cannot even be dropped; nor is a
  // file sound whose old pages were never freed. Its records are intact, so
  // the file is written anew from them.
  damaged_.rollback();
  FIN_RETURN_IF_ERROR(damaged_.takeExclusive());
  Salvage whole;
  return writeAnew(Source::EveryRecord, whole);
}

Status TableRepair::salvage(Salvage& result) { return writeAnew(Source::IntactPages, result); }

std::vector<int64_t> TableRepair::recnosTheKeysName() {
  std::vector<int64_t> recnos;
  for (const KeyDef& k : damaged_.indexedKeys()) {
    const size_t before = recnos.size();
    // What a damaged index gives before it fails still names records.
    (void)damaged_.scanKeyRecnos(k, [&](int64_t r) { recnos.push_back(r); });
    std::sort(recnos.begin() + static_cast<std::ptrdiff_t>(before), recnos.end());
    std::inplace_merge(recnos.begin(), recnos.begin() + static_cast<std::ptrdiff_t>(before), recnos.end());
    recnos.erase(std::unique(recnos.begin(), recnos.end()), recnos.end());
  }
  return recnos;
}

// Every record, read through the table in RECNO order; fails at the first
// that cannot be read or stored.
Status TableRepair::copyEveryRecord(StoreFile& fresh, Salvage& result) {
  Record scratch(def_);
  Status stored;
  int64_t last = 0;
  FIN_RETURN_IF_ERROR(
      damaged_.scan(nullptr, Direction::Forward, nullptr, false, scratch, [&](const Record& row, int64_t recno) {
        stored = fresh.insertAt(recno, row);
        last = recno;
        result.saved += stored ? 1 : 0;
        return stored.isOk();
      }));
  FIN_RETURN_IF_ERROR(stored);
  int64_t sequence = 0;
  FIN_RETURN_IF_ERROR(damaged_.sequence(sequence));
  return fresh.raiseSequence(std::max(sequence, last));
}

// The records of the intact leaf pages. The numbers the keys name tell how
// many were lost; every number seen anywhere (in the keys, on the pages,
// in the sequence) is never given again.
Status TableRepair::copyIntactPages(StoreFile& fresh, Salvage& result) {
  const std::vector<int64_t> known = recnosTheKeysName();
  int64_t highest = known.empty() ? 0 : known.back();
  int64_t sequence = 0;
  if (damaged_.sequence(sequence)) highest = std::max(highest, sequence);

  Record scratch(def_);
  Status stored;
  std::vector<int64_t> saved;
  std::vector<int64_t> refused;
  StoreFile::PageScan scan;
  FIN_RETURN_IF_ERROR(damaged_.scanPages(scratch, [&](const Record& row, int64_t recno) {
    stored = fresh.insertAt(recno, row);
    if (stored.code() == Code::Duplicate) {  // a unique key an earlier record holds: this one is lost
      refused.push_back(recno);
      stored = Status::ok();
      return true;
    }
    if (stored) saved.push_back(recno);
    return stored.isOk();
  }, scan));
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
  return fresh.raiseSequence(std::max(highest, scan.highestSequence));
}

Status TableRepair::writeAnew(Source source, Salvage& result) {
  const std::filesystem::path freshPath = path_.string() + kFreshSuffix;
  removeWithSidecars(freshPath);  // left by a repair that was cut short
  result = {};
  StoreFile fresh(def_);
  Status s = fresh.create(freshPath.string(), {.withSeedRecord = false});
  if (s && fresh.open(freshPath.string()) != StoreFile::OpenOutcome::Opened)
    s = Status::error(Code::Failed, fresh.lastError());
  if (s) s = fresh.beginImmediate();
  if (s) s = source == Source::EveryRecord ? copyEveryRecord(fresh, result) : copyIntactPages(fresh, result);
  if (s && result.saved == 0 && source == Source::IntactPages)
    s = Status::error(Code::Failed, "No se pudo leer ningún registro (11)");
  if (s) s = fresh.commit();
  if (s) s = fresh.checkIntegrity();
  if (s) s = fresh.checkKeys();
  fresh.close();
  if (s) s = replaceWith(freshPath);
  if (!s) removeWithSidecars(freshPath);
  return s;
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
  // another could have written what the new file lacks: then nothing is replaced.
  if (!damaged_.inTransaction())
    return Status::error(Code::Locked, "La tabla dejó de estar reservada para la reparación (5)");
  FIN_RETURN_IF_ERROR(durable::replaceFile(fresh, path_));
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
  if (!s) removeWithSidecars(to);
  return s;
}

}  // namespace fin
