// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/store/table_sql.h"

#include <cassert>

#include <limits>

#include "data/codecs/collation.h"
#include "data/codecs/decimal.h"

namespace fin {

TableSql::TableSql(const TableDef& def)
    : def_(def), sealed_(!def.ownerPassword.empty()), table_(sqlName(def.label)) {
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
  insert_ = "INSERT INTO " + table_ + " (" + names + ") VALUES (" + params + ")";
  const std::string recnoParam = "?" + std::to_string(def_.fields.size() + 1);
  insertAt_ = "INSERT INTO " + table_ + " (" + names + ", RECNO) VALUES (" + params + ", " + recnoParam + ")";
  update_ = "UPDATE " + table_ + " SET " + sets + " WHERE RECNO = " + recnoParam;
  fetchRecno_ = "SELECT " + columns() + " FROM " + table_ + " WHERE RECNO = ?1";
  remove_ = "DELETE FROM " + table_ + " WHERE RECNO = ?1";
}

std::string TableSql::createTable() const {
  std::string sql = "CREATE TABLE " + table_ + " (RECNO INTEGER PRIMARY KEY AUTOINCREMENT";
  std::vector<bool> inKey(def_.fields.size(), false);
  for (const KeyDef& k : def_.keys)
    for (const KeyComponent& c : k.components) inKey[c.field] = true;
  for (size_t i = 0; i < def_.fields.size(); ++i) {
    const FieldDef& f = def_.fields[i];
    const std::string name = sqlName(f.name);
    sql += ", " + name;
    if (sealed_) {  // an enciphered value: its length and range are checked when it is read back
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

std::span<const KeyDef> TableSql::indexedKeys() const {
  if (sealed_) return {};
  return def_.keys;
}

std::string TableSql::subsetCondition(const KeptSubset& subset, const std::string& row) const {
  std::string values;
  for (std::string_view v : subset.values) {
    assert(v.find('\'') == std::string_view::npos);  // a constant of the definitions
    values += (values.empty() ? "'" : ", '") + std::string(v) + "'";
  }
  return (row.empty() ? "" : row + ".") + sqlName(def_.field(subset.field).name) + " IN (" + values + ")";
}

std::string TableSql::skipCondition(const KeyDef& key) const {
  if (!key.skipsEmpty()) return {};
  std::string cond;
  for (const KeyComponent& c : key.components) {
    const FieldDef& f = def_.field(c.field);
    if (!cond.empty()) cond += " OR ";
    cond += sqlName(f.name) + (f.isText() ? " <> ''" : " <> 0");
  }
  return key.components.size() > 1 ? "(" + cond + ")" : cond;
}

std::string TableSql::createIndex(const KeyDef& key) const {
  std::string sql =
      std::string("CREATE ") + (key.unique() ? "UNIQUE " : "") + "INDEX " + sqlName(key.name) + " ON " + table_ + " (";
  for (size_t i = 0; i < key.components.size(); ++i) {
    if (i) sql += ", ";
    sql += sqlName(def_.field(key.components[i].field).name);
    if (key.components[i].descending) sql += " DESC";
  }
  sql += ")";
  if (key.skipsEmpty()) sql += " WHERE " + skipCondition(key);
  return sql;
}

std::string TableSql::columns(std::span<const uint16_t> fields) const {
  std::string cols = "RECNO";
  if (fields.empty()) {
    for (const FieldDef& f : def_.fields) cols += ", " + sqlName(f.name);
  } else {
    for (uint16_t f : fields) cols += ", " + sqlName(def_.field(f).name);
  }
  return cols;
}

std::string TableSql::orderBy(const KeyDef* key, Direction direction) const {
  const bool back = direction == Direction::Backward;
  std::string sql = " ORDER BY ";
  if (key) {
    for (const KeyComponent& c : key->components)
      sql += sqlName(def_.field(c.field).name) + ((c.descending != back) ? " DESC, " : ", ");
  }
  return sql + (back ? "RECNO DESC" : "RECNO");
}

// For components c1..ck and RECNO it reads c1 >= ?1 AND (c1 > ?1 OR (c1 = ?1
// AND (... RECNO > ?k+1))), whose leading range lets the index seek straight
// to the position.
std::string TableSql::afterCondition(const KeyDef* key, Direction direction, bool include) const {
  const bool back = direction == Direction::Backward;
  const std::string recnoOp = back ? (include ? "<=" : "<") : (include ? ">=" : ">");
  if (!key) return "RECNO " + recnoOp + " ?1";
  const size_t k = key->components.size();
  std::string inner = "RECNO " + recnoOp + " ?" + std::to_string(k + 1);
  for (size_t i = k; i-- > 0;) {
    const KeyComponent& c = key->components[i];
    const std::string col = sqlName(def_.field(c.field).name);
    const std::string param = "?" + std::to_string(i + 1);
    const bool greater = c.descending == back;
    inner = "(" + col + (greater ? " > " : " < ") + param + " OR (" + col + " = " + param + " AND " + inner + "))";
  }
  const KeyComponent& first = key->components[0];
  const bool greater = first.descending == back;
  return sqlName(def_.field(first.field).name) + (greater ? " >= ?1" : " <= ?1") + " AND " + inner;
}

// c1 = ?1 AND ... AND ck = ?k AND RECNO > ?k+1.
std::string TableSql::sameValuesCondition(const KeyDef& key, Direction direction, bool include) const {
  const bool back = direction == Direction::Backward;
  std::string sql;
  for (size_t i = 0; i < key.components.size(); ++i)
    sql += sqlName(def_.field(key.components[i].field).name) + " = ?" + std::to_string(i + 1) + " AND ";
  return sql + "RECNO " + (back ? (include ? "<=" : "<") : (include ? ">=" : ">")) + " ?" +
         std::to_string(key.components.size() + 1);
}

// c1 > ?1 for a key of one component; c1 >= ?1 AND (c1 > ?1 OR (c1 = ?1 AND c2 > ?2)) ... for more.
std::string TableSql::laterValuesCondition(const KeyDef& key, Direction direction) const {
  const bool back = direction == Direction::Backward;
  auto column = [&](size_t i) { return sqlName(def_.field(key.components[i].field).name); };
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

}  // namespace fin
