// SPDX-License-Identifier: GPL-3.0-or-later
// The SQL of one table, built from its definition alone: the table and its
// indices as storage.md lists them, and the pieces every read and write of
// the store puts together (columns, a key's order and the rows it skips,
// the conditions that start a read after a position). No user text ever
// enters it; values are bound as parameters.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "data/schema/schema.h"
#include "data/store/position.h"

namespace fin {

class TableSql {
 public:
  // REQUIRES: `def` outlives this object.
  explicit TableSql(const TableDef& def);

  const TableDef& def() const { return def_; }
  // A protected table keeps every value enciphered in a text column and has no index.
  bool sealed() const { return sealed_; }

  // The SQL that creates the table and its indices (documented in storage.md).
  std::string createTable() const;
  std::string createIndex(const KeyDef& key) const;
  // The keys kept as indices: every key, but none of a protected table.
  std::span<const KeyDef> indexedKeys() const;

  // "Operacio", quoted.
  const std::string& table() const { return table_; }
  // "RECNO, <the fields>" (every field when `fields` is empty).
  std::string columns(std::span<const uint16_t> fields = {}) const;
  // " ORDER BY" the key's components (in `direction`) and RECNO.
  std::string orderBy(const KeyDef* key, Direction direction) const;
  // The condition that leaves out the records a key skips ("" for a key that skips none).
  std::string skipCondition(const KeyDef& key) const;
  // The condition of being one of a subset's records, on the row named
  // `row` ("r", "NEW"; empty: the table's own columns). The values are the
  // definition's, written as literals (a trigger binds no parameters).
  std::string subsetCondition(const KeptSubset& subset, const std::string& row = {}) const;
  // After (or at) a position bound as ?1..?k, RECNO as ?k+1, in the key's order.
  std::string afterCondition(const KeyDef* key, Direction direction, bool include) const;
  // The position's key values and a RECNO beyond it.
  std::string sameValuesCondition(const KeyDef& key, Direction direction, bool include) const;
  // Key values beyond the position's.
  std::string laterValuesCondition(const KeyDef& key, Direction direction) const;

  // Statements run for every row, built once: the values of every field as
  // ?1..?n in the definition's order, RECNO as ?n+1.
  const std::string& insert() const { return insert_; }
  const std::string& insertAt() const { return insertAt_; }
  const std::string& update() const { return update_; }
  const std::string& fetchRecno() const { return fetchRecno_; }
  const std::string& remove() const { return remove_; }

 private:
  const TableDef& def_;
  bool sealed_;
  std::string table_;
  std::string insert_, insertAt_, update_, fetchRecno_, remove_;
};

}  // namespace fin
