// SPDX-License-Identifier: GPL-3.0-or-later
#include "einvoices/kept_xml.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "data/recovery/backup.h"
#include "data/recovery/durable_file.h"
#include "invoices/cfdi.h"

namespace fin::einvoices {

namespace {

Status failure(const std::filesystem::path& path, int errnum) {
  return Status::error(Code::Failed, path.string() + ": " + durable::failureReason(errnum));
}

// Makes each missing folder of `relative` under `root`, 0700.
Status makeFolders(const std::filesystem::path& root, const std::filesystem::path& relative) {
  // Each level is made in turn and an existing folder is accepted, so a relative path of three
  // levels makes up to three folders.
  std::filesystem::path at = root;
  for (const auto& part : relative) {
    at /= part;
    if (::mkdir(at.c_str(), 0700) != 0 && errno != EEXIST) return failure(at, errno);
  }
  return Status::ok();
}

}  // namespace

std::string keptPath(std::string_view uuid, Date date) {
  char folder[32];
  // The year is padded to four digits and the month to two, as in "/YYYY/MM/".
  std::snprintf(folder, sizeof folder, "/%04d/%02d/", date.year(), date.month());
  return std::string(backup::kInvoiceFolder) + folder + std::string(uuid) + ".xml";
}

Status writeKeptFile(const std::filesystem::path& dataDir, const std::string& relative, std::string_view bytes) {
  const std::filesystem::path target = dataDir / relative;
  FIN_RETURN_IF_ERROR(makeFolders(dataDir, std::filesystem::path(relative).parent_path()));
  // The process ID in the staging name keeps two processes from writing to the same temporary
  // file.
  const std::filesystem::path staging = target.string() + ".escribiendo-" + std::to_string(::getpid());
  // O_NOFOLLOW refuses a link at the staging name, and O_TRUNC empties a file left there by an
  // earlier attempt.
  const int fd = ::open(staging.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return failure(staging, errno);
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write that returns 0 bytes is treated as EIO, so the loop cannot spin without progress.
    if (n <= 0) {
      const int code = n < 0 ? errno : EIO;
      ::close(fd);
      ::unlink(staging.c_str());
      return failure(target, code);
    }
    done += static_cast<size_t>(n);
  }
  // The rename replaces any file already at the target in one step, so readers see either the old
  // bytes or the new ones.
  if (::close(fd) != 0 || std::rename(staging.c_str(), target.c_str()) != 0) {
    const int code = errno;
    ::unlink(staging.c_str());
    return failure(target, code);
  }
  return Status::ok();
}

Status syncKeptFiles(const std::filesystem::path& dataDir) {
  const std::filesystem::path folder = dataDir / backup::kInvoiceFolder;
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // If the folder does not exist, no file was written, so there is nothing to sync.
  if (fd < 0) return errno == ENOENT ? Status::ok() : failure(folder, errno);
  // One flush of the file system writes every file and name of the import at once.
  const int result = ::syncfs(fd);
  const int code = errno;
  ::close(fd);
  return result == 0 ? Status::ok() : failure(folder, code);
}

void removeKeptFile(const std::filesystem::path& dataDir, const std::string& relative) {
  std::error_code ignored;  // a file left behind only takes room; its UUID names no record any more
  std::filesystem::remove(dataDir / relative, ignored);
}

Status readKeptFile(const std::filesystem::path& dataDir, const std::string& relative, std::string& bytes) {
  const std::filesystem::path path = dataDir / relative;
  std::error_code error;
  // An empty relative path is treated as a missing file.
  if (relative.empty() || !std::filesystem::is_regular_file(path, error))
    return Status::error(Code::NotFound, "no está el archivo " + path.string());
  const auto size = std::filesystem::file_size(path, error);
  // A file larger than kMaxCfdiBytes is refused before it is read.
  if (error || size > invoices::kMaxCfdiBytes) return Status::error(Code::Failed, "no se puede leer " + path.string());
  std::ifstream in(path, std::ios::binary);
  std::ostringstream read;
  read << in.rdbuf();
  if (!in && !in.eof()) return Status::error(Code::Failed, "no se puede leer " + path.string());
  bytes = read.str();
  return Status::ok();
}

}  // namespace fin::einvoices
