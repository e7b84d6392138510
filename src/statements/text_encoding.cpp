// SPDX-License-Identifier: GPL-3.0-or-later
#include "statements/text_encoding.h"

#include "data/codecs/cp1252.h"

namespace fin::statements {
namespace {

bool isAscii(std::string_view bytes) {
  for (char c : bytes) {
    if (static_cast<uint8_t>(c) >= 0x80) return false;
  }
  return true;
}

// The length of the UTF-8 sequence a lead byte begins; 0 for a byte no sequence begins with.
int sequenceLength(uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

const char* encodingName(Encoding encoding) {
  switch (encoding) {
    case Encoding::Utf8: return "UTF-8";
    case Encoding::Windows1252: return "Windows-1252";
    case Encoding::Latin1: return "ISO-8859-1";
  }
  return "";
}

bool isUtf8(std::string_view bytes, bool mayBeCut) {
  size_t pos = 0;
  while (pos < bytes.size()) {
    const auto lead = static_cast<uint8_t>(bytes[pos]);
    if (lead < 0x80) {
      ++pos;
      continue;
    }
    const int length = sequenceLength(lead);
    if (length == 0) return false;
    if (pos + length > bytes.size()) {
      // A cut sequence is accepted only if what there is of it is well formed.
      for (size_t i = pos + 1; i < bytes.size(); ++i) {
        if ((static_cast<uint8_t>(bytes[i]) & 0xC0) != 0x80) return false;
      }
      return mayBeCut;
    }
    size_t next = pos;
    if (!cp1252::nextCodePoint(bytes, next)) return false;
    pos = next;
  }
  return true;
}

std::string toUtf8(std::string_view bytes, Encoding encoding) {
  std::string out;
  assignUtf8(out, bytes, encoding);
  return out;
}

void assignUtf8(std::string& out, std::string_view bytes, Encoding encoding) {
  if (isAscii(bytes) || (encoding == Encoding::Utf8 && isUtf8(bytes))) {
    out.assign(bytes);
    return;
  }
  out.clear();
  cp1252::appendUtf8(bytes, out);
}

std::string foldedLatin(std::string_view text) {
  // U+00C0 to U+00FF without their accents, lower case ("*" and "/" are
  // the signs of multiplication and division).
  static constexpr std::string_view kLatin1 = "aaaaaaaceeeeiiiidnooooo*ouuuuytsaaaaaaaceeeeiiiidnooooo/ouuuuyty";
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    const auto b = static_cast<uint8_t>(text[pos]);
    if (b < 0x80) {
      out.push_back(b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : static_cast<char>(b));
      ++pos;
      continue;
    }
    size_t next = pos;
    std::optional<char32_t> cp = cp1252::nextCodePoint(text, next);
    if (!cp) {
      cp = cp1252::toUnicode(b);
      next = pos + 1;
    }
    out.push_back(cp && *cp >= 0xC0 && *cp <= 0xFF ? kLatin1[*cp - 0xC0] : '?');
    pos = next;
  }
  return out;
}

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view kBlank = " \t\r\n";
  const size_t first = text.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(kBlank);
  return text.substr(first, last - first + 1);
}

}  // namespace fin::statements
