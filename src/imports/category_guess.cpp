// SPDX-License-Identifier: GPL-3.0-or-later
#include "imports/category_guess.h"

#include <array>

#include "data/codecs/collation.h"
#include "data/rules/account_naming.h"
#include "data/schema/tables.h"

namespace fin::imports {
namespace {

std::string folded(std::string_view cp1252) {
  const size_t first = cp1252.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  cp1252 = cp1252.substr(first, cp1252.find_last_not_of(' ') - first + 1);
  std::string out;
  out.reserve(cp1252.size());
  for (char c : cp1252) out.push_back(static_cast<char>(collation::foldByte(static_cast<uint8_t>(c))));
  return out;
}

bool isLetter(uint8_t c) {
  // ASCII letters and the letters of Windows-1252's upper half (accented, ñ).
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0xC0 || c == 0x8A || c == 0x8C ||
         c == 0x8E || c == 0x9A || c == 0x9C || c == 0x9E || c == 0x9F;
}

std::string wordsKey(std::string_view description, int n) {
  std::string words = firstWords(description, n);
  return words.empty() ? std::string() : std::to_string(n) + "|" + words;
}

// A description of one word is known by that word alone.
std::string singleWordKey(std::string_view description) {
  return firstWords(description, 2).empty() ? wordsKey(description, 1) : std::string();
}

}  // namespace

std::string firstWords(std::string_view cp1252, int n) {
  std::string out;
  int count = 0;
  size_t i = 0;
  while (i < cp1252.size() && count < n) {
    // A word is a run of letters and digits holding no digit.
    size_t end = i;
    bool digit = false;
    while (end < cp1252.size() && (isLetter(static_cast<uint8_t>(cp1252[end])) ||
                                   (cp1252[end] >= '0' && cp1252[end] <= '9'))) {
      digit = digit || (cp1252[end] >= '0' && cp1252[end] <= '9');
      ++end;
    }
    if (end > i && !digit) {
      if (!out.empty()) out.push_back(' ');
      out += folded(cp1252.substr(i, end - i));
      ++count;
    }
    i = end > i ? end : i + 1;
  }
  return count == n ? out : std::string();
}

void CategoryGuess::vote(Index& index, const std::string& key, std::string_view category) {
  if (key.empty()) return;
  const std::string name = folded(category);
  Votes& votes = index[key];
  ++votes.byCategory[name];
  votes.spelling.try_emplace(name, std::string(category.substr(0, category.find_last_not_of(' ') + 1)));
}

std::string CategoryGuess::winner(const Index& index, const std::string& key) {
  if (key.empty()) return {};
  auto it = index.find(key);
  if (it == index.end()) return {};
  const std::string* best = nullptr;
  int64_t most = 0;
  for (const auto& [name, count] : it->second.byCategory)  // alphabetical: the first of equals wins
    if (count > most) {
      most = count;
      best = &name;
    }
  return best ? it->second.spelling.at(*best) : std::string();
}

void CategoryGuess::learn(bool income, std::string_view payee, std::string_view description, std::string_view category) {
  if (folded(category).empty()) return;
  const size_t kind = income ? 1 : 0;
  vote(byPayee_[kind], folded(payee), category);
  for (int n : {2, 3}) vote(byWords_[kind], wordsKey(description, n), category);
  vote(byWords_[kind], singleWordKey(description), category);
}

std::string CategoryGuess::propose(bool income, std::string_view payee, std::string_view description) const {
  const size_t kind = income ? 1 : 0;
  if (std::string c = winner(byPayee_[kind], folded(payee)); !c.empty()) return c;
  for (int n : {3, 2})
    if (std::string c = winner(byWords_[kind], wordsKey(description, n)); !c.empty()) return c;
  return winner(byWords_[kind], singleWordKey(description));
}

void CategoryGuess::learnForm(std::string_view accountPrefix, std::string_view form) {
  vote(formsByAccount_, folded(accountPrefix), form);
}

std::string CategoryGuess::proposeForm(std::string_view account) const {
  return winner(formsByAccount_, folded(accountPrefix(account)));
}

Status CategoryGuess::learn(Context& context) {
  TablesInUse open(context, {TableId::Operacio});
  const std::array<uint16_t, 7> fields{ope::TIPO.index,   ope::CONCEPTO.index, ope::BENEFICIARIO.index,
                                       ope::CATING.index, ope::CATEGR.index,   ope::FORMA.index,
                                       ope::CUENTABANCARIAEGRESOS.index};
  Record scratch(TableId::Operacio);
  int64_t last = 0;
  return context.file(TableId::Operacio)
      .reader()
      .scanInFileOrder(std::nullopt, 0, fields, scratch, [&](const Record& r, int64_t recno) {
        if (recno <= last) return true;  // read again after a repair
        last = recno;
        const bool income = r.rawText(ope::TIPO).starts_with("INGRESO");
        learn(income, r.rawText(ope::BENEFICIARIO), r.rawText(ope::CONCEPTO),
              r.rawText(income ? ope::CATING : ope::CATEGR));
        if (!income) learnForm(r.rawText(ope::CUENTABANCARIAEGRESOS), r.rawText(ope::FORMA));
        return true;
      });
}

}  // namespace fin::imports
