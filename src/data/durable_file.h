// Plain file operations that survive a crash or a power cut: a copy that is
// on the disk before it is reported done, a rename whose new name is on the
// disk, and the directory entries of a folder written out. The repair and
// the backup build on them; nothing here knows SQLite.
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

}  // namespace fin::durable
