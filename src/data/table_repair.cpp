#include "data/table_repair.h"

#include <algorithm>
#include <limits>
#include <system_error>
#include <vector>

#include "data/durable_file.h"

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
  Record scratch(def_);
  const Status everyRecord =
      damaged_.scan(nullptr, Direction::Forward, nullptr, false, scratch, [](const Record&, int64_t) { return true; });
  damage = everyRecord ? Damage::Keys : Damage::Pages;
  return Status::ok();
}

Status TableRepair::keepCopy(std::filesystem::path& copy) {
  const std::string base = path_.string() + kCopySuffix + durable::timestamp();
  copy = base;
  for (int n = 2; nameTaken(copy); ++n) copy = base + "-" + std::to_string(n);
  return durable::copyFile(path_, copy);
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
  return writeAnew(/*wholeOnly=*/true, whole);
}

Status TableRepair::salvage(Salvage& result) { return writeAnew(/*wholeOnly=*/false, result); }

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

// Reads the records in RECNO order and stores them in `fresh`, stepping over
// unreadable stretches: when a read stops at a damaged page, the next record
// that can be read is sought among the numbers the keys name beyond it (and,
// past them, at doubling distances), and the records between it and the
// damage are read backwards, so that every record on a readable page that
// the table's tree still reaches is found.
Status TableRepair::copyReadable(StoreFile& fresh, const std::vector<int64_t>& known, Salvage& result, bool& whole) {
  whole = true;
  Record scratch(def_);
  Status stored;
  std::vector<int64_t> saved;
  auto keep = [&](const Record& row, int64_t recno) {
    stored = fresh.insertAt(recno, row);
    if (!stored) return false;
    saved.push_back(recno);
    return true;
  };
  int64_t highest = known.empty() ? 0 : known.back();
  int64_t sequence = 0;
  if (damaged_.sequence(sequence)) highest = std::max(highest, sequence);

  // The first record at or after `from` that can be read, if any.
  auto readableFrom = [&](int64_t from, int64_t& found) {
    const Position at{.values = {}, .recno = from};
    bool got = false;
    const Status s = damaged_.scan(nullptr, Direction::Forward, &at, true, scratch, [&](const Record&, int64_t r) {
      found = r;
      got = true;
      return false;
    });
    return s.isOk() && got;
  };
  auto nextReadable = [&](int64_t after, int64_t& found) {
    for (auto it = std::upper_bound(known.begin(), known.end(), after); it != known.end(); ++it)
      if (readableFrom(*it, found)) return true;
    for (int64_t step = 1; step > 0 && after + step <= highest; step *= 2)
      if (readableFrom(after + step, found)) return true;
    return false;
  };

  int64_t done = 0;      // every record numbered up to here has been dealt with
  int64_t resumeAt = 0;  // where the next forward read starts
  for (;;) {
    // Seeking "at or after" a record that can be read never passes through
    // the damaged page before it, as seeking "after" the last one read would.
    const Position from{.values = {}, .recno = resumeAt};
    auto keepInOrder = [&](const Record& row, int64_t r) {
      if (!keep(row, r)) return false;
      done = r;
      return true;
    };
    const Status forward = damaged_.scan(nullptr, Direction::Forward, &from, true, scratch, keepInOrder);
    FIN_RETURN_IF_ERROR(stored);
    if (forward) break;
    whole = false;
    done = std::max(done, resumeAt);  // a read that could not even start still moves on
    int64_t next = 0;
    if (!nextReadable(done, next)) break;
    const Position before{.values = {}, .recno = next};
    // The backward read ends at the damage (its failure is expected) or at `done`.
    (void)damaged_.scan(nullptr, Direction::Backward, &before, false, scratch,
                        [&](const Record& row, int64_t r) { return r > done && keep(row, r); });
    FIN_RETURN_IF_ERROR(stored);
    resumeAt = next;
  }
  std::sort(saved.begin(), saved.end());
  result.saved = static_cast<int64_t>(saved.size());
  std::vector<int64_t> missing;
  std::set_difference(known.begin(), known.end(), saved.begin(), saved.end(), std::back_inserter(missing));
  result.lost = static_cast<int64_t>(missing.size());
  result.lostKnown = whole || !known.empty();
  return fresh.raiseSequence(std::max(highest, saved.empty() ? 0 : saved.back()));
}

Status TableRepair::writeAnew(bool wholeOnly, Salvage& result) {
  const std::filesystem::path freshPath = path_.string() + kFreshSuffix;
  removeWithSidecars(freshPath);  // left by a repair that was cut short
  const std::vector<int64_t> known = wholeOnly ? std::vector<int64_t>{} : recnosTheKeysName();
  StoreFile fresh(def_);
  Status s = fresh.create(freshPath.string(), {.withSeedRecord = false});
  if (s && fresh.open(freshPath.string()) != StoreFile::OpenOutcome::Opened)
    s = Status::error(Code::Failed, fresh.lastError());
  if (s) s = fresh.beginImmediate();
  bool whole = false;
  if (s) s = copyReadable(fresh, known, result, whole);
  if (s && wholeOnly && !whole) s = Status::error(Code::Failed, "No se pudieron leer todos los registros (11)");
  if (s && result.saved == 0 && !whole) s = Status::error(Code::Failed, "No se pudo leer ningún registro (11)");
  if (s) s = fresh.commit();
  if (s) s = fresh.checkIntegrity();
  if (s) s = fresh.checkKeys();
  fresh.close();
  if (s) s = replaceWith(freshPath);
  if (!s) removeWithSidecars(freshPath);
  return s;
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

}  // namespace fin
