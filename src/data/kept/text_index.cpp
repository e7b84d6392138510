// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/kept/text_index.h"

#include <algorithm>

#include <sqlite3.h>

#include "data/codecs/cp1252.h"

namespace fin::text_index {
namespace {

// A string of FTS5's query language: in double quotes, those inside doubled.
std::string queryString(std::string_view utf8) {
  // Every byte is copied as it is, and a double quote is written twice: ab"c becomes "ab""c".
  std::string out = "\"";
  for (char c : utf8) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// The indexed texts' columns, each after ", " and `prefix` ("new.").
std::string columnList(const TableDef& def, std::string_view prefix) {
  std::string out;
  // The columns follow def.searchedTexts. insertSql()'s ?2, ?3... and inserted()'s bindings assume
  // that same order.
  for (uint16_t f : def.searchedTexts) out += ", " + std::string(prefix) + sqlName(def.field(f).name);
  return out;
}

// The same without the first ", ".
std::string columns(const TableDef& def) { return columnList(def, "").substr(2); }

}  // namespace

bool indexes(const TableDef& def) { return !def.searchedTexts.empty(); }

bool indexes(const TableDef& def, uint16_t field) {
  return std::find(def.searchedTexts.begin(), def.searchedTexts.end(), field) != def.searchedTexts.end();
}

std::string tableName(const TableDef& def) { return std::string(def.label) + "_texto"; }

// An external-content FTS5 table reads its texts from the table named in content=, matched by
// RECNO. A table without searched texts gets no objects.
std::vector<SchemaObject> schema(const TableDef& def) {
  if (!indexes(def)) return {};
  const std::string index = tableName(def);
  const std::string table = sqlName(def.label);
  const std::string insertNew = "INSERT INTO " + sqlName(index) + "(rowid" + columnList(def, "") +
                                ") VALUES (new.RECNO" + columnList(def, "new.") + ");";
  // FTS5's 'delete' command is given the old texts, because an external-content index cannot read
  // them back from the table once the row has changed or gone.
  const std::string deleteOld = "INSERT INTO " + sqlName(index) + "(" + sqlName(index) + ", rowid" +
                                columnList(def, "") + ") VALUES ('delete', old.RECNO" + columnList(def, "old.") + ");";
  return {
      {"table", index,
       "CREATE VIRTUAL TABLE " + sqlName(index) + " USING fts5(" + columns(def) + ", content='" + std::string(def.label) +
           "', content_rowid='RECNO', tokenize='trigram', detail=none)"},
      {"trigger", index + "_baja",
       "CREATE TRIGGER " + sqlName(index + "_baja") + " AFTER DELETE ON " + table + " BEGIN " + deleteOld + " END"},
      {"trigger", index + "_cambio",
       "CREATE TRIGGER " + sqlName(index + "_cambio") + " AFTER UPDATE OF " + columns(def) + " ON " + table + " BEGIN " +
           deleteOld + " " + insertNew + " END"},
  };
}

std::string rebuildSql(const TableDef& def) {
  const std::string index = sqlName(tableName(def));
  // FTS5's 'rebuild' command drops every entry and rereads the whole content table.
  return "INSERT INTO " + index + "(" + index + ") VALUES ('rebuild')";
}

std::string insertSql(const TableDef& def) {
  std::string values = "?1";
  // With three searched texts the values are "?1, ?2, ?3, ?4", where ?1 is the record number.
  for (size_t i = 0; i < def.searchedTexts.size(); ++i) values += ", ?" + std::to_string(i + 2);
  return "INSERT INTO " + sqlName(tableName(def)) + "(rowid" + columnList(def, "") + ") VALUES (" + values + ")";
}

std::string highestIndexedSql(const TableDef& def) {
  // FTS5's _docsize table holds one row per indexed record, keyed by its rowid, so max(id) is NULL
  // while the index is empty.
  return "SELECT max(id) FROM " + sqlName(tableName(def) + "_docsize");
}

std::string indexBeyondSql(const TableDef& def) {
  return "INSERT INTO " + sqlName(tableName(def)) + "(rowid" + columnList(def, "") + ") SELECT RECNO" +
         columnList(def, "") + " FROM " + sqlName(def.label) + " WHERE RECNO > ?1";
}

std::string integrityCheckSql(const TableDef& def) {
  const std::string index = sqlName(tableName(def));
  // The rank 1 asks FTS5 to compare the index with the table's texts too,
  // not only to check that the index is sound in itself.
  return "INSERT INTO " + index + "(" + index + ", rank) VALUES ('integrity-check', 1)";
}

std::string matchExpression(const TextProbe& probe) {
  std::string terms;
  for (const std::string& run : probe.runs) {
    // The window slides one byte at a time: a run of n bytes gives n - kShortestProbeRun + 1
    // terms, and a shorter run gives none. Because the slicing happens on Windows-1252 bytes
    // before the conversion to UTF-8, no character is cut in two. Every term is joined with AND.
    for (size_t i = 0; i + kShortestProbeRun <= run.size(); ++i)
      terms += (terms.empty() ? "" : " AND ") + queryString(cp1252::toUtf8(run.substr(i, kShortestProbeRun)));
  }
  return terms;
}

std::vector<std::string> TextIndex::probeSql() const {
  const std::string data = sqlName(tableName(def_) + "_data");
  const std::string docsize = sqlName(tableName(def_) + "_docsize");
  // Each query reads one of FTS5's shadow tables, _data at both ends, _docsize, _idx and _config.
  return {"SELECT id FROM " + data + " ORDER BY id LIMIT 1", "SELECT id FROM " + data + " ORDER BY id DESC LIMIT 1",
          "SELECT id FROM " + docsize + " ORDER BY id LIMIT 1",
          "SELECT count(*) FROM " + sqlName(tableName(def_) + "_idx"),
          "SELECT count(*) FROM " + sqlName(tableName(def_) + "_config")};
}

// The insert statement's text is built once and reused by each inserted().
TextIndex::TextIndex(const TableDef& def) : def_(def), codec_(def), insertSql_(insertSql(def)) {}

Status TextIndex::rebuild(Connection& db) { return db.execute(rebuildSql(def_)); }

Status TextIndex::check(Connection& db, bool writable) {
  // FTS5's check is written as an insert, which a file opened only to read
  // refuses; there the pages of the index are checked (by the file's own
  // integrity check), not its contents.
  if (!writable) return Status::ok();
  Status s = db.execute(integrityCheckSql(def_));
  if (s) return s;
  // FTS5 calls an index that differs from its table corrupt; anything else
  // kept it from looking.
  const Code code = db.lastErrorWasCorrupt() ? Code::Mismatch : s.code();
  return Status::error(code, "El índice de textos del archivo está dañado: " + s.errorText() + " (11)");
}

Status TextIndex::coverBeyond(Connection& db, int64_t highest) {
  Connection::Statement st = db.prepare(indexBeyondSql(def_));
  if (!st.ok()) return db.fail(st.rc());
  // Indexes every record numbered beyond `highest`, taken from highestCoveredSql().
  sqlite3_bind_int64(st.get(), 1, highest);
  const int rc = sqlite3_step(st.get());
  return rc == SQLITE_DONE ? Status::ok() : db.fail(rc);
}

std::string TextIndex::countCoveredSql() const {
  // One _docsize row per indexed record, so this count is the number of records the index covers.
  return "SELECT count(*) FROM " + sqlName(tableName(def_) + "_docsize");
}

Status TextIndex::coverMissing(Connection& db) {
  int64_t indexed = 0;
  int64_t records = 0;
  if (!db.readInteger(countCoveredSql(), indexed) ||
      !db.readInteger("SELECT count(*) FROM " + sqlName(def_.label), records))
    return Status::error(Code::Failed, db.lastError());
  // An index holding more records than the table cannot be repaired by adding entries, so it is
  // rebuilt instead.
  if (indexed > records) return rebuild(db);
  const std::string docsize = sqlName(tableName(def_) + "_docsize");
  // Adds only the records whose RECNO has no _docsize row yet.
  return db.execute("INSERT INTO " + sqlName(tableName(def_)) + "(rowid" + columnList(def_, "") + ") SELECT RECNO" +
                    columnList(def_, "") + " FROM " + sqlName(def_.label) + " WHERE RECNO NOT IN (SELECT id FROM " +
                    docsize + ")");
}

Status TextIndex::inserted(Connection& db, const Record& record, int64_t recno) {
  // The statement is prepared on each call, from the text built in the constructor.
  Connection::Statement st = db.prepare(insertSql_);
  if (!st.ok()) return db.fail(st.rc());
  sqlite3_bind_int64(st.get(), 1, recno);
  for (size_t i = 0; i < def_.searchedTexts.size(); ++i)
    codec_.bindField(st.get(), static_cast<int>(i + 2), record, def_.searchedTexts[i]);
  const int rc = sqlite3_step(st.get());
  return rc == SQLITE_DONE ? Status::ok() : db.fail(rc);
}

std::optional<std::string> TextIndex::candidatesSql(uint16_t field, int param) const {
  if (!indexes(def_, field)) return std::nullopt;
  const std::string index = sqlName(tableName(def_));
  // MATCH on the table's own name searches every indexed column. The parameter number comes from
  // the caller, and the field's value in candidatesParameter() goes into it.
  return "SELECT rowid AS hallado FROM " + index + " WHERE " + index + " MATCH ?" + std::to_string(param);
}

}  // namespace fin::text_index
