// SPDX-License-Identifier: GPL-3.0-or-later
#include "invoices/invoice_source.h"

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>

namespace fin::invoices {
namespace fs = std::filesystem;
namespace {

constexpr size_t kChunk = 64 * 1024;

// "10 MiB" for a whole number of mebibytes, else the bytes.
std::string sizeText(uint64_t bytes) {
  if (bytes % (1 << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

bool endsWithNoCase(std::string_view name, std::string_view suffix) {
  if (name.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), name.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                    [](char wanted, char c) { return std::tolower(static_cast<unsigned char>(c)) == wanted; });
}

std::string systemReason(int error) {
  switch (error) {
    case ENOENT: return "no existe";
    case EACCES:
    case EPERM: return "no hay permiso para leerlo";
    case EISDIR: return "es una carpeta";
    default: return "el sistema no lo deja leer (error " + std::to_string(error) + ")";
  }
}

std::string zipReason(int code) {
  switch (code) {
    case ZIP_ER_NOZIP: return "no es un archivo ZIP";
    case ZIP_ER_INCONS:
    case ZIP_ER_EOF:
    case ZIP_ER_SEEK: return "el archivo ZIP está dañado o incompleto";
    case ZIP_ER_CRC: return "su contenido está dañado (la suma de control no coincide)";
    case ZIP_ER_COMPRESSED_DATA:
    case ZIP_ER_ZLIB: return "su contenido comprimido está dañado";
    case ZIP_ER_COMPNOTSUPP: return "usa una compresión que no se puede leer";
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD: return "está cifrado";
    case ZIP_ER_MULTIDISK: return "es un ZIP de varios discos";
    case ZIP_ER_NOENT: return "no existe";
    case ZIP_ER_OPEN:
    case ZIP_ER_READ: return "no se puede leer";
    case ZIP_ER_MEMORY: return "no hay memoria para leerlo";
    default: return "no se puede leer (error de ZIP " + std::to_string(code) + ")";
  }
}

void clear(XmlFile& out) {
  out.path.clear();
  out.member.clear();
  out.bytes.clear();
  out.refusal.clear();
}

// A zip is told by its first bytes ("PK" and a record's mark) or by its name.
bool looksLikeZip(const std::string& path) {
  if (endsWithNoCase(path, ".zip")) return true;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char head[4] = {};
  const ssize_t got = ::read(fd, head, sizeof head);
  ::close(fd);
  return got == 4 && head[0] == 'P' && head[1] == 'K' && (head[2] == 3 || head[2] == 5) && (head[3] == 4 || head[3] == 6);
}

}  // namespace

bool looksLikeInvoices(const std::string& path) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) return true;
  if (looksLikeZip(path)) {
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (!archive) return false;
    bool xml = false;
    bool sheet = false;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
      const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
      if (!name) continue;
      xml = xml || endsWithNoCase(name, ".xml");
      sheet = sheet || std::string_view(name).starts_with("xl/");
    }
    zip_discard(archive);
    return xml && !sheet;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::string head(64 * 1024, '\0');
  const ssize_t got = ::read(fd, head.data(), head.size());
  ::close(fd);
  return got > 0 && head.substr(0, static_cast<size_t>(got)).find("http://www.sat.gob.mx/") != std::string::npos;
}

std::string XmlFile::displayName() const { return member.empty() ? path : path + " › " + member; }

struct InvoiceSource::OpenZip {
  zip_t* archive = nullptr;
  std::string path;
  zip_int64_t next = 0;
  zip_int64_t count = 0;
  uint64_t inflated = 0;  // bytes inflated so far, all members

  ~OpenZip() {
    if (archive) zip_discard(archive);
  }
};

InvoiceSource::InvoiceSource(std::vector<std::string> paths, SourceLimits limits) : limits_(limits) {
  for (std::string& path : paths) pending_.push_back({.path = std::move(path), .kind = Pending::Kind::Given, .reason = {}});
}

InvoiceSource::~InvoiceSource() = default;

bool InvoiceSource::next(XmlFile& out) {
  clear(out);
  for (;;) {
    if (zip_ && nextFromZip(out)) return true;
    zip_.reset();
    if (pending_.empty()) return false;
    const Pending item = std::move(pending_.front());
    pending_.pop_front();
    std::error_code error;
    if (item.kind == Pending::Kind::Unreadable) {
      out.path = item.path;
      out.refusal = item.reason;
      return true;
    }
    if (item.kind == Pending::Kind::InFolder) {
      readFile(item.path, out);
      return true;
    }
    if (fs::is_directory(item.path, error)) {
      expandFolder(item.path);
    } else if (looksLikeZip(item.path)) {
      if (openZip(item.path, out)) return true;
    } else {
      readFile(item.path, out);
      return true;
    }
  }
}

void InvoiceSource::readFile(const std::string& path, XmlFile& out) {
  out.path = path;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    out.refusal = "No se puede abrir el archivo: " + systemReason(errno);
    return;
  }
  // Read up to one byte past the cap, so that a file that grows is still caught.
  for (;;) {
    const size_t room = std::min(kChunk, limits_.maxXmlBytes + 1 - out.bytes.size());
    const size_t before = out.bytes.size();
    out.bytes.resize(before + room);
    const ssize_t got = ::read(fd, out.bytes.data() + before, room);
    if (got < 0 && errno == EINTR) {
      out.bytes.resize(before);
      continue;
    }
    out.bytes.resize(before + static_cast<size_t>(std::max<ssize_t>(got, 0)));
    if (got < 0) out.refusal = "No se puede leer el archivo: " + systemReason(errno);
    if (got <= 0 || out.bytes.size() > limits_.maxXmlBytes) break;
  }
  ::close(fd);
  if (out.refusal.empty() && out.bytes.size() > limits_.maxXmlBytes)
    out.refusal = "El archivo tiene más de " + sizeText(limits_.maxXmlBytes) + ": no es un CFDI";
  if (!out.refusal.empty()) out.bytes.clear();
}

// Walks the folder by hand rather than with recursive_directory_iterator,
// which ends at the first subfolder it cannot read: here such a subfolder
// becomes one refused entry and the walk goes on.
void InvoiceSource::expandFolder(const std::string& path) {
  std::vector<Pending> found;
  std::vector<fs::path> folders{fs::path(path)};
  while (!folders.empty()) {
    const fs::path folder = std::move(folders.back());
    folders.pop_back();
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
      std::error_code typeError;
      if (entries->is_symlink(typeError) && entries->is_directory(typeError)) continue;  // never followed
      if (entries->is_directory(typeError))
        folders.push_back(entries->path());
      else if (entries->is_regular_file(typeError) && endsWithNoCase(entries->path().filename().string(), ".xml"))
        found.push_back({.path = entries->path().string(), .kind = Pending::Kind::InFolder, .reason = {}});
    }
    if (error)
      found.push_back({.path = folder.string(), .kind = Pending::Kind::Unreadable,
                       .reason = "No se puede leer la carpeta: " + systemReason(error.value())});
  }
  std::sort(found.begin(), found.end(), [](const Pending& a, const Pending& b) { return a.path < b.path; });
  for (auto it = found.rbegin(); it != found.rend(); ++it) pending_.push_front(std::move(*it));
}

bool InvoiceSource::openZip(const std::string& path, XmlFile& out) {
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (!archive) {
    out.path = path;
    out.refusal = "No se puede abrir el ZIP: " + (code == ZIP_ER_OPEN || code == ZIP_ER_READ
                                                      ? systemReason(errno)
                                                      : zipReason(code));
    return true;
  }
  zip_ = std::make_unique<OpenZip>();
  zip_->archive = archive;
  zip_->path = path;
  zip_->count = zip_get_num_entries(archive, 0);
  return false;
}

bool InvoiceSource::nextFromZip(XmlFile& out) {
  OpenZip& zip = *zip_;
  while (zip.next < zip.count) {
    const zip_int64_t index = zip.next++;
    zip_stat_t stat;
    zip_stat_init(&stat);
    out.path = zip.path;
    if (zip_stat_index(zip.archive, static_cast<zip_uint64_t>(index), 0, &stat) != 0) {
      out.member = "#" + std::to_string(index + 1);
      out.refusal = "El miembro del ZIP no se puede leer: " + zipReason(zip_error_code_zip(zip_get_error(zip.archive)));
      return true;
    }
    out.member = (stat.valid & ZIP_STAT_NAME) && stat.name ? stat.name : "#" + std::to_string(index + 1);
    if (out.member.ends_with('/')) continue;  // a folder inside the zip
    if (!endsWithNoCase(out.member, ".xml")) {
      out.refusal = "No es un archivo XML: se deja de lado";
      return true;
    }
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE) {
      out.refusal = "Está cifrado: no se puede leer";
      return true;
    }
    const uint64_t declared = (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0;
    if (declared > limits_.maxXmlBytes) {
      out.refusal = "Descomprimido tendría más de " + sizeText(limits_.maxXmlBytes) + ": no es un CFDI";
      return true;
    }
    if (zip.inflated + declared > limits_.maxZipBytes) {
      out.member.clear();
      out.refusal = "Los miembros restantes del ZIP no se leen: descomprimido tendría más de " +
                    sizeText(limits_.maxZipBytes);
      zip.next = zip.count;
      return true;
    }
    inflateMember(zip, index, declared, out);
    return true;
  }
  return false;
}

void InvoiceSource::inflateMember(OpenZip& zip, int64_t index, uint64_t declared, XmlFile& out) {
  zip_file_t* member = zip_fopen_index(zip.archive, static_cast<zip_uint64_t>(index), 0);
  if (!member) {
    out.refusal = "No se puede leer del ZIP: " + zipReason(zip_error_code_zip(zip_get_error(zip.archive)));
    return;
  }
  out.bytes.reserve(static_cast<size_t>(declared));
  // Read up to one byte past the cap: the sizes a zip declares may lie.
  for (;;) {
    const size_t room = std::min(kChunk, limits_.maxXmlBytes + 1 - out.bytes.size());
    const size_t before = out.bytes.size();
    out.bytes.resize(before + room);
    const zip_int64_t got = zip_fread(member, out.bytes.data() + before, room);
    out.bytes.resize(before + static_cast<size_t>(std::max<zip_int64_t>(got, 0)));
    if (got < 0) out.refusal = "No se puede leer del ZIP: " + zipReason(zip_error_code_zip(zip_file_get_error(member)));
    if (got <= 0 || out.bytes.size() > limits_.maxXmlBytes) break;
  }
  zip_fclose(member);
  zip.inflated += out.bytes.size();
  if (out.refusal.empty() && out.bytes.size() > limits_.maxXmlBytes)
    out.refusal = "Descomprimido tiene más de " + sizeText(limits_.maxXmlBytes) + ": no es un CFDI";
  if (!out.refusal.empty()) out.bytes.clear();
}

}  // namespace fin::invoices
