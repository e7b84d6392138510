// SPDX-License-Identifier: GPL-3.0-or-later
// The windows of transfers and scheduled operations, driven as a user
// drives them: the transfer form writes the pair (and refuses the same
// account twice); either half opened from the register changes or deletes
// both; the template's form stores its rule in words, refuses one that never
// occurs and leaves nothing behind when cancelled; "Pendientes" posts and
// skips each occurrence once.
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>

#include "data/rules/transfers.h"
#include "ledger/update_operacio.h"
#include "scheduled/schedule_windows.h"
#include "scheduled/transfer_window.h"
#include "support/gui_fixture.h"
#include "support/raw_db.h"
#include "support/small_books.h"
#include "scheduled/scheduled_fixture.h"
#include "ui/globals.h"
#include "ui/platform.h"

namespace fin {
namespace {

using namespace fin::ui;
using test::ymd;

QLineEdit* entryOf(QWidget* form, const char* control) {
  QWidget* w = form->findChild<QWidget*>(control);
  if (auto* line = qobject_cast<QLineEdit*>(w)) return line;
  return w ? w->findChild<QLineEdit*>() : nullptr;  // a drop-down's entry
}

void type(QWidget* form, const char* control, const QString& text) {
  QLineEdit* line = entryOf(form, control);
  ASSERT_NE(line, nullptr) << control;
  line->selectAll();
  test::typeText(line, text);
}

void press(QWidget* form, const char* control) {
  auto* button = form->findChild<QAbstractButton*>(control);
  ASSERT_NE(button, nullptr) << control;
  button->click();
}

class ScheduleWindows : public test::GuiFixture {
 protected:
  void SetUp() override {
    ui::globals().fecha = ymd(2026, 12, 11);
    test::addAccounts(ctx, {"1111-CHEQUES", "2222-AHORRO"});
    test::addRecordNamed(ctx, TableId::CateEgre, ceg::DESCRIPCION, "Renta");
  }
  void TearDown() override { ui::globals() = ui::Globals{}; }

  // A file not made yet holds nothing.
  int64_t scalar(const char* file, const std::string& sql) {
    if (!std::filesystem::exists(dir.path() / file)) return 0;
    return test::RawDb(dir.path() / file).scalar(sql);
  }
  int64_t transferHalves() { return scalar("kovar07.tps", "SELECT count(*) FROM Operacio WHERE FORMA = 'TRASPASO'"); }
  int64_t links() { return scalar("TRASPASO", "SELECT count(*) FROM Traspasos"); }

  bool anyBoxSays(const std::string& words) {
    for (const auto& box : presenter.boxes)
      if (box.text.find(words) != std::string::npos) return true;
    return false;
  }

  // Fills the transfer form and accepts it.
  void fillTransfer(QWidget* w, const char* from, const char* to, const char* amount) {
    type(w, "?LOC:DESDE", from);
    type(w, "?LOC:HACIA", to);
    type(w, "?LOC:IMPORTE", amount);
    type(w, "?LOC:CONCEPTO", "Ahorro");
    press(w, "?OK");
  }
};

TEST_F(ScheduleWindows, TheTransferFormWritesThePairAndRefusesTheSameAccount) {
  // The same account twice is said with its reason; the form stays open and writes nothing.
  test::whenModal([&](QWidget* w) {
    fillTransfer(w, "1111-CHEQUES", "1111-CHEQUES", "100");
    EXPECT_TRUE(w->isVisible());
    press(w, "?CANCEL");
  });
  EXPECT_EQ(scheduled::UpdateTraspaso(ctx), Response::Cancelled);
  EXPECT_TRUE(anyBoxSays("misma cuenta")) << "the refusal names its reason";
  EXPECT_EQ(transferHalves(), 0);
  EXPECT_EQ(links(), 0);

  test::whenModal([&](QWidget* w) { fillTransfer(w, "1111-CHEQUES", "2222-AHORRO", "1500.25"); });
  EXPECT_EQ(scheduled::UpdateTraspaso(ctx), Response::Completed);
  EXPECT_EQ(transferHalves(), 2);
  EXPECT_EQ(links(), 1);
  EXPECT_EQ(test::balanceOf(ctx, "1111-CHEQUES"), -150025);
  EXPECT_EQ(test::balanceOf(ctx, "2222-AHORRO"), 150025);
  EXPECT_EQ(scalar("kovar07.tps", "SELECT count(*) FROM Operacio WHERE FECHA = " +
                                      std::to_string(ymd(2026, 12, 11).stored())),
            2)
      << "both halves on the working date";
}

TEST_F(ScheduleWindows, EitherHalfOpenedFromTheRegisterChangesOrDeletesBoth) {
  transfers::Link link;
  ASSERT_TRUE(transfers::writeTransfer(ctx, {.date = ymd(2026, 3, 2), .amount = 50000, .description = "Ahorro",
                                             .fromAccount = "1111-CHEQUES", .toAccount = "2222-AHORRO"},
                                       link));
  auto makeCurrent = [&](int64_t id) {
    TablesInUse open(ctx, {TableId::Operacio});
    Record half(TableId::Operacio);
    int64_t recno = 0;
    ASSERT_TRUE(transfers::readOperation(ctx, id, half, recno));
    ctx.buffer(TableId::Operacio) = half;
  };

  // The income half opens the transfer form on the pair: both accounts shown, a new amount reaches both.
  makeCurrent(link.incomeId);
  test::whenModal([&](QWidget* w) {
    EXPECT_EQ(w->objectName(), "UpdateTraspaso");
    EXPECT_EQ(entryOf(w, "?LOC:DESDE")->text(), "1111-CHEQUES");
    EXPECT_EQ(entryOf(w, "?LOC:HACIA")->text(), "2222-AHORRO");
    type(w, "?LOC:IMPORTE", "700");
    press(w, "?OK");
  });
  EXPECT_EQ(ledger::UpdateOperacio(ctx, Request::Change), Response::Completed);
  EXPECT_EQ(scalar("kovar07.tps", "SELECT sum(INGRESO) + sum(EGRESO) FROM Operacio WHERE FORMA = 'TRASPASO'"), 140000);
  EXPECT_EQ(test::balanceOf(ctx, "2222-AHORRO"), 70000);

  // The expense half's deletion asks, then takes both halves and the link.
  makeCurrent(link.expenseId);
  presenter.answer({kNo});
  EXPECT_EQ(ledger::UpdateOperacio(ctx, Request::Delete), Response::Cancelled);
  EXPECT_EQ(transferHalves(), 2) << "answered No: nothing deleted";
  presenter.answer({kYes});
  EXPECT_EQ(ledger::UpdateOperacio(ctx, Request::Delete), Response::Completed);
  EXPECT_EQ(transferHalves(), 0);
  EXPECT_EQ(links(), 0);
}

// A list box answered with its first item; what it offered is kept.
class FirstItem : public ItemChooser {
 public:
  std::optional<int> chooseItem(QWidget*, const QString&, const QString&, const QStringList& items, int) override {
    offered = items;
    return items.isEmpty() ? std::nullopt : std::optional<int>(0);
  }
  QStringList offered;
};

TEST_F(ScheduleWindows, TwoOperationsTypedByHandAreLinkedAsOneTransfer) {
  const int64_t expense = test::addMovement(ctx, {.date = ymd(2026, 4, 1), .amount = 30000, .account = "1111-CHEQUES",
                                                  .category = "Renta", .description = "Al ahorro"});
  test::addMovement(ctx, {.date = ymd(2026, 4, 2), .income = true, .amount = 29999, .account = "2222-AHORRO",
                          .description = "Otro importe"});
  test::addMovement(ctx, {.date = ymd(2026, 4, 20), .income = true, .amount = 30000, .account = "2222-AHORRO",
                          .description = "Demasiado lejos"});
  test::addMovement(ctx, {.date = ymd(2026, 4, 3), .income = true, .amount = 30000, .account = "2222-AHORRO",
                          .description = "Del cheque"});
  FirstItem chooser;
  setPlatform({.itemChooser = &chooser});
  int64_t recno = 0;
  {
    TablesInUse open(ctx, {TableId::Operacio});
    Record r(TableId::Operacio);
    ASSERT_TRUE(transfers::readOperation(ctx, expense, r, recno));
  }
  EXPECT_EQ(scheduled::LinkAsTransfer(ctx, recno), Response::Completed);
  ASSERT_EQ(chooser.offered.size(), 1) << "only the income of the same amount, another account, near in time";
  EXPECT_TRUE(chooser.offered[0].contains("Del cheque"));
  EXPECT_EQ(transferHalves(), 2);
  EXPECT_EQ(links(), 1);
  EXPECT_EQ(test::balanceOf(ctx, "1111-CHEQUES"), -30000) << "the amounts stay as they were";

  // Linked once: a second time is refused, nothing changes.
  EXPECT_EQ(scheduled::LinkAsTransfer(ctx, recno), Response::Cancelled);
  EXPECT_TRUE(anyBoxSays("ya es parte de un traspaso"));
  EXPECT_EQ(links(), 1);
}

class TemplateWindows : public ScheduleWindows {
 protected:
  Response runTemplateForm(std::function<void(QWidget*)> act) {
    TablesInUse open(ctx, {TableId::Programadas});
    EXPECT_TRUE(ctx.file(TableId::Programadas).prime());
    test::whenModal(std::move(act));
    return scheduled::UpdateProgramadas(ctx, Request::Insert);
  }
  void fillRent(QWidget* w) {
    type(w, "?LOC:DESCRIPCION", "Renta");
    type(w, "?LOC:IMPORTE", "8500");
    type(w, "?LOC:CATEGORIA", "Renta");
    type(w, "?LOC:CUENTA", "1111-CHEQUES");
  }
  int64_t templates() { return scalar("PROGRAMA", "SELECT count(*) FROM Programadas"); }
};

TEST_F(TemplateWindows, TheFormKeepsTheRuleChosenInWordsAndItsNextDay) {
  // Monthly from the working date (the 11th), shifted to the business day after.
  EXPECT_EQ(runTemplateForm([&](QWidget* w) {
              fillRent(w);
              press(w, "?LOC:DESPLAZAR:3");
              press(w, "?OK");
            }),
            Response::Completed);
  test::RawDb raw(dir.path() / "PROGRAMA");
  EXPECT_EQ(raw.text("SELECT REGLA FROM Programadas"), "FREQ=MONTHLY;BYMONTHDAY=11");
  EXPECT_EQ(raw.text("SELECT DESPLAZAR FROM Programadas"), "DESPUES");
  EXPECT_EQ(raw.text("SELECT MODO FROM Programadas"), "AUTOMATICO");
  EXPECT_EQ(raw.scalar("SELECT IMPORTE FROM Programadas"), 850000);
  EXPECT_EQ(raw.scalar("SELECT PROXIMA FROM Programadas"), ymd(2026, 12, 11).stored()) << "a Friday: no shift";
}

TEST_F(TemplateWindows, ARuleThatNeverOccursOrAMissingAccountIsRefusedAndACancelLeavesNothing) {
  // Every year on 31 February.
  EXPECT_EQ(runTemplateForm([&](QWidget* w) {
              fillRent(w);
              press(w, "?LOC:FRECUENCIA:4");
              w->findChild<QSpinBox*>("?LOC:DIA")->setValue(31);
              w->findChild<QSpinBox*>("?LOC:MES")->setValue(2);
              press(w, "?OK");
              EXPECT_TRUE(w->isVisible()) << "the form stays open";
              press(w, "?CANCEL");
            }),
            Response::Cancelled);
  EXPECT_TRUE(anyBoxSays("nunca")) << "why the rule cannot be kept";

  presenter.clear();
  EXPECT_EQ(runTemplateForm([&](QWidget* w) {
              fillRent(w);
              type(w, "?LOC:CUENTA", "9999-CERRADA");
              press(w, "?OK");
              press(w, "?CANCEL");
            }),
            Response::Cancelled);
  EXPECT_TRUE(anyBoxSays("9999-CERRADA")) << "the account that does not exist is named";
  EXPECT_EQ(templates(), 0) << "no reserved record is left behind";
}

TEST_F(ScheduleWindows, PendientesPostsAndSkipsEachOccurrenceOnce) {
  // Asked every day, the last two days: two occurrences wait, in order.
  const Date start = Date::fromDayCount(ui::today().dayCount() - 2);
  test::addTemplate(ctx, {.description = "Cuota", .amount = 1200, .account = "1111-CHEQUES", .category = "Renta",
                          .rule = "FREQ=DAILY;COUNT=2", .start = start, .mode = "PREGUNTAR"});
  auto rows = [](QWidget* w) { return w->findChild<QTableWidget*>("?LISTA")->rowCount(); };
  presenter.answer({kYes});  // "¿Desea omitirla?"
  test::whenModal([&](QWidget* w) {
    ASSERT_EQ(rows(w), 2);
    EXPECT_EQ(w->findChild<QTableWidget*>("?LISTA")->item(1, 4)->text(), "Espera a la anterior");
    press(w, "?PUBLICAR");
    EXPECT_EQ(rows(w), 1) << "the first posted";
    press(w, "?OMITIR");
    EXPECT_EQ(rows(w), 0) << "the second skipped";
    press(w, "?CLOSE");
  });
  (void)scheduled::Pendientes(ctx);
  EXPECT_EQ(scalar("kovar07.tps", "SELECT count(*) FROM Operacio WHERE CONCEPTO = 'Cuota'"), 1);
  EXPECT_EQ(scalar("kovar07.tps", "SELECT FECHA FROM Operacio WHERE CONCEPTO = 'Cuota'"), start.stored());

  // Nothing is due any more: a second run posts nothing.
  scheduled::PostingRun run;
  ASSERT_TRUE(scheduled::postDueNow(ctx, ui::today(), run));
  EXPECT_EQ(run.posted, 0);
  EXPECT_TRUE(run.waiting.empty());
}

}  // namespace
}  // namespace fin
