// SPDX-License-Identifier: GPL-3.0-or-later
#include "statements/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace fin::statements {
namespace {

// The reason for an error number, in Spanish for the ones a user meets.
std::string reason(int error) {
  switch (error) {
    case ENOENT: return "no existe";
    case EACCES:
    case EPERM: return "no tiene permiso para leerlo";
    case EISDIR: return "es una carpeta, no un archivo";
    case ENAMETOOLONG: return "el nombre es demasiado largo";
    case ENOTDIR: return "una parte de la ruta no es una carpeta";
    case ELOOP: return "la ruta tiene demasiados enlaces";
    case EIO: return "error de lectura del disco";
    default: return std::strerror(error);
  }
}

}  // namespace

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

void InputFile::fail(const char* doing, int error) {
  failure_ = std::string("No se puede ") + doing + " el archivo «" + name_ + "»: " + reason(error) + ".";
}

bool InputFile::open(const std::string& path) {
  name_ = std::filesystem::path(path).filename().string();
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) {
    fail("abrir", errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    fail("abrir", errno);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    fail("abrir", EISDIR);
    return false;
  }
  size_ = static_cast<int64_t>(st.st_size);
  return true;
}

int64_t InputFile::read(char* into, size_t capacity) {
  for (;;) {
    const ssize_t got = ::read(fd_, into, capacity);
    if (got >= 0) return got;
    if (errno == EINTR) continue;
    fail("leer", errno);
    return -1;
  }
}

bool InputFile::seek(int64_t offset) {
  if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
    fail("leer", errno);
    return false;
  }
  return true;
}

}  // namespace fin::statements
