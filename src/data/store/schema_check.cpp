// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/store/schema_check.h"

#include <sqlite3.h>

#include <map>

namespace fin::schema_check {

Status readVersion(Connection& db, int& version) {
  Connection::Statement st = db.prepare("PRAGMA user_version");
  const int rc = st.ok() ? sqlite3_step(st.get()) : st.rc();
  if (rc != SQLITE_ROW) return db.fail(rc);
  version = sqlite3_column_int(st.get(), 0);
  return Status::ok();
}

bool objectsMatch(Connection& db, const std::vector<SchemaObject>& objects, bool& match) {
  match = true;
  for (const SchemaObject& o : objects) {
    Connection::Statement st = db.prepare("SELECT sql FROM sqlite_master WHERE type = ?1 AND name = ?2");
    if (!st.ok()) return db.fail(st.rc()).isOk();
    sqlite3_bind_text(st.get(), 1, o.type.data(), static_cast<int>(o.type.size()), SQLITE_STATIC);
    sqlite3_bind_text(st.get(), 2, o.name.data(), static_cast<int>(o.name.size()), SQLITE_STATIC);
    const int rc = sqlite3_step(st.get());
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return db.fail(rc).isOk();
    const auto* text = rc == SQLITE_ROW ? sqlite3_column_text(st.get(), 0) : nullptr;
    if (!text || reinterpret_cast<const char*>(text) != o.sql) match = false;
  }
  return true;
}

bool keysMatch(Connection& db, const TableSql& sql, const KeptStructures& kept, bool& match) {
  const std::string_view label = sql.def().label;
  Connection::Statement st = db.prepare("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = ?1");
  if (!st.ok()) return db.fail(st.rc()).isOk();
  sqlite3_bind_text(st.get(), 1, label.data(), static_cast<int>(label.size()), SQLITE_STATIC);
  std::map<std::string, std::string> indices;
  int rc;
  while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
    const auto* text = sqlite3_column_text(st.get(), 1);
    indices[reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0))] =
        text ? reinterpret_cast<const char*>(text) : "";
  }
  if (rc != SQLITE_DONE) return db.fail(rc).isOk();
  match = indices.size() == sql.indexedKeys().size();
  for (const KeyDef& k : sql.indexedKeys()) {
    auto it = indices.find(std::string(k.name));
    if (it == indices.end() || it->second != sql.createIndex(k)) match = false;
  }
  int version = 0;
  if (!readVersion(db, version)) return false;
  for (const auto& structure : kept) {
    if (version < structure->sinceVersion()) continue;
    bool own = true;
    if (!objectsMatch(db, structure->schema(), own)) return false;
    match = match && own;
  }
  return true;
}

}  // namespace fin::schema_check
