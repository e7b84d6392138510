// SPDX-License-Identifier: GPL-3.0-or-later
// The text index of a table: the texts its lists search by a part of them
// (an operation's concept; a document's reference, debtor or creditor,
// invoice number and concept; an imported row's concept and payee), kept by
// SQLite's FTS5 with its trigram tokenizer, so that a search for "*súper*"
// reads the records holding "súp", "úpe" and "per" instead of every record.
//
// The index lives in the table's own file as an external-content FTS5 table
// over the table's columns. Two triggers keep it in the same statement as
// every change and deletion, whoever writes; the store writes the entries
// of its own inserts in the same transaction, right after each record. An
// insert trigger would be simpler, but any trigger on an insert makes
// SQLite keep a statement journal for it, and SQLite 3.40's FTS5 writes its
// pending entries to the file at each such statement: a bulk insert took
// seven times as long. The records another tool inserted are indexed when
// the program next opens the file for writing (the store's catch-up), found
// as those numbered beyond the highest the index holds.
//
// The index is a sieve, not the judge. It folds letter case by Unicode's
// rule, which pairs every letter the system's case rule pairs (and some
// more), and it keeps only which records hold which trigrams (not where,
// nor in which of the table's indexed texts: a third of the size), so every
// record a pattern matches is among the candidates it gives, with a few
// more; each candidate is then matched exactly, and a search through the
// index finds the very records a scan finds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/schema/schema.h"
#include "data/store/kept_structure.h"
#include "data/store/row_codec.h"
#include "data/store/text_probe.h"

namespace fin::text_index {

// The first version of the file format that keeps the text index.
inline constexpr int kSinceVersion = 3;

// Whether the table keeps a text index, and of `field`.
bool indexes(const TableDef& def);
bool indexes(const TableDef& def, uint16_t field);

// The name of the index's virtual table: "Operacio_texto".
std::string tableName(const TableDef& def);

// The virtual table and its two triggers, in the order they are created;
// empty for a table without a text index.
std::vector<SchemaObject> schema(const TableDef& def);

// Fills the index from the table's records (after it is created anew).
std::string rebuildSql(const TableDef& def);
// Adds one record's entries: its RECNO (?1) and its indexed texts (?2...).
std::string insertSql(const TableDef& def);
// The highest record number the index holds (NULL when none).
std::string highestIndexedSql(const TableDef& def);
// Adds the entries of the records numbered beyond ?1.
std::string indexBeyondSql(const TableDef& def);
// FTS5's own check that the index holds exactly the table's texts.
std::string integrityCheckSql(const TableDef& def);

// The FTS5 query (UTF-8) for the candidates of a probe: the records holding
// every trigram of every run, in any of the indexed texts.
std::string matchExpression(const TextProbe& probe);

// The index as a structure kept beside its table.
class TextIndex final : public KeptStructure {
 public:
  // REQUIRES: indexes(def).
  explicit TextIndex(const TableDef& def);
  std::string_view description() const override { return "el índice de textos"; }
  int sinceVersion() const override { return kSinceVersion; }
  std::vector<SchemaObject> schema() const override { return text_index::schema(def_); }
  Status rebuild(Connection& db) override;
  Status check(Connection& db, bool writable) override;
  std::vector<std::string> probeSql() const override;
  std::string highestCoveredSql() const override { return highestIndexedSql(def_); }
  Status coverBeyond(Connection& db, int64_t highest) override;
  std::string countCoveredSql() const override;
  // Indexes the records it lacks; should it hold one the table does not
  // (which only a tool writing past its triggers leaves), it is rebuilt.
  Status coverMissing(Connection& db) override;
  // Writes the record's entries right after it.
  Status inserted(Connection& db, const Record& record, int64_t recno) override;
  std::optional<std::string> candidatesSql(uint16_t field, int param) const override;
  std::string candidatesParameter(const TextProbe& probe) const override { return matchExpression(probe); }

 private:
  const TableDef& def_;
  RowCodec codec_;
  std::string insertSql_;
};

}  // namespace fin::text_index
