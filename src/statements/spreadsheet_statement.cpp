// SPDX-License-Identifier: GPL-3.0-or-later
#include "statements/spreadsheet_statement.h"

#include <freexl.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "statements/csv_statement.h"
#include "statements/text_encoding.h"
#include "statements/value_parsers.h"
#include "statements/xml_pull.h"

namespace fin::statements {
namespace {

using namespace std::string_view_literals;

// The first bytes of every compound file; looksLikeXls compares a file's head with them, and
// openBook sends any file that starts with them to XlsBook.
constexpr std::string_view kCompoundSignature = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv;
// endCell drops any cell at this column or past it, so a row never grows wider than this, although
// columnOf's three letters can reach column index 18277.
constexpr size_t kMaxColumns = 16384;                 // an .xlsx sheet's width
// readSharedStrings adds up each t element's text plus sizeof(std::string), and fails the book
// once the sum passes this.
constexpr size_t kMaxSharedText = 64 * 1024 * 1024;   // the shared strings a book may hold in memory
// sampleSpreadsheet looks for a header only among rows numbered up to this. The number is the
// sheet's row number, so empty rows above the header still count toward it.
constexpr int64_t kHeaderSearchRows = 100;

// Wraps a name in guillemets for the Spanish failure messages.
std::string quoted(std::string_view text) { return "«" + std::string(text) + "»"; }

std::string fileName(const std::string& path) {
  // Only '/' separates folders here; a path without one is returned whole.
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ---- Cells as text ----

// A number written exactly with a point decimal: a whole number below 2^53
// digit for digit, any other to the 15 significant digits a double holds,
// without an exponent.
std::string numberText(double value) {
  // Infinities and NaN all come out as "NaN".
  if (!std::isfinite(value)) return "NaN";
  char buffer[64];
  // Example: 1234.0 prints "1234". 1e20 is whole but not below 2^53, so it takes the path below
  // and comes out as "1" followed by twenty zeros.
  if (value == std::floor(value) && std::fabs(value) < 9007199254740992.0) {
    std::snprintf(buffer, sizeof buffer, "%.0f", value);
    return buffer;
  }
  // Fourteen digits after the point plus the one before it make 15 significant digits. The
  // mantissa's digits and the exponent are then set out without an exponent.
  std::snprintf(buffer, sizeof buffer, "%.14e", value);  // "-1.23450000000000e+03"
  std::string_view text = buffer;
  const bool negative = text.front() == '-';
  if (negative) text.remove_prefix(1);
  const size_t e = text.find('e');
  std::string digits;
  for (char c : text.substr(0, e)) {
    if (c != '.') digits += c;
  }
  // Example: 0.30000000000000004 prints "3.00000000000000e-01", which gives the digits
  // "300000000000000" and an exponent of -1. Trimming trailing zeros leaves "3".
  const int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out = negative ? "-" : "";
  // Example: 1234.5 leaves the digits "12345" and an exponent of 3, so units is 4 and the result
  // is "1234" + "." + "5".
  if (exponent >= 0) {
    const size_t units = static_cast<size_t>(exponent) + 1;
    // When all the significant digits lie before the point, zeros pad them out to the number of
    // units.
    if (digits.size() <= units) return out + digits + std::string(units - digits.size(), '0');
    return out + digits.substr(0, units) + "." + digits.substr(units);
  }
  // With exponent -1 the trimmed "3" becomes "0.3"; with exponent -3 two zeros follow the "0."
  // before the digits.
  return out + "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
}

std::string dateText(Date date) {
  char buffer[16];
  // Zero-padded so that the text compares and sorts in the order of the dates.
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", date.year(), date.month(), date.day());
  return buffer;
}

// The date a serial names in the book's date system, as "AAAA-MM-DD"; the
// serial 60 of the 1900 system is the 29 February 1900 that never was, and
// the serial 0 its "0 January", both written as such (no date reads them).
// Empty when the serial names no date at all (negative, or past 9999).
std::string serialDate(double serial, bool system1904) {
  // Serials at or past the limit, negative serials and NaN give empty, and endCell then keeps the
  // number's text instead.
  if (!std::isfinite(serial) || serial < 0 || serial >= 2958466) return {};
  // floor drops the time of day: 45000.75 names the same day as 45000.
  const auto day = static_cast<int64_t>(std::floor(serial));
  if (system1904) return dateText(Date::fromDayCount(-24107 + day));  // 1904-01-01 is day 0
  if (day == 0) return "1900-01-00";
  if (day == 60) return "1900-02-29";
  // Serials from 61 on subtract one more day than those below 60, which takes the nonexistent 29
  // February out of the count.
  return dateText(Date::fromDayCount(day < 60 ? -25568 + day : -25569 + day));  // 1899-12-31 + day, or 1899-12-30 + day
}

// True when a number format shows a date: its codes (outside quotes,
// brackets and escapes) have a day or a year.
bool isDateFormat(std::string_view code) {
  // State for the scan: inside a quoted literal, or inside a bracketed section such as a locale or
  // colour tag. Neither can hold a date code.
  bool quoted = false, bracket = false;
  for (size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (quoted) {
      quoted = c != '"';
    } else if (bracket) {
      bracket = c != ']';
    } else if (c == '"') {
      quoted = true;
    } else if (c == '[') {
      bracket = true;
    } else if (c == '\\' || c == '_' || c == '*') {
      // The escape, padding and fill marks use the next character literally, so it is skipped:
      // "_d" is no day.
      ++i;
    } else if (c == 'd' || c == 'D' || c == 'y' || c == 'Y') {
      // Example: "dd/mm/yyyy" and "[$-409]d mmm" are dates, while "0.00\"d\"" and "h:mm" are not.
      return true;
    }
  }
  return false;
}

// Built-in number format ids counted as dates. In readStyles, a custom numFmt with the same id
// replaces this answer.
bool isBuiltInDateFormat(int id) { return (id >= 14 && id <= 17) || id == 22 || (id >= 27 && id <= 36) || (id >= 50 && id <= 58); }

// ---- Compound files: is this one an encrypted book? ----

uint32_t le32(const std::string& bytes, size_t at) {
  // Reading past the end gives all ones, which is at or above the end-of-chain values where the
  // directory walk stops.
  if (at + 4 > bytes.size()) return 0xFFFFFFFF;
  uint32_t v = 0;
  // Little-endian: the byte at `at` is the lowest.
  for (size_t i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
  return v;
}

// True when the compound file's directory names an "EncryptedPackage":
// an .xlsx book encrypted with a password is kept so.
bool compoundFileIsEncrypted(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string header(512, '\0');
  // A file shorter than the header is not taken for an encrypted book.
  if (!in.read(header.data(), 512)) return false;
  const unsigned shift = static_cast<uint8_t>(header[0x1E]) | (static_cast<uint8_t>(header[0x1F]) << 8);
  // The sector shift: 9 gives 512-byte sectors and 12 gives 4096-byte sectors. Any other value
  // ends the check.
  if (shift != 9 && shift != 12) return false;
  const size_t sector = size_t{1} << shift;
  auto readSector = [&](uint32_t n, std::string& into) {
    into.assign(sector, '\0');
    // A failed earlier read leaves failbit set, which would make this seek and read fail too.
    in.clear();
    // Sector n starts one sector past the start of the file, because the header takes the first
    // slot.
    in.seekg(static_cast<std::streamoff>((static_cast<uint64_t>(n) + 1) * sector));
    return static_cast<bool>(in.read(into.data(), static_cast<std::streamsize>(sector)));
  };
  const std::u16string wanted = u"EncryptedPackage";
  std::string directory, fat;
  // The first directory sector. Each loop step reads one directory sector and then follows the FAT
  // chain to the next.
  uint32_t next = le32(header, 0x30);
  // hops bounds the walk, so a chain that loops back on itself still ends.
  for (int hops = 0; next < 0xFFFFFFFA && hops < 4096; ++hops) {
    if (!readSector(next, directory)) return false;
    // Directory entries are 128 bytes each, with their name in UTF-16LE at the start.
    for (size_t entry = 0; entry + 128 <= sector; entry += 128) {
      const size_t nameBytes = static_cast<uint8_t>(directory[entry + 0x40]) | (static_cast<uint8_t>(directory[entry + 0x41]) << 8);
      // The stored length counts bytes including the terminator, so 16 characters give 34.
      if (nameBytes != (wanted.size() + 1) * 2) continue;
      bool same = true;
      for (size_t i = 0; i < wanted.size() && same; ++i)
        same = static_cast<char16_t>(static_cast<uint8_t>(directory[entry + 2 * i]) |
                                     (static_cast<uint8_t>(directory[entry + 2 * i + 1]) << 8)) == wanted[i];
      if (same) return true;
    }
    // The next directory sector, from the FAT sector that holds its entry.
    const size_t perSector = sector / 4;
    const size_t fatIndex = next / perSector;
    // The header lists FAT sector numbers as 4-byte values from 0x4C up to its end at byte 512,
    // which holds 109 of them. A directory sector whose FAT entry lies past these reads as not
    // encrypted.
    if (fatIndex >= 109) return false;
    if (!readSector(le32(header, 0x4C + 4 * fatIndex), fat)) return false;
    // Example with 512-byte sectors: perSector is 128, so the successor of sector 300 is found in
    // FAT sector 2 at byte (300 % 128) * 4 = 176.
    next = le32(fat, (next % perSector) * 4);
  }
  return false;
}

}  // namespace

bool looksLikeXlsx(std::string_view head) {
  // Both tests must hold: the ZIP local header signature opens the head, and "xl/" appears
  // somewhere within the bytes given.
  return head.substr(0, 4) == "PK\x03\x04"sv && head.find("xl/") != std::string_view::npos;
}

// A head shorter than the signature compares unequal.
bool looksLikeXls(std::string_view head) { return head.substr(0, kCompoundSignature.size()) == kCompoundSignature; }

// ---- Books ----

struct SheetRow {
  int64_t number = 0;
  std::vector<std::string> cells;
  std::vector<CellKind> kinds;
  // How many leading cells of `cells` belong to this row. Entries past count keep text from
  // earlier rows, so their buffers are reused.
  size_t count = 0;
  // Keeps the vectors and their capacity; at() blanks cells only as it widens the row.
  void clear() { count = 0; }
  // The cell at `column`, the row widened (with empty cells) to reach it.
  std::string& at(size_t column, CellKind kind) {
    if (cells.size() <= column) {
      cells.resize(column + 1);
      kinds.resize(column + 1);
    }
    // Cells skipped between the last filled one and `column` become Empty. Writing column 0 and
    // then column 3 leaves 1 and 2 blank and sets count to 4.
    for (; count <= column; ++count) {
      cells[count].clear();
      kinds[count] = CellKind::Empty;
    }
    kinds[column] = kind;
    return cells[column];
  }
};

// The constructor records any failure, openSheet chooses the sheet, and nextRow fills rows until
// it returns false. bytesRead divided by totalBytes measures progress.
class SpreadsheetBook {
 public:
  virtual ~SpreadsheetBook() = default;
  const std::vector<std::string>& sheetNames() const { return sheetNames_; }
  const std::string& failure() const { return failure_; }
  virtual bool openSheet(size_t sheet) = 0;
  virtual bool nextRow(SheetRow& row) = 0;
  virtual int64_t bytesRead() const = 0;
  virtual int64_t totalBytes() const = 0;

 protected:
  std::vector<std::string> sheetNames_;
  // Empty while the book can be read. Once set it is kept, and openSheet returns false from then
  // on.
  std::string failure_;
};

namespace {

// An entry of a ZIP archive as a stream of bytes.
class ZipEntryBytes final : public ByteSource {
 public:
  ZipEntryBytes(zip_file_t* file, std::string name) : file_(file), name_(std::move(name)) {}
  // The entry is closed when this object goes, so each ZipEntryBytes must be released before its
  // archive.
  ~ZipEntryBytes() override { zip_fclose(file_); }
  ZipEntryBytes(const ZipEntryBytes&) = delete;
  ZipEntryBytes& operator=(const ZipEntryBytes&) = delete;
  int64_t read(char* into, size_t capacity) override {
    // zip_fread returns a negative count on error; only bytes actually read are added to the
    // total.
    const zip_int64_t got = zip_fread(file_, into, capacity);
    if (got > 0) read_ += got;
    return got;
  }
  std::string failure() const override {
    return "El libro está dañado: no se puede descomprimir " + quoted(name_) + " (" + zip_file_strerror(file_) + ").";
  }
  // The uncompressed bytes read so far, which bytesRead compares with the entry's uncompressed
  // size.
  int64_t consumed() const { return read_; }

 private:
  zip_file_t* file_;
  std::string name_;
  int64_t read_ = 0;
};

class XlsxBook final : public SpreadsheetBook {
 public:
  explicit XlsxBook(const std::string& path) {
    int error = 0;
    zip_ = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!zip_) {
      zip_error_t z;
      zip_error_init_with_code(&z, error);
      failure_ = "El archivo " + quoted(fileName(path)) + " no es un libro .xlsx que se pueda leer: " + zip_error_strerror(&z) + ".";
      zip_error_fini(&z);
      return;
    }
    // Each step runs only when the one before succeeded. A failure in the last step is left in
    // failure_ for openSheet to report.
    if (readWorkbook() && readRelations() && readStyles()) readSharedStrings();
  }
  ~XlsxBook() override {
    // The parser reads from the sheet entry, and the entry from the archive. They are released in
    // that order before the archive is discarded without writing.
    xml_.reset();
    sheet_.reset();
    if (zip_) zip_discard(zip_);
  }

  bool openSheet(size_t sheet) override {
    if (!failure_.empty()) return false;
    if (sheet >= sheetPaths_.size()) {
      failure_ = "El libro no tiene la hoja número " + std::to_string(sheet + 1) + ".";
      return false;
    }
    // The old parser points at the old entry, so it must go before the entry is replaced.
    xml_.reset();
    sheet_ = openEntry(sheetPaths_[sheet], /*required=*/true);
    if (!sheet_) return false;
    zip_stat_t st;
    zip_stat_init(&st);
    // The entry's uncompressed size, or 0 when libzip cannot tell it.
    sheetSize_ = zip_stat(zip_, sheetPaths_[sheet].c_str(), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) ? static_cast<int64_t>(st.size) : 0;
    xml_ = std::make_unique<XmlPull>(*sheet_, "La hoja " + quoted(sheetNames_[sheet]));
    return true;
  }

  bool nextRow(SheetRow& row) override;
  int64_t bytesRead() const override { return sheet_ ? sheet_->consumed() : 0; }
  int64_t totalBytes() const override { return sheetSize_; }

 private:
  // Opens an entry; null when it is not there (a failure when `required`).
  std::unique_ptr<ZipEntryBytes> openEntry(const std::string& name, bool required) {
    // A missing entry is told apart from one that will not open, so optional parts can be absent
    // without causing a failure.
    if (zip_name_locate(zip_, name.c_str(), 0) < 0) {
      if (required) failure_ = "El libro está incompleto: le falta " + quoted(name) + ".";
      return nullptr;
    }
    zip_file_t* file = zip_fopen(zip_, name.c_str(), 0);
    if (!file) {
      const int code = zip_error_code_zip(zip_get_error(zip_));
      // A password error is reported as such; any other error names the entry and libzip's reason.
      failure_ = code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD
                     ? "El libro está protegido con contraseña: ábralo en la hoja de cálculo y guárdelo sin ella."
                     : "El libro está dañado: no se puede abrir " + quoted(name) + " (" + zip_strerror(zip_) + ").";
      return nullptr;
    }
    return std::make_unique<ZipEntryBytes>(file, name);
  }

  // Reads an XML entry, handing each event to `on`. False on failure.
  template <class On>
  bool readXml(const std::string& name, bool required, On on) {
    std::unique_ptr<ZipEntryBytes> entry = openEntry(name, required);
    // A missing optional entry counts as success. A missing required entry has already set
    // failure_, which makes this false.
    if (!entry) return !required && failure_.empty();
    XmlPull xml(*entry, "El libro (" + name + ")");
    XmlEvent e;
    while (xml.next(e)) {
      // The handler stops the read by returning false after it sets failure_.
      if (!on(e)) return false;
    }
    if (!xml.failure().empty()) failure_ = xml.failure();
    return failure_.empty();
  }

  bool readWorkbook() {
    const bool read = readXml("xl/workbook.xml", true, [&](const XmlEvent& e) {
      // Only start tags matter: workbookPr for the date system, and each sheet, in the book's
      // order, for its name and relation id.
      if (e.kind != XmlEvent::Kind::Start) return true;
      if (e.name == "workbookPr") {
        const std::string_view system = e.attribute("date1904").value_or("0");
        // An absent date1904 reads as "0", the 1900 system.
        system1904_ = system == "1" || system == "true";
      } else if (e.name == "sheet") {
        sheetNames_.emplace_back(e.attribute("name").value_or(""));
        sheetRelations_.emplace_back(e.attribute("id").value_or(""));
      }
      return true;
    });
    // A readable workbook with no sheets is still refused.
    if (read && sheetNames_.empty()) failure_ = "El libro no tiene ninguna hoja.";
    return read && failure_.empty();
  }

  bool readRelations() {
    // One path per sheet, filled in by matching relation ids. Any path left empty names a sheet
    // whose part is unknown.
    sheetPaths_.assign(sheetRelations_.size(), std::string());
    const bool read = readXml("xl/_rels/workbook.xml.rels", true, [&](const XmlEvent& e) {
      if (e.kind != XmlEvent::Kind::Start || e.name != "Relationship") return true;
      const std::string_view id = e.attribute("Id").value_or("");
      std::string target(e.attribute("Target").value_or(""));
      // A target starting with '/' is taken from the archive's root, and any other is relative to
      // "xl/": "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml".
      target = target.starts_with('/') ? target.substr(1) : "xl/" + target;
      for (size_t i = 0; i < sheetRelations_.size(); ++i) {
        if (sheetRelations_[i] == id) sheetPaths_[i] = target;
      }
      return true;
    });
    if (!read) return false;
    for (size_t i = 0; i < sheetPaths_.size(); ++i) {
      // Each sheet without a path overwrites the message, so the last such sheet is the one named.
      if (sheetPaths_[i].empty()) failure_ = "El libro está dañado: no dice dónde está la hoja " + quoted(sheetNames_[i]) + ".";
    }
    return failure_.empty();
  }

  bool readStyles() {
    // Filled from the numFmt elements. In the styles part these come before cellXfs, so each xf
    // finds its custom format already read.
    std::vector<std::pair<int, bool>> custom;  // a numFmt's id and whether it shows a date
    bool inCellFormats = false;
    return readXml("xl/styles.xml", false, [&](const XmlEvent& e) {
      // Tracked on both the start and end tags, so that xf elements outside cellXfs are not
      // counted. A cell's s attribute indexes the cellXfs list.
      if (e.name == "cellXfs") inCellFormats = e.kind == XmlEvent::Kind::Start;
      if (e.kind != XmlEvent::Kind::Start) return true;
      if (e.name == "numFmt") {
        custom.emplace_back(std::atoi(std::string(e.attribute("numFmtId").value_or("0")).c_str()),
                            isDateFormat(e.attribute("formatCode").value_or("")));
      } else if (e.name == "xf" && inCellFormats) {
        const int id = std::atoi(std::string(e.attribute("numFmtId").value_or("0")).c_str());
        bool date = isBuiltInDateFormat(id);
        for (const auto& [customId, customDate] : custom) {
          // A custom format with a built-in's id takes its place, and the last one with that id
          // wins.
          if (customId == id) date = customDate;
        }
        // One entry per xf, in order, so styleIsDate_[s] answers for a cell with style s.
        styleIsDate_.push_back(date);
      }
      return true;
    });
  }

  bool readSharedStrings() {
    size_t held = 0;
    bool inPhonetic = false;
    return readXml("xl/sharedStrings.xml", false, [&](const XmlEvent& e) {
      // Phonetic runs hold readings of the text, not the text itself, so their t elements are left
      // out.
      if (e.name == "rPh") inPhonetic = e.kind == XmlEvent::Kind::Start;
      // Each si starts a string, even an empty one, so the indexes match the values of "s" cells.
      // The t elements of rich-text runs are appended to it.
      if (e.kind == XmlEvent::Kind::Start && e.name == "si") shared_.emplace_back();
      if (e.kind == XmlEvent::Kind::End && e.name == "t" && !inPhonetic && !shared_.empty()) {
        shared_.back() += e.text;
        // The limit counts each t's text plus a string's own size, so a great many short strings
        // also reach it.
        held += e.text.size() + sizeof(std::string);
        if (held > kMaxSharedText) {
          failure_ = "El libro tiene más de 64 MiB de textos: no parece un extracto.";
          return false;
        }
      }
      return true;
    });
  }

  bool styleIsDate(std::string_view style) const {
    // A missing or unreadable style gives atoi's 0. An index past the end of the list is not a
    // date.
    const size_t index = static_cast<size_t>(std::atoi(std::string(style).c_str()));
    return index < styleIsDate_.size() && styleIsDate_[index];
  }

  // The column of a reference "BC12" (from 0); npos when it has none.
  static size_t columnOf(std::string_view reference) {
    size_t column = 0, letters = 0;
    for (char c : reference) {
      // Only upper-case letters count; the row digits end the scan.
      if (c < 'A' || c > 'Z') break;
      // The letters are read in base 26, counting from 1: "BC" is 2 * 26 + 3 = 55, which is column
      // 54.
      column = column * 26 + static_cast<size_t>(c - 'A' + 1);
      ++letters;
    }
    // A reference with more than three letters is treated as having no column.
    return letters == 0 || letters > 3 ? std::string::npos : column - 1;
  }

  void endCell(SheetRow& row);

  zip_t* zip_ = nullptr;
  bool system1904_ = false;
  std::vector<std::string> sheetRelations_, sheetPaths_;
  std::vector<bool> styleIsDate_;
  std::vector<std::string> shared_;
  std::unique_ptr<ZipEntryBytes> sheet_;
  std::unique_ptr<XmlPull> xml_;
  int64_t sheetSize_ = 0;

  // The cell being read.
  size_t column_ = 0;
  // The current c element's t and s attributes and its gathered v or t text. They are kept across
  // nextRow's events until endCell.
  std::string type_, style_, value_;
  // Limits text gathering to v and t elements inside a c element.
  bool inCell_ = false;
};

void XlsxBook::endCell(SheetRow& row) {
  inCell_ = false;
  if (column_ >= kMaxColumns) return;
  if (type_ == "s") {
    // The index of a shared string. An index past the table, or an unreadable one, gives an empty
    // text cell.
    const size_t index = static_cast<size_t>(std::strtoull(value_.c_str(), nullptr, 10));
    row.at(column_, CellKind::Text) = index < shared_.size() ? shared_[index] : std::string();
  } else if (type_ == "inlineStr" || type_ == "str" || type_ == "e") {
    row.at(column_, CellKind::Text) = value_;
  } else if (type_ == "b") {
    row.at(column_, CellKind::Text) = value_ == "1" ? "VERDADERO" : "FALSO";
  } else if (type_ == "d") {
    // An ISO date-time cell keeps only its date; the time of day is cut off.
    row.at(column_, CellKind::Date) = value_.substr(0, 10);
  } else if (!value_.empty()) {
    char* end = nullptr;
    const double number = std::strtod(value_.c_str(), &end);
    // A value that does not parse as a number in full stays as text.
    if (end == value_.c_str() || *end != '\0') {
      row.at(column_, CellKind::Text) = value_;
    } else if (styleIsDate(style_)) {
      std::string date = serialDate(number, system1904_);
      // A date-styled number that names no date keeps its number.
      if (date.empty()) row.at(column_, CellKind::Number) = numberText(number);
      else row.at(column_, CellKind::Date) = std::move(date);
    } else {
      row.at(column_, CellKind::Number) = numberText(number);
    }
  }
}

bool XlsxBook::nextRow(SheetRow& row) {
  if (!xml_) return false;
  XmlEvent e;
  while (xml_->next(e)) {
    const bool start = e.kind == XmlEvent::Kind::Start;
    if (e.name == "row") {
      if (start) {
        row.clear();
        // Without an r attribute, the row takes the number after the previous row's, which
        // SpreadsheetRows::next passes in.
        row.number = e.attribute("r") ? std::atoll(std::string(*e.attribute("r")).c_str()) : row.number + 1;
        column_ = 0;
      } else {
        // A row is given at its end tag, once all its cells are in.
        return true;
      }
    } else if (e.name == "c") {
      if (start) {
        const std::optional<std::string_view> reference = e.attribute("r");
        const size_t column = reference ? columnOf(*reference) : std::string::npos;
        // Without a usable reference, the cell goes right after the last one filled.
        column_ = column == std::string::npos ? row.count : column;
        // An absent t means a number, and an absent s means style 0.
        type_ = e.attribute("t").value_or("n");
        style_ = e.attribute("s").value_or("0");
        value_.clear();
        inCell_ = true;
      } else {
        endCell(row);
        ++column_;
      }
    } else if (!start && inCell_ && (e.name == "v" || e.name == "t")) {
      // Texts are appended, so the several t elements of an inline string join into one value.
      value_ += e.text;
    }
  }
  // The parser's failure becomes the book's failure. Otherwise, false means the sheet is over.
  if (!xml_->failure().empty()) failure_ = xml_->failure();
  return false;
}

// An .xls book through FreeXL, which reads a sheet's cells into memory (an
// .xls sheet has at most 65,536 rows).
class XlsBook final : public SpreadsheetBook {
 public:
  explicit XlsBook(const std::string& path) {
    // Checked before FreeXL opens the file, so an encrypted book gets its own message.
    if (compoundFileIsEncrypted(path)) {
      failure_ = "El libro está cifrado con contraseña: ábralo en la hoja de cálculo y guárdelo sin ella.";
      return;
    }
    const int opened = freexl_open(path.c_str(), &handle_);
    if (opened != FREEXL_OK) {
      failure_ = "El archivo " + quoted(fileName(path)) + " no es un libro .xls que se pueda leer" +
                 (opened == FREEXL_CRAFTED_FILE ? std::string(": está dañado o manipulado.") : " (FreeXL: " + std::to_string(opened) + ").");
      return;
    }
    unsigned int info = 0;
    if (freexl_get_info(handle_, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED) {
      failure_ = "El libro está protegido con contraseña: ábralo en la hoja de cálculo y guárdelo sin ella.";
      return;
    }
    if (freexl_get_info(handle_, FREEXL_BIFF_DATEMODE, &info) == FREEXL_OK && info == FREEXL_BIFF_DATEMODE_1904)
      firstDay_ = "1904-01-02";
    unsigned int sheets = 0;
    // A count left at 0 by a failed call leads to the no-sheet failure below.
    freexl_get_info(handle_, FREEXL_BIFF_SHEET_COUNT, &sheets);
    for (unsigned short i = 0; i < sheets; ++i) {
      const char* name = nullptr;
      freexl_get_worksheet_name(handle_, i, &name);
      sheetNames_.emplace_back(name ? name : "");
    }
    if (sheetNames_.empty()) failure_ = "El libro no tiene ninguna hoja.";
  }
  ~XlsBook() override {
    if (handle_) freexl_close(handle_);
  }
  XlsBook(const XlsBook&) = delete;
  XlsBook& operator=(const XlsBook&) = delete;

  bool openSheet(size_t sheet) override {
    if (!failure_.empty()) return false;
    // The dimensions set rows_ and columns_, which nextRow then walks cell by cell.
    if (sheet >= sheetNames_.size() || freexl_select_active_worksheet(handle_, static_cast<unsigned short>(sheet)) != FREEXL_OK ||
        freexl_worksheet_dimensions(handle_, &rows_, &columns_) != FREEXL_OK) {
      failure_ = "El libro no tiene la hoja número " + std::to_string(sheet + 1) + " o está dañada.";
      return false;
    }
    // Rewinds, so the sheet is read from its first row.
    row_ = 0;
    return true;
  }

  bool nextRow(SheetRow& row) override {
    while (row_ < rows_) {
      row.clear();
      // Row numbers here count from 1 over every row, empty rows included.
      row.number = static_cast<int64_t>(row_) + 1;
      // Every column up to columns_ is asked for, in every row.
      for (unsigned short c = 0; c < columns_; ++c) {
        FreeXL_CellValue value;
        if (freexl_get_cell_value(handle_, row_, c, &value) != FREEXL_OK) {
          failure_ = "La hoja está dañada: no se puede leer la fila " + std::to_string(row_ + 1) + ".";
          return false;
        }
        putCell(row, c, value);
      }
      ++row_;
      // A row with no cell filled is passed over, and the loop goes on to the next row.
      if (row.count > 0) return true;
    }
    return false;
  }
  // Progress is counted in rows here, with rows_ as the total.
  int64_t bytesRead() const override { return row_; }
  int64_t totalBytes() const override { return rows_; }

 private:
  void putCell(SheetRow& row, size_t column, const FreeXL_CellValue& value) const {
    switch (value.type) {
      case FREEXL_CELL_INT: row.at(column, CellKind::Number) = std::to_string(value.value.int_value); break;
      case FREEXL_CELL_DOUBLE: row.at(column, CellKind::Number) = numberText(value.value.double_value); break;
      case FREEXL_CELL_TEXT:
      case FREEXL_CELL_SST_TEXT:
      // Times carry no date and stay as text, as FreeXL writes them.
      case FREEXL_CELL_TIME: row.at(column, CellKind::Text) = value.value.text_value ? value.value.text_value : ""; break;
      case FREEXL_CELL_DATE:
      case FREEXL_CELL_DATETIME: {
        // The first 10 characters are the date; any time part is dropped.
        std::string date = std::string(value.value.text_value ? value.value.text_value : "").substr(0, 10);
        // FreeXL gives the serial 0 the date of the serial 1: that day could be either.
        if (date == firstDay_) row.at(column, CellKind::Text) = "fecha ambigua " + date;
        else row.at(column, CellKind::Date) = std::move(date);
        break;
      }
      // Blank cells and any other type leave the cell unset, so a row made only of such cells
      // keeps a count of 0.
      default: break;
    }
  }

  const void* handle_ = nullptr;
  std::string firstDay_ = "1900-01-01";  // the date of the serial 1
  // row_ is the next row to read, counting from 0.
  unsigned int rows_ = 0, row_ = 0;
  unsigned short columns_ = 0;
};

std::unique_ptr<SpreadsheetBook> openBook(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string head(8, '\0');
  in.read(head.data(), 8);
  // A file shorter than 8 bytes leaves a shorter head, which cannot match the compound signature.
  head.resize(static_cast<size_t>(in.gcount()));
  if (looksLikeXls(head)) return std::make_unique<XlsBook>(path);
  // Everything else, whether ZIP or not, goes to the .xlsx reader, whose zip_open failure names
  // the file.
  return std::make_unique<XlsxBook>(path);
}

}  // namespace

// ---- Rows ----

SpreadsheetRows::SpreadsheetRows(const std::string& path, size_t sheet) : book_(openBook(path)) {
  // A failed open is kept in the book, so the result need not be checked here.
  if (book_->failure().empty()) (void)book_->openSheet(sheet);
}
SpreadsheetRows::~SpreadsheetRows() = default;

const CsvRow* SpreadsheetRows::next() {
  SheetRow sheetRow;
  // The vectors move into the SheetRow and back, so one set of cell buffers serves every row
  // without copying.
  sheetRow.cells.swap(row_.cells);
  sheetRow.kinds.swap(kinds_);
  // Passes the last row's number, so a row without its own number gets the next one.
  sheetRow.number = row_.line;
  const bool read = book_->failure().empty() && book_->nextRow(sheetRow);
  row_.cells.swap(sheetRow.cells);
  kinds_.swap(sheetRow.kinds);
  if (!read) {
    // A count of 0 makes kind() answer Empty for every cell once the rows end.
    row_.count = 0;
    return nullptr;
  }
  row_.count = sheetRow.count;
  // A sheet row takes up one line, so line and endLine are the same.
  row_.line = row_.endLine = sheetRow.number;
  return &row_;
}

const std::vector<std::string>& SpreadsheetRows::sheetNames() const { return book_->sheetNames(); }
const std::string& SpreadsheetRows::failure() const { return book_->failure(); }
int64_t SpreadsheetRows::bytesRead() const { return book_->bytesRead(); }
int64_t SpreadsheetRows::totalBytes() const { return book_->totalBytes(); }

// ---- Sample ----

namespace {

// True when a row's texts name a date column and an amount column.
bool isHeader(const CsvRow& row, const SpreadsheetRows& rows) {
  bool date = false, amount = false;
  for (size_t i = 0; i < row.count; ++i) {
    // Only text cells can name a column; a number or a date in the header row is passed over.
    if (rows.kind(i) != CellKind::Text) continue;
    const CsvColumnRole role = roleOfHeader(row.cells[i]);
    date = date || role == CsvColumnRole::Date || role == CsvColumnRole::ValueDate;
    amount = amount || role == CsvColumnRole::Amount || role == CsvColumnRole::Income || role == CsvColumnRole::Expense;
  }
  // Both roles are needed: a row that names only a date, or only an amount, is not a header.
  return date && amount;
}

}  // namespace

SpreadsheetSample sampleSpreadsheet(const std::string& path) {
  SpreadsheetSample sample;
  std::vector<std::string> names;
  // Each sheet is opened afresh. The loop ends by returning, either with a sheet's sample or with
  // a failure once the last sheet has no header.
  for (size_t sheet = 0;; ++sheet) {
    SpreadsheetRows rows(path, sheet);
    if (!rows.failure().empty()) {
      sample.failure = rows.failure();
      return sample;
    }
    // The names come from the first sheet's book and serve for every sheet after it.
    if (sheet == 0) names = rows.sheetNames();
    const CsvRow* row = nullptr;
    // Stops at the end of the rows, at a row numbered past the search limit, or at the header,
    // which is left in `row`.
    while ((row = rows.next()) && row->line <= kHeaderSearchRows && !isHeader(*row, rows)) {
    }
    if (!rows.failure().empty()) {
      sample.failure = rows.failure();
      return sample;
    }
    // No header was found among the first rows, so the next sheet is tried if there is one.
    if (!row || row->line > kHeaderSearchRows) {
      if (sheet + 1 < names.size()) continue;
      sample.failure = names.size() == 1
                           ? "La hoja del libro no tiene una fila de títulos con la fecha y el importe."
                           : "Ninguna hoja del libro tiene una fila de títulos con la fecha y el importe.";
      return sample;
    }
    sample.sheet = sheet;
    sample.sheetName = names[sheet];
    sample.headerRow = row->line;
    // The header's width is its count of filled cells, which also becomes the layout's columns.
    sample.columnNames.assign(row->cells.begin(), row->cells.begin() + static_cast<std::ptrdiff_t>(row->count));
    for (std::string& name : sample.columnNames) name = std::string(trimmed(name));
    sample.layout.columns = static_cast<int>(row->count);
    sample.layout.skip = 0;
    sample.layout.header = true;
    columnsFromHeader(sample.columnNames, sample.layout);
    DateOrderSurvey dates;
    DecimalSurvey amounts;
    // The same stream continues past the header, so the sample rows are the ones that follow it.
    while ((row = rows.next()) && sample.rows.size() < kSpreadsheetSampleRows) {
      sample.rows.emplace_back(row->cells.begin(), row->cells.begin() + static_cast<std::ptrdiff_t>(row->count));
      // Only text cells feed the surveys; number and date cells need neither a date order nor a
      // decimal mark.
      auto textAt = [&](int column) {
        return column >= 0 && rows.kind(static_cast<size_t>(column)) == CellKind::Text ? row->cell(static_cast<size_t>(column))
                                                                                       : std::string_view();
      };
      if (const std::string_view d = textAt(sample.layout.dateColumn); !d.empty()) dates.add(d);
      for (int column : {sample.layout.amountColumn, sample.layout.incomeColumn, sample.layout.expenseColumn}) {
        if (const std::string_view a = textAt(column); !a.empty()) amounts.add(a);
      }
    }
    if (!rows.failure().empty()) {
      sample.failure = rows.failure();
      return sample;
    }
    // When no text dates or amounts are found, day-month-year order and a decimal comma are
    // assumed.
    sample.layout.dateOrder = dates.finding().order.value_or(DateOrder::DayMonthYear);
    sample.layout.decimals = amounts.finding().mark.value_or(DecimalMark::Comma);
    return sample;
  }
}

// ---- Data rows ----

namespace {

// The rows after the sample's header, rows with every cell empty passed over.
class SheetDataRows final : public DataRows {
 public:
  SheetDataRows(const std::string& path, const SpreadsheetSample& sample)
      : rows_(path, sample.sheet), headerRow_(sample.headerRow) {}

  const CsvRow* next() override {
    const CsvRow* row = nullptr;
    // Rows up to and including the header are passed over by their row number. So are rows whose
    // cells all trim to nothing.
    while ((row = rows_.next()) && (row->line <= headerRow_ || isEmpty(*row))) {
    }
    return row;
  }
  // Answers for the row last returned by next.
  bool isText(size_t column) const override { return rows_.kind(column) == CellKind::Text; }
  // Both book readers give their cells as UTF-8 text.
  Encoding encoding() const override { return Encoding::Utf8; }
  bool fixedWidth() const override { return false; }
  const std::string& failure() const override { return rows_.failure(); }
  int64_t bytesRead() const override { return rows_.bytesRead(); }
  int64_t totalBytes() const override { return rows_.totalBytes(); }

 private:
  static bool isEmpty(const CsvRow& row) {
    for (size_t i = 0; i < row.count; ++i) {
      if (!trimmed(row.cells[i]).empty()) return false;
    }
    return true;
  }

  SpreadsheetRows rows_;
  int64_t headerRow_;
};

}  // namespace

std::unique_ptr<DataRows> spreadsheetDataRows(const std::string& path, const SpreadsheetSample& sample) {
  return std::make_unique<SheetDataRows>(path, sample);
}

std::unique_ptr<TransactionReader> openSpreadsheetReader(const std::string& path, const SpreadsheetSample& sample,
                                                         const CsvLayout& layout) {
  // The table reader that a CSV file uses does the rest, reading the columns by `layout`.
  return openTableReader(spreadsheetDataRows(path, sample), layout);
}

}  // namespace fin::statements
