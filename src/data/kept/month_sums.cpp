// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/kept/month_sums.h"

#include <sqlite3.h>

#include <algorithm>

#include "data/codecs/cp1252.h"
#include "data/kept/kept_sums.h"

namespace fin::month_sums {
namespace {

// Wraps the text in single quotes as it stands; here it only ever receives field names taken from
// the definition.
std::string literal(std::string_view text) { return "'" + std::string(text) + "'"; }

uint16_t dateField(const TableDef& def) { return static_cast<uint16_t>(def.findField("FECHA")); }

// The category groups are told apart by their field's name; only they leave a kept subset's
// records out, and every other group counts each dated record.
bool isCategory(const TableDef& def, uint16_t group) {
  const std::string_view name = def.field(group).name;
  return name == "CATING" || name == "CATEGR";
}

std::string column(const TableDef& def, uint16_t field) { return sqlName(def.field(field).name); }

// " AND <condition>" when the group leaves records out, else nothing.
std::string andCounted(const TableDef& def, uint16_t group, const std::string& row) {
  // The condition is empty for a group that is not a category, or when the table has no kept
  // subsets, and then nothing is appended to the WHERE clause.
  const std::string condition = countedInCategoriesSql(def, group, row);
  return condition.empty() ? std::string() : " AND (" + condition + ")";
}

// Takes the record named `row` ("OLD") out of the month of each group it is in.
std::string subtract(const TableDef& def, const std::string& row) {
  // Emits one UPDATE per month group, each ended by "; ", so the trigger body runs them in turn.
  const std::string own = sqlName(tableName(def));
  const std::string date = row + "." + column(def, dateField(def));
  std::string sql;
  for (uint16_t g : def.monthGroups) {
    // The row's count drops by one and each kept amount by the record's own amount, in the order
    // of def.keptSums.
    sql += "UPDATE " + own + " SET CUENTA = " + own + ".CUENTA - 1";
    for (uint16_t f : def.keptSums)
      sql += ", " + column(def, f) + " = " + own + "." + column(def, f) + " - " + row + "." + column(def, f);
    // The conditions repeat those of add(), so a deletion only subtracts what an earlier insert
    // added. MES is the date shifted right by 8 bits, which is year * 256 + month, as inserted()
    // computes it: March 2024 is 2024 * 256 + 3 = 518147. An undated record (date 0) or one the
    // category leaves out matches no row, and the UPDATE changes nothing.
    sql += " WHERE CAMPO = " + literal(def.field(g).name) + " AND VALOR = " + row + "." + column(def, g) +
           " AND MES = " + date + " >> 8 AND " + date + " <> 0" + andCounted(def, g, row) + "; ";
  }
  return sql;
}

// "ON CONFLICT ... DO UPDATE" adding the excluded row's count and amounts.
std::string addOnConflict(const TableDef& def) {
  const std::string own = sqlName(tableName(def));
  // A row that already exists for the same field, value and month is added to instead of replaced.
  // The triggers and beforeCommit() both merge their rows through this clause.
  std::string sql = " ON CONFLICT (CAMPO, VALOR, MES) DO UPDATE SET CUENTA = " + own + ".CUENTA + excluded.CUENTA";
  for (uint16_t f : def.keptSums)
    sql += ", " + column(def, f) + " = " + own + "." + column(def, f) + " + excluded." + column(def, f);
  return sql;
}

// The columns come in the order of def.keptSums. The value lists in add(), realGroup() and
// beforeCommit()'s ?5, ?6... must follow the same order.
std::string amountColumns(const TableDef& def) {
  std::string columns;
  for (uint16_t f : def.keptSums) columns += ", " + column(def, f);
  return columns;
}

// Adds the record named `row` ("NEW") to the month of each group it is in.
std::string add(const TableDef& def, const std::string& row) {
  // Each group gets an INSERT ... SELECT whose WHERE clause inserts nothing for an undated or
  // uncounted record, so a new record reaches only the months it counts in, with count 1 and its
  // own amounts.
  const std::string date = row + "." + column(def, dateField(def));
  std::string sql;
  for (uint16_t g : def.monthGroups) {
    sql += "INSERT INTO " + sqlName(tableName(def)) + " (CAMPO, VALOR, MES, CUENTA" + amountColumns(def) + ") SELECT " +
           literal(def.field(g).name) + ", " + row + "." + column(def, g) + ", " + date + " >> 8, 1";
    for (uint16_t f : def.keptSums) sql += ", " + row + "." + column(def, f);
    sql += " WHERE " + date + " <> 0" + andCounted(def, g, row) + addOnConflict(def) + "; ";
  }
  return sql;
}

// The fields a change of which moves a record's months: the date, the groups and the amounts.
std::string watchedFields(const TableDef& def) {
  // These fields fill the trigger's AFTER UPDATE OF list, so a change that touches none of them
  // leaves the sums untouched. The subsets' fields are included because they decide
  // countedInCategories().
  std::vector<uint16_t> fields{dateField(def)};
  fields.insert(fields.end(), def.monthGroups.begin(), def.monthGroups.end());
  fields.insert(fields.end(), def.keptSums.begin(), def.keptSums.end());
  for (const KeptSubset& subset : def.keptSubsets) fields.push_back(subset.field);
  std::string list;
  for (uint16_t f : fields) list += (list.empty() ? "" : ", ") + column(def, f);
  return list;
}

// The real sums of one group: CAMPO, VALOR, MES, CUENTA and the amounts, of
// the dated records that `where` (on the record named r) also selects.
std::string realGroup(const TableDef& def, uint16_t g, const std::string& from, const std::string& where) {
  // The columns come out in the order of keptColumns(), which lets matchesSql() compare the real
  // rows with the kept ones column by column. GROUP BY 2, 3 groups by VALOR and MES.
  std::string sql = "SELECT " + literal(def.field(g).name) + " AS CAMPO, r." + column(def, g) + " AS VALOR, r." +
                    column(def, dateField(def)) + " >> 8 AS MES, count(*) AS CUENTA";
  for (uint16_t f : def.keptSums) sql += ", sum(r." + column(def, f) + ") AS " + column(def, f);
  return sql + " FROM " + from + " WHERE " + where + andCounted(def, g, "r") + " GROUP BY 2, 3";
}

// Every group's real sums over every dated record. The table itself, not a
// key: a check must not lean on an index it may find damaged.
std::string realSums(const TableDef& def) {
  std::string sql;
  // Each group's rows carry that group's field name as CAMPO. Rows from different groups therefore
  // never share a key, and UNION ALL can join them without merging anything.
  for (uint16_t g : def.monthGroups)
    sql += (sql.empty() ? "" : " UNION ALL ") +
           realGroup(def, g, sqlName(def.label) + " AS r NOT INDEXED", "r." + column(def, dateField(def)) + " <> 0");
  return sql;
}

std::string keptColumns(const TableDef& def) { return "CAMPO, VALOR, MES, CUENTA" + amountColumns(def); }

// The kept rows that hold anything (a month whose records all went keeps a row of zeros).
std::string keptRows(const TableDef& def) {
  return "SELECT " + keptColumns(def) + " FROM " + sqlName(tableName(def)) + " WHERE CUENTA <> 0";
}

// Returns the group's index in def.monthGroups, or monthGroups.size() when the group is absent;
// byMonthSql() reads that value as "not kept by month".
size_t groupPlace(const TableDef& def, uint16_t group) {
  return static_cast<size_t>(std::find(def.monthGroups.begin(), def.monthGroups.end(), group) -
                             def.monthGroups.begin());
}

}  // namespace

// Needs both at least one group to sum by and at least one amount to sum.
bool kept(const TableDef& def) { return !def.monthGroups.empty() && !def.keptSums.empty(); }

std::string tableName(const TableDef& def) { return std::string(def.label) + "_meses"; }

std::string MonthSumsKept::countCoveredSql() const {
  return "SELECT CUENTA FROM " + sqlName(kept_sums::tableName(def_)) + " WHERE CONJUNTO = ''";
}
std::string highestTableName(const TableDef& def) { return std::string(def.label) + "_meses_hasta"; }

// The records of the table's kept subsets (the register's transfers and
// opening balances: neither income nor expense) are left out of the
// category rows here, and only here, in both forms; the accounts' rows
// count them, as an account's balance does. The subsets' fields are among
// watchedFields(), so that a change of them moves the sums.
bool countedInCategories(const TableDef& def, uint16_t group, const Record& record) {
  // A group that is not a category counts every record. A category group leaves out a record that
  // falls in any kept subset, and with no subsets it counts every record.
  if (!isCategory(def, group)) return true;
  for (const KeptSubset& subset : def.keptSubsets)
    if (kept_sums::inSubset(subset, record)) return false;
  return true;
}

// Empty: no condition (every dated record counts).
std::string countedInCategoriesSql(const TableDef& def, uint16_t group, const std::string& row) {
  if (!isCategory(def, group)) return {};
  std::string condition;
  for (const KeptSubset& subset : def.keptSubsets)
    condition += (condition.empty() ? "NOT (" : " OR ") + kept_sums::subsetCondition(def, subset, row);
  return condition.empty() ? condition : condition + ")";
}

std::vector<SchemaObject> schema(const TableDef& def) {
  // A table that does not keep sums by month gets no objects at all.
  if (!kept(def)) return {};
  const std::string sums = tableName(def);
  const std::string table = sqlName(def.label);
  // VALOR compares with FIN_NOCASE, so values that differ only in letter case fall into the same
  // row, under the primary key that serves as the WITHOUT ROWID table's key.
  std::string columns = "CAMPO TEXT NOT NULL, VALOR TEXT NOT NULL COLLATE FIN_NOCASE, MES INTEGER NOT NULL, "
                        "CUENTA INTEGER NOT NULL";
  for (uint16_t f : def.keptSums) columns += ", " + column(def, f) + " INTEGER NOT NULL";
  columns += ", PRIMARY KEY (CAMPO, VALOR, MES)";
  // There is no insert trigger: the store's inserts reach the sums through inserted() and
  // beforeCommit(). The update trigger subtracts the old record and adds the new one, which moves
  // a record whose date, group value or amounts changed from its old rows to its new ones.
  return {
      {"table", sums, "CREATE TABLE " + sqlName(sums) + " (" + columns + ") WITHOUT ROWID"},
      {"table", highestTableName(def), "CREATE TABLE " + sqlName(highestTableName(def)) + " (HASTA INTEGER NOT NULL)"},
      {"trigger", sums + "_baja",
       "CREATE TRIGGER " + sqlName(sums + "_baja") + " AFTER DELETE ON " + table + " BEGIN " + subtract(def, "OLD") +
           "END"},
      {"trigger", sums + "_cambio",
       "CREATE TRIGGER " + sqlName(sums + "_cambio") + " AFTER UPDATE OF " + watchedFields(def) + " ON " + table +
           " BEGIN " + subtract(def, "OLD") + add(def, "NEW") + "END"},
  };
}

std::string rebuildSql(const TableDef& def) {
  const std::string sums = sqlName(tableName(def));
  const std::string highest = sqlName(highestTableName(def));
  // Both tables are emptied and then refilled from the records. HASTA becomes the highest RECNO,
  // or 0 for an empty table through coalesce.
  return "DELETE FROM " + sums + "; INSERT INTO " + sums + " (" + keptColumns(def) + ") " + realSums(def) +
         "; DELETE FROM " + highest + "; INSERT INTO " + highest + " SELECT coalesce(max(RECNO), 0) FROM " +
         sqlName(def.label);
}

std::string realByMonthSql(const TableDef& def, uint16_t group) {
  const std::string date = "r." + column(def, dateField(def));
  // ?1 and ?2 are months in the form year * 256 + month. Shifting by 8 bits turns them into the
  // lowest date of the first month and the highest of the last: for ?1 = ?2 = 518147 the dates run
  // from 132645632 to 132645887. The "<> 0" test keeps undated records out even when ?1 is 0.
  std::string sql = realGroup(def, group, sqlName(def.label) + " AS r",
                              date + " BETWEEN ?1 << 8 AND (?2 << 8) | 255 AND " + date + " <> 0");
  // CAMPO is dropped so the columns match the kept form of byMonthSql().
  return "SELECT VALOR, MES, CUENTA" + amountColumns(def) + " FROM (" + sql + ")";
}

std::string matchesSql(const TableDef& def) {
  const std::string kept = keptRows(def);
  const std::string real = "SELECT * FROM (" + realSums(def) + ")";
  // The result is 1 only when neither side holds a row the other lacks. Kept rows of count zero
  // are filtered out first, since a real grouped sum never yields one.
  return "SELECT NOT EXISTS (" + kept + " EXCEPT " + real + ") AND NOT EXISTS (" + real + " EXCEPT " + kept + ")";
}

MonthSumsKept::MonthSumsKept(const TableDef& def) : def_(def), date_(dateField(def)) {}

// The comparison is a plain SELECT, so it runs the same whether or not the file is writable. Any
// result other than one row is passed to db.fail().
Status MonthSumsKept::check(Connection& db, bool) {
  Connection::Statement st = db.prepare(matchesSql(def_));
  if (!st.ok()) return db.fail(st.rc());
  const int rc = sqlite3_step(st.get());
  if (rc != SQLITE_ROW) return db.fail(rc);
  if (sqlite3_column_int(st.get(), 0) == 1) return Status::ok();
  return Status::error(Code::Mismatch, "Las sumas por mes del archivo no coinciden con sus registros (11)");
}

std::string MonthSumsKept::highestCoveredSql() const {
  return "SELECT HASTA FROM " + sqlName(highestTableName(def_));
}

Status MonthSumsKept::inserted(Connection&, const Record& record, int64_t recno) {
  // highest_ rises even for undated records, so that HASTA also covers records that count in no
  // month.
  highest_ = std::max(highest_, recno);
  const Date date = record.date(date_);
  if (date.isNull()) return Status::ok();
  // The same value as the SQL's date >> 8, which lets the tally's rows meet the triggers' rows on
  // the same key.
  const int32_t month = date.year() * 256 + date.month();
  for (size_t g = 0; g < def_.monthGroups.size(); ++g) {
    const uint16_t group = def_.monthGroups[g];
    if (!countedInCategories(def_, group, record)) continue;
    // Trailing spaces are stripped, so "ABC " and "ABC" are tallied under one key, as the kept
    // table treats them. The value stays in Windows-1252 until beforeCommit().
    std::string_view value = record.rawText(group);
    while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
    Sums& sums = tally_[{g, std::string(value), month}];
    // The amounts vector is sized when a key is first seen; later inserts under the same key add
    // into it.
    if (sums.amounts.empty()) sums.amounts.assign(def_.keptSums.size(), 0);
    ++sums.count;
    for (size_t i = 0; i < def_.keptSums.size(); ++i) sums.amounts[i] += record.number(def_.keptSums[i]);
  }
  return Status::ok();
}

void MonthSumsKept::discard() {
  // Resetting highest_ to 0 also tells beforeCommit() there is nothing to write.
  tally_.clear();
  highest_ = 0;
}

Status MonthSumsKept::beforeCommit(Connection& db) {
  // A highest_ of 0 means no insert was tallied since the last discard().
  if (highest_ == 0) return Status::ok();
  if (!db.inTransaction()) {
    discard();
    return Status::ok();
  }
  // The statement has four fixed parameters plus one per kept amount, starting at ?5: with two
  // amounts it reads "?1, ?2, ?3, ?4, ?5, ?6". addOnConflict() merges each tallied row into a row
  // the table already holds.
  Connection::Statement st = db.prepare("INSERT INTO " + sqlName(tableName(def_)) + " (" + keptColumns(def_) +
                                        ") VALUES (?1, ?2, ?3, ?4" + [&] {
                                          std::string more;
                                          for (size_t i = 0; i < def_.keptSums.size(); ++i)
                                            more += ", ?" + std::to_string(i + 5);
                                          return more;
                                        }() + ")" + addOnConflict(def_));
  if (!st.ok()) return db.fail(st.rc());
  for (const auto& [where, sums] : tally_) {
    const auto& [g, value, month] = where;
    const std::string field(def_.field(def_.monthGroups[g]).name);
    const std::string utf8 = cp1252::toUtf8(value);
    sqlite3_bind_text(st.get(), 1, field.c_str(), static_cast<int>(field.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st.get(), 2, utf8.c_str(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(st.get(), 3, month);
    sqlite3_bind_int64(st.get(), 4, sums.count);
    for (size_t i = 0; i < sums.amounts.size(); ++i) sqlite3_bind_int64(st.get(), static_cast<int>(i) + 5, sums.amounts[i]);
    const int rc = sqlite3_step(st.get());
    // Resetting lets the prepared statement run again for the next tally entry, with every
    // parameter bound anew. On failure the function returns before discard(), so the tally is
    // kept.
    sqlite3_reset(st.get());
    if (rc != SQLITE_DONE) return db.fail(rc);
  }
  Connection::Statement high =
      db.prepare("UPDATE " + sqlName(highestTableName(def_)) + " SET HASTA = max(HASTA, ?1)");
  if (!high.ok()) return db.fail(high.rc());
  sqlite3_bind_int64(high.get(), 1, highest_);
  const int rc = sqlite3_step(high.get());
  sqlite3_reset(high.get());
  if (rc != SQLITE_DONE) return db.fail(rc);
  // The tally is cleared only after both writes succeed.
  discard();
  return Status::ok();
}

std::optional<std::string> MonthSumsKept::byMonthSql(uint16_t group, bool keptUpToDate) const {
  // A group that is not summed by month has no query here.
  if (groupPlace(def_, group) == def_.monthGroups.size()) return std::nullopt;
  // While the kept rows are not up to date, the query sums the records themselves, with the same
  // columns.
  if (!keptUpToDate) return realByMonthSql(def_, group);
  return "SELECT VALOR, MES, CUENTA" + amountColumns(def_) + " FROM " + sqlName(tableName(def_)) +
         " WHERE CAMPO = " + literal(def_.field(group).name) + " AND MES BETWEEN ?1 AND ?2 AND CUENTA <> 0";
}

}  // namespace fin::month_sums
