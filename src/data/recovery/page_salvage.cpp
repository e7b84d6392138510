// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/recovery/page_salvage.h"

#include <algorithm>
#include <optional>
#include <span>

namespace fin::pages {
namespace {

constexpr size_t kHeaderSize = 100;       // the database header, at the start of page 1
constexpr uint8_t kLeafTablePage = 0x0D;
constexpr uint8_t kInteriorTablePage = 0x05;
constexpr size_t kLeafHeaderSize = 8;      // a leaf page's b-tree header
constexpr size_t kInteriorHeaderSize = 12; // an interior page's: a leaf's and the right-most child
constexpr uint32_t kUtf8 = 1;             // text encoding, header offset 56

uint32_t bigEndian(const uint8_t* p, size_t n) {
  uint32_t v = 0;
  for (size_t i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}

// Bytes being read, with the position of the next one; every read checks
// that it stays inside them.
class Cursor {
 public:
  explicit Cursor(std::span<const uint8_t> bytes, size_t at = 0) : bytes_(bytes), at_(at) {}
  size_t at() const { return at_; }
  size_t left() const { return at_ <= bytes_.size() ? bytes_.size() - at_ : 0; }

  // A varint: 1 to 9 bytes, seven bits of each of the first eight, all of the ninth.
  std::optional<uint64_t> varint() {
    uint64_t v = 0;
    for (int i = 0; i < 9; ++i) {
      if (left() == 0) return std::nullopt;
      const uint8_t b = bytes_[at_++];
      if (i == 8) return (v << 8) | b;
      v = (v << 7) | (b & 0x7F);
      if (!(b & 0x80)) return v;
    }
    return std::nullopt;  // not reached
  }
  std::optional<std::span<const uint8_t>> take(size_t n) {
    if (n > left()) return std::nullopt;
    const auto part = bytes_.subspan(at_, n);
    at_ += n;
    return part;
  }

 private:
  std::span<const uint8_t> bytes_;
  size_t at_;
};

// A value from its serial type and its bytes; nullopt for a reserved type.
std::optional<Value> decodeValue(uint64_t type, std::span<const uint8_t> body) {
  Value v;
  if (type == 0) return v;
  if (type >= 1 && type <= 6) {
    uint64_t u = 0;
    for (uint8_t b : body) u = (u << 8) | b;
    const unsigned bits = static_cast<unsigned>(body.size()) * 8;
    if (bits < 64 && (u >> (bits - 1)) & 1) u |= ~uint64_t{0} << bits;  // the sign of a short integer
    v.kind = Value::Kind::Integer;
    v.integer = static_cast<int64_t>(u);
    return v;
  }
  if (type == 7) {  // a float: its bytes are kept, the caller refuses it anyway
    v.kind = Value::Kind::Real;
    v.bytes.assign(body.begin(), body.end());
    return v;
  }
  if (type == 8 || type == 9) {
    v.kind = Value::Kind::Integer;
    v.integer = type == 9 ? 1 : 0;
    return v;
  }
  if (type < 12) return std::nullopt;  // 10 and 11 are reserved
  v.kind = type % 2 ? Value::Kind::Text : Value::Kind::Blob;
  v.bytes.assign(body.begin(), body.end());
  return v;
}

size_t bodySize(uint64_t type) {
  static constexpr size_t kIntegerSizes[] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0, 0, 0};
  if (type < 12) return kIntegerSizes[type];
  return static_cast<size_t>((type - 12) / 2);
}

// The values of a record: its header (its own size, then one serial type per
// column) and the bodies that follow. nullopt when the record is not whole.
std::optional<std::vector<Value>> decodeRecord(std::span<const uint8_t> payload) {
  Cursor header(payload);
  const auto headerSize = header.varint();
  if (!headerSize || *headerSize < header.at() || *headerSize > payload.size()) return std::nullopt;
  Cursor body(payload, static_cast<size_t>(*headerSize));
  std::vector<Value> values;
  while (header.at() < *headerSize) {
    const auto type = header.varint();
    if (!type || header.at() > *headerSize) return std::nullopt;
    if (*type > payload.size() * 2 + 13) return std::nullopt;  // longer than the record itself
    const auto bytes = body.take(bodySize(*type));
    if (!bytes) return std::nullopt;
    auto value = decodeValue(*type, *bytes);
    if (!value) return std::nullopt;
    values.push_back(std::move(*value));
  }
  if (body.left() != 0) return std::nullopt;  // bytes no column accounts for
  return values;
}

class FileReader {
 public:
  FileReader(const FileImage& file, uint32_t pageSize, uint32_t usable, uint32_t pageCount)
      : file_(file), pageSize_(pageSize), usable_(usable), pageCount_(pageCount) {}

  uint32_t pageCount() const { return pageCount_; }
  uint32_t usable() const { return usable_; }

  // Page `n` (from 1), whole; empty when it cannot be read.
  std::vector<uint8_t> page(uint32_t n) const {
    std::vector<uint8_t> bytes(pageSize_);
    if (n == 0 || n > pageCount_ || !file_.read(uint64_t{n - 1} * pageSize_, bytes)) return {};
    return bytes;
  }

 private:
  const FileImage& file_;
  uint32_t pageSize_;
  uint32_t usable_;
  uint32_t pageCount_;
};

// The pages on the freelist: trunk pages (the next trunk, a count, leaf
// page numbers) and their leaves. A damaged list ends where it stops making
// sense; what it named until then is still free.
std::vector<bool> freePages(const FileReader& reader, uint32_t firstTrunk) {
  std::vector<bool> free(reader.pageCount() + size_t{1}, false);
  for (uint32_t trunk = firstTrunk; trunk != 0 && trunk <= reader.pageCount() && !free[trunk];) {
    free[trunk] = true;
    const std::vector<uint8_t> bytes = reader.page(trunk);
    if (bytes.size() < 8) break;
    const uint32_t leaves = std::min<uint32_t>(bigEndian(&bytes[4], 4), (reader.usable() - 8) / 4);
    for (uint32_t i = 0; i < leaves; ++i) {
      const uint32_t leaf = bigEndian(&bytes[8 + 4 * i], 4);
      if (leaf != 0 && leaf <= reader.pageCount()) free[leaf] = true;
    }
    trunk = bigEndian(&bytes[0], 4);
  }
  return free;
}

// The payload of a cell: its local bytes and, when it does not fit in the
// page, the rest from its chain of overflow pages (a next page number, then
// content). nullopt when the chain leaves the file, loops or ends too soon.
std::optional<std::string> payloadOf(const FileReader& reader, const std::vector<bool>& free,
                                     Cursor& cell, uint64_t size) {
  const uint64_t usable = reader.usable();
  const uint64_t maxLocal = usable - 35;
  const uint64_t minLocal = (usable - 12) * 32 / 255 - 23;
  uint64_t local = size;
  if (size > maxLocal) {
    const uint64_t k = minLocal + (size - minLocal) % (usable - 4);
    local = k <= maxLocal ? k : minLocal;
  }
  const auto here = cell.take(static_cast<size_t>(local));
  if (!here) return std::nullopt;
  std::string payload(here->begin(), here->end());
  if (local == size) return payload;
  const auto next = cell.take(4);
  if (!next) return std::nullopt;
  uint32_t page = bigEndian(next->data(), 4);
  // A chain is never longer than the pages the payload needs.
  for (uint64_t hops = 0; payload.size() < size; ++hops) {
    if (page == 0 || page > reader.pageCount() || free[page] || hops > size / (usable - 4) + 1) return std::nullopt;
    const std::vector<uint8_t> bytes = reader.page(page);
    if (bytes.empty()) return std::nullopt;
    const size_t part = static_cast<size_t>(std::min<uint64_t>(usable - 4, size - payload.size()));
    payload.append(bytes.begin() + 4, bytes.begin() + 4 + static_cast<std::ptrdiff_t>(part));
    page = bigEndian(bytes.data(), 4);
  }
  return payload;
}

// The row of the cell at `offset` of a leaf table page; nullopt when it cannot be read.
std::optional<Row> cellRow(const FileReader& reader, const std::vector<bool>& free, std::span<const uint8_t> usable,
                           size_t offset) {
  Cursor cell(usable, offset);
  const auto size = cell.varint();
  const auto rowid = cell.varint();
  if (!size || !rowid || *size > (uint64_t{1} << 31)) return std::nullopt;
  const auto payload = payloadOf(reader, free, cell, *size);
  if (!payload) return std::nullopt;
  auto values = decodeRecord(std::span(reinterpret_cast<const uint8_t*>(payload->data()), payload->size()));
  if (!values) return std::nullopt;
  return Row{static_cast<int64_t>(*rowid), std::move(*values)};
}

// The rows of one page, if it is a leaf table page. False when the visitor ended the scan.
bool visitLeaf(const FileReader& reader, const std::vector<bool>& free, uint32_t n, const RowVisitor& visit,
               ScanReport& report) {
  const std::vector<uint8_t> bytes = reader.page(n);
  const size_t start = n == 1 ? kHeaderSize : 0;  // page 1 begins with the database header
  if (bytes.size() < start + kLeafHeaderSize || bytes[start] != kLeafTablePage) return true;
  const std::span<const uint8_t> usable(bytes.data(), reader.usable());
  const uint32_t cells = bigEndian(&bytes[start + 3], 2);
  const size_t pointers = start + kLeafHeaderSize;
  if (pointers + 2 * size_t{cells} > usable.size()) {  // not a leaf page after all: garbage
    return true;
  }
  ++report.leafPages;
  for (uint32_t i = 0; i < cells; ++i) {
    const size_t offset = bigEndian(&bytes[pointers + 2 * i], 2);
    // A cell lies after the pointer array, inside the usable part of the page.
    std::optional<Row> row;
    if (offset >= pointers + 2 * size_t{cells} && offset < usable.size()) row = cellRow(reader, free, usable, offset);
    if (!row) {
      ++report.unreadableCells;
      continue;
    }
    if (!visit(*row)) return false;
  }
  return true;
}

}  // namespace

Status readLayout(const FileImage& file, Layout& layout, uint32_t fallbackPageSize) {
  layout = {};
  uint8_t header[kHeaderSize];
  std::string why;
  uint32_t pageSize = 0;
  uint32_t reserved = 0;
  if (file.size < kHeaderSize || !file.read(0, header)) {
    why = "No se pudo leer la cabecera del archivo (11)";
  } else if (std::string_view(reinterpret_cast<const char*>(header), 16) != std::string_view("SQLite format 3\0", 16)) {
    why = "El archivo no es una base de datos SQLite (26)";
  } else {
    // The page size is a power of two from 512 to 32768, or 1 for 65536.
    const uint32_t rawSize = bigEndian(&header[16], 2);
    pageSize = rawSize == 1 ? 65536 : rawSize;
    reserved = header[20];
    if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0 || pageSize - reserved < 480)
      why = "La cabecera del archivo está dañada (11)";
    else if (bigEndian(&header[56], 4) > kUtf8)
      why = "El archivo no guarda sus textos en UTF-8 (11)";
  }
  if (!why.empty()) {
    if (fallbackPageSize == 0) return Status::error(Code::Failed, why);
    pageSize = fallbackPageSize;
    reserved = 0;
    layout.headerDamaged = true;
  }
  layout.pageSize = pageSize;
  layout.usable = pageSize - reserved;
  // Every whole page of the file is read, also those past the size the
  // header gives (a header that was not written last is not to be trusted).
  layout.pageCount = static_cast<uint32_t>(std::min<uint64_t>(file.size / pageSize, UINT32_MAX - 1));
  layout.firstFreeTrunk = layout.headerDamaged ? 0 : bigEndian(&header[32], 4);
  return Status::ok();
}

Status scanLeafRows(const FileImage& file, const RowVisitor& visit, ScanReport* report, const ScanOptions& options) {
  ScanReport local;
  ScanReport& out = report ? *report : local;
  out = {};
  Layout layout;
  FIN_RETURN_IF_ERROR(readLayout(file, layout, options.fallbackPageSize));
  const FileReader reader(file, layout.pageSize, layout.usable, layout.pageCount);
  const std::vector<bool> free = freePages(reader, layout.firstFreeTrunk);
  out.pages = reader.pageCount();
  out.freePages = std::count(free.begin(), free.end(), true);
  out.headerDamaged = layout.headerDamaged;
  for (uint32_t n = 1; n <= reader.pageCount(); ++n) {
    if (free[n]) continue;
    if (options.onlyPages && (n >= options.onlyPages->size() || !(*options.onlyPages)[n])) continue;
    if (!visitLeaf(reader, free, n, visit, out)) break;
  }
  return Status::ok();
}

std::vector<bool> leavesBelow(const FileImage& file, const Layout& layout, uint32_t root, bool& whole) {
  const FileReader reader(file, layout.pageSize, layout.usable, layout.pageCount);
  std::vector<bool> leaves(reader.pageCount() + size_t{1}, false);
  std::vector<bool> seen(reader.pageCount() + size_t{1}, false);
  whole = true;
  std::vector<uint32_t> pending{root};
  while (!pending.empty()) {
    const uint32_t n = pending.back();
    pending.pop_back();
    if (n == 0 || n > reader.pageCount() || seen[n]) {
      whole = false;  // a child pointer out of the file, or a loop: the page holding it is garbage
      continue;
    }
    seen[n] = true;
    const std::vector<uint8_t> bytes = reader.page(n);
    const size_t start = n == 1 ? kHeaderSize : 0;
    if (bytes.size() < start + kInteriorHeaderSize) {
      whole = false;
      continue;
    }
    if (bytes[start] == kLeafTablePage) {
      leaves[n] = true;
      continue;
    }
    if (bytes[start] != kInteriorTablePage) {
      whole = false;
      continue;
    }
    const uint32_t cells = bigEndian(&bytes[start + 3], 2);
    const size_t pointers = start + kInteriorHeaderSize;
    if (pointers + 2 * size_t{cells} > layout.usable) {
      whole = false;
      continue;
    }
    pending.push_back(bigEndian(&bytes[start + 8], 4));  // the right-most child
    for (uint32_t i = 0; i < cells; ++i) {
      const size_t offset = bigEndian(&bytes[pointers + 2 * i], 2);
      if (offset < pointers + 2 * size_t{cells} || offset + 4 > layout.usable) {
        whole = false;
        continue;
      }
      pending.push_back(bigEndian(&bytes[offset], 4));  // a cell: its left child, then a rowid
    }
  }
  return leaves;
}

}  // namespace fin::pages
