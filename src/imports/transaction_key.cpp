// SPDX-License-Identifier: GPL-3.0-or-later
#include "imports/transaction_key.h"

#include <cstdio>

#include "data/codecs/collation.h"
#include "data/codecs/cp1252.h"

namespace fin::imports {
namespace {

constexpr size_t kKeyWidth = 48;

uint64_t hash64(std::string_view bytes) {
  uint64_t h = 14695981039346656037ULL;  // FNV-1a
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ULL;
  }
  return h;
}

std::string hex(uint64_t v) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
  return text;
}

// The description as the keys compare it: Windows-1252 folded, blanks at its ends
// dropped. A description Windows-1252 cannot hold is hashed as the file has it.
std::string foldedConcept(std::string_view utf8) {
  std::optional<std::string> bytes = cp1252::fromUtf8(utf8);
  if (!bytes) return std::string(utf8);
  std::string out;
  for (char c : *bytes) out.push_back(static_cast<char>(collation::foldByte(static_cast<uint8_t>(c))));
  const size_t first = out.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

}  // namespace

std::string hashText(std::string_view bytes) { return hex(hash64(bytes)); }

std::string bankKey(const statements::Transaction& t) {
  if (t.bankId.empty()) return {};
  bool plain = t.bankId.size() + 2 <= kKeyWidth;
  for (unsigned char c : t.bankId) plain = plain && c >= 0x21 && c < 0x7F;
  return plain ? "F:" + t.bankId : "H:" + hex(hash64(t.bankId));
}

std::string contentOf(const statements::Transaction& t) {
  std::string text;
  const auto add = [&text](std::string_view value) {
    text += value;
    text += '\x1f';  // a unit separator, never in a bank's text
  };
  add(std::to_string(t.date.stored()));
  add(std::to_string(t.valueDate.stored()));
  add(std::to_string(t.cents));
  for (const std::string* value : {&t.conceptText, &t.payee, &t.reference, &t.category, &t.transfer,
                                   &t.counterpartyAccount})
    add(*value);
  add(std::to_string(static_cast<int>(t.kind)));
  return text;
}

std::string repeatedBankKey(const statements::Transaction& t) {
  return "H:" + hex(hash64(t.bankId + '\x1f' + contentOf(t)));
}

std::string contentKeyStem(const statements::Transaction& t) {
  char date[16];
  std::snprintf(date, sizeof date, "%04d%02d%02d", t.date.year(), t.date.month(), t.date.day());
  return "M:" + std::string(date) + ":" + std::to_string(t.cents) + ":" + hex(hash64(foldedConcept(t.conceptText)));
}

}  // namespace fin::imports
