// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/data_directory.h"

#include <stdlib.h>
#include <unistd.h>

#include <QStandardPaths>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <QString>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <vector>

#include "data/recovery/backup.h"
#include "data/store/connection.h"
#include "data/schema/tables.h"

namespace fin::app {
namespace {

std::string systemReason(int code) { return std::string(std::strerror(code)) + " (" + std::to_string(code) + ")"; }

// The text of an argument for a message: its bytes outside ASCII as \xNN.
std::string printable(const char* raw) {
  std::string out;
  for (const char* p = raw; *p; ++p) {
    const auto byte = static_cast<unsigned char>(*p);
    if (byte >= 0x20 && byte < 0x7F) {
      out.push_back(*p);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    }
  }
  return out;
}

// Whether a file can be created and written in `dir`: a new file with a
// name of its own (mkstemp creates it exclusively, so a link there is never
// followed), removed at once.
std::optional<std::string> probeWriting(const std::filesystem::path& dir, int& code) {
  code = 0;
  std::string probe = (dir / ".finanzas-escritura-XXXXXX").string();
  const int fd = mkstemp(probe.data());
  if (fd < 0) {
    code = errno;
    return systemReason(code);
  }
  const bool written = ::write(fd, "x", 1) == 1;
  code = written ? 0 : errno;
  ::close(fd);
  ::unlink(probe.c_str());
  if (!written) return systemReason(code);
  return std::nullopt;
}

// No room left for a new file (or the user's share of the disk used up).
bool noRoom(int code) { return code == ENOSPC || code == EDQUOT || code == EFBIG; }

}  // namespace

void keepNewFilesPrivate() { umask(S_IRWXG | S_IRWXO); }

namespace {

// Takes group and other rights from the entry `name` of the directory `at`
// (opened without following a link), and, for a folder, from what it holds.
std::optional<std::string> makePrivate(int at, const char* name, const std::string& shown) {
  const int fd = ::openat(at, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno == ELOOP ? std::nullopt : std::optional(shown + ": " + std::strerror(errno));  // a link
  struct stat st {};
  std::optional<std::string> failed;
  if (::fstat(fd, &st) != 0) failed = shown + ": " + std::strerror(errno);
  const bool folder = S_ISDIR(st.st_mode);
  if (!failed && (S_ISREG(st.st_mode) || folder) && (st.st_mode & (S_IRWXG | S_IRWXO)) != 0 &&
      ::fchmod(fd, folder ? S_IRWXU : (S_IRUSR | S_IWUSR)) != 0)
    failed = shown + ": " + std::strerror(errno);
  if (!failed && folder) {
    if (DIR* entries = ::fdopendir(::dup(fd))) {
      while (dirent* e = ::readdir(entries)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        if (auto f = makePrivate(fd, e->d_name, shown + "/" + e->d_name); f && !failed) failed = f;
      }
      ::closedir(entries);
    }
  }
  ::close(fd);
  return failed;
}

}  // namespace

// Whether `name` is one of the program's own in its data directory: a data
// file and what goes beside it (its log, a repair's copy...), kovar.INI and
// the backups. Anything else the user keeps there is left as it is.
bool programsOwn(const std::string& name) {
  if (name == "kovar.INI" || name == backup::kFolder) return true;
  for (const TableDef& t : allTables())
    if (name.starts_with(std::string(t.diskName))) return true;
  return false;
}

std::optional<std::string> makeExistingFilesPrivate(const std::filesystem::path& dir) {
  std::optional<std::string> failed;
  auto note = [&](std::optional<std::string> f) {
    if (f && !failed) failed = std::move(f);
  };
  const int at = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (at < 0) return dir.string() + ": " + std::strerror(errno);
  struct stat st {};
  if (::fstat(at, &st) == 0 && (st.st_mode & (S_IRWXG | S_IRWXO)) != 0 && ::fchmod(at, S_IRWXU) != 0)
    note(dir.string() + ": " + std::strerror(errno));
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = e.path().filename().string();
    if (programsOwn(name)) note(makePrivate(at, name.c_str(), e.path().string()));
  }
  ::close(at);
  return failed;
}

std::filesystem::path defaultDataDirectory() {
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  return std::filesystem::path(base.toStdString()) / "finanzas";
}

std::optional<std::string> prepareDataDirectory(const std::filesystem::path& dir, bool* diskFull) {
  if (diskFull) *diskFull = false;
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::weakly_canonical(std::filesystem::absolute(dir, ec), ec);
  if (absolute.native().size() > Connection::maxDirectoryPath())
    return "La ruta tiene " + std::to_string(absolute.native().size()) + " caracteres; la base de datos admite " +
           std::to_string(Connection::maxDirectoryPath()) + " (36)";
  // The components that do not exist yet, so that a failure can take them away again.
  std::vector<std::filesystem::path> created;
  for (std::filesystem::path p = std::filesystem::absolute(dir, ec); !p.empty() && !std::filesystem::exists(p, ec);
       p = p.parent_path()) {
    created.push_back(p);
    if (p == p.parent_path()) break;
  }
  auto undo = [&] {
    std::error_code ignored;
    for (const auto& p : created) std::filesystem::remove(p, ignored);  // innermost first; only empty ones go
  };
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    undo();
    return ec.message() + " (" + std::to_string(ec.value()) + ")";
  }
  if (!std::filesystem::is_directory(dir, ec)) {
    undo();
    return "No es un directorio (20)";
  }
  int code = 0;
  if (auto refused = probeWriting(dir, code)) {
    if (noRoom(code) && created.empty() && diskFull) {  // its books can still be read
      *diskFull = true;
      return std::nullopt;
    }
    undo();
    return refused;
  }
  return std::nullopt;
}

std::optional<std::string> argumentsOutsideLocale(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    const QByteArray raw(argv[i]);
    if (QString::fromLocal8Bit(raw).toLocal8Bit() == raw) continue;
    return "El argumento \"" + printable(argv[i]) +
           "\" no es texto válido en la codificación del sistema, y el programa no usará otro en su lugar. "
           "Indique un directorio cuyo nombre sea texto válido (por ejemplo, renómbrelo).";
  }
  return std::nullopt;
}

}  // namespace fin::app
