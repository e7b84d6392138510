#include "data/durable_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace fin::durable {
namespace {

Status systemError(const std::string& what, int code) {
  return Status::error(Code::Failed, what + ": " + std::strerror(code) + " (" + std::to_string(code) + ")");
}

// Closes a descriptor when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now, reporting what close() says (a late write error shows here).
  int closeNow() {
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

// The bytes of an open descriptor, read where they lie.
FileImage imageOf(int fd, uint64_t size) {
  return {size, [fd](uint64_t offset, std::span<uint8_t> into) {
            for (size_t done = 0; done < into.size();) {
              const ssize_t got = ::pread(fd, into.data() + done, into.size() - done, static_cast<off_t>(offset + done));
              if (got < 0 && errno == EINTR) continue;
              if (got <= 0) return false;
              done += static_cast<size_t>(got);
            }
            return true;
          }};
}

Status copyImage(const FileImage& from, int out, const std::filesystem::path& to) {
  std::vector<uint8_t> buffer(1 << 20);
  for (uint64_t at = 0; at < from.size;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(buffer.size(), from.size - at));
    if (!from.read(at, std::span(buffer.data(), n)))
      return Status::error(Code::Failed, "No se pudo leer el archivo que se copia (5)");
    for (size_t done = 0; done < n;) {
      const ssize_t put = ::write(out, buffer.data() + done, n - done);
      if (put < 0) {
        if (errno == EINTR) continue;
        return systemError(to.string(), errno);
      }
      done += static_cast<size_t>(put);
    }
    at += n;
  }
  return Status::ok();
}

}  // namespace

Status copyFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  Descriptor in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat status {};
  if (!in.valid() || ::fstat(in.get(), &status) != 0) return systemError(from.string(), errno);
  return copyFile(imageOf(in.get(), static_cast<uint64_t>(status.st_size)), to);
}

Status copyFile(const FileImage& from, const std::filesystem::path& to) {
  Descriptor out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!out.valid()) return systemError(to.string(), errno);
  Status s = copyImage(from, out.get(), to);
  if (s && ::fsync(out.get()) != 0) s = systemError(to.string(), errno);
  if (out.closeNow() != 0 && s) s = systemError(to.string(), errno);
  if (s) s = syncDirectory(to.parent_path());
  if (!s) ::unlink(to.c_str());
  return s;
}

Status replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return systemError(to.string(), errno);
  return syncDirectory(to.parent_path());
}

Status writeFile(const std::filesystem::path& path, std::string_view text) {
  Descriptor out(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!out.valid()) return systemError(path.filename().string(), errno);
  Status s;
  for (size_t done = 0; s && done < text.size();) {
    const ssize_t put = ::write(out.get(), text.data() + done, text.size() - done);
    if (put < 0 && errno != EINTR) s = systemError("escritura", errno);
    if (put > 0) done += static_cast<size_t>(put);
  }
  if (s && ::fsync(out.get()) != 0) s = systemError("escritura", errno);
  if (out.closeNow() != 0 && s) s = systemError("escritura", errno);
  if (!s) ::unlink(path.c_str());
  return s;
}

Status syncDirectory(const std::filesystem::path& dir) {
  Descriptor d(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!d.valid()) return systemError(dir.string(), errno);
  if (::fsync(d.get()) != 0) return systemError(dir.string(), errno);
  return Status::ok();
}

std::string timestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d-%H%M%S", &local);
  return text;
}

}  // namespace fin::durable
