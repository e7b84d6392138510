// SPDX-License-Identifier: GPL-3.0-or-later
// What kind of statement a file is, told by its first blocks: the format
// (OFX or QFX, QIF, CSV, Norma 43, camt.053, an Excel book) and the encoding of its texts, or why it is no
// statement at all. Every reader starts from what this finds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "statements/text_encoding.h"
#include "statements/transaction.h"

namespace fin::statements {

// A file found to be a statement.
struct StatementFile {
  std::string path;
  Format format = Format::Csv;
  Encoding encoding = Encoding::Utf8;
  int64_t size = 0;       // bytes, as the file was when it was looked at
  int64_t textStart = 0;  // where its text begins: 3 after a UTF-8 byte order mark, else 0
};

// What sniffing found: the file, or (file empty) why it cannot be read as a
// statement, in Spanish, ready to be shown: "El archivo está vacío",
// "El archivo no es un extracto bancario: es una imagen PNG.", "No se puede
// abrir el archivo «x.csv»: no existe."
struct SniffResult {
  std::optional<StatementFile> file;
  std::string refusal;
};

// How many bytes sniffing reads at most, from the file's start.
inline constexpr int64_t kSniffBytes = 64 * 1024;

// Looks at the first kSniffBytes of the file at `path` (never more), and
// tells the format by what the text holds, wherever it begins:
// - OFX (also QFX, QBO): an "<OFX>" with only blanks, comments
//   ("<!-- ... -->", which may hold the OFX 1 header), XML declarations and
//   processing instructions, and the OFX 1 header's "KEY:VALUE" lines before
//   it (as libofx finds it); a text beginning with the header
//   "OFXHEADER:"; an XML document with "<?OFX ...?>" or "<OFX>";
// - QIF: a first line "!Type:", "!Account", "!Option:" or "!Clear:", after
//   any blank and "#" comment lines;
// - camt.053: XML whose first element is a Document in a camt.053
//   namespace (looksLikeCamt053);
// - Norma 43: a first line that is a Norma 43 account header (looksLikeNorma43);
// - an Excel book: an .xlsx ZIP or a compound file (.xls), told before the
//   binary files are refused (looksLikeXlsx, looksLikeXls);
// - CSV: any other text.
// The encoding: UTF-8 when the bytes are well-formed UTF-8 (a byte order
// mark is skipped); otherwise Windows-1252 when a byte 0x80-0x9F appears
// (printable there, control codes in ISO-8859-1), else ISO-8859-1. Refused:
// an empty file (or one of only blank lines), a binary one (a NUL byte, many
// control codes, or the signature of an image, PDF, ZIP or Office file,
// gzip; NUL bytes that only pad the end of an OFX file are let be, as
// libofx reads it), UTF-16, a web page, an XML document that is neither OFX nor camt.053,
// and a file that cannot be opened or read (with the reason).
SniffResult sniffStatement(const std::string& path);

// The format's name as the windows show it: "OFX", "QIF", "CSV", "Norma 43",
// "camt.053", "Excel".
const char* formatName(Format format);

// The format's code of three letters, as the import log keeps it: "OFX",
// "QIF", "CSV", "N43", "CAM", "XLS".
const char* formatCode(Format format);

}  // namespace fin::statements
