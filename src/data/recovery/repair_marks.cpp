// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/recovery/repair_marks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "data/recovery/durable_file.h"
#include "data/schema/tables.h"

namespace fin::repair_marks {

// The mark sits beside the data file under the same name plus kSuffix, so "kovar07.tps" gets
// "kovar07.tps.reparacion-pendiente".
std::filesystem::path markOf(const std::filesystem::path& dataFile) { return dataFile.string() + kSuffix; }

Status mark(const std::filesystem::path& dataFile, std::string_view why) {
  // An existing mark is never rewritten, so its first line keeps the reason given when the damage
  // was first found.
  if (pending(dataFile)) return Status::ok();
  Status s = durable::writeFile(markOf(dataFile), std::string(why) + "\n");
  if (!s && pending(dataFile)) return Status::ok();  // another copy of the program marked it meanwhile
  // Syncing the directory makes the new mark's name itself survive a power cut; its failure is not
  // reported, as the mark's bytes are already written.
  if (s) (void)durable::syncDirectory(dataFile.parent_path());
  return s;
}

void clear(const std::filesystem::path& dataFile) {
  std::error_code ec;
  std::filesystem::remove(markOf(dataFile), ec);
}

bool pending(const std::filesystem::path& dataFile) {
  std::error_code ec;
  // symlink_status does not follow links, so only a regular file counts as a mark; any error
  // answers false.
  return std::filesystem::is_regular_file(std::filesystem::symlink_status(markOf(dataFile), ec));
}

std::vector<TableId> pendingIn(const std::filesystem::path& dataDir) {
  std::vector<TableId> tables;
  for (const TableDef& t : allTables())
    if (pending(dataDir / std::string(t.diskName))) tables.push_back(t.id);
  return tables;
}

Turn::~Turn() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

Status Turn::take() {
  if (fd_ >= 0) return Status::ok();
  // Opening with O_CREAT is what makes the mark when there is none; O_NOFOLLOW refuses a link in
  // its place.
  const int fd = ::open(markOf(dataFile_).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return Status::error(Code::Failed, durable::failureReason(errno));
  int rc;
  // LOCK_NB returns at once while another holder has the lock; only an interrupted call is
  // retried.
  while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (rc != 0) {
    ::close(fd);
    return Status::error(Code::Locked, "Otra copia del programa está reparando el archivo (5)");
  }
  fd_ = fd;
  return Status::ok();
}

}  // namespace fin::repair_marks
