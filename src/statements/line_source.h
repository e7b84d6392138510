// SPDX-License-Identifier: GPL-3.0-or-later
// A statement file's text as a stream of lines, a block at a time: the file
// is never held whole, only the block being read and the line that spans
// two blocks. Lines end with LF, CR LF or (files from old Macs) a lone CR.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "statements/input_file.h"
#include "statements/statement_file.h"

namespace fin::statements {

class LineSource {
 public:
  // The longest line read; a longer one fails the reading.
  static constexpr size_t kMaxLine = 1024 * 1024;

  // Opens the file and skips what comes before its text (a byte order mark).
  explicit LineSource(const StatementFile& file, size_t blockSize = 256 * 1024);

  // The next line, without its end, into `line` (valid until the next call).
  // False at the end of the file and on failure; failure() tells which.
  bool next(std::string_view& line);

  // The number of the line last given, from 1.
  int64_t lineNumber() const { return lineNumber_; }
  // Bytes of the file read up to the end of the line last given.
  int64_t bytesRead() const { return consumed_; }
  int64_t totalBytes() const { return file_.size(); }
  // Why the file could not be read to its end, in Spanish; empty otherwise.
  const std::string& failure() const { return failure_; }

 private:
  bool fill();
  void decideLineEnd();

  InputFile file_;
  std::string buffer_;
  size_t begin_ = 0;  // the next line's start in buffer_
  size_t end_ = 0;    // the end of the bytes read into buffer_
  bool atEnd_ = false;
  bool lineEndDecided_ = false;
  char lineEnd_ = '\n';  // '\r' for a file whose lines end with a lone CR
  int64_t lineNumber_ = 0;
  int64_t consumed_ = 0;
  std::string failure_;
};

}  // namespace fin::statements
