// SPDX-License-Identifier: GPL-3.0-or-later
// The form of payment an imported operation takes: what the file says, else
// how the user pays that account's expenses most often, else DEPOSITO.
#include <gtest/gtest.h>

#include "imports/import_fixture.h"

namespace fin {
namespace {

using test::day;
using test::tx;

const char* const kAccount = "0123456789012";

statements::Transaction paid(int64_t cents, statements::PaymentKind kind) {
  statements::Transaction t = tx(day(2026, 4, 1), cents, "Pago");
  t.kind = kind;
  return t;
}

// An expense of the register paid from `account` with `form`.
void addExpense(test::ImportFixture& f, const std::string& account, const char* form) {
  TablesInUse open(f.context, {TableId::Operacio});
  FileAccess& ops = f.context.file(TableId::Operacio);
  ASSERT_TRUE(ops.prime());
  Record& r = ops.buffer();
  r.setDate(ope::FECHA, day(2026, 1, 10));
  ASSERT_TRUE(r.setText(ope::TIPO, "EGRESO"));
  ASSERT_TRUE(r.setText(ope::FORMA, form));
  ASSERT_TRUE(r.setText(ope::CUENTABANCARIAEGRESOS, account.substr(0, 10)));
  ASSERT_TRUE(r.setDecimal(ope::EGRESO, 1000));
  ASSERT_TRUE(f.context.relation(TableId::Operacio).insert());
}

std::vector<std::string> formsPreviewed(test::ImportFixture& f) {
  auto session = f.preview({paid(-100, statements::PaymentKind::Check), paid(-200, statements::PaymentKind::Cash),
                            paid(-300, statements::PaymentKind::Card), paid(-400, statements::PaymentKind::Unstated),
                            paid(500, statements::PaymentKind::Unstated)},
                           kAccount);
  std::vector<std::string> forms;
  for (const Record& r : f.records(TableId::MovImportados))
    if (r.integer(mim::IMPORTACION) == session->importId()) forms.push_back(r.text(mim::FORMA));
  return forms;
}

TEST(FormOfPayment, WhatTheFileSaysElseTheAccountsUsualFormElseDeposito) {
  test::ImportFixture fresh;
  EXPECT_EQ(formsPreviewed(fresh),
            (std::vector<std::string>{"CHEQUE", "EFECTIVO", "TC", "DEPOSITO", "DEPOSITO"}));

  test::ImportFixture used;
  addExpense(used, kAccount, "TC");
  addExpense(used, kAccount, "EFECTIVO");
  addExpense(used, kAccount, "EFECTIVO");
  addExpense(used, "9999999999", "CHEQUE");  // another account's habit is not this one's
  addExpense(used, "9999999999", "CHEQUE");
  addExpense(used, "9999999999", "CHEQUE");
  EXPECT_EQ(formsPreviewed(used),
            (std::vector<std::string>{"CHEQUE", "EFECTIVO", "TC", "EFECTIVO", "DEPOSITO"}));
}

}  // namespace
}  // namespace fin
