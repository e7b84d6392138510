// SPDX-License-Identifier: GPL-3.0-or-later
// Plain file operations that survive a crash or a power cut: a copy that is
// on the disk before it is reported done, a rename whose new name is on the
// disk, the directory entries of a folder written out, and a file written
// whole before it takes its name. The repair, the backup and the exports
// build on them; nothing here knows SQLite.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "data/status.h"

namespace fin {

// The bytes of a file that something else holds open: SQLite, whose locks
// on a file would all be released by the closing of a second descriptor of
// this process on it, so the bytes are read through its own.
struct FileImage {
  uint64_t size = 0;
  // Fills `into` with the bytes at `offset`; false when they cannot all be read.
  std::function<bool(uint64_t offset, std::span<uint8_t> into)> read;
};

}  // namespace fin

namespace fin::durable {

// Copies `from` to the new file `to`, byte for byte, and writes it to the
// disk. `to` must not exist (a symbolic link there is refused, never
// followed). On failure `to` does not exist afterwards.
Status copyFile(const std::filesystem::path& from, const std::filesystem::path& to);

// The same, from the bytes of a file held open elsewhere.
Status copyFile(const FileImage& from, const std::filesystem::path& to);

// The bytes of a file no SQLite connection of this process has open (one
// SQLite cannot open at all), read through a descriptor of its own, closed
// with the object. (Closing it would release the locks SQLite holds on the
// same file in this process: never use it on a file SQLite has open.)
class FileBytes {
 public:
  FileBytes() = default;
  ~FileBytes();
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;
  Status open(const std::filesystem::path& path);
  // REQUIRES: open() succeeded; valid while the object is.
  const FileImage& image() const { return image_; }

 private:
  int fd_ = -1;
  FileImage image_;
};

// Renames `from` over `to` (replacing it atomically) and writes the
// directory entry to the disk.
Status replaceFile(const std::filesystem::path& from, const std::filesystem::path& to);

// Writes `text` into the new file `path` (mode 0600, never through a link)
// and to the disk. On failure `path` does not exist afterwards.
Status writeFile(const std::filesystem::path& path, std::string_view text);

// Writes the entries of directory `dir` to the disk.
Status syncDirectory(const std::filesystem::path& dir);

// "AAAA-MM-DD-HHMMSS" of the local time now, for names of copies.
std::string timestamp();

// Why a file operation failed, in Spanish with the system's code, as an
// error text tells the user: "el disco está lleno (28)".
std::string failureReason(int errnum);

// A file written in full before it takes its name. The bytes go to a
// temporary file beside the target (in its folder, so that the rename stays
// on one file system), which replaces the target only once complete and on
// the disk. Until then the target is as it was, absent or with its former
// contents; a failure, abandon() or the object's end without commit()
// removes the temporary file, so no half file is ever left under either
// name. A target that existed keeps its permissions.
//
// Failures are returned with a Spanish error text (failureReason()); after
// one, only abandon() and the destructor do anything.
class StagedFile {
 public:
  explicit StagedFile(std::filesystem::path target);
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // Creates the temporary file. REQUIRES: not open yet.
  Status open();
  // Adds `bytes` at the end. REQUIRES: open, not committed.
  Status append(std::string_view bytes);
  // Writes the file to the disk and gives it the target's name, replacing
  // what was there. On failure nothing is left but the target as it was.
  Status commit();
  // Removes the temporary file; the target stays as it was.
  void abandon();

  const std::filesystem::path& target() const { return target_; }
  // The temporary file while it exists (for tests); empty otherwise.
  const std::filesystem::path& stagingPath() const { return staging_; }

 private:
  Status fail(int errnum);

  std::filesystem::path target_;
  std::filesystem::path staging_;
  int fd_ = -1;
};

}  // namespace fin::durable
