// SPDX-License-Identifier: GPL-3.0-or-later
#include "statements/line_source.h"

#include <cstring>

namespace fin::statements {

LineSource::LineSource(const StatementFile& file, size_t blockSize) : buffer_(blockSize, '\0') {
  if (!file_.open(file.path) || !file_.seek(file.textStart)) {
    failure_ = file_.failure();
    atEnd_ = true;
    return;
  }
  consumed_ = file.textStart;
}

// Reads the next block after the bytes not yet given, moved to the front.
// False when nothing more could be read (the end, or a failure).
bool LineSource::fill() {
  if (atEnd_) return false;
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  if (end_ == buffer_.size()) {
    if (buffer_.size() >= kMaxLine) {
      failure_ = "La línea " + std::to_string(lineNumber_ + 1) + " es demasiado larga (más de 1 MiB): el archivo no es un extracto.";
      atEnd_ = true;
      return false;
    }
    buffer_.resize(std::min(buffer_.size() * 2, kMaxLine));
  }
  const int64_t got = file_.read(buffer_.data() + end_, buffer_.size() - end_);
  if (got < 0) {
    failure_ = file_.failure();
    atEnd_ = true;
    return false;
  }
  if (got == 0) {
    atEnd_ = true;
    return false;
  }
  end_ += static_cast<size_t>(got);
  return true;
}

// A file whose first block has a CR but no LF ends its lines with a lone CR.
void LineSource::decideLineEnd() {
  std::string_view block(buffer_.data() + begin_, end_ - begin_);
  if (block.find('\n') == std::string_view::npos && block.find('\r') != std::string_view::npos) lineEnd_ = '\r';
  lineEndDecided_ = true;
}

bool LineSource::next(std::string_view& line) {
  for (;;) {
    if (!lineEndDecided_ && end_ > begin_) decideLineEnd();
    const char* start = buffer_.data() + begin_;
    const void* found = std::memchr(start, lineEnd_, end_ - begin_);
    if (found || (atEnd_ && end_ > begin_ && failure_.empty())) {
      const size_t length = found ? static_cast<size_t>(static_cast<const char*>(found) - start) : end_ - begin_;
      const size_t taken = found ? length + 1 : length;
      line = std::string_view(start, length);
      if (lineEnd_ == '\n' && !line.empty() && line.back() == '\r') line.remove_suffix(1);
      begin_ += taken;
      consumed_ += static_cast<int64_t>(taken);
      ++lineNumber_;
      return true;
    }
    if (!fill()) {
      if (atEnd_ && end_ > begin_ && failure_.empty()) continue;  // the last line, without an end
      return false;
    }
  }
}

}  // namespace fin::statements
