// SPDX-License-Identifier: GPL-3.0-or-later
// The marks of repairs still to be made: a data file found damaged gets a
// mark beside it ("kovar07.tps.reparacion-pendiente", its first line why)
// before anything else is done about it, and loses it only once a repair
// finished (or found nothing to repair). A repair cut short by "Salir", a
// kill or a power cut leaves the mark, and the next start finishes it
// before the main window opens.
//
// The mark is also the repair's turn: one repair at a time holds it with an
// advisory lock (flock, which SQLite's own locks never meet), across every
// copy of the program, released with the holder or its process.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "data/schema/schema.h"
#include "data/status.h"

namespace fin::repair_marks {

inline constexpr const char* kSuffix = ".reparacion-pendiente";

std::filesystem::path markOf(const std::filesystem::path& dataFile);

// Leaves the mark beside `dataFile`, written to the disk, saying `why`; a
// mark already there is kept as it is.
Status mark(const std::filesystem::path& dataFile, std::string_view why);

// Removes the mark (nothing when there is none).
void clear(const std::filesystem::path& dataFile);

bool pending(const std::filesystem::path& dataFile);

// The tables of `dataDir` whose files carry a mark.
std::vector<TableId> pendingIn(const std::filesystem::path& dataDir);

// The turn to repair one file: held from take() to the object's end.
class Turn {
 public:
  explicit Turn(std::filesystem::path dataFile) : dataFile_(std::move(dataFile)) {}
  ~Turn();
  Turn(const Turn&) = delete;
  Turn& operator=(const Turn&) = delete;

  // Takes the turn without waiting; Code::Locked while another repair holds
  // it. Makes the mark when there is none (the file is being repaired).
  Status take();
  bool held() const { return fd_ >= 0; }

 private:
  std::filesystem::path dataFile_;
  int fd_ = -1;
};

}  // namespace fin::repair_marks
