// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/kept/kept_sums.h"

#include <sqlite3.h>

#include <algorithm>

#include "data/store/table_sql.h"


namespace fin::kept_sums {
namespace {

std::string literal(std::string_view text) { return "'" + std::string(text) + "'"; }

// The keys whose views leave blank records out: each is a set of its own.
std::vector<const KeyDef*> skippingKeys(const TableDef& def) {
  std::vector<const KeyDef*> keys;
  for (const KeyDef& k : def.keys)
    if (k.skipsEmpty()) keys.push_back(&k);
  return keys;
}

// Whether a record, named `row` ("NEW", "OLD", "r"), is in the key's view:
// as the store's own condition, a field not blank.
std::string inView(const TableDef& def, const KeyDef& key, const std::string& row) {
  std::string cond;
  for (const KeyComponent& c : key.components) {
    const FieldDef& f = def.field(c.field);
    if (!cond.empty()) cond += " OR ";
    cond += row + "." + sqlName(f.name) + (f.isText() ? " <> ''" : " <> 0");
  }
  return "(" + cond + ")";
}

// The sets a record named `row` belongs to, as a condition on CONJUNTO
// (none, when it is not one of the subset's).
std::string setsOf(const TableDef& def, const KeptSubset* subset, const std::string& row) {
  std::string where = "CONJUNTO = ''";
  for (const KeyDef* k : skippingKeys(def))
    where += " OR (CONJUNTO = " + literal(k->name) + " AND " + inView(def, *k, row) + ")";
  if (subset) where = "(" + where + ") AND " + subsetCondition(def, *subset, row);
  return where;
}

// "CUENTA = "Operacio_sumas".CUENTA + 1, "INGRESO" = "Operacio_sumas"."INGRESO" + NEW."INGRESO", ...":
// the sums' own columns named with their table, as the record's have the same names.
std::string change(const TableDef& def, const KeptSubset* subset, const std::string& row, const char* sign) {
  const std::string own = sqlName(tableName(def, subset)) + ".";
  std::string set = "CUENTA = " + own + "CUENTA " + sign + " 1";
  for (uint16_t f : def.keptSums) {
    const std::string column = sqlName(def.field(f).name);
    set += ", " + column + " = " + own + column + " " + sign + " " + row + "." + column;
  }
  return set;
}

// The real count and sums of every set, one row each: CONJUNTO, CUENTA, the amounts.
std::string realSums(const TableDef& def, const KeptSubset* subset) {
  auto select = [&](const std::string& set, std::string where) {
    if (subset) where = where.empty() ? subsetCondition(def, *subset, "r") : where + " AND " + subsetCondition(def, *subset, "r");
    std::string sql = "SELECT " + literal(set) + " AS CONJUNTO, count(*) AS CUENTA";
    for (uint16_t f : def.keptSums) sql += ", coalesce(sum(" + sqlName(def.field(f).name) + "), 0)";
    // The table itself, not a key: a check must not lean on an index it may find damaged.
    return sql + " FROM " + sqlName(def.label) + " AS r NOT INDEXED" + (where.empty() ? "" : " WHERE " + where);
  };
  std::string sql = select("", "");
  for (const KeyDef* k : skippingKeys(def)) sql += " UNION ALL " + select(std::string(k->name), inView(def, *k, "r"));
  return sql;
}

std::string keptColumns(const TableDef& def) {
  std::string columns = "CONJUNTO, CUENTA";
  for (uint16_t f : def.keptSums) columns += ", " + sqlName(def.field(f).name);
  return columns;
}

// The fields a change of which moves a record's sums: the amounts, the
// sets' key fields and the field that tells the subset.
std::string watchedFields(const TableDef& def, const KeptSubset* subset) {
  std::vector<uint16_t> fields = def.keptSums;
  for (const KeyDef* k : skippingKeys(def))
    for (const KeyComponent& c : k->components)
      if (std::find(fields.begin(), fields.end(), c.field) == fields.end()) fields.push_back(c.field);
  if (subset && std::find(fields.begin(), fields.end(), subset->field) == fields.end()) fields.push_back(subset->field);
  std::string list;
  for (uint16_t f : fields) list += (list.empty() ? "" : ", ") + sqlName(def.field(f).name);
  return list;
}

}  // namespace

bool kept(const TableDef& def) { return !def.keptSums.empty(); }

std::string tableName(const TableDef& def, const KeptSubset* subset) {
  return std::string(def.label) + "_" + std::string(subset ? subset->name : "sumas");
}

bool inSubset(const KeptSubset& subset, const Record& record) {
  std::string_view value = record.rawText(subset.field);
  value = value.substr(0, value.find_last_not_of(' ') + 1);
  return std::find(subset.values.begin(), subset.values.end(), value) != subset.values.end();
}

std::string subsetCondition(const TableDef& def, const KeptSubset& subset, const std::string& row) {
  return TableSql(def).subsetCondition(subset, row);
}

std::string rowSet(const KeyDef* key) { return key && key->skipsEmpty() ? std::string(key->name) : std::string(); }

std::vector<SchemaObject> schema(const TableDef& def, const KeptSubset* subset) {
  if (!kept(def)) return {};
  const std::string sums = tableName(def, subset);
  const std::string table = sqlName(def.label);
  std::string columns = "CONJUNTO TEXT PRIMARY KEY, CUENTA INTEGER NOT NULL";
  for (uint16_t f : def.keptSums) columns += ", " + sqlName(def.field(f).name) + " INTEGER NOT NULL";
  columns += ", HASTA INTEGER NOT NULL";
  const std::string update = "UPDATE " + sqlName(sums) + " SET ";
  return {
      {"table", sums, "CREATE TABLE " + sqlName(sums) + " (" + columns + ") WITHOUT ROWID"},
      {"trigger", sums + "_baja",
       "CREATE TRIGGER " + sqlName(sums + "_baja") + " AFTER DELETE ON " + table + " BEGIN " + update +
           change(def, subset, "OLD", "-") + " WHERE " + setsOf(def, subset, "OLD") + "; END"},
      {"trigger", sums + "_cambio",
       "CREATE TRIGGER " + sqlName(sums + "_cambio") + " AFTER UPDATE OF " + watchedFields(def, subset) + " ON " +
           table + " BEGIN " + update + change(def, subset, "OLD", "-") + " WHERE " + setsOf(def, subset, "OLD") +
           "; " + update + change(def, subset, "NEW", "+") + " WHERE " + setsOf(def, subset, "NEW") + "; END"},
  };
}

std::string rebuildSql(const TableDef& def, const KeptSubset* subset) {
  const std::string sums = sqlName(tableName(def, subset));
  return "DELETE FROM " + sums + "; INSERT INTO " + sums + " (" + keptColumns(def) + ", HASTA) SELECT s.*, " +
         "(SELECT coalesce(max(RECNO), 0) FROM " + sqlName(def.label) + ") FROM (" + realSums(def, subset) + ") AS s";
}

Tally::Tally(const TableDef& def, const KeptSubset* subset) : def_(def), subset_(subset), keys_(skippingKeys(def)) {
  rows_.push_back({"", 0, std::vector<int64_t>(def.keptSums.size(), 0)});
  for (const KeyDef* k : keys_) rows_.push_back({std::string(k->name), 0, std::vector<int64_t>(def.keptSums.size(), 0)});
}

void Tally::add(const Record& record, int64_t recno) {
  auto count = [&](Row& row) {
    ++row.count;
    for (size_t i = 0; i < def_.keptSums.size(); ++i) row.sums[i] += record.number(def_.keptSums[i]);
  };
  highest_ = std::max(highest_, recno);  // HASTA covers every record inserted, counted or not
  if (subset_ && !inSubset(*subset_, record)) return;
  count(rows_[0]);
  for (size_t k = 0; k < keys_.size(); ++k) {
    // In the key's view, as the store's own condition: some component not blank.
    const auto& components = keys_[k]->components;
    if (std::any_of(components.begin(), components.end(), [&](const KeyComponent& c) { return !record.isEmpty(c.field); }))
      count(rows_[k + 1]);
  }
}

void Tally::clear() {
  for (Row& row : rows_) {
    row.count = 0;
    std::fill(row.sums.begin(), row.sums.end(), 0);
  }
  highest_ = 0;
}

std::string addTallySql(const TableDef& def, const KeptSubset* subset) {
  std::string set = "CUENTA = CUENTA + ?2";
  int n = 3;
  for (uint16_t f : def.keptSums) {
    const std::string column = sqlName(def.field(f).name);
    set += ", " + column + " = " + column + " + ?" + std::to_string(n++);
  }
  set += ", HASTA = max(HASTA, ?" + std::to_string(n) + ")";
  return "UPDATE " + sqlName(tableName(def, subset)) + " SET " + set + " WHERE CONJUNTO = ?1";
}

std::string highestAddedSql(const TableDef& def, const KeptSubset* subset) {
  return "SELECT HASTA FROM " + sqlName(tableName(def, subset)) + " WHERE CONJUNTO = ''";
}

std::string readSql(const TableDef& def, const KeptSubset* subset) {
  std::string sql = "SELECT CUENTA";
  for (uint16_t f : def.keptSums) sql += ", " + sqlName(def.field(f).name);
  return sql + " FROM " + sqlName(tableName(def, subset)) + " WHERE CONJUNTO = ?1";
}

std::string matchesSql(const TableDef& def, const KeptSubset* subset) {
  // Each side a query of its own: compound operators bind left to right, and
  // "kept EXCEPT a UNION ALL b" would be "(kept EXCEPT a) UNION ALL b".
  const std::string kept = "SELECT " + keptColumns(def) + " FROM " + sqlName(tableName(def, subset));
  const std::string real = "SELECT * FROM (" + realSums(def, subset) + ")";
  return "SELECT NOT EXISTS (" + kept + " EXCEPT " + real + ") AND NOT EXISTS (" + real + " EXCEPT " + kept + ")";
}

KeptSums::KeptSums(const TableDef& def, const KeptSubset* subset)
    : def_(def),
      subset_(subset),
      tally_(def, subset),
      tallySql_(addTallySql(def, subset)),
      readSql_(readSql(def, subset)) {}

Status KeptSums::check(Connection& db, bool) {
  Connection::Statement st = db.prepare(matchesSql(def_, subset_));
  if (!st.ok()) return db.fail(st.rc());
  const int rc = sqlite3_step(st.get());
  if (rc != SQLITE_ROW) return db.fail(rc);
  if (sqlite3_column_int(st.get(), 0) == 1) return Status::ok();
  return Status::error(Code::Mismatch, "Las sumas guardadas del archivo no coinciden con sus registros (11)");
}

Status KeptSums::inserted(Connection&, const Record& record, int64_t recno) {
  tally_.add(record, recno);
  return Status::ok();
}

Status KeptSums::beforeCommit(Connection& db) {
  if (tally_.empty()) return Status::ok();
  if (!db.inTransaction()) {
    tally_.clear();
    return Status::ok();
  }
  Connection::Statement st = db.prepare(tallySql_);
  if (!st.ok()) return db.fail(st.rc());
  for (const Tally::Row& row : tally_.rows()) {
    int n = 1;
    sqlite3_bind_text(st.get(), n++, row.set.c_str(), static_cast<int>(row.set.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(st.get(), n++, row.count);
    for (int64_t sum : row.sums) sqlite3_bind_int64(st.get(), n++, sum);
    sqlite3_bind_int64(st.get(), n, tally_.highest());
    const int rc = sqlite3_step(st.get());
    sqlite3_reset(st.get());
    if (rc != SQLITE_DONE) return db.fail(rc);
  }
  tally_.clear();
  return Status::ok();
}

bool KeptSums::answerSums(Connection& db, const KeyDef* key, const KeptSubset* subset,
                          std::span<const uint16_t> fields, int64_t& count, std::span<int64_t> sums) {
  if (subset != subset_) return false;  // the sums of another set of records
  if (!beforeCommit(db)) return false;  // the transaction's own inserts are in the answer
  std::vector<int> columns;
  for (uint16_t f : fields) {
    const auto at = std::find(def_.keptSums.begin(), def_.keptSums.end(), f);
    if (at == def_.keptSums.end()) return false;
    columns.push_back(static_cast<int>(at - def_.keptSums.begin()) + 1);
  }
  Connection::Statement st = db.prepare(readSql_);
  if (!st.ok()) return false;
  const std::string set = rowSet(key);
  sqlite3_bind_text(st.get(), 1, set.c_str(), static_cast<int>(set.size()), SQLITE_TRANSIENT);
  if (sqlite3_step(st.get()) != SQLITE_ROW) return false;
  count = sqlite3_column_int64(st.get(), 0);
  for (size_t i = 0; i < columns.size(); ++i) sums[i] = sqlite3_column_int64(st.get(), columns[i]);
  return true;
}

}  // namespace fin::kept_sums
