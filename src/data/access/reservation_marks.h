// SPDX-License-Identifier: GPL-3.0-or-later
// Marks that say which reserved records still have a live holder.
//
// Priming a new operation stores its record at once to reserve its number;
// should the program end while the form is open (a crash, a kill), that
// record would stay for good. So each reservation is also marked in a small
// file beside the table's file ("kovar07.tps.reservas"): a slot of 8 bytes
// holding the record number, write-locked by its holder for as long as the
// reservation lasts. The lock is an open-file-description lock (fcntl
// F_OFD_SETLK), which the system drops however the holder's process ends,
// and which conflicts between two holders of the same process as well. A
// slot that holds a number but no lock was therefore left by a holder that
// is gone, and its record may be removed; a slot that is locked belongs to a
// reservation that is alive, in this process or another, and is never touched.
//
// Every call that reads or changes slots REQUIRES the caller to hold the
// table's write transaction (BEGIN IMMEDIATE): that serialises the marks of
// every process. A forked child shares its parent's locks until it closes them.
//
// Failures to use the marks file never cost a record: a reservation that
// could not be marked is simply never removed by anyone else. Not thread-safe.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <vector>

#include "data/status.h"

namespace fin {

class ReservationMarks {
 public:
  explicit ReservationMarks(std::filesystem::path file);
  ~ReservationMarks();  // closes the file, which drops every lock held through it
  ReservationMarks(const ReservationMarks&) = delete;
  ReservationMarks& operator=(const ReservationMarks&) = delete;

  static std::filesystem::path fileFor(const std::filesystem::path& tableFile);

  // Marks `recno` as reserved by this holder, in a free slot (the file is
  // created when missing) written to the disk.
  Status mark(int64_t recno);
  // Ends this holder's mark of `recno` (nothing when it holds none).
  void unmark(int64_t recno);

  // Whether any slot holds a number that this holder did not mark: a cheap
  // look, without locks, before the caller begins a transaction to collect.
  bool othersMarked();
  // The numbers of the slots whose holder is gone (`abandoned`; those slots
  // are now locked by this holder until settle()) and of the slots whose
  // holder lives (`alive`).
  Status collectAbandoned(std::vector<int64_t>& abandoned, std::vector<int64_t>& alive);
  // After the caller dealt with what collectAbandoned() returned: `cleared`
  // empties those slots; otherwise they stay for a later sweep. Either way
  // their locks are released.
  void settle(bool cleared);

  // Closes the file, dropping the locks (the caller has unmarked what it meant to).
  void close();

 private:
  Status openFile(bool create);
  std::vector<int64_t> readSlots();
  bool lockSlot(size_t slot);
  void unlockSlot(size_t slot);
  bool writeSlot(size_t slot, int64_t recno);

  std::filesystem::path file_;
  int fd_ = -1;
  std::map<int64_t, size_t> mine_;  // record number -> slot, for the marks this holder keeps
  std::vector<size_t> collected_;   // slots of abandoned marks, locked until settle()
};

}  // namespace fin
