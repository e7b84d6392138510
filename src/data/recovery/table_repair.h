// SPDX-License-Identifier: GPL-3.0-or-later
// The repair of one table's damaged file, which never makes the damage
// worse: the file is taken for the repair alone, it is copied aside as it is
// before anything is changed, and it is either repaired whole or left as it
// was. Two kinds of damage are told apart:
//
//  - damaged keys (the records are all readable; an index is missing, wrong
//    or has unreadable pages): every index is rebuilt in one transaction, or,
//    where an index cannot even be dropped, the file is written anew from its
//    records and replaces the old one; either way nothing is lost;
//  - damaged table pages (some records cannot be read): every record on an
//    intact leaf page of the table, read from the pages themselves whatever
//    page above it is damaged (page_salvage.h), goes into a new file with
//    every index, which then replaces the damaged one; the records that
//    could not be read are counted.
//
// A file whose first page is damaged (its header, the start of its schema),
// which SQLite cannot open at all, is salvaged from its pages as well: the
// program knows its page size and its schema (page_rows.h).
//
// The steps are separate calls so that the caller can tell the user what
// happens between them. Owns its own connection to the file; the caller must
// have closed its own. One repair of a file runs at a time, across every copy
// of the program (repair_marks.h: the mark of a pending repair is its turn). The work only a repair does — holding the file alone,
// checking and recreating the keys and the structures kept beside the
// table, reading the numbers a key names, storing records at their own
// numbers, the sequence of numbers, the copy aside — is this class's own,
// on that connection; the store knows none of it. Not thread-safe.
//
// Folder data/recovery/: what never lets damage be made worse or data be
// lost — the repair, the reading of a damaged file's pages, files written
// durably, the day's backup. It may include every folder of data/ below
// data/access (schema, codecs, store, kept) and its own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>
#include <string>

#include "data/recovery/durable_file.h"
#include "data/recovery/page_rows.h"
#include "data/recovery/repair_marks.h"
#include "data/schema/schema.h"
#include "data/status.h"
#include "data/store/kept_structure.h"
#include "data/store/row_codec.h"
#include "data/store/store_file.h"
#include "data/store/table_sql.h"

namespace fin {

class TableRepair {
 public:
  enum class Damage { None, Keys, Pages };

  struct Salvage {
    int64_t saved = 0;
    // Records that could not be saved: those the keys name and the rows of
    // the table found on the pages that were refused (a value that does not
    // fit its field, a unique key already held by a saved record).
    int64_t lost = 0;
    bool lostKnown = true;   // false when no key could say how many were lost
  };

  // "se salvaron N registros y se perdieron M", as message 45 and the
  // terminal say it.
  static std::string describe(const Salvage& salvage);

  // Why a salvage saved nothing: not one record could be read.
  static constexpr const char* kNothingRead = "No se pudo leer ningún registro (11)";

  // How many copies of a damaged file are kept beside it: the newest.
  static constexpr size_t kCopiesKept = 3;

  TableRepair(const TableDef& def, std::filesystem::path path);
  // Gives the file back (WAL mode, no lock) if the repair did not finish.
  ~TableRepair();
  TableRepair(const TableRepair&) = delete;
  TableRepair& operator=(const TableRepair&) = delete;

  // Asked between records and during long statements: true stops the
  // repair (Code::Cancelled) and leaves the file as it was.
  void setStopRequest(std::function<bool()> stop);

  // Takes the file for the repair alone: the repair's turn, then its
  // write-ahead log merged into it (rollback journal from now on) and an
  // exclusive transaction begun. Code::Locked while another repair holds the
  // turn or another connection, of this process or another, has the file
  // open; then nothing is held and the journal mode is as it was. A file
  // SQLite cannot read at all is held by the turn alone (no connection can
  // use it) and diagnosed as damaged pages.
  Status begin();
  bool headerDamaged() const { return headerDamaged_; }

  // What is damaged: PRAGMA integrity_check and the keys against the
  // definition say whether anything is, and a read of every record says
  // whether the records are intact (all read, every record the keys name
  // among them). REQUIRES: begin() succeeded.
  Status diagnose(Damage& damage);

  // Copies the file as it is now beside it, as
  // "<name>.antes-de-reparar-AAAA-MM-DD-HHMMSS" (a further "-N" when that
  // name is taken), and writes the copy to the disk; then removes the
  // older copies of the file beyond the newest kCopiesKept (by the time
  // they were written), never the one just made. REQUIRES: begin().
  Status keepCopy(std::filesystem::path& copy);

  // Damaged keys: every index present afterwards, or the file as it was
  // (then the failure says why). REQUIRES: begin().
  Status rebuildKeys();

  // Damaged table pages: the records of every intact leaf page of the table
  // in a new file that replaces the damaged one, with every index and a
  // sequence past every number seen (saved, lost, or given before). A record
  // that does not fit the table is counted as lost, not kept. Fails, leaving
  // the file as it was, when no record could be read. REQUIRES: begin().
  Status salvage(Salvage& result);

 private:
  bool stopped() const { return stop_ && stop_(); }
  Status checkStop() const;
  void watchStop(Connection& db);
  enum class Source { EveryRecord, IntactPages };
  // Writes the records into a new file beside the damaged one and puts it in
  // its place: EveryRecord reads them through the table (and fails unless it
  // reads them all), IntactPages from the pages.
  Status writeAnew(Source source, Salvage& result);
  Status copyEveryRecord(Connection& fresh, Salvage& result);
  Status copyIntactPages(Connection& fresh, Salvage& result);
  std::vector<int64_t> recnosTheKeysName();
  void removeOlderCopies(const std::filesystem::path& keep);
  Status replaceWith(const std::filesystem::path& fresh);
  Status takeExclusive();
  // Ends the exclusive transaction (rolling back what was not committed)
  // and returns the file to WAL mode.
  void releaseExclusive();
  // Drops and creates every index of the definition and every structure the
  // file's version holds (filled again from the records), inside the
  // exclusive transaction, so a failure leaves them as they were once rolled back.
  Status recreateKeys();
  // The record numbers an index holds, in its order, read from the index alone.
  Status scanKeyRecnos(const KeyDef& key, const std::function<void(int64_t)>& visit);
  // Stores `record` as record number `recno` in the new file.
  Status insertAt(Connection& fresh, int64_t recno, const Record& record);
  // The highest record number ever given (0 when none).
  Status sequence(int64_t& value);
  // Makes sure no record number up to `value` is ever given again in the new file.
  Status raiseSequence(Connection& fresh, int64_t value);

  const TableDef& def_;
  std::filesystem::path path_;
  TableSql sql_;
  RowCodec codec_;
  StoreFile damaged_;
  repair_marks::Turn turn_;
  bool exclusive_ = false;
  bool headerDamaged_ = false;
  durable::FileBytes bytes_;  // a file SQLite cannot read, read directly
  std::function<bool()> stop_;
};

// Salvages, as a repair does, a table's file that no program has open (the
// copy a repair kept, a file no repair succeeded on) into the new file `to`:
// a copy of it, whose damaged pages are then salvaged. The file itself is
// never changed. The table is the one whose disk name the file's name
// begins with ("kovar07.tps.antes-de-reparar-..." is Operacio's). Fails,
// leaving no `to`, when no table is named so, there is no such file, `to`
// exists, the file has a
// write-ahead log beside it (a program still has it open, or it closed
// without merging it), its description of the table cannot be read, or no
// record can be read.
Status salvageIntoNewFile(const std::filesystem::path& file, const std::filesystem::path& to,
                          TableRepair::Salvage& result);

// PRAGMA integrity_check of the file `db` holds open and the check of each
// of `kept` (structures kept beside its table; a check that needs to write
// passes unless `writable`): Ok when the file is sound, otherwise a failure
// whose text is the start of the check's report.
Status checkIntegrity(Connection& db, const KeptStructures& kept, bool writable);

// Whether every key of the definition is an index of the file with the
// definition's SQL and every structure kept beside the table that its
// version holds has its own schema.
Status checkKeys(Connection& db, const TableSql& sql, const KeptStructures& kept);

}  // namespace fin
