// SPDX-License-Identifier: GPL-3.0-or-later
// The category an imported transaction is proposed: the one the user gave
// most often to earlier operations of the same kind (income or expense) with
// the same payee; else with the same first words of the description (the first
// three, or two, words of letters: numbers such as card digits and dates are
// not words); nothing when nothing matches. Names compare as the keys do
// (letter case and accents of the system's pairs folded). Ties go to the
// category first in alphabetical order, so the proposal does not depend on
// the order of the register.
//
// The same read learns the form of payment (OPE:FORMA) the user gives most
// often to the expenses of each bank account, proposed for an imported
// expense whose file does not say how it was paid.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "data/access/context.h"
#include "data/status.h"

namespace fin::imports {

class CategoryGuess {
 public:
  // Learns from every operation of the register (one read of the five
  // fields it needs). Read failures are told to the user.
  Status learn(Context& context);
  // Learns one operation (Windows-1252 texts as the record holds them).
  void learn(bool income, std::string_view payee, std::string_view description, std::string_view category);

  // The proposal for a transaction (Windows-1252 in and out); empty for none.
  std::string propose(bool income, std::string_view payee, std::string_view description) const;

  // Learns one expense's form of payment and the account it was paid from
  // (OPE:CUENTABANCARIAEGRESOS, the number's first characters).
  void learnForm(std::string_view accountPrefix, std::string_view form);
  // The form most often given to the expenses of the account numbered
  // `account` (Windows-1252); empty when it has none.
  std::string proposeForm(std::string_view account) const;

 private:
  // Votes for each category (its first spelling seen) by folded name.
  struct Votes {
    std::map<std::string, int64_t> byCategory;  // folded category -> votes
    std::unordered_map<std::string, std::string> spelling;
  };
  using Index = std::unordered_map<std::string, Votes>;

  static void vote(Index& index, const std::string& key, std::string_view category);
  static std::string winner(const Index& index, const std::string& key);

  std::array<Index, 2> byPayee_;   // [income]
  std::array<Index, 2> byWords_;   // [income], keys "2|w1 w2", "3|w1 w2 w3" and "1|w"
  Index formsByAccount_;           // keyed by the account's first characters, folded
};

// The first `n` words of a description, folded, joined by one space; empty when it
// has fewer than `n` words.
std::string firstWords(std::string_view cp1252, int n);

}  // namespace fin::imports
