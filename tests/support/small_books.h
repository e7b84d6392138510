// SPDX-License-Identifier: GPL-3.0-or-later
// A few records of the register written through the store, for the tests
// of transfers, scheduled operations and what reads them: accounts,
// categories and operations as the operation form would store them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/access/context.h"
#include "data/codecs/cp1252.h"
#include "data/rules/account_naming.h"
#include "data/schema/tables.h"

namespace fin::test {

inline Date ymd(int year, int month, int day) { return *Date::fromYmd(year, month, day); }

inline void addRecordNamed(Context& ctx, TableId table, FieldId field, const std::string& value) {
  TablesInUse open(ctx, {table});
  FileAccess& f = ctx.file(table);
  f.buffer().clear();
  ASSERT_TRUE(f.buffer().setText(field, value));
  ASSERT_TRUE(f.insert());
}

inline void addAccounts(Context& ctx, const std::vector<std::string>& numbers) {
  for (const std::string& n : numbers) addRecordNamed(ctx, TableId::CuenBanc, cba::NUMERO, n);
}

// An operation as the operation form stores it: an income into `account`
// or an expense from it (its first 10 characters).
struct Movement {
  Date date;
  bool income = false;
  int64_t amount = 0;
  std::string account{};
  std::string category{};
  std::string forma = "DEPOSITO";
  std::string description = "Movimiento";
};

// Stores it with the next number; returns the number.
inline int64_t addMovement(Context& ctx, const Movement& m) {
  TablesInUse open(ctx, {TableId::Operacio});
  FileAccess& f = ctx.file(TableId::Operacio);
  EXPECT_TRUE(f.prime());
  Record& r = f.buffer();
  r.setDate(ope::FECHA, m.date);
  EXPECT_TRUE(r.setText(ope::TIPO, m.income ? "INGRESO" : "EGRESO"));
  EXPECT_TRUE(r.setText(ope::FORMA, m.forma));
  EXPECT_TRUE(r.setText(ope::CONCEPTO, m.description));
  if (m.income) {
    EXPECT_TRUE(r.setDecimal(ope::INGRESO, m.amount));
    EXPECT_TRUE(r.setText(ope::INGRESOCUENTA, m.account));
    EXPECT_TRUE(r.setText(ope::CATING, m.category));
  } else {
    EXPECT_TRUE(r.setDecimal(ope::EGRESO, m.amount));
    EXPECT_TRUE(r.setRawText(ope::CUENTABANCARIAEGRESOS, accountPrefix(*cp1252::fromUtf8(m.account))));
    EXPECT_TRUE(r.setText(ope::CATEGR, m.category));
  }
  const int64_t id = r.integer(ope::ID);
  EXPECT_TRUE(f.insert());
  return id;
}

// An account's balance as its register shows it: what its incomes bring in
// less what its expenses take out.
inline int64_t balanceOf(Context& ctx, const std::string& account) {
  const std::vector<std::string> numbers = accountNumbers(ctx);
  const AccountNaming naming(*cp1252::fromUtf8(account), numbers);
  TablesInUse open(ctx, {TableId::Operacio});
  int64_t balance = 0;
  Record scratch(TableId::Operacio);
  EXPECT_TRUE(ctx.file(TableId::Operacio).reader().scanRecords(scratch, [&](const Record& r, int64_t) {
    balance += naming.moneyIn(r) - naming.moneyOut(r);
    return true;
  }));
  return balance;
}

}  // namespace fin::test
