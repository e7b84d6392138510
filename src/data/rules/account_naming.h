// SPDX-License-Identifier: GPL-3.0-or-later
// How an operation names a bank account. An income names the account
// whose number equals its OPE:INGRESOCUENTA; an expense names it by
// OPE:CUENTABANCARIAEGRESOS, which holds only the first 10 characters of a
// number, so it names the account whose number begins with them — unless
// another account's number begins with the same 10 characters, when the
// expense cannot be told apart and names neither. Texts compare as the keys
// compare (data/codecs/collation.h): letter case and trailing spaces do not count.
// Plain C++, shared by the rebuild of account amounts, the account register
// and the import.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "data/access/context.h"
#include "data/codecs/record.h"

namespace fin {

// The number of every bank account of the register (CBA:NUMERO, Windows-1252
// as stored), in file order; none when the accounts cannot be read (the
// failure was told to the user).
std::vector<std::string> accountNumbers(Context& context);

// The characters of an account number that an expense keeps (Windows-1252,
// trailing spaces removed).
std::string accountPrefix(std::string_view number);

class AccountNaming {
 public:
  // `number` is the account's; `allNumbers` every account's (itself included).
  AccountNaming(std::string_view number, const std::vector<std::string>& allNumbers);

  bool namesIncome(const Record& operation) const;
  bool namesExpense(const Record& operation) const;
  // Another account's number begins with the same characters: no expense names this one.
  bool prefixShared() const { return prefixShared_; }
  // The number and the characters an expense keeps (Windows-1252).
  const std::string& number() const { return number_; }
  const std::string& prefix() const { return prefix_; }

  // What an operation adds to the account: its income in, its expense out.
  int64_t moneyIn(const Record& operation) const;
  int64_t moneyOut(const Record& operation) const;

 private:
  std::string number_;
  std::string prefix_;
  bool prefixShared_ = false;
};

}  // namespace fin
