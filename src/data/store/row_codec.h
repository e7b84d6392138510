// SPDX-License-Identifier: GPL-3.0-or-later
// A table's records as SQLite holds them: one column a field, texts in
// UTF-8, numbers as integers, and a protected table's values enciphered
// (data/codecs/sealed_value.h). Decodes a row into a record buffer, checking
// every value against its field, and binds a record's values to a statement.
//
// Not thread-safe: the texts it binds stay in it until the statement ran.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/codecs/record.h"
#include "data/codecs/sealed_value.h"
#include "data/schema/schema.h"
#include "data/status.h"
#include "data/store/position.h"

struct sqlite3_stmt;

namespace fin {

// A value as a file stores it: a text (or an enciphered one) or an integer.
struct StoredValue {
  bool isText = false;
  std::string_view text;
  int64_t number = 0;
};

class RowCodec {
 public:
  // REQUIRES: `def` outlives this object.
  explicit RowCodec(const TableDef& def);
  // A codec that reads and writes a protected table's values in the clear,
  // as a file of the first version kept them.
  struct Plain {};
  RowCodec(const TableDef& def, Plain) : def_(def) {}

  // Column 0 as RECNO, the next ones as `fields` (empty: every field, in
  // order). Invalid, naming the record, when a value does not fit its field.
  Status decodeRow(sqlite3_stmt* st, Record& out, int64_t& recno, std::span<const uint16_t> fields = {});
  // One stored value into its field: Invalid when its kind is not the
  // field's, or it does not fit (or, enciphered, does not open).
  Status decodeStored(const StoredValue& value, Record& out, uint16_t field);

  void bindField(sqlite3_stmt* st, int param, const Record& record, uint16_t field);
  // Every field of the record as ?firstParam...
  void bindRecord(sqlite3_stmt* st, const Record& record, int firstParam);
  // A position's key values as ?firstParam..., and its RECNO after them when asked.
  static void bindKeyValues(sqlite3_stmt* st, const KeyDef& key, const Position& from, int firstParam, bool withRecno);

 private:
  Status openSealed(std::string_view sealed, Record& out, uint16_t field);

  const TableDef& def_;
  std::optional<Sealer> sealer_;
  std::vector<std::string> bindTexts_;
};

}  // namespace fin
