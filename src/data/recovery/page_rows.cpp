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

Status scanTableRows(StoreFile& store, const TableDef& def, Record& scratch, const StoreFile::Visitor& visit,
                     PageScan& result) {
  Connection& db = store.connection();
  FileImage image;
  FIN_RETURN_IF_ERROR(imageOf(db, image));
  result = {};
  RowCodec codec(def);
  std::unordered_set<int64_t> seen;
  auto take = [&](const pages::Row& row) {
    // sqlite_sequence's row of this table: its name and the highest number given.
    if (row.values.size() == 2 && row.values[0].kind == pages::Value::Kind::Text &&
        row.values[0].bytes == def.label && row.values[1].kind == pages::Value::Kind::Integer) {
      result.highestSequence = std::max(result.highestSequence, row.values[1].integer);
      return true;
    }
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
  const Status s = pages::scanLeafRows(image, take);
  return s ? s : db.failWith(s.code(), s.errorText());
}

}  // namespace fin
