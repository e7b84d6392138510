// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/access/reservation_marks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace fin {
namespace {

constexpr size_t kSlotBytes = 8;

off_t offsetOf(size_t slot) { return static_cast<off_t>(slot * kSlotBytes); }

int64_t decode(const unsigned char* bytes) {
  uint64_t v = 0;
  for (size_t i = kSlotBytes; i-- > 0;) v = (v << 8) | bytes[i];
  return static_cast<int64_t>(v);
}

void encode(int64_t value, unsigned char* bytes) {
  auto v = static_cast<uint64_t>(value);
  for (size_t i = 0; i < kSlotBytes; ++i, v >>= 8) bytes[i] = static_cast<unsigned char>(v & 0xFF);
}

Status systemError(const std::filesystem::path& file, int code) {
  return Status::error(Code::Failed, file.string() + ": " + std::strerror(code) + " (" + std::to_string(code) + ")");
}

}  // namespace

ReservationMarks::ReservationMarks(std::filesystem::path file) : file_(std::move(file)) {}

ReservationMarks::~ReservationMarks() { close(); }

std::filesystem::path ReservationMarks::fileFor(const std::filesystem::path& tableFile) {
  return tableFile.string() + ".reservas";
}

void ReservationMarks::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  mine_.clear();
  collected_.clear();
}

Status ReservationMarks::openFile(bool create) {
  if (fd_ >= 0) return Status::ok();
  const int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0);
  fd_ = ::open(file_.c_str(), flags, 0644);
  return fd_ >= 0 ? Status::ok() : systemError(file_, errno);
}

std::vector<int64_t> ReservationMarks::readSlots() {
  std::vector<int64_t> slots;
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return slots;
  std::vector<unsigned char> bytes(static_cast<size_t>(st.st_size) / kSlotBytes * kSlotBytes);
  const ssize_t got = ::pread(fd_, bytes.data(), bytes.size(), 0);
  if (got <= 0) return slots;
  for (size_t i = 0; i + kSlotBytes <= static_cast<size_t>(got); i += kSlotBytes) slots.push_back(decode(&bytes[i]));
  return slots;
}

bool ReservationMarks::lockSlot(size_t slot) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = offsetOf(slot);
  lock.l_len = kSlotBytes;
  return ::fcntl(fd_, F_OFD_SETLK, &lock) == 0;
}

void ReservationMarks::unlockSlot(size_t slot) {
  struct flock lock {};
  lock.l_type = F_UNLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = offsetOf(slot);
  lock.l_len = kSlotBytes;
  (void)::fcntl(fd_, F_OFD_SETLK, &lock);  // unlocking a range we hold does not fail
}

bool ReservationMarks::writeSlot(size_t slot, int64_t recno) {
  unsigned char bytes[kSlotBytes];
  encode(recno, bytes);
  return ::pwrite(fd_, bytes, kSlotBytes, offsetOf(slot)) == static_cast<ssize_t>(kSlotBytes);
}

Status ReservationMarks::mark(int64_t recno) {
  FIN_RETURN_IF_ERROR(openFile(/*create=*/true));
  const std::vector<int64_t> slots = readSlots();
  size_t slot = 0;
  while (slot < slots.size() && (slots[slot] != 0 || !lockSlot(slot))) ++slot;
  if (slot == slots.size() && !lockSlot(slot)) return systemError(file_, errno);
  if (!writeSlot(slot, recno) || ::fdatasync(fd_) != 0) {
    const int code = errno;
    (void)writeSlot(slot, 0);
    unlockSlot(slot);
    return systemError(file_, code);
  }
  mine_[recno] = slot;
  return Status::ok();
}

void ReservationMarks::unmark(int64_t recno) {
  auto it = mine_.find(recno);
  if (it == mine_.end()) return;
  // Should the slot keep its number, the next sweep finds its record gone
  // or completed and only empties the slot.
  (void)writeSlot(it->second, 0);
  unlockSlot(it->second);
  mine_.erase(it);
}

bool ReservationMarks::othersMarked() {
  if (!openFile(/*create=*/false)) return false;  // no file: nobody ever marked
  const std::vector<int64_t> slots = readSlots();
  for (size_t slot = 0; slot < slots.size(); ++slot) {
    const bool mine = std::any_of(mine_.begin(), mine_.end(), [&](const auto& m) { return m.second == slot; });
    if (slots[slot] != 0 && !mine) return true;
  }
  return false;
}

Status ReservationMarks::collectAbandoned(std::vector<int64_t>& abandoned, std::vector<int64_t>& alive) {
  abandoned.clear();
  alive.clear();
  if (!openFile(/*create=*/false)) return Status::ok();
  const std::vector<int64_t> slots = readSlots();
  for (size_t slot = 0; slot < slots.size(); ++slot) {
    if (slots[slot] == 0) continue;
    const bool mine = std::any_of(mine_.begin(), mine_.end(), [&](const auto& m) { return m.second == slot; });
    if (mine) {
      alive.push_back(slots[slot]);
    } else if (lockSlot(slot)) {
      collected_.push_back(slot);
      abandoned.push_back(slots[slot]);
    } else {
      alive.push_back(slots[slot]);
    }
  }
  return Status::ok();
}

void ReservationMarks::settle(bool cleared) {
  for (size_t slot : collected_) {
    if (cleared) (void)writeSlot(slot, 0);  // a slot left full is only looked at again
    unlockSlot(slot);
  }
  collected_.clear();
}

}  // namespace fin
