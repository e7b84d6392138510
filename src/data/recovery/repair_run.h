// SPDX-License-Identifier: GPL-3.0-or-later
// One repair of one table's file from start to end, as every path that finds
// damage runs it (an open or a read that meets it, the day's check, a start
// that finds a repair left pending): the file marked as waiting for a repair
// (repair_marks.h), taken alone, diagnosed, copied aside, its keys rebuilt or
// its intact pages salvaged, and the mark removed once it is sound. What it
// did is returned for the caller to tell the user once, in the user's words;
// the details (the store's own words for the damage, each step) go to the
// log (data/event_log.h).
//
// And, for a file no record of which could be read, its restoration from
// the newest backup that holds a sound copy of it, at the user's word.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "data/recovery/table_repair.h"
#include "data/schema/schema.h"
#include "data/status.h"

namespace fin {

struct RepairOutcome {
  enum class Result {
    Sound,        // nothing was damaged (the mark is gone)
    KeysRebuilt,  // the keys or the structures kept beside the table made anew: nothing lost
    Salvaged,     // the records of the intact pages in a new file
    Busy,         // another copy of the program (or another tool) has the file open, or repairs it: try later
    Stopped,      // stopped on request; the file as it was, the mark kept
    Failed,       // no repair succeeded; the file as it was, the mark kept
  };
  Result result = Result::Failed;
  TableRepair::Salvage salvage{};
  std::filesystem::path copy{};  // the damaged file as it was, kept beside it
  Status status{};               // for Busy, Stopped and Failed: why
  bool nothingReadable = false;  // Failed because not one record could be read

  bool repaired() const { return result == Result::KeysRebuilt || result == Result::Salvaged; }
};

// Repairs `file`, the file of `def`. REQUIRES: no connection of this
// process has it open (else Busy). `stop` is asked between steps and
// records; `why` is what found the damage, for the mark and the log. A
// repaired file also replaces the stand-in copy of the newest backup
// (backup::refreshFile), so the day's backup holds today's records.
RepairOutcome repairTableFile(const TableDef& def, const std::filesystem::path& file, const std::string& why,
                              const std::function<bool()>& stop = {});

// A file to put in place of a damaged one: a verified copy, beside it, of
// the newest backup's copy of it that is sound.
struct Restoration {
  std::filesystem::path folder{};  // the backup it comes from; empty when no backup holds a sound copy
  std::filesystem::path staged{};  // "<file>.restaurando"
};

// Finds and stages that copy. REQUIRES: `file` lies in `dataDir`.
Restoration stageRestoration(const std::filesystem::path& dataDir, const std::filesystem::path& file);

// The name the damaged file is moved to when a restoration takes its place:
// "<file>.antes-de-restaurar-AAAA-MM-DD-HHMMSS".
std::filesystem::path asideName(const std::filesystem::path& file);

// Moves the damaged file (and its log) to `aside` and puts the staged copy
// in its place; the mark of a pending repair goes. REQUIRES: no connection
// of this process has the file open.
Status commitRestoration(const Restoration& restoration, const std::filesystem::path& file,
                         const std::filesystem::path& aside);

// Removes a staged copy that was not used.
void abandonRestoration(const Restoration& restoration);

}  // namespace fin
