// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/recovery/durable_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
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
    // Sets fd_ to -1 whatever close() returned, so the destructor never closes the same number a
    // second time.
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

// The bytes of an open descriptor, read where they lie.
FileImage imageOf(int fd, uint64_t size) {
  // The lambda keeps only the descriptor number, so the image can be read only while the
  // descriptor that owns it stays open. pread reads at an offset without moving the file position.
  // A short read continues from `done`, EINTR is retried, and an error or an end of file before
  // `into` is full returns false.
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
  // The copy goes in 1 MiB chunks, with n = min(buffer, size - at). For example, a 2.5 MiB file is
  // copied as 1 MiB, 1 MiB and then 0.5 MiB.
  std::vector<uint8_t> buffer(1 << 20);
  for (uint64_t at = 0; at < from.size;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(buffer.size(), from.size - at));
    if (!from.read(at, std::span(buffer.data(), n)))
      return Status::error(Code::Failed, "No se pudo leer el archivo que se copia (5)");
    for (size_t done = 0; done < n;) {
      // write() may put out fewer bytes than asked, so this loop resumes from `done` until the
      // chunk is written, and retries on EINTR.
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
  // The size comes from fstat on the descriptor that is read, so only that many bytes are copied.
  // A file that shrinks meanwhile fails the read.
  Descriptor in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat status {};
  if (!in.valid() || ::fstat(in.get(), &status) != 0) return systemError(from.string(), errno);
  return copyFile(imageOf(in.get(), static_cast<uint64_t>(status.st_size)), to);
}

Status copyFile(const FileImage& from, const std::filesystem::path& to) {
  // O_EXCL turns an existing `to` into an error, O_NOFOLLOW refuses a link as the last component,
  // and the mode is 0600 before the umask.
  Descriptor out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  // This return comes before the unlink below, so a file that was already at `to` is left
  // untouched.
  if (!out.valid()) return systemError(to.string(), errno);
  Status s = copyImage(from, out.get(), to);
  // The steps run in order (fsync of the data, close, which can report a late write error, and
  // fsync of the folder so the new name survives a crash). Each step runs only while the status is
  // still good, so the first error is the one kept.
  if (s && ::fsync(out.get()) != 0) s = systemError(to.string(), errno);
  if (out.closeNow() != 0 && s) s = systemError(to.string(), errno);
  if (s) s = syncDirectory(to.parent_path());
  // Any failure after the file was created removes the partial copy, so `to` does not exist
  // afterwards.
  if (!s) ::unlink(to.c_str());
  return s;
}

FileBytes::~FileBytes() {
  if (fd_ >= 0) ::close(fd_);
}

Status FileBytes::open(const std::filesystem::path& path) {
  // Opening again closes the previous descriptor first.
  if (fd_ >= 0) ::close(fd_);
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  struct stat status {};
  if (fd_ < 0 || ::fstat(fd_, &status) != 0) return systemError(path.string(), errno);
  image_ = imageOf(fd_, static_cast<uint64_t>(status.st_size));
  return Status::ok();
}

Status replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  // rename() swaps the name in one step. The parent of `to` is then synced so that the swap
  // reaches the disk.
  if (::rename(from.c_str(), to.c_str()) != 0) return systemError(to.string(), errno);
  return syncDirectory(to.parent_path());
}

Status writeFile(const std::filesystem::path& path, std::string_view text) {
  Descriptor out(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!out.valid()) return systemError(path.filename().string(), errno);
  Status s;
  // A write that fails with EINTR leaves `done` unchanged and is tried again. Any other error ends
  // the loop.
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
  // A bare file name has an empty parent path, which means the current directory. O_DIRECTORY
  // makes a path that is not a folder fail.
  Descriptor d(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!d.valid()) return systemError(dir.string(), errno);
  if (::fsync(d.get()) != 0) return systemError(dir.string(), errno);
  return Status::ok();
}

// Several codes share one text (EACCES and EPERM both give the permission text). Codes not listed
// fall back to strerror's text, and the number is always appended.
std::string failureReason(int errnum) {
  const char* why = nullptr;
  switch (errnum) {
    case ENOSPC: why = "el disco está lleno"; break;
    case EDQUOT: why = "se agotó el espacio en disco que le corresponde"; break;
    case EFBIG: why = "el archivo excede el tamaño que se le permite escribir"; break;
    case EACCES:
    case EPERM: why = "no tiene permiso para escribir en esa carpeta"; break;
    case EROFS: why = "la carpeta es de solo lectura"; break;
    case ENOENT: why = "la carpeta no existe"; break;
    case ENOTDIR: why = "una parte de la ruta no es una carpeta"; break;
    case EISDIR: why = "ya hay una carpeta con ese nombre"; break;
    case ENAMETOOLONG: why = "el nombre es demasiado largo"; break;
    case EIO: why = "el disco no pudo escribir (error de entrada o salida)"; break;
    default: break;
  }
  return std::string(why ? why : std::strerror(errnum)) + " (" + std::to_string(errnum) + ")";
}

StagedFile::StagedFile(std::filesystem::path target) : target_(std::move(target)) {}

StagedFile::~StagedFile() { abandon(); }

Status StagedFile::fail(int errnum) {
  abandon();
  return Status::error(Code::Failed, failureReason(errnum));
}

Status StagedFile::open() {
  // For the target "libro.csv" the pattern is ".libro.csv.XXXXXX". mkostemp replaces the X's with
  // a unique name and creates the file exclusively, with mode 0600.
  const std::filesystem::path folder = target_.has_parent_path() ? target_.parent_path() : ".";
  std::string pattern = (folder / ("." + target_.filename().string() + ".XXXXXX")).string();
  fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd_ < 0) return Status::error(Code::Failed, failureReason(errno));
  // staging_ is set only once mkostemp has created the file, so abandon() unlinks only a file this
  // object made.
  staging_ = pattern;
  // A file the target replaces keeps its permissions; a new one gets the process's (mkostemp: 0600).
  struct stat former {};
  // stat() follows links, so a target that is a link to a regular file lends the mode of the file
  // it points to. When there is no target, the temporary file stays at 0600.
  if (::stat(target_.c_str(), &former) == 0 && S_ISREG(former.st_mode) && ::fchmod(fd_, former.st_mode & 07777) != 0)
    return fail(errno);
  return Status::ok();
}

Status StagedFile::append(std::string_view bytes) {
  while (!bytes.empty()) {
    // remove_prefix advances past the bytes written, so a partial write continues with the rest.
    const ssize_t put = ::write(fd_, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return fail(errno);
    bytes.remove_prefix(static_cast<size_t>(put));
  }
  return Status::ok();
}

Status StagedFile::commit() {
  // fsync comes before the rename, so the target's name never points at bytes that are not yet on
  // the disk.
  if (::fsync(fd_) != 0) return fail(errno);
  const int closed = ::close(fd_);
  // fd_ is cleared before the result is checked, so that fail() and abandon() do not close the
  // descriptor again and only unlink the temporary file.
  fd_ = -1;
  if (closed != 0) return fail(errno);
  if (::rename(staging_.c_str(), target_.c_str()) != 0) return fail(errno);
  // Once the rename has succeeded, staging_ is cleared so that abandon() and the destructor never
  // unlink the file now held under the target's name.
  staging_.clear();
  // The file is whole under its name; should the folder's entry not reach
  // the disk, only a power cut could still lose it, so this is not a failure.
  (void)syncDirectory(target_.has_parent_path() ? target_.parent_path() : ".");
  return Status::ok();
}

void StagedFile::abandon() {
  // abandon() can be called again safely. After commit() or an earlier abandon(), fd_ is -1 and
  // staging_ is empty, so it does nothing.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!staging_.empty()) ::unlink(staging_.c_str());
  staging_.clear();
}

std::string timestamp() {
  // localtime_r writes into a local struct tm. The 17 characters of the formatted text and its
  // terminating NUL fit in 32 bytes, and the fixed-width fields sort as text in time order.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d-%H%M%S", &local);
  return text;
}

}  // namespace fin::durable
