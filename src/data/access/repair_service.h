// SPDX-License-Identifier: GPL-3.0-or-later
// The repair of damaged files while the program runs, in the background:
// whatever finds a file damaged — an open or a read of an access object, the
// day's check after the backup — hands it here; the file is marked as
// waiting for a repair (data/recovery/repair_marks.h), the access objects of
// this process let go of it (a repair needs the file to itself), the repair
// (data/recovery/repair_run.h) runs on a thread of its own while the rest of
// the program stays usable, and the access objects open it again afterwards
// (a reads' cursor goes on after its last row). The user is told once, when
// it is done, in their words (tellRepairOutcome); the windows that show the
// table are asked to show it again (onRepaired).
//
// A file another copy of the program (or another tool) holds open cannot be
// repaired under it: it is read as it is meanwhile, and the repair is tried
// again every retryDelay until it can be made. A repair stopped by "Salir"
// (or a kill) keeps its mark and is finished at the next start, before the
// main window (repairPendingFiles).
//
// The access objects belong to the contexts of one thread, the one that owns
// the windows: everything that touches them, and every message, runs there,
// through the Post function the program gives; the repairs run on the
// service's thread. There is at most one service per data directory
// (RepairService::of finds it); without one (tests, the commands without
// windows), an access object repairs a damaged file itself, at once.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "data/recovery/repair_run.h"
#include "data/schema/messages.h"
#include "data/schema/schema.h"

namespace fin {

// Tells the user, once, what the repair of `table`'s file did (nothing when
// it found no damage, or when it was stopped); for a file no record of
// which could be read, offers the newest backup that holds a sound copy
// (and restores it, when the user agrees). True when the file can be used
// as it stands now (repaired, restored or sound). REQUIRES: nobody in this
// process has the file open (a restoration replaces it).
bool tellRepairOutcome(Messages& messages, const std::filesystem::path& dataDir, TableId table,
                       const RepairOutcome& outcome);

// At the start, before any window: finishes the repairs that a kill or
// "Salir" left pending (their marks), telling each as it ends. A file
// another copy of the program holds is left for later.
void repairPendingFiles(const std::filesystem::path& dataDir, Messages& messages);

class RepairService {
 public:
  // Runs a task on the thread that owns the contexts, after `delay`
  // (zero: as soon as it can). Callable from any thread.
  using Post = std::function<void(std::chrono::milliseconds delay, std::function<void()> task)>;

  RepairService(std::filesystem::path dataDir, Messages& messages, Post post);
  // Stops a repair under way (stop()).
  ~RepairService();
  RepairService(const RepairService&) = delete;
  RepairService& operator=(const RepairService&) = delete;

  // The service of `dataDir` once active; nullptr when there is none.
  static RepairService* of(const std::filesystem::path& dataDir);
  // The service of `dataDir`, active or not; nullptr when there is none.
  static RepairService* find(const std::filesystem::path& dataDir);
  // From now on (the main window is up) damage is repaired in the
  // background; until then an access object repairs it at once, as the
  // program starts (a table the main window needs at its opening), and what
  // was handed here meanwhile waits.
  void activate();

  // Any thread: `table`'s file was found damaged (`why`, for the log). It is
  // marked at once and repaired as soon as it can be.
  void damaged(TableId table, const std::string& why);

  // --- for the access objects (the owning thread) ---
  // The file is being repaired: it is not to be opened now.
  bool underRepair(TableId table) const;
  // No repair can be made now (another copy holds the file) or none
  // succeeded: the file is read as it is, and not handed here again.
  bool readAsItIs(TableId table) const;
  // Says once per repair that the table is being repaired (message 64).
  void tellUnderWay(TableId table);

  // Called on the owning thread after each repair that changed the file.
  void onRepaired(std::function<void(TableId)> listener);
  // How long a repair waits to try again while another copy holds the file.
  void setRetryDelay(std::chrono::milliseconds delay) { retryDelay_ = delay; }
  // Whether a repair is waiting or under way (for tests and the end of the program).
  bool busy() const;

  // Stops a repair under way and returns within a few milliseconds; one
  // that does not stop at once is left to end on its own (its file is
  // released as it was, its mark kept for the next start).
  void stop();

 private:
  struct Shared;
  void attempt(TableId table);
  void finish(TableId table, RepairOutcome outcome);
  void startNext();

  std::filesystem::path dataDir_;
  Messages& messages_;
  std::shared_ptr<Shared> shared_;  // what the repair's thread and the posted tasks share with the service
  std::thread::id owner_;           // the thread the service was made on: the one that owns the contexts
  std::chrono::milliseconds retryDelay_{30000};
  bool active_ = false;
  std::vector<std::function<void(TableId)>> listeners_;
  // The owning thread's view:
  std::vector<TableId> queue_;      // waiting to be repaired, in the order found
  std::set<TableId> queued_;
  std::set<TableId> repairing_;     // let go of, the repair under way
  std::set<TableId> readAsItIs_;    // read as it is until the next attempt (or the next start)
  std::set<TableId> toldUnderWay_;
  std::set<TableId> retrying_;      // a retry is posted
  std::thread worker_;
};

}  // namespace fin
