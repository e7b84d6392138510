// SPDX-License-Identifier: GPL-3.0-or-later
#include "invoices/payment_terms.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace fin::invoices {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z'); }

// Lower case without accents: "Crédito 45 DÍAS" → "credito 45 dias". Other
// bytes beyond ASCII become spaces, so they separate words.
std::string folded(std::string_view text) {
  static constexpr std::array<std::pair<std::string_view, char>, 12> kAccented = {{
      {"\xC3\xA1", 'a'}, {"\xC3\xA9", 'e'}, {"\xC3\xAD", 'i'}, {"\xC3\xB3", 'o'}, {"\xC3\xBA", 'u'},
      {"\xC3\x81", 'a'}, {"\xC3\x89", 'e'}, {"\xC3\x8D", 'i'}, {"\xC3\x93", 'o'}, {"\xC3\x9A", 'u'},
      {"\xC3\xBC", 'u'}, {"\xC3\x9C", 'u'},
  }};
  std::string out;
  for (size_t pos = 0; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (static_cast<unsigned char>(c) < 0x80) {
      out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
      continue;
    }
    const auto accented = std::find_if(kAccented.begin(), kAccented.end(),
                                       [&](const auto& entry) { return text.substr(pos, 2) == entry.first; });
    if (accented != kAccented.end()) {
      out += accented->second;
      ++pos;
    } else {
      out += ' ';
    }
  }
  return out;
}

struct Tokens {
  std::vector<std::string> words;
  std::vector<std::string> numbers;
};

Tokens tokensOf(const std::string& text) {
  Tokens tokens;
  for (size_t pos = 0; pos < text.size();) {
    size_t end = pos;
    if (isDigit(text[pos])) {
      while (end < text.size() && isDigit(text[end])) ++end;
      tokens.numbers.push_back(text.substr(pos, end - pos));
    } else if (isLetter(text[pos])) {
      while (end < text.size() && isLetter(text[end])) ++end;
      tokens.words.push_back(text.substr(pos, end - pos));
    } else {
      end = pos + 1;
    }
    pos = end;
  }
  return tokens;
}

bool hasAnyOf(const std::vector<std::string>& words, std::initializer_list<std::string_view> wanted) {
  return std::any_of(words.begin(), words.end(), [&](const std::string& word) {
    return std::find(wanted.begin(), wanted.end(), word) != wanted.end();
  });
}

}  // namespace

std::optional<int> creditDays(std::string_view paymentTerms) {
  const Tokens tokens = tokensOf(folded(paymentTerms));
  if (hasAnyOf(tokens.words, {"habil", "habiles"})) return std::nullopt;
  if (hasAnyOf(tokens.words, {"contado", "inmediato", "inmediata"}))
    return tokens.numbers.empty() ? std::optional(0) : std::nullopt;
  if (tokens.numbers.size() != 1) return std::nullopt;
  const bool saysDays =
      tokens.words.empty() ||
      hasAnyOf(tokens.words, {"dia", "dias", "d", "day", "days", "net", "neto", "credito", "plazo"});
  const std::string& number = tokens.numbers.front();
  if (!saysDays || number.size() > 3) return std::nullopt;
  const int days = std::stoi(number);
  return days <= kMaxCreditDays ? std::optional(days) : std::nullopt;
}

Date dueDate(Date issued, std::string_view paymentTerms) {
  const std::optional<int> days = creditDays(paymentTerms);
  return days ? Date::fromDayCount(issued.dayCount() + *days) : issued;
}

}  // namespace fin::invoices
