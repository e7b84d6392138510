// SPDX-License-Identifier: GPL-3.0-or-later
// The operation form in its four modes, the type switch both ways, the
// drop-downs with adding a category, and the entries that refuse bad input.
#include <QApplication>
#include <QClipboard>
#include <QStatusBar>
#include <map>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include "ui/globals.h"
#include "data/schema/tables.h"
#include "ledger/update_operacio.h"
#include "support/fixed_date.h"
#include "support/gui_fixture.h"
#include "ui/platform.h"

namespace fin {
namespace {

using namespace fin::ui;
using ledger::UpdateOperacio;

const FieldId kIncomeFields[] = {ope::CATING, ope::INGRESOCUENTA, ope::ABONOCXC, ope::INGRESO,
                                 ope::COMPROBANTEINGRESOS};
const FieldId kExpenseFields[] = {ope::CATEGR, ope::ABONOCXP, ope::EGRESO, ope::CUENTABANCARIAEGRESOS,
                                  ope::COMPROBANTEGASTOS};

QString controlName(FieldId f) { return "?OPE:" + QString::fromUtf8(fieldDef(f).name.data(), fieldDef(f).name.size()); }

using test::FixedDate;

class OperationForm : public test::GuiFixture {
 protected:
  void SetUp() override {
    ui::globals().fecha = *Date::fromYmd(2026, 12, 11);
    addNames(TableId::CateIngr, cin::DESCRIPCION, {"Sueldo", "Ventas"});
    addNames(TableId::CateEgre, ceg::DESCRIPCION, {"Renta"});
    addNames(TableId::CuenBanc, cba::NUMERO, {"044100000012345", "777"});
    setPlatform({&calendar, nullptr});
  }
  void TearDown() override { ui::globals() = ui::Globals{}; }

  // Primes (for an insert) and runs the form, acting on it while it is open.
  Response run(Request request, std::function<void(QWidget*)> act) {
    TablesInUse open(ctx, {TableId::Operacio});
    if (request == Request::Insert) {
      EXPECT_TRUE(ctx.file(TableId::Operacio).prime());
    }
    test::whenModal(std::move(act));
    return UpdateOperacio(ctx, request);
  }

  // Stores an operation through the store and makes it current.
  void storeExpense() {
    TablesInUse open(ctx, {TableId::Operacio});
    FileAccess& f = ctx.file(TableId::Operacio);
    ASSERT_TRUE(f.prime());
    Record& r = f.buffer();
    ASSERT_TRUE(r.setText(ope::TIPO, "EGRESO"));
    r.setDate(ope::FECHA, *Date::fromYmd(2026, 5, 1));
    ASSERT_TRUE(r.setText(ope::CATEGR, "Renta"));
    ASSERT_TRUE(r.setText(ope::CUENTABANCARIAEGRESOS, "777"));
    ASSERT_TRUE(r.setText(ope::COMPROBANTEGASTOS, "C-9"));
    ASSERT_TRUE(r.setDecimal(ope::EGRESO, 150000));
    ASSERT_TRUE(f.insert());
  }

  int64_t operations() {
    TablesInUse open(ctx, {TableId::Operacio});
    int64_t n = 0;
    EXPECT_TRUE(ctx.file(TableId::Operacio).reader().countAll(n));
    return n;
  }
  Record& op() { return ctx.buffer(TableId::Operacio); }

  FixedDate calendar;
};

TEST_F(OperationForm, InsertStartsAsAnIncomeInCashOnTheWorkingDate) {
  QStringList seen;
  const Response r = run(Request::Insert, [&](QWidget* form) {
    seen << form->windowTitle();
    seen << (child<QRadioButton>(form, "?OPE:TIPO:1")->isChecked() ? "INGRESO" : "?");
    seen << (child<QRadioButton>(form, "?OPE:FORMA:1")->isChecked() ? "EFECTIVO" : "?");
    seen << child<QLineEdit>(form, "?OPE:FECHA")->text();
    seen << (QApplication::focusWidget() == child<QRadioButton>(form, "?OPE:TIPO:1") ? "focus" : "no focus");
    for (FieldId f : kIncomeFields) EXPECT_TRUE(child<QWidget>(form, controlName(f))->isEnabled());
    for (FieldId f : kExpenseFields) EXPECT_TRUE(child<QWidget>(form, controlName(f))->isEnabled());
    auto* amount = child<QLineEdit>(form, "?OPE:INGRESO");
    amount->setFocus();
    amount->selectAll();
    QTest::keyClicks(amount, "1234.5");
    auto* category = child<QComboBox>(form, "?OPE:CATING");
    category->setFocus();
    QTest::keyClicks(category, "su");
    child<QPushButton>(form, "?OK")->click();
  });
  EXPECT_EQ(seen, (QStringList{"Altas", "INGRESO", "EFECTIVO", "11/12/2026", "focus"}));
  EXPECT_EQ(r, Response::Completed);
  EXPECT_EQ(op().integer(ope::ID), 1);
  EXPECT_EQ(op().decimal(ope::INGRESO), 123450);
  EXPECT_EQ(op().text(ope::CATING), "Sueldo");
  EXPECT_EQ(op().date(ope::FECHA), *Date::fromYmd(2026, 12, 11));
  EXPECT_EQ(operations(), 1);
}

TEST_F(OperationForm, CancelGivesTheReservedNumberBack) {
  run(Request::Insert, [&](QWidget* form) {
    EXPECT_EQ(operations(), 1) << "the number is reserved while the form is open";
    child<QPushButton>(form, "?CANCEL")->click();
  });
  EXPECT_EQ(operations(), 0);
  TablesInUse open(ctx, {TableId::Operacio});
  ASSERT_TRUE(ctx.file(TableId::Operacio).prime());
  EXPECT_EQ(op().integer(ope::ID), 1);
  ASSERT_TRUE(ctx.file(TableId::Operacio).cancelPrimed());
}

TEST_F(OperationForm, TheDateIsRequiredAndTheCalendarSetsIt) {
  ui::globals().fecha = Date();  // as on a first run
  bool focusInDate = false;
  const Response r = run(Request::Insert, [&](QWidget* form) {
    child<QPushButton>(form, "?OK")->click();
    focusInDate = QApplication::focusWidget() == child<QLineEdit>(form, "?OPE:FECHA");
    calendar.answer = Date::fromYmd(2026, 2, 14);
    child<QToolButton>(form, "?CALENDAR")->click();
    EXPECT_EQ(child<QLineEdit>(form, "?OPE:FECHA")->text(), "14/02/2026");
    child<QPushButton>(form, "?OK")->click();
  });
  EXPECT_TRUE(focusInDate);
  EXPECT_TRUE(presenter.boxes.empty()) << "a required field shows no message";
  EXPECT_EQ(r, Response::Completed);
  EXPECT_EQ(op().date(ope::FECHA), *Date::fromYmd(2026, 2, 14));
}

TEST_F(OperationForm, EntriesRefuseADateOrAnAmountTheirPictureDoesNotTake) {
  run(Request::Insert, [&](QWidget* form) {
    auto* date = child<QLineEdit>(form, "?OPE:FECHA");
    date->setFocus();
    date->selectAll();
    QTest::keyClicks(date, "31/02/2026");
    auto* amount = child<QLineEdit>(form, "?OPE:INGRESO");
    amount->setFocus();  // leaving the date accepts it: refused, shown again, the focus stays
    QTest::qWait(20);
    EXPECT_EQ(date->text(), "11/12/2026");
    EXPECT_EQ(QApplication::focusWidget(), date);
    amount->setFocus();
    amount->selectAll();
    QTest::keyClicks(amount, "10000000");  // beyond 9,999,999.99: the eighth digit is not taken
    EXPECT_EQ(amount->text(), "1000000");
    QTest::keyClicks(amount, "x-");
    EXPECT_EQ(amount->text(), "1000000");
    child<QPushButton>(form, "?CANCEL")->click();
    presenter.answer({kYes});
  });
}

TEST_F(OperationForm, ChoosingIncomeClearsTheExpenseSideAndDisablesIt) {
  storeExpense();
  QStringList after;
  const Response r = run(Request::Change, [&](QWidget* form) {
    EXPECT_EQ(form->windowTitle(), "Modificaciones");
    for (FieldId f : kIncomeFields) EXPECT_TRUE(child<QWidget>(form, controlName(f))->isEnabled()) << "at opening";
    child<QRadioButton>(form, "?OPE:TIPO:1")->click();  // INGRESO
    EXPECT_TRUE(child<QRadioButton>(form, "?OPE:TIPO:1")->isChecked());
    for (FieldId f : kExpenseFields) EXPECT_FALSE(child<QWidget>(form, controlName(f))->isEnabled());
    for (FieldId f : kIncomeFields) EXPECT_TRUE(child<QWidget>(form, controlName(f))->isEnabled());
    after << child<QComboBox>(form, "?OPE:CATEGR")->currentText() << child<QLineEdit>(form, "?OPE:EGRESO")->text();
    child<QRadioButton>(form, "?OPE:TIPO:2")->click();  // EGRESO again
    for (FieldId f : kExpenseFields) EXPECT_TRUE(child<QWidget>(form, controlName(f))->isEnabled());
    for (FieldId f : kIncomeFields) EXPECT_FALSE(child<QWidget>(form, controlName(f))->isEnabled());
    after << child<QComboBox>(form, "?OPE:CATEGR")->currentText();
    child<QPushButton>(form, "?OK")->click();
  });
  EXPECT_EQ(after, (QStringList{"", "0.00", ""})) << "choosing EGRESO again does not bring the values back";
  EXPECT_EQ(r, Response::Completed);
  EXPECT_EQ(op().text(ope::CATEGR), "");
  EXPECT_EQ(op().decimal(ope::EGRESO), 0);
  EXPECT_EQ(op().text(ope::COMPROBANTEGASTOS), "");
}

TEST_F(OperationForm, EnterOnARadioMovesOnWithoutChoosingIt) {
  storeExpense();
  const Response r = run(Request::Change, [&](QWidget* form) {
    auto* income = child<QRadioButton>(form, "?OPE:TIPO:1");
    income->setFocus();
    QTest::keyClick(income, Qt::Key_Return);
    EXPECT_FALSE(income->isChecked());
    EXPECT_NE(QApplication::focusWidget(), income);
    child<QPushButton>(form, "?OK")->click();
  });
  EXPECT_EQ(r, Response::Completed);
  EXPECT_EQ(op().decimal(ope::EGRESO), 150000) << "the expense was not cleared";
}

TEST_F(OperationForm, ViewIsReadOnlyAndDeleteAsksFirst) {
  storeExpense();
  run(Request::View, [&](QWidget* form) {
    child<QRadioButton>(form, "?OPE:TIPO:1")->click();  // choosing a side in view mode changes nothing
    EXPECT_FALSE(child<QComboBox>(form, "?OPE:CATING")->isEnabled());
    EXPECT_EQ(child<QLineEdit>(form, "?OPE:EGRESO")->text(), "1,500.00");
    EXPECT_EQ(form->windowTitle(), "Consulta");
    EXPECT_TRUE(child<QLineEdit>(form, "?OPE:FECHA")->isReadOnly());
    EXPECT_TRUE(child<QLineEdit>(form, "?OPE:EGRESO")->isReadOnly());
    EXPECT_FALSE(child<QComboBox>(form, "?OPE:CATEGR")->isEnabled());
    EXPECT_FALSE(child<QRadioButton>(form, "?OPE:FORMA:2")->isEnabled());
    EXPECT_FALSE(child<QToolButton>(form, "?CALENDAR")->isEnabled());
    child<QPushButton>(form, "?OK")->click();
  });
  {
    TablesInUse open(ctx, {TableId::Operacio});
    ASSERT_TRUE(ctx.file(TableId::Operacio).fetchRecno(1));
  }
  presenter.answer({kNo});
  EXPECT_EQ(run(Request::Delete, [](QWidget*) {}), Response::Cancelled);
  EXPECT_EQ(operations(), 1);
  {
    TablesInUse open(ctx, {TableId::Operacio});
    ASSERT_TRUE(ctx.file(TableId::Operacio).fetchRecno(1));
  }
  presenter.answer({kYes});
  EXPECT_EQ(run(Request::Delete, [](QWidget*) {}), Response::Completed);
  EXPECT_EQ(presenter.numbers(), (std::vector<uint16_t>{11, 11}));
  EXPECT_EQ(operations(), 0);
}

TEST_F(OperationForm, AnExpenseAccountKeepsTenCharactersAndANewCategoryIsAdded) {
  QString categoryCaption;
  const Response r = run(Request::Insert, [&](QWidget* form) {
    child<QRadioButton>(form, "?OPE:TIPO:2")->click();
    auto* account = child<QComboBox>(form, "?OPE:CUENTABANCARIAEGRESOS");
    account->setFocus();
    QTest::keyClicks(account, "0441");
    EXPECT_EQ(account->currentText(), "044100000012345");
    auto* category = child<QComboBox>(form, "?OPE:CATEGR");
    category->setFocus();
    QTest::keyClicks(category, "Vacaciones");
    test::whenModal(
        [&](QWidget* categoryForm) {
          categoryCaption = categoryForm->objectName() + " " + categoryForm->windowTitle() + " " +
                            child<QLineEdit>(categoryForm, "?CEG:DESCRIPCION")->text();
          child<QPushButton>(categoryForm, "?OK")->click();
        },
        form);
    child<QPushButton>(form, "?OK")->click();
  });
  EXPECT_EQ(categoryCaption, "UpdateCateEgre Altas Vacaciones");
  EXPECT_EQ(r, Response::Completed);
  EXPECT_EQ(op().text(ope::CUENTABANCARIAEGRESOS), "0441000000");
  EXPECT_EQ(op().text(ope::CATEGR), "Vacaciones");
  TablesInUse open(ctx, {TableId::CateEgre});
  int64_t n = 0;
  ASSERT_TRUE(ctx.file(TableId::CateEgre).reader().countAll(n));
  EXPECT_EQ(n, 2);
}

TEST_F(OperationForm, HistoryRecallsTheLastSavedOperation) {
  run(Request::Insert, [&](QWidget* form) {
    QTest::keyClicks(child<QLineEdit>(form, "?OPE:CONCEPTO"), "Renta de oficina");
    child<QPushButton>(form, "?OK")->click();
  });
  QString recalled;
  run(Request::Insert, [&](QWidget* form) {
    auto* entry = child<QLineEdit>(form, "?OPE:CONCEPTO");
    entry->setFocus();
    QTest::keyClick(entry, Qt::Key_H, Qt::ControlModifier);
    recalled = entry->text();
    presenter.answer({kYes});
    child<QPushButton>(form, "?CANCEL")->click();
  });
  EXPECT_EQ(recalled, "Renta de oficina");
}

// Amounts typed key by key into "Importe:" and the form accepted: what the
// entry shows, what the status line says, and what is stored. A comma is
// taken only between groups of three digits; a text the picture cannot read,
// or whose minus was refused, is refused at the entry, never read as another
// amount. A digit beyond the picture's room is refused as it is typed, and
// the entry keeps the digits it shows.
TEST_F(OperationForm, AnAmountIsNeverReadAsAnotherAmount) {
  const std::optional<int64_t> kRefused;
  const QString kComma = "Importe: use el punto para los decimales (1,234.56)";
  struct Case {
    const char* typed;
    const char* shown;            // the entry's text after the keys
    QString notice;               // the status line after the keys or the acceptance ("" when none)
    std::optional<int64_t> stored;  // hundredths stored, or refused at acceptance
  } cases[] = {
      {"1234.56", "1234.56", "Importe del ingreso", 123456},
      {"1,234.56", "1,234.56", "Importe del ingreso", 123456},
      {"1234,56", "1234,56", "Importe del ingreso", kRefused},
      {"1.234,56", "1.23,", "Importe: máximo 2 decimales", kRefused},
      {"12,34", "12,34", "Importe del ingreso", kRefused},
      {"-5", "5", "Importe: no admite valores negativos", kRefused},
      // The eighth digit was refused and said; the entry holds what it shows.
      {"10000000.00", "1000000.00", "Importe: máximo 9,999,999.99", 100000000},
  };
  // What the status line says when the text is refused on "Aceptar".
  const std::map<std::string, QString> onAccept = {
      {"1234,56", kComma}, {"1.234,56", kComma}, {"12,34", kComma},
      {"-5", "Importe: no admite valores negativos"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    QString shown;
    QString notice;
    bool refusedOnAccept = false;
    const Response r = run(Request::Insert, [&](QWidget* form) {
      auto* amount = child<QLineEdit>(form, "?OPE:INGRESO");
      auto* status = child<QStatusBar>(form, "statusLine");
      amount->setFocus();
      amount->selectAll();
      QTest::keyClicks(amount, c.typed);
      shown = amount->text();
      notice = status->currentMessage();
      child<QPushButton>(form, "?OK")->click();
      if (form->isVisible()) {  // the entry refused its text: the focus stays in it
        refusedOnAccept = true;
        EXPECT_EQ(QApplication::focusWidget(), amount);
        EXPECT_EQ(amount->text(), "0.00") << "the field shows its value again";
        EXPECT_EQ(status->currentMessage(), onAccept.at(c.typed));
        presenter.answer({kYes});
        child<QPushButton>(form, "?CANCEL")->click();
      }
    });
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(notice, c.notice);
    if (c.stored) {
      ASSERT_EQ(r, Response::Completed);
      EXPECT_EQ(op().decimal(ope::INGRESO), *c.stored);
    } else {
      EXPECT_TRUE(refusedOnAccept);
      EXPECT_EQ(r, Response::Cancelled);
      EXPECT_EQ(operations(), 0) << "nothing refused is stored";
    }
    // Start the next case from an empty register.
    if (r == Response::Completed) {
      TablesInUse open(ctx, {TableId::Operacio});
      ASSERT_TRUE(ctx.file(TableId::Operacio).fetchRecno(ctx.file(TableId::Operacio).currentRecno()));
      ASSERT_TRUE(ctx.relation(TableId::Operacio).remove());
    }
  }
}

// Under the comma convention (Spain, most of South America) the same entry
// takes 1.234,56 and refuses 1,234.56 with the hint in that convention.
TEST_F(OperationForm, AnAmountIsTypedTheUsersWay) {
  setNumberSeparators(kCommaDecimals);
  struct Case {
    const char* typed;
    std::optional<int64_t> stored;
  } cases[] = {{"1.234,56", 123456}, {"1234,56", 123456}, {"12,5", 1250}, {"1,234.56", std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    QString notice;
    const Response r = run(Request::Insert, [&](QWidget* form) {
      auto* amount = child<QLineEdit>(form, "?OPE:INGRESO");
      EXPECT_EQ(amount->text(), "0,00");
      amount->setFocus();
      amount->selectAll();
      QTest::keyClicks(amount, c.typed);
      child<QPushButton>(form, "?OK")->click();
      notice = child<QStatusBar>(form, "statusLine")->currentMessage();
      if (form->isVisible()) {
        presenter.answer({kYes});
        child<QPushButton>(form, "?CANCEL")->click();
      }
    });
    if (c.stored) {
      ASSERT_EQ(r, Response::Completed);
      EXPECT_EQ(op().decimal(ope::INGRESO), *c.stored);
      TablesInUse open(ctx, {TableId::Operacio});
      ASSERT_TRUE(ctx.file(TableId::Operacio).fetchRecno(ctx.file(TableId::Operacio).currentRecno()));
      ASSERT_TRUE(ctx.relation(TableId::Operacio).remove());
    } else {
      EXPECT_EQ(r, Response::Cancelled);
      EXPECT_EQ(notice, "Importe: use la coma para los decimales (1.234,56)");
    }
  }
  setNumberSeparators(kPointDecimals);
}

// 42 characters typed into "Concepto:" (it holds 40) and a click on
// "Importe:": the first 40 stay, the focus goes where the user clicked, and
// the operation is stored with them.
TEST_F(OperationForm, AConceptTypedTooLongKeepsItsFirstFortyCharacters) {
  const QString typed = "Pago de la renta de la oficina de diciembre";  // 43 characters
  const Response r = run(Request::Insert, [&](QWidget* form) {
    auto* conceptEntry = child<QLineEdit>(form, "?OPE:CONCEPTO");
    auto* amount = child<QLineEdit>(form, "?OPE:INGRESO");
    conceptEntry->setFocus();
    QTest::keyClicks(conceptEntry, typed);
    QTest::mouseClick(amount, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), amount);
    amount->selectAll();
    QTest::keyClicks(amount, "250");
    EXPECT_EQ(conceptEntry->text(), typed.left(40));
    child<QPushButton>(form, "?OK")->click();
  });
  ASSERT_EQ(r, Response::Completed);
  EXPECT_EQ(QString::fromStdString(op().text(ope::CONCEPTO)), typed.left(40));
  EXPECT_EQ(op().decimal(ope::INGRESO), 25000);
}

// A pasted amount that does not fit is refused whole, never cut.
TEST_F(OperationForm, APastedAmountThatDoesNotFitIsRefusedWhole) {
  run(Request::Insert, [&](QWidget* form) {
    auto* amount = child<QLineEdit>(form, "?OPE:INGRESO");
    amount->setFocus();
    amount->selectAll();
    QTest::keyClicks(amount, "12");
    QApplication::clipboard()->setText("34567890.12");
    amount->paste();
    EXPECT_EQ(amount->text(), "12");
    QApplication::clipboard()->setText("3,456.5");
    amount->selectAll();
    amount->paste();
    EXPECT_EQ(amount->text(), "3,456.5");
    presenter.answer({kYes});
    child<QPushButton>(form, "?CANCEL")->click();
  });
}

}  // namespace
}  // namespace fin
