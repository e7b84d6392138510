// SPDX-License-Identifier: GPL-3.0-or-later
#include "statements/statement_file.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "statements/camt_statement.h"
#include "statements/input_file.h"
#include "statements/norma43_statement.h"
#include "statements/spreadsheet_statement.h"

namespace fin::statements {
namespace {

using namespace std::string_view_literals;

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  }
  return true;
}

bool containsNoCase(std::string_view text, std::string_view needle) {
  auto it = std::search(text.begin(), text.end(), needle.begin(), needle.end(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
  return it != text.end();
}

std::string notAStatement(std::string_view what) {
  return "El archivo no es un extracto bancario: " + std::string(what) + ".";
}

// What a file that is no text says it is by its first bytes; empty when it says nothing.
std::string binarySignature(std::string_view head) {
  struct Signature {
    std::string_view bytes;
    std::string_view what;
  };
  static constexpr std::array<Signature, 9> kSignatures = {{
      {"\x89PNG\r\n\x1A\n"sv, "es una imagen PNG"},
      {"\xFF\xD8\xFF"sv, "es una imagen JPEG"},
      {"GIF87a"sv, "es una imagen GIF"},
      {"GIF89a"sv, "es una imagen GIF"},
      {"%PDF-"sv, "es un documento PDF"},
      {"PK\x03\x04"sv, "es un archivo ZIP (un libro de LibreOffice .ods también lo es); guárdelo como CSV o .xlsx"},
      {"PK\x05\x06"sv, "es un archivo ZIP vacío"},
      {"\x1F\x8B"sv, "es un archivo comprimido con gzip"},
      {"II*\0"sv, "es una imagen TIFF"},
  }};
  for (const Signature& s : kSignatures) {
    if (startsWith(head, s.bytes)) return std::string(s.what);
  }
  if (startsWith(head, "RIFF") && head.substr(8, 4) == "WEBP") return "es una imagen WebP";
  if (startsWith(head, "\xFF\xFE") || startsWith(head, "\xFE\xFF"))
    return "está escrito en UTF-16; guárdelo como UTF-8 o Windows-1252";
  return {};
}

// True when the bytes are not text: a NUL byte, or control codes other than
// tab, line ends, form feed and the old end-of-file mark above 1 in 100.
bool looksBinary(std::string_view sample) {
  if (sample.find('\0') != std::string_view::npos) return true;
  size_t controls = 0;
  for (char c : sample) {
    const auto b = static_cast<uint8_t>(c);
    if (b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f' && b != 0x1A) ++controls;
  }
  return controls * 100 > sample.size();
}

Encoding encodingOf(std::string_view sample, bool cut) {
  if (isUtf8(sample, cut)) return Encoding::Utf8;
  const bool has1252Range = std::any_of(sample.begin(), sample.end(), [](char c) {
    const auto b = static_cast<uint8_t>(c);
    return b >= 0x80 && b <= 0x9F;
  });
  return has1252Range ? Encoding::Windows1252 : Encoding::Latin1;
}

std::string_view firstLine(std::string_view text) {
  const size_t end = text.find_first_of("\r\n");
  return end == std::string_view::npos ? text : text.substr(0, end);
}

// The format a text's beginning shows, or a refusal for a text that is no statement.
struct FormatFinding {
  Format format = Format::Csv;
  std::string refusal;
};

// Passes over what may stand before an OFX body: blanks, comments
// ("<!-- ... -->"), XML declarations and processing instructions
// ("<?...?>") and the OFX 1 header's "KEY:VALUE" lines. What is left begins
// with "<OFX>" when the text is OFX, as libofx finds it.
bool opensOfxBody(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    pos = text.find_first_not_of(" \t\r\n\f", pos);
    if (pos == std::string_view::npos) return false;
    const std::string_view rest = text.substr(pos);
    if (startsWithNoCase(rest, "<OFX>")) return true;
    std::string_view close;
    if (startsWith(rest, "<!--")) close = "-->";
    else if (startsWith(rest, "<?")) close = "?>";
    if (!close.empty()) {
      const size_t end = rest.find(close);
      if (end == std::string_view::npos) return false;
      pos += end + close.size();
      continue;
    }
    const std::string_view line = firstLine(rest);
    const size_t colon = line.find(':');
    const bool headerLine = colon != std::string_view::npos && colon > 0 &&
                            std::all_of(line.begin(), line.begin() + static_cast<ptrdiff_t>(colon), [](char c) {
                              return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
                            });
    if (!headerLine) return false;
    pos += line.size();
  }
  return false;
}

// The first line that is neither blank nor a "#" comment (which some
// programs write before a QIF file's first header).
std::string_view firstMeaningfulLine(std::string_view text) {
  while (!text.empty()) {
    const std::string_view line = firstLine(text);
    const std::string_view content = trimmed(line);
    if (!content.empty() && content[0] != '#') return content;
    text.remove_prefix(std::min(text.size(), line.size() + 1));
  }
  return {};
}

// The text after its leading blanks and "<!-- ... -->" comments.
std::string_view afterComments(std::string_view text) {
  for (;;) {
    const size_t first = text.find_first_not_of(" \t\r\n\f");
    text.remove_prefix(first == std::string_view::npos ? text.size() : first);
    if (!startsWith(text, "<!--")) return text;
    const size_t end = text.find("-->");
    if (end == std::string_view::npos) return text;
    text.remove_prefix(end + 3);
  }
}

FormatFinding formatOf(std::string_view text) {
  if (opensOfxBody(text)) return {Format::Ofx, {}};
  const std::string_view start = afterComments(text);
  if (startsWithNoCase(start, "OFXHEADER")) return {Format::Ofx, {}};
  if (looksLikeCamt053(start)) return {Format::Camt053, {}};
  if (startsWithNoCase(start, "<?xml")) {
    if (containsNoCase(start, "<?OFX") || containsNoCase(start, "<OFX>")) return {Format::Ofx, {}};
    return {Format::Csv, notAStatement("es un documento XML que no es OFX ni camt.053")};
  }
  if (startsWithNoCase(start, "<!DOCTYPE html") || startsWithNoCase(start, "<html"))
    return {Format::Csv, notAStatement("es una página web (HTML); descárguelo del banco como OFX, QIF o CSV")};
  if (looksLikeNorma43(text)) return {Format::Norma43, {}};
  const std::string_view line = firstMeaningfulLine(start);
  for (std::string_view header : {"!Type:", "!Account", "!Option:", "!Clear:"}) {
    if (startsWithNoCase(line, header)) return {Format::Qif, {}};
  }
  return {Format::Csv, {}};
}

}  // namespace

const char* formatName(Format format) {
  switch (format) {
    case Format::Ofx: return "OFX";
    case Format::Qif: return "QIF";
    case Format::Csv: return "CSV";
    case Format::Norma43: return "Norma 43";
    case Format::Camt053: return "camt.053";
    case Format::Spreadsheet: return "Excel";
  }
  return "";
}

const char* formatCode(Format format) {
  switch (format) {
    case Format::Ofx: return "OFX";
    case Format::Qif: return "QIF";
    case Format::Csv: return "CSV";
    case Format::Norma43: return "N43";
    case Format::Camt053: return "CAM";
    case Format::Spreadsheet: return "XLS";
  }
  return "";
}

SniffResult sniffStatement(const std::string& path) {
  InputFile input;
  if (!input.open(path)) return {std::nullopt, input.failure()};
  std::string sample(static_cast<size_t>(std::min(input.size(), kSniffBytes)), '\0');
  size_t filled = 0;
  while (filled < sample.size()) {
    const int64_t got = input.read(sample.data() + filled, sample.size() - filled);
    if (got < 0) return {std::nullopt, input.failure()};
    if (got == 0) break;
    filled += static_cast<size_t>(got);
  }
  sample.resize(filled);

  // A book is binary: told by its container before any text is looked for.
  if (looksLikeXlsx(sample) || looksLikeXls(sample))
    return {StatementFile{.path = path, .format = Format::Spreadsheet, .size = input.size()}, {}};
  if (std::string signature = binarySignature(sample); !signature.empty()) return {std::nullopt, notAStatement(signature)};
  // Some programs pad a QBO or OFX file with NUL bytes after its end; libofx
  // reads it all the same. Only there, and only in OFX, are they not binary.
  std::string_view body = sample;
  if (input.size() <= static_cast<int64_t>(sample.size())) {
    while (!body.empty() && body.back() == '\0') body.remove_suffix(1);
  }
  const bool padded = body.size() < sample.size();
  static constexpr const char* kBinary = "es un archivo binario, no de texto";
  if (looksBinary(body)) return {std::nullopt, notAStatement(kBinary)};

  StatementFile file{.path = path, .size = input.size()};
  std::string_view text = body;
  if (startsWith(text, kUtf8Bom)) {
    file.textStart = static_cast<int64_t>(kUtf8Bom.size());
    text.remove_prefix(kUtf8Bom.size());
  }
  if (trimmed(text).empty() && input.size() <= static_cast<int64_t>(sample.size()) && !padded)
    return {std::nullopt, "El archivo está vacío."};
  file.encoding = file.textStart > 0 ? Encoding::Utf8 : encodingOf(text, input.size() > static_cast<int64_t>(sample.size()));
  FormatFinding found = formatOf(text);
  if (!found.refusal.empty()) return {std::nullopt, found.refusal};
  if (padded && found.format != Format::Ofx) return {std::nullopt, notAStatement(kBinary)};
  file.format = found.format;
  return {file, {}};
}

}  // namespace fin::statements
