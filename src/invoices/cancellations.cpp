// SPDX-License-Identifier: GPL-3.0-or-later
#include "invoices/cancellations.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "invoices/cfdi.h"

namespace fin::invoices {
namespace {

constexpr std::string_view kSeparators = ",;\t|~";
constexpr size_t kMaxToldLines = 1000;  // lines told as skipped; the rest only counted

std::string_view trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The cells of one line; a cell may be quoted, with doubled quotes inside.
std::vector<std::string> cellsOf(std::string_view line, char separator) {
  std::vector<std::string> cells(1);
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        cells.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        cells.back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == separator) {
      cells.emplace_back();
    } else {
      cells.back() += c;
    }
  }
  for (std::string& cell : cells) cell = std::string(trimmed(cell));
  return cells;
}

bool isUuidHeading(std::string_view cell) {
  const std::string name = lowered(cell);
  return name == "uuid" || name == "folio fiscal" || name == "foliofiscal";
}

bool isStatusHeading(std::string_view cell) {
  const std::string name = lowered(cell);
  return name == "estatus" || name == "estado" || name == "status";
}

// Feeds the list line by line and keeps what it found.
class ListReader {
 public:
  void addLine(std::string_view line) {
    ++lineNumber_;
    if (lineNumber_ == 1 && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = trimmed(line);
    if (line.empty() || !list_.refusal.empty()) return;
    if (shape_ == Shape::Undecided && decideShape(line)) return;
    if (shape_ == Shape::Plain) addUuid(line);
    else if (shape_ == Shape::Table) addRow(line);
  }

  void refuse(std::string reason) {
    list_.refusal = std::move(reason);
    list_.uuids.clear();
  }

  CancelledUuids finish() {
    if (untold_ > 0) list_.skipped.push_back("y " + std::to_string(untold_) + " líneas más que no dan un UUID");
    return std::move(list_);
  }

 private:
  enum class Shape : uint8_t { Undecided, Plain, Table };

  // Settles the list's shape from its first line; true when that line was
  // a heading, so that it gives no UUID.
  bool decideShape(std::string_view line) {
    const size_t at = line.find_first_of(kSeparators);
    if (at == std::string_view::npos) {
      shape_ = Shape::Plain;
      return isUuidHeading(line);
    }
    separator_ = line[at];
    const std::vector<std::string> headings = cellsOf(line, separator_);
    const auto uuid = std::find_if(headings.begin(), headings.end(), isUuidHeading);
    if (uuid == headings.end()) {
      refuse("La lista no tiene una columna «UUID» ni «Folio fiscal» en su primera línea");
      return true;
    }
    uuidColumn_ = static_cast<size_t>(uuid - headings.begin());
    const auto status = std::find_if(headings.begin(), headings.end(), isStatusHeading);
    if (status != headings.end()) statusColumn_ = static_cast<size_t>(status - headings.begin());
    shape_ = Shape::Table;
    return true;
  }

  void skip(std::string reason) {
    if (list_.skipped.size() < kMaxToldLines) list_.skipped.push_back("línea " + std::to_string(lineNumber_) + ": " + reason);
    else ++untold_;
  }

  void addUuid(std::string_view text) {
    if (const std::optional<std::string> uuid = normalisedUuid(text)) list_.uuids.insert(*uuid);
    else skip("«" + std::string(text) + "» no es un UUID");
  }

  void addRow(std::string_view line) {
    const std::vector<std::string> cells = cellsOf(line, separator_);
    if (uuidColumn_ >= cells.size()) {
      skip("no llega a la columna del UUID");
      return;
    }
    if (statusColumn_) {
      const std::string status = *statusColumn_ < cells.size() ? lowered(cells[*statusColumn_]) : std::string();
      if (status == "1" || status == "vigente") return;
      if (status != "0" && status != "cancelado" && status != "cancelada") {
        skip("el estatus «" + status + "» no dice si está cancelado");
        return;
      }
    }
    addUuid(cells[uuidColumn_]);
  }

  CancelledUuids list_;
  Shape shape_ = Shape::Undecided;
  char separator_ = ',';
  size_t uuidColumn_ = 0;
  std::optional<size_t> statusColumn_;
  int64_t lineNumber_ = 0;
  int64_t untold_ = 0;
};

// Feeds every complete line of `text` and returns what is left after the last.
std::string_view feedLines(ListReader& reader, std::string_view text) {
  for (size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n')) {
    reader.addLine(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  return text;
}

}  // namespace

bool CancelledUuids::contains(std::string_view uuid) const {
  const std::optional<std::string> normal = normalisedUuid(uuid);
  return normal && uuids.contains(*normal);
}

CancelledUuids readCancellationList(std::string_view text) {
  ListReader reader;
  const std::string_view rest = feedLines(reader, text);
  reader.addLine(rest);
  return reader.finish();
}

CancelledUuids readCancellationFile(const std::string& path) {
  ListReader reader;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    reader.refuse(errno == ENOENT ? "No existe el archivo de la lista de cancelados"
                                  : "No se puede abrir la lista de cancelados (error " + std::to_string(errno) + ")");
    return reader.finish();
  }
  std::string buffer;
  char chunk[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      reader.refuse("No se puede leer la lista de cancelados (error " + std::to_string(errno) + ")");
      break;
    }
    if (got == 0) {
      reader.addLine(buffer);
      break;
    }
    buffer.append(chunk, static_cast<size_t>(got));
    buffer.erase(0, buffer.size() - feedLines(reader, buffer).size());
    if (buffer.size() > kMaxListLineBytes) {
      reader.refuse("La lista de cancelados tiene una línea de más de " + std::to_string(kMaxListLineBytes / 1024) +
                    " KiB: no es una lista");
      break;
    }
  }
  ::close(fd);
  return reader.finish();
}

}  // namespace fin::invoices
