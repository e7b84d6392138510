// SPDX-License-Identifier: GPL-3.0-or-later
// A data directory with the tables the recalculations read and write, filled
// through the store, and the amounts read back by name.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "data/access/context.h"
#include "data/codecs/date.h"
#include "data/schema/tables.h"
#include "support/recorded_context.h"
#include "support/recording_presenter.h"
#include "support/temp_dir.h"

namespace fin::test {

// An operation as the register holds it; only the fields the recalculations read.
struct Op {
  bool dated = true;
  std::string cating{}, categr{}, abonocxc{}, abonocxp{};
  std::string ingresocuenta{}, cuentaegresos{};  // the account of an income, the first 10 characters of an expense's
  int64_t ingreso = 0, egreso = 0;
  std::string tipo = "INGRESO";
  std::string forma = "EFECTIVO";
};

class RecalcFixture : public ::testing::Test {
 protected:
  RecalcFixture() : ctx(dir.path()) {}

  // Inserts a record with a name and up to two amounts.
  void add(TableId table, FieldId name, const std::string& value, std::initializer_list<std::pair<FieldId, int64_t>> amounts = {}) {
    TablesInUse open(ctx, {table});
    FileAccess& f = ctx.file(table);
    f.buffer().clear();
    ASSERT_TRUE(f.buffer().setText(name, value));
    for (auto [field, amount] : amounts) ASSERT_TRUE(f.buffer().setDecimal(field, amount));
    ASSERT_TRUE(f.insert());
  }

  void addDocument(TableId table, const std::string& reference, const std::string& owner, int64_t importe,
                   int64_t abonos = 0) {
    const bool receivable = table == TableId::cxc;
    TablesInUse open(ctx, {table});
    FileAccess& f = ctx.file(table);
    f.buffer().clear();
    ASSERT_TRUE(f.buffer().setText(receivable ? cxc::REFERENCIA : cxp::REFERENCIA, reference));
    ASSERT_TRUE(f.buffer().setText(receivable ? cxc::DEUDOR : cxp::ACREEDOR, owner));
    ASSERT_TRUE(f.buffer().setDecimal(receivable ? cxc::IMPORTE : cxp::IMPORTE, importe));
    ASSERT_TRUE(f.buffer().setDecimal(receivable ? cxc::ABONOS : cxp::ABONOS, abonos));
    ASSERT_TRUE(f.insert());
  }

  void addOperations(std::initializer_list<Op> ops) {
    TablesInUse open(ctx, {TableId::Operacio});
    FileAccess& f = ctx.file(TableId::Operacio);
    for (const Op& op : ops) {
      Record& r = f.buffer();
      r.clear();
      ASSERT_TRUE(r.setInteger(ope::ID, ++lastId_));
      if (op.dated) r.setDate(ope::FECHA, *Date::fromYmd(2024, 3, 1 + lastId_ % 28));
      ASSERT_TRUE(r.setText(ope::TIPO, op.tipo));
      ASSERT_TRUE(r.setText(ope::FORMA, op.forma));
      ASSERT_TRUE(r.setText(ope::CATING, op.cating));
      ASSERT_TRUE(r.setText(ope::CATEGR, op.categr));
      ASSERT_TRUE(r.setText(ope::ABONOCXC, op.abonocxc));
      ASSERT_TRUE(r.setText(ope::ABONOCXP, op.abonocxp));
      ASSERT_TRUE(r.setText(ope::INGRESOCUENTA, op.ingresocuenta));
      ASSERT_TRUE(r.setText(ope::CUENTABANCARIAEGRESOS, op.cuentaegresos));
      ASSERT_TRUE(r.setDecimal(ope::INGRESO, op.ingreso));
      ASSERT_TRUE(r.setDecimal(ope::EGRESO, op.egreso));
      ASSERT_TRUE(f.insert());
    }
  }

  // Every record's amounts by its name (UTF-8, as typed).
  using Amounts = std::map<std::string, std::pair<int64_t, int64_t>>;
  Amounts amounts(TableId table, FieldId name, FieldId first, std::optional<FieldId> second = std::nullopt) {
    Amounts out;
    TablesInUse open(ctx, {table});
    Record scratch(table);
    EXPECT_TRUE(ctx.file(table).reader().scanRecords(scratch, [&](const Record& r, int64_t) {
      out[r.text(name)] = {r.decimal(first), second ? r.decimal(*second) : 0};
      return true;
    }));
    return out;
  }

  int32_t lastId_ = 0;
  TempDir dir;
  test::RecordedContext ctx;
  test::RecordingPresenter& presenter = ctx.presenter;
  Messages& messages = ctx.messages();
};

}  // namespace fin::test
