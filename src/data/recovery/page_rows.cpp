// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/recovery/page_rows.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <unordered_set>

#include "data/recovery/page_salvage.h"
#include "data/store/row_codec.h"

namespace fin {
namespace {

// A row read from the pages into `out`; Code::Invalid when it is not the
// table's or a value does not fit its field.
Status recordFromPage(const TableDef& def, RowCodec& codec, const pages::Row& row, Record& out) {
  using Kind = pages::Value::Kind;
  if (row.values.size() != def.fields.size() + 1 || row.values[0].kind != Kind::Null)
    return Status::error(Code::Invalid, "no es un registro de la tabla");
  out.clear();
  for (size_t i = 0; i < def.fields.size(); ++i) {
    const pages::Value& v = row.values[i + 1];
    if (v.kind != Kind::Text && v.kind != Kind::Integer)
      return Status::error(Code::Invalid, "tipo de valor equivocado en " + std::string(def.fields[i].name));
    const StoredValue stored{.isText = v.kind == Kind::Text, .text = v.bytes, .number = v.integer};
    FIN_RETURN_IF_ERROR(codec.decodeStored(stored, out, static_cast<uint16_t>(i)));
  }
  return Status::ok();
}

}  // namespace

Status imageOf(Connection& db, FileImage& image) {
  sqlite3_file* file = nullptr;
  if (!db.isOpen()) return db.failWith(Code::NotOpen, "La tabla no fue abierta (0)");
  const int rc = sqlite3_file_control(db.handle(), "main", SQLITE_FCNTL_FILE_POINTER, &file);
  if (rc != SQLITE_OK) return db.fail(rc);
  sqlite3_int64 size = 0;
  if (!file || !file->pMethods) return db.failWith(Code::Failed, "El archivo no está abierto (0)");
  const int sizeRc = file->pMethods->xFileSize(file, &size);
  if (sizeRc != SQLITE_OK) return db.fail(sizeRc);
  image.size = static_cast<uint64_t>(size);
  image.read = [file](uint64_t offset, std::span<uint8_t> into) {
    return into.size() <= static_cast<size_t>(std::numeric_limits<int>::max()) &&
           file->pMethods->xRead(file, into.data(), static_cast<int>(into.size()),
                                 static_cast<sqlite3_int64>(offset)) == SQLITE_OK;
  };
  return Status::ok();
}

namespace {

// The root page of the table, as a row of the schema names it ("table",
// its label, its label, the page, its SQL), wherever that row is found.
uint32_t rootFromSchemaRows(const FileImage& image, const TableDef& def) {
  using Kind = pages::Value::Kind;
  uint32_t root = 0;
  (void)pages::scanLeafRows(image, [&](const pages::Row& row) {
    const auto& v = row.values;
    if (v.size() == 5 && v[0].kind == Kind::Text && v[0].bytes == "table" && v[1].kind == Kind::Text &&
        v[1].bytes == def.label && v[3].kind == Kind::Integer && v[3].integer > 1 && v[3].integer < UINT32_MAX) {
      root = static_cast<uint32_t>(v[3].integer);
      return false;
    }
    return true;
  }, nullptr, {.fallbackPageSize = kProgramPageSize});
  return root;
}

// The table is the first object the program creates in its file: right after the schema's page.
constexpr uint32_t kRootOfANewFile = 2;

}  // namespace

Status scanTableRows(const FileImage& image, const TableDef& def, Record& scratch, const StoreFile::Visitor& visit,
                     PageScan& result) {
  result = {};
  pages::Layout layout;
  FIN_RETURN_IF_ERROR(pages::readLayout(image, layout, kProgramPageSize));
  result.headerDamaged = layout.headerDamaged;
  std::vector<bool> live;
  if (layout.headerDamaged) {
    const uint32_t named = rootFromSchemaRows(image, def);
    bool whole = false;
    live = pages::leavesBelow(image, layout, named ? named : kRootOfANewFile, whole);
    if (std::find(live.begin(), live.end(), true) == live.end()) live.clear();  // the root is gone too: every leaf
  }
  RowCodec codec(def);
  std::unordered_set<int64_t> seen;
  // sqlite_sequence's row of this table: its name and the highest number given.
  auto sequenceRow = [&](const pages::Row& row) {
    if (row.values.size() != 2 || row.values[0].kind != pages::Value::Kind::Text || row.values[0].bytes != def.label ||
        row.values[1].kind != pages::Value::Kind::Integer)
      return false;
    result.highestSequence = std::max(result.highestSequence, row.values[1].integer);
    return true;
  };
  auto take = [&](const pages::Row& row) {
    if (sequenceRow(row)) return true;
    if (row.values.size() != def.fields.size() + 1 || row.values[0].kind != pages::Value::Kind::Null)
      return true;  // a row of another table of the file: the schema's, sqlite_sequence's
    if (seen.contains(row.rowid)) return true;
    if (!recordFromPage(def, codec, row, scratch)) {
      result.refused.push_back(row.rowid);
      return true;
    }
    seen.insert(row.rowid);
    return visit(scratch, row.rowid);
  };
  if (live.empty()) return pages::scanLeafRows(image, take, nullptr, {.fallbackPageSize = kProgramPageSize});
  // The sequence's row lies outside the table's tree: its pages are read for it alone.
  FIN_RETURN_IF_ERROR(pages::scanLeafRows(image, [&](const pages::Row& row) {
    (void)sequenceRow(row);
    return true;
  }, nullptr, {.fallbackPageSize = kProgramPageSize}));
  return pages::scanLeafRows(image, take, nullptr, {.fallbackPageSize = kProgramPageSize, .onlyPages = &live});
}

Status scanTableRows(StoreFile& store, const TableDef& def, Record& scratch, const StoreFile::Visitor& visit,
                     PageScan& result) {
  Connection& db = store.connection();
  FileImage image;
  FIN_RETURN_IF_ERROR(imageOf(db, image));
  const Status s = scanTableRows(image, def, scratch, visit, result);
  return s ? s : db.failWith(s.code(), s.errorText());
}

}  // namespace fin
