// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/event_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <ctime>
#include <mutex>
#include <string>
#include <system_error>

namespace fin::event_log {
namespace {

// Never destroyed: a thread still at work when the program ends may log.
std::mutex& guard() {
  static auto* m = new std::mutex;
  return *m;
}

std::filesystem::path& current() {
  static auto* path = new std::filesystem::path;
  return *path;
}

std::string now() {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// The full log becomes the older one; a failure only means it grows.
void rotateWhenFull(const std::filesystem::path& path) {
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size < kLogLimit) return;
  std::filesystem::rename(path, path.string() + ".1", ec);
}

}  // namespace

void useDirectory(const std::filesystem::path& dataDir) {
  std::lock_guard lock(guard());
  current() = dataDir.empty() ? std::filesystem::path() : dataDir / kFileName;
}

std::filesystem::path file() {
  std::lock_guard lock(guard());
  return current();
}

void write(std::string_view topic, std::string_view text) {
  std::string line = now() + " " + std::string(topic) + ": ";
  for (char c : text) line.push_back(c == '\n' || c == '\r' ? ' ' : c);
  line.push_back('\n');
  std::lock_guard lock(guard());
  if (current().empty()) return;
  rotateWhenFull(current());
  // Never through a link: the log is the program's own file.
  const int fd = ::open(current().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  (void)!::write(fd, line.data(), line.size());  // a line that cannot be written is lost, nothing more
  ::close(fd);
}

}  // namespace fin::event_log
