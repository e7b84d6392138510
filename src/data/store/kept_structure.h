// SPDX-License-Identifier: GPL-3.0-or-later
// A structure kept beside a table in its file — the text index, the kept
// sums — and the small interface through which the store keeps it: its SQL,
// what to do for each record the store inserts and before each commit, how
// to check it against the table and how to rebuild it from the table. The
// store names none of them; each is registered once, in data/kept/registry.cpp,
// which defines keptStructuresFor() below.
//
// Changes and deletions reach a structure through its own triggers, in the
// same statement, whoever writes; inserts through the store, which tells it
// (an insert trigger would make SQLite keep a statement journal for every
// insert: data/kept/text_index.h says what that costs). A structure is
// derived data: damaged or behind, it is rebuilt from its table, and it is
// never a reason to refuse the user.
//
// Not thread-safe: each belongs to one store (or repair, or check).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/codecs/record.h"
#include "data/schema/schema.h"
#include "data/status.h"
#include "data/store/connection.h"
#include "data/store/text_probe.h"

namespace fin {

// The sums of a table's amounts over the records of one month that hold one
// value of a field: a row of the sums kept by month (data/kept/month_sums.h).
struct MonthSums {
  std::string value;           // the field's value, UTF-8 ("" for a blank one)
  int32_t month = 0;           // year·256 + month, as a date's stored form >> 8
  int64_t count = 0;
  std::vector<int64_t> sums{};  // in def.keptSums's order
};

// An object of a file's schema, as sqlite_master holds it.
struct SchemaObject {
  std::string type;  // "table", "trigger"
  std::string name;
  std::string sql;
};

class KeptStructure {
 public:
  virtual ~KeptStructure() = default;

  // What it is, as a message names it: "el índice de textos".
  virtual std::string_view description() const = 0;
  // The first version of the file format (PRAGMA user_version) that holds it.
  virtual int sinceVersion() const = 0;
  // Its schema objects in the order they are created: its table, then its triggers.
  virtual std::vector<SchemaObject> schema() const = 0;
  // Fills it from the table's records, inside the caller's transaction: after
  // it was created anew, or to mend it. REQUIRES: its schema objects exist.
  virtual Status rebuild(Connection& db) = 0;
  // Ok when it holds exactly what the table's records make it; Mismatch,
  // saying what differs, when it does not; any other failure when it cannot
  // be read. A check that needs to write (FTS5's) passes when it may not.
  virtual Status check(Connection& db, bool writable) = 0;

  // --- kept up to date by the store ---
  // Statements each giving one integer (or no row) that read both ends of
  // the structure's own trees, as the store reads both ends of every index
  // when it opens the file: a cheap way to meet their damaged pages early.
  virtual std::vector<std::string> probeSql() const { return {}; }
  // SQL giving the highest record number it takes into account.
  virtual std::string highestCoveredSql() const = 0;
  // Takes into account the records numbered beyond `highest`, which another
  // tool inserted, inside the caller's transaction.
  virtual Status coverBeyond(Connection& db, int64_t highest) = 0;
  // SQL giving how many records it takes into account: when it differs from
  // the table's count, another tool inserted records under numbers below
  // the highest covered (numbers of deleted records given again).
  virtual std::string countCoveredSql() const = 0;
  // Takes into account every record it does not, inside the caller's transaction.
  virtual Status coverMissing(Connection& db) = 0;
  // A record the store inserted in the open transaction.
  virtual Status inserted(Connection& db, const Record& record, int64_t recno) = 0;
  // Right before the store commits the open transaction.
  virtual Status beforeCommit(Connection&) { return Status::ok(); }
  // The open transaction ended without the store's commit (rolled back, or
  // ended by SQLite itself): what was kept for it goes.
  virtual void discard() {}

  // --- answers that spare a read of every record ---
  // The count of the rows of a key's view (nullptr: every row), of those
  // of `subset` only when one is given, and the sums of `fields` over them,
  // when it keeps them all; false otherwise.
  virtual bool answerSums(Connection&, const KeyDef* /*key*/, const KeptSubset* /*subset*/,
                          std::span<const uint16_t> /*fields*/, int64_t& /*count*/, std::span<int64_t> /*sums*/) {
    return false;
  }
  // A subquery giving, in a column "hallado", the numbers of the records
  // that may match a probe on `field`, its one parameter numbered `param`;
  // nullopt when it keeps nothing of that field.
  virtual std::optional<std::string> candidatesSql(uint16_t /*field*/, int /*param*/) const { return std::nullopt; }
  // A query giving the sums by month of the records holding each value of
  // `group`, one MonthSums a row (value, month, count, then the amounts),
  // over the months bound as ?1 to ?2 (year·256 + month): from what it keeps
  // when `kept` (the open file keeps it up to date), else from a real sum of
  // the records. nullopt when it keeps nothing of that field.
  virtual std::optional<std::string> byMonthSql(uint16_t /*group*/, bool /*kept*/) const { return std::nullopt; }
  // The value of that parameter for `probe`.
  virtual std::string candidatesParameter(const TextProbe&) const { return {}; }
};

using KeptStructures = std::vector<std::unique_ptr<KeptStructure>>;

// The structures kept beside the table `def`, in the order they are
// created; none for most tables. Defined where they are registered.
KeptStructures keptStructuresFor(const TableDef& def);

}  // namespace fin
