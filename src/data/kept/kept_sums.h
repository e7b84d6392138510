// SPDX-License-Identifier: GPL-3.0-or-later
// The sums a table's file keeps of itself: for the amounts its lists total
// (an operation's income and expense; a document's amount and payments), the
// count of its records and the sum of each amount, over every record and
// over the records of each key that leaves blank ones out (the date order
// leaves undated operations out, and its totals with them). A list that
// shows a whole key reads them instead of summing millions of records.
//
// They live in the table's file, in a table of one row a set of records
// ("Operacio_sumas"). Two triggers keep them in the same statement as every
// change and deletion, whoever writes; the store adds the records it
// inserts in the same transaction, before its commit (an insert trigger would
// make SQLite keep a statement journal for every insert, at which the text
// index writes its pending entries to the file: data/kept/text_index.h). The row
// of every record also holds the highest record number added: records
// another tool inserted beyond it are found at the next writable open and
// the sums are summed again. The repair and the daily check after the
// backup compare them with a real sum and sum them again when they differ.
//
// A table may keep, beside them, the same sums over a subset of its records
// (TableDef::keptSubsets: the operations that are transfers or opening
// balances) in a table of their own ("Operacio_traspasos"), kept the same
// way, so that a total that leaves the subset out is the difference of two
// rows.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "data/codecs/record.h"
#include "data/schema/schema.h"
#include "data/store/kept_structure.h"

namespace fin::kept_sums {

// The first version of the file format that keeps sums, and sums of subsets.
inline constexpr int kSinceVersion = 4;
inline constexpr int kSubsetSinceVersion = 5;

// Whether the table keeps sums.
bool kept(const TableDef& def);

// "Operacio_sumas"; a subset's: "Operacio_traspasos".
std::string tableName(const TableDef& def, const KeptSubset* subset = nullptr);

// Whether `record` is one of the subset's.
bool inSubset(const KeptSubset& subset, const Record& record);

// The name of the set of records a key's view shows: "" for every record,
// else the name of the key that leaves blank records out.
std::string rowSet(const KeyDef* key);

// The table, its change and deletion triggers, as sqlite_master holds them.
std::vector<SchemaObject> schema(const TableDef& def, const KeptSubset* subset = nullptr);

// Fills the table from the records (after it is made, or to sum again).
std::string rebuildSql(const TableDef& def, const KeptSubset* subset = nullptr);

// What the records inserted in the open transaction add to each set: summed
// in memory as they are stored and written in one statement a set right
// before the commit, so that a batch of a million inserts changes the sums
// once, not a million times.
class Tally {
 public:
  struct Row {
    std::string set;              // CONJUNTO
    int64_t count = 0;
    std::vector<int64_t> sums{};  // in def.keptSums's order
  };
  explicit Tally(const TableDef& def, const KeptSubset* subset = nullptr);
  void add(const Record& record, int64_t recno);
  bool empty() const { return highest_ == 0; }
  void clear();
  const std::vector<Row>& rows() const { return rows_; }
  int64_t highest() const { return highest_; }

 private:
  const TableDef& def_;
  const KeptSubset* subset_;         // only its records are added; nullptr: every record
  std::vector<const KeyDef*> keys_;  // rows_[i + 1] is the set of keys_[i]; rows_[0] every record
  std::vector<Row> rows_;
  int64_t highest_ = 0;
};

// Adds a tally's row to its set: ?1 the set, ?2 the count, then the sums in
// def.keptSums's order, and last the highest record number added.
std::string addTallySql(const TableDef& def, const KeptSubset* subset = nullptr);

// The highest record number the sums hold.
std::string highestAddedSql(const TableDef& def, const KeptSubset* subset = nullptr);

// The count (column 0) and the kept amounts, in def.keptSums's order, of row set ?1.
std::string readSql(const TableDef& def, const KeptSubset* subset = nullptr);

// One row, 1 when the kept sums equal a real sum of the records, else 0.
std::string matchesSql(const TableDef& def, const KeptSubset* subset = nullptr);

// The condition, on a record named `row` ("r", "NEW"), of being one of the subset's.
std::string subsetCondition(const TableDef& def, const KeptSubset& subset, const std::string& row);

// The sums as a structure kept beside their table: of every record, or of
// one subset's records.
class KeptSums final : public KeptStructure {
 public:
  // REQUIRES: kept(def); `subset`, when given, is one of def.keptSubsets.
  explicit KeptSums(const TableDef& def, const KeptSubset* subset = nullptr);
  std::string_view description() const override {
    return subset_ ? "las sumas guardadas aparte" : "las sumas guardadas";
  }
  int sinceVersion() const override { return subset_ ? kSubsetSinceVersion : kSinceVersion; }
  std::vector<SchemaObject> schema() const override { return kept_sums::schema(def_, subset_); }
  Status rebuild(Connection& db) override { return db.execute(rebuildSql(def_, subset_)); }
  Status check(Connection& db, bool writable) override;
  std::vector<std::string> probeSql() const override {
    return {"SELECT count(*) FROM " + sqlName(tableName(def_, subset_))};
  }
  std::string highestCoveredSql() const override { return highestAddedSql(def_, subset_); }
  // Another tool's inserts: everything is summed again.
  Status coverBeyond(Connection& db, int64_t) override { return rebuild(db); }
  // A subset's rows are not the table's: the whole table's sums, kept
  // beside it in the same transactions, tell for both.
  std::string countCoveredSql() const override {
    return "SELECT CUENTA FROM " + sqlName(tableName(def_)) + " WHERE CONJUNTO = ''";
  }
  Status coverMissing(Connection& db) override { return rebuild(db); }
  Status inserted(Connection&, const Record& record, int64_t recno) override;
  // Writes the tally of the transaction's inserts. Should SQLite have ended
  // the transaction on its own (a full disk rolls it back), what was
  // tallied went with it.
  Status beforeCommit(Connection& db) override;
  void discard() override { tally_.clear(); }
  bool answerSums(Connection& db, const KeyDef* key, const KeptSubset* subset, std::span<const uint16_t> fields,
                  int64_t& count, std::span<int64_t> sums) override;

 private:
  const TableDef& def_;
  const KeptSubset* subset_;
  Tally tally_;
  std::string tallySql_, readSql_;
};

}  // namespace fin::kept_sums
