// SPDX-License-Identifier: GPL-3.0-or-later
// The sums a table's file keeps by month: for each field of def.monthGroups
// (an operation's income and expense category, its income and expense
// account), each of its values and each month, the count of the dated
// records holding that value in that month and the sum of each of the
// table's kept amounts (def.keptSums). A budget against its actual, or an
// account's balance at the end of every month of ten years, reads a few
// hundred of these rows instead of summing a million records.
//
// They live in the table's file, in "Operacio_meses" (one row per field,
// value and month; values compare as the keys do, letter case and trailing
// spaces aside) and "Operacio_meses_hasta" (the highest record number they
// hold). As the kept sums (kept_sums.h): triggers move them in the same
// statement as every change and deletion, whoever writes; the store's
// inserts are tallied in memory and written in one statement a row right
// before the commit; records another tool inserted are summed again at the
// next writable open; the repair and the day's check compare them with a
// real grouped sum.
//
// Which records count in the category rows is said in one place:
// countedInCategories() (C++) and countedInCategoriesSql() (SQL) below.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "data/codecs/record.h"
#include "data/schema/schema.h"
#include "data/store/kept_structure.h"

namespace fin::month_sums {

// The first version of the file format that keeps sums by month.
inline constexpr int kSinceVersion = 5;

// Whether the table keeps sums by month.
bool kept(const TableDef& def);

// "Operacio_meses" and "Operacio_meses_hasta".
std::string tableName(const TableDef& def);
std::string highestTableName(const TableDef& def);

// Whether a dated record counts in the rows of `group`. Every record counts
// in the accounts' rows (a balance moves with every operation); the
// categories' rows leave out what is not an income or an expense of the
// user's — transfers between accounts and opening balances, once the
// register marks them — so budgets and category totals never count them.
// The two forms must say the same; `row` names the record in SQL ("NEW", "r").
bool countedInCategories(const TableDef& def, uint16_t group, const Record& record);
std::string countedInCategoriesSql(const TableDef& def, uint16_t group, const std::string& row);

// The tables and the change and deletion triggers, as sqlite_master holds them.
std::vector<SchemaObject> schema(const TableDef& def);

// Fills the tables from the records (after they are made, or to sum again).
std::string rebuildSql(const TableDef& def);

// The real sums by month of `group`'s values over months ?1 to ?2, read from
// the records: what the kept rows must hold (and the benchmarks' floor).
std::string realByMonthSql(const TableDef& def, uint16_t group);

// One row, 1 when the kept rows equal a real grouped sum of the records, else 0.
std::string matchesSql(const TableDef& def);

// The sums by month as a structure kept beside their table.
class MonthSumsKept final : public KeptStructure {
 public:
  // REQUIRES: kept(def).
  explicit MonthSumsKept(const TableDef& def);
  std::string_view description() const override { return "las sumas por mes"; }
  int sinceVersion() const override { return kSinceVersion; }
  std::vector<SchemaObject> schema() const override { return month_sums::schema(def_); }
  Status rebuild(Connection& db) override { return db.execute(rebuildSql(def_)); }
  Status check(Connection& db, bool writable) override;
  std::string highestCoveredSql() const override;
  // Another tool's inserts: everything is summed again.
  Status coverBeyond(Connection& db, int64_t) override { return rebuild(db); }
  std::vector<std::string> probeSql() const override { return {"SELECT count(*) FROM " + sqlName(tableName(def_))}; }
  // Its rows are not records (a record is in a row of each group, an undated
  // one in none): the whole table's kept sums, written beside them in the
  // same transactions, tell whether another tool inserted records.
  std::string countCoveredSql() const override;
  Status coverMissing(Connection& db) override { return rebuild(db); }
  Status inserted(Connection&, const Record& record, int64_t recno) override;
  // Writes the tally of the transaction's inserts (nothing when SQLite
  // ended the transaction on its own: the tally went with it).
  Status beforeCommit(Connection& db) override;
  void discard() override;
  std::optional<std::string> byMonthSql(uint16_t group, bool kept) const override;

 private:
  struct Sums {
    int64_t count = 0;
    std::vector<int64_t> amounts;
  };
  const TableDef& def_;
  uint16_t date_;
  // (group's place in def.monthGroups, value as Windows-1252 without trailing spaces, month)
  std::map<std::tuple<size_t, std::string, int32_t>, Sums> tally_;
  int64_t highest_ = 0;
};

}  // namespace fin::month_sums
