// SPDX-License-Identifier: GPL-3.0-or-later
// Where CFDI files come from: files the user chose, folders, and zip files
// (the SAT's download is a zip of XMLs). A source hands the XMLs out one at a
// time, as a stream, so that no more than one file's bytes is held at once;
// what cannot be handed out is handed out too, as an entry with its reason,
// and the source goes on with the next one.
//
// What each path given becomes:
//   - a zip (told by its first bytes "PK", or by the name ending ".zip"):
//     each member in the archive's order; a member whose name does not end
//     in ".xml" is refused ("no es un archivo XML"), as is an encrypted or
//     damaged member; folders inside it are passed over. A zip that cannot
//     be opened (damaged, not a zip) is one refused entry.
//   - a folder: every file under it, at any depth, whose name ends in
//     ".xml" (any case), in the order of their paths; other files are passed
//     over, symbolic links to folders are not followed, a part that cannot be
//     read is a refused entry.
//   - any other file: its bytes, for readCfdi to judge.
// Guards against a zip bomb: an XML above `maxXmlBytes` (as declared and as
// really inflated, whichever is met first) is refused without being held,
// and a zip whose members inflate beyond `maxZipBytes` in all has its
// remaining members refused as one entry.
//
// The zip files are read with libzip (Debian's libzip-dev): a plain C
// library that says each member's sizes and encryption before it is read,
// checks each member's CRC as it is inflated, and needs no Qt.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "invoices/cfdi.h"

namespace fin::invoices {

struct XmlFile {
  std::string path;     // the file on disk: the XML itself, or the zip it is in
  std::string member;   // its name inside the zip; empty for a file of its own
  std::string bytes;    // the whole file; empty when refused
  std::string refusal;  // why it is not handed out, in Spanish; empty when it is
  bool ok() const { return refusal.empty(); }
  // "descarga.zip › 2026/F1.xml", or the path of a file of its own.
  std::string displayName() const;
};

struct SourceLimits {
  size_t maxXmlBytes = kMaxCfdiBytes;      // one XML, on disk or inflated from a zip
  uint64_t maxZipBytes = uint64_t{2} << 30;  // every member of one zip, inflated: 2 GiB
};

// Whether `path` holds electronic invoices rather than a bank statement, by
// its content: a folder; a zip none of whose members is a spreadsheet's
// part ("xl/") and one of which is named ".xml"; any other file whose first
// 64 KiB name a namespace of the SAT ("http://www.sat.gob.mx/"). A path that
// cannot be read is no invoice.
[[nodiscard]] bool looksLikeInvoices(const std::string& path);

class InvoiceSource {
 public:
  explicit InvoiceSource(std::vector<std::string> paths, SourceLimits limits = {});
  ~InvoiceSource();
  InvoiceSource(const InvoiceSource&) = delete;
  InvoiceSource& operator=(const InvoiceSource&) = delete;

  // Fills `out` with the next entry (an XML's bytes, or a refusal) and
  // returns true; false when every path has been gone through. `out`'s
  // storage is reused.
  [[nodiscard]] bool next(XmlFile& out);

 private:
  struct OpenZip;
  // A path not yet gone through: one the caller gave, a file found in a
  // folder, or a folder found unreadable (its reason kept for its entry).
  struct Pending {
    enum class Kind : uint8_t { Given, InFolder, Unreadable };
    std::string path;
    Kind kind = Kind::Given;
    std::string reason;
  };

  // True when it filled `out` with the open zip's next entry; false when
  // the zip has no more.
  bool nextFromZip(XmlFile& out);
  // True when it filled `out` with the zip's refusal; false when the zip is open.
  bool openZip(const std::string& path, XmlFile& out);
  // Queues the folder's XML files and its unreadable subfolders, in path order.
  void expandFolder(const std::string& path);
  void readFile(const std::string& path, XmlFile& out);
  void inflateMember(OpenZip& zip, int64_t index, uint64_t declared, XmlFile& out);

  std::deque<Pending> pending_;  // in the order they are handed out
  SourceLimits limits_;
  std::unique_ptr<OpenZip> zip_;
};

}  // namespace fin::invoices
