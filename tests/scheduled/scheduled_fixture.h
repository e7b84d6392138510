// SPDX-License-Identifier: GPL-3.0-or-later
// Templates of scheduled operations written as the form writes them, over
// a small register of accounts and categories, for the posting, matching
// and forecast tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "data/access/context.h"
#include "data/schema/tables.h"
#include "scheduled/posting.h"
#include "support/raw_db.h"
#include "support/recording_presenter.h"
#include "support/small_books.h"
#include "support/temp_dir.h"

namespace fin::test {

struct TemplateValues {
  std::string description = "Renta";
  std::string kind = "OPERACION";
  bool income = false;
  int64_t amount = 850000;
  std::string account = "1111-CHEQUES";
  std::string toAccount{};
  std::string category{};
  std::string rule = "FREQ=MONTHLY;BYMONTHDAY=1";
  Date start = ymd(2026, 1, 1);
  std::string shift{};
  std::string mode = "AUTOMATICO";
  int notice = 0;
  bool estimated = false;
  std::string document{};
  std::string party{};
  int term = 0;
};

// Stores the template with the next number and computes its next dates, as
// the form does on "Aceptar"; returns its record number.
inline int64_t addTemplate(Context& ctx, const TemplateValues& t) {
  TablesInUse open(ctx, {TableId::Programadas});
  FileAccess& f = ctx.file(TableId::Programadas);
  EXPECT_TRUE(f.prime());
  Record& r = f.buffer();
  EXPECT_TRUE(r.setText(prg::DESCRIPCION, t.description));
  EXPECT_TRUE(r.setText(prg::CLASE, t.kind));
  EXPECT_TRUE(r.setText(prg::TIPO, t.income ? "INGRESO" : "EGRESO"));
  EXPECT_TRUE(r.setDecimal(prg::IMPORTE, t.amount));
  EXPECT_TRUE(r.setInteger(prg::ESTIMADO, t.estimated ? 1 : 0));
  EXPECT_TRUE(r.setText(prg::CATEGORIA, t.category));
  EXPECT_TRUE(r.setText(prg::CUENTA, t.account));
  EXPECT_TRUE(r.setText(prg::CUENTADESTINO, t.toAccount));
  EXPECT_TRUE(r.setText(prg::DOCUMENTO, t.document));
  EXPECT_TRUE(r.setText(prg::PERSONA, t.party));
  EXPECT_TRUE(r.setInteger(prg::PLAZO, t.term));
  EXPECT_TRUE(r.setText(prg::REGLA, t.rule));
  r.setDate(prg::INICIO, t.start);
  EXPECT_TRUE(r.setText(prg::DESPLAZAR, t.shift));
  EXPECT_TRUE(r.setText(prg::MODO, t.mode));
  EXPECT_TRUE(r.setInteger(prg::AVISO, t.notice));
  // As a tool would: a day early enough; the refresh computes the true ones.
  r.setDate(prg::VENCE, Date::fromDayCount(t.start.dayCount() - 31));
  EXPECT_TRUE(f.insert());
  const int64_t recno = f.currentRecno();
  EXPECT_TRUE(scheduled::refreshTemplate(ctx, recno));
  return recno;
}

inline Record templateRow(Context& ctx, int64_t recno) {
  TablesInUse open(ctx, {TableId::Programadas});
  Record r(TableId::Programadas);
  EXPECT_TRUE(ctx.file(TableId::Programadas).reader().read(recno, r));
  return r;
}

// A register of three accounts and a few categories, in a directory of its own.
class ScheduledBooks : public ::testing::Test {
 public:
  ScheduledBooks() : messages(presenter), ctx(dir.path(), messages) {
    addAccounts(ctx, {"1111-CHEQUES", "2222-AHORRO", "3333-TARJETA"});
    addRecordNamed(ctx, TableId::CateEgre, ceg::DESCRIPCION, "Renta");
    addRecordNamed(ctx, TableId::CateEgre, ceg::DESCRIPCION, "Luz");
    addRecordNamed(ctx, TableId::CateIngr, cin::DESCRIPCION, "Sueldo");
    addRecordNamed(ctx, TableId::Deudores, deu::NOMBRE, "Inquilino");
    addRecordNamed(ctx, TableId::Acree, acr::NOMBRE, "Casero");
  }

  // The operations of the register whose concept is `concept`.
  int64_t operationsNamed(const std::string& concept_) {
    RawDb raw(dir.path() / "kovar07.tps");
    return raw.scalar("SELECT count(*) FROM Operacio WHERE CONCEPTO = '" + concept_ + "'");
  }
  int64_t scalar(const char* file, const std::string& sql) { return RawDb(dir.path() / file).scalar(sql); }

  TempDir dir;
  RecordingPresenter presenter;
  Messages messages;
  Context ctx;
};

}  // namespace fin::test
