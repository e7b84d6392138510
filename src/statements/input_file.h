// SPDX-License-Identifier: GPL-3.0-or-later
// A statement file opened for reading, block by block, with the reason in
// Spanish when it cannot be opened or read. The readers and sniffing share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fin::statements {

class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Opens `path`; false, with failure() set, when it cannot be opened or is
  // a folder.
  bool open(const std::string& path);
  // Reads up to `capacity` bytes at the current position: the count read, 0
  // at the end of the file, -1 on failure (failure() says why).
  int64_t read(char* into, size_t capacity);
  // Moves to `offset` from the start; false on failure.
  bool seek(int64_t offset);
  int64_t size() const { return size_; }
  // Why the file could not be opened or read, in Spanish:
  // "No se puede abrir el archivo «x.csv»: no existe."
  const std::string& failure() const { return failure_; }

 private:
  void fail(const char* doing, int error);

  int fd_ = -1;
  int64_t size_ = 0;
  std::string name_;
  std::string failure_;
};

}  // namespace fin::statements
