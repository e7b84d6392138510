// SPDX-License-Identifier: GPL-3.0-or-later
// What the statement tests share: the fixtures' paths, a sniffed fixture,
// and a reader drained into a list.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "statements/statement_file.h"
#include "statements/transaction.h"

namespace fin::statements::test {

inline std::string fixture(const std::string& name) { return std::string(FINANZAS_STATEMENT_FIXTURES) + "/" + name; }

// The fixture as sniffing finds it; fails the test when it is refused.
inline StatementFile sniffed(const std::string& path) {
  SniffResult found = sniffStatement(path);
  EXPECT_TRUE(found.file) << path << ": " << found.refusal;
  return found.file.value_or(StatementFile{});
}

inline std::vector<Transaction> readAll(TransactionReader& reader) {
  std::vector<Transaction> all;
  Transaction t;
  while (reader.next(t)) all.push_back(t);
  return all;
}

inline Date ymd(int y, int m, int d) { return Date::fromYmd(y, m, d).value(); }

}  // namespace fin::statements::test
