// SPDX-License-Identifier: GPL-3.0-or-later
#include "imports/statement_choice.h"

namespace fin::imports {

std::unique_ptr<statements::TransactionReader> openTransactions(const StatementChoice& choice) {
  switch (choice.file.format) {
    case statements::Format::Ofx: return choice.ofx->reader(choice.ofxAccount);
    case statements::Format::Qif: return statements::openQifReader(choice.file, choice.qif);
    case statements::Format::Csv: return statements::openCsvReader(choice.file, choice.csv);
  }
  return nullptr;
}

namespace {

std::string digitsAndLetters(const std::string& number) {
  std::string out;
  for (char c : number)
    if (c != ' ' && c != '-' && c != '.' && c != '/') out.push_back(c);
  return out;
}

}  // namespace

std::optional<size_t> registerAccountNamed(const std::string& ofxNumber, const std::vector<std::string>& accounts) {
  const std::string wanted = digitsAndLetters(ofxNumber);
  if (wanted.empty()) return std::nullopt;
  std::optional<size_t> partial;
  int partials = 0;
  for (size_t i = 0; i < accounts.size(); ++i) {
    const std::string number = digitsAndLetters(accounts[i]);
    if (number.empty()) continue;
    if (number == wanted) return i;
    if (wanted.ends_with(number) || number.ends_with(wanted)) {
      partial = i;
      ++partials;
    }
  }
  return partials == 1 ? partial : std::nullopt;
}

}  // namespace fin::imports
