// SPDX-License-Identifier: GPL-3.0-or-later
// Bank accounts: the list's six columns and three totals, Enter moving the
// focus, and the account form through both of its drop-downs.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>

#include "data/schema/tables.h"
#include "masterdata/cuenbanc.h"
#include "support/gui_fixture.h"
#include "recalc/recalc_window.h"
#include "recalc/recalculation.h"
#include "support/raw_db.h"
#include <sqlite3.h>
#include "ui/list_window.h"
#include "ui/status_line.h"

namespace fin {
namespace {

using namespace fin::ui;

class CuentasBancarias : public test::GuiFixture {
 protected:
  void SetUp() override {
    addNames(TableId::Bancos, ban::NOMBRE, {"Banco del Sur", "Banorte", "Citi"});
    addNames(TableId::TipoCban, tcb::DESCRIPCION, {"Ahorro", "Cheques"});
  }

  void addAccount(const char* number, int64_t debe, int64_t haber) {
    TablesInUse t(ctx, {TableId::CuenBanc});
    FileAccess& f = ctx.file(TableId::CuenBanc);
    f.buffer().clear();
    ASSERT_TRUE(f.buffer().setText(cba::NUMERO, number));
    ASSERT_TRUE(f.buffer().setDecimal(cba::DEBE, debe));
    ASSERT_TRUE(f.buffer().setDecimal(cba::HABER, haber));
    ASSERT_TRUE(f.insert());
  }

  void withList(std::function<void(ListWindow*)> act) {
    test::whenModal([&](QWidget* w) {
      act(qobject_cast<ListWindow*>(w));
      child<QPushButton>(w, "?CLOSE")->click();
    });
    masterdata::BrowseCuenBanc(ctx);
  }

  static QStringList totals(ListWindow* w) {
    return {child<QLineEdit>(w, "?LOC:SUMADEBE")->text(), child<QLineEdit>(w, "?SUMAHABER")->text(),
            child<QLineEdit>(w, "?SUMASALDO")->text()};
  }
  static QStringList row(ListWindow* w, int r) {
    QStringList out;
    for (int c = 0; c < w->model()->columnCount(); ++c)
      out << w->model()->data(w->model()->index(r, c), Qt::DisplayRole).toString();
    return out;
  }

  Record storedAccount(const char* number) {
    TablesInUse t(ctx, {TableId::CuenBanc});
    FileAccess& f = ctx.file(TableId::CuenBanc);
    f.buffer().clear();
    EXPECT_TRUE(f.buffer().setText(cba::NUMERO, number));
    EXPECT_TRUE(f.fetch(cba::KEYNUMERO));
    return f.buffer();
  }
};

TEST_F(CuentasBancarias, SixColumnsAndThreeTotalsOverTheWholeView) {
  addAccount("001", 100000, 25050);
  addAccount("002", 0, 120000);
  withList([&](ListWindow* w) {
    EXPECT_EQ(w->windowTitle(), "Cuentas bancarias");
    EXPECT_EQ(row(w, 0), (QStringList{"001", "", "", "1,000.00", "250.50", "749.50"}));
    EXPECT_EQ(row(w, 1), (QStringList{"002", "", "", "0.00", "1,200.00", "-1,200.00"}));
    EXPECT_EQ(totals(w), (QStringList{"1,000.00", "1,450.50", "-450.50"}));
    EXPECT_EQ(child<QLineEdit>(w, "?SUMASALDO")->toolTip(), "Suma de saldos");
    EXPECT_TRUE(child<QPushButton>(w, "?BUTTON6")->isEnabled()) << "the listing prints from here";

    // A new account shows 0.00 in its amounts, and the totals do not change.
    test::whenModal([&](QWidget* form) {
      QTest::keyClicks(child<QLineEdit>(form, "?CBA:NUMERO"), "003");
      child<QPushButton>(form, "?OK")->click();
    });
    child<QPushButton>(w, "?INSERT:3")->click();
    EXPECT_EQ(row(w, 2), (QStringList{"003", "", "", "0.00", "0.00", "0.00"}));
    EXPECT_EQ(totals(w), (QStringList{"1,000.00", "1,450.50", "-450.50"}));

    // The totals follow a search filter; the balance is searched as it is shown.
    test::whenModal([&](QWidget* find) {
      auto* fields = child<QComboBox>(find, "?SEARCHFIELDS");
      fields->setCurrentIndex(fields->findText("Saldo"));
      QTest::keyClicks(child<QLineEdit>(find, "?SEARCHVALUE"), "-1,200.00");
      child<QPushButton>(find, "?FINDNEXT")->click();
    });
    QTest::keyClick(child<QTableView>(w, "?BROWSE:1"), Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(w->model()->rowCount(), 1);
    EXPECT_EQ(totals(w), (QStringList{"0.00", "1,200.00", "-1,200.00"}));
  });
}

// Incomes into `income` and expenses out of `expense`, one a day from 2025-01-01.
struct Movement {
  const char* income;
  const char* expense;
  int64_t in, out;
};

class AccountRegister : public CuentasBancarias {
 protected:
  void addMovements(const std::vector<Movement>& movements) {
    TablesInUse t(ctx, {TableId::Operacio});
    FileAccess& f = ctx.file(TableId::Operacio);
    for (const Movement& m : movements) {
      f.buffer().clear();
      ASSERT_TRUE(f.buffer().setInteger(ope::ID, ++lastId_));
      f.buffer().setDate(ope::FECHA, Date::fromDayCount(Date::fromYmd(2025, 1, 1)->dayCount() + lastId_));
      ASSERT_TRUE(f.buffer().setText(ope::CONCEPTO, "Movimiento " + std::to_string(lastId_)));
      ASSERT_TRUE(f.buffer().setText(ope::INGRESOCUENTA, m.income));
      ASSERT_TRUE(f.buffer().setText(ope::CUENTABANCARIAEGRESOS, m.expense));
      ASSERT_TRUE(f.buffer().setDecimal(ope::INGRESO, m.in));
      ASSERT_TRUE(f.buffer().setDecimal(ope::EGRESO, m.out));
      ASSERT_TRUE(f.insert());
    }
  }
  static QString cell(ListWindow* w, int row, int column) {
    return w->model()->data(w->model()->index(row, column), Qt::DisplayRole).toString();
  }
  int lastId_ = 0;
};

TEST_F(AccountRegister, TheAccountsListRebuildsItsAmountsAndSaysWhatItCouldNotCount) {
  addAccount("0441000000-01", 777, 777);
  addAccount("0441000000-02", 777, 777);
  addAccount("9900", 777, 777);
  addMovements({{"0441000000-01", "", 150000, 0},
                {"", "0441000000", 0, 2500},  // its 10 characters begin both numbers
                {"9900", "9900", 10000, 2500},
                {"Cerrada", "", 500, 0}});
  QString notice;
  QStringList first, third;
  test::whenModalNamed("BrowseCuenBanc", [&](QWidget* list) {
    auto* w = qobject_cast<ListWindow*>(list);
    notice = child<QStatusBar>(w, "statusLine")->currentMessage();
    first = row(w, 0);
    third = row(w, 2);
    child<QPushButton>(w, "?CLOSE")->click();
  });
  recalc::CalcCuentas(ctx);
  EXPECT_EQ(notice, QString::fromUtf8("1 egreso con cuenta ambigua; 1 operación nombra una cuenta que no existe"));
  EXPECT_EQ(first, (QStringList{"0441000000-01", "", "", "1,500.00", "0.00", "1,500.00"}));
  EXPECT_EQ(third, (QStringList{"9900", "", "", "100.00", "25.00", "75.00"}));
}

TEST_F(AccountRegister, MovimientosOpensTheRegisterWithTheBalanceAfterEachMovement) {
  addAccount("A-1", 0, 0);
  addAccount("B-2", 0, 0);
  std::vector<Movement> movements;
  int64_t balance = 0, moneyIn = 0;
  std::vector<int64_t> balances;  // of A-1, by date
  for (int i = 1; i <= 45; ++i) {
    const bool in = i % 3 != 0;
    movements.push_back(in ? Movement{"a-1", "", 1000 * i, 7} : Movement{"", "A-1", 3, 400 * i});
    balance += in ? 1000 * i : -400 * i;
    moneyIn += in ? 1000 * i : 0;
    balances.push_back(balance);
    movements.push_back({"B-2", "B-2", 100, 100});  // another account's
  }
  addMovements(movements);
  const auto money = [](int64_t hundredths) {
    return QLocale(QLocale::English).toString(hundredths / 100.0, 'f', 2);
  };
  {
    QStringList seen;
    withList([&](ListWindow* accounts) {
      test::whenModal(
          [&](QWidget* window) {
            auto* w = qobject_cast<ListWindow*>(window);
            seen << w->windowTitle() << QString::number(w->view().count()) << cell(w, 0, 5) << cell(w, 2, 4);
            QTest::keyClick(child<QTableView>(w, "?BROWSE:1"), Qt::Key_End);
            seen << cell(w, w->model()->rowCount() - 1, 5) << child<QLineEdit>(w, "?LOC:SALDO")->text()
                 << child<QLineEdit>(w, "?LOC:ENTRADAS")->text();
            child<QPushButton>(w, "?CLOSE")->click();
          },
          accounts);
      child<QPushButton>(accounts, "?MOVIMIENTOS")->click();
    });
    EXPECT_EQ(seen, (QStringList{"Movimientos de la cuenta A-1", "45", money(balances[0]), money(400 * 3),
                                 money(balances.back()), money(balances.back()), money(moneyIn)}));
  }
}

// The opening balance: one income of the account, in the same "Aceptar".
class OpeningBalance : public AccountRegister {
 protected:
  // Types a new account with an opening balance; returns whether the form was still open after "Aceptar".
  bool typeAccount(const char* number, const char* amount, const char* date) {
    bool stillOpen = false;
    withList([&](ListWindow* w) {
      test::whenModal([&](QWidget* form) {
        QTest::keyClicks(child<QLineEdit>(form, "?CBA:NUMERO"), number);
        auto* importe = child<QLineEdit>(form, "?SALDOINICIAL");
        importe->setFocus();
        importe->selectAll();
        QTest::keyClicks(importe, amount);
        auto* fecha = child<QLineEdit>(form, "?FECHASALDO");
        fecha->selectAll();
        QTest::keyClicks(fecha, date);
        child<QPushButton>(form, "?OK")->click();
        stillOpen = form->isVisible();
        if (stillOpen) {
          presenter.answer({kYes});
          child<QPushButton>(form, "?CANCEL")->click();
        }
      });
      child<QPushButton>(w, "?INSERT:3")->click();
    });
    return stillOpen;
  }
  // The stored operations as "concept account amount date".
  QStringList operations() {
    QStringList out;
    TablesInUse t(ctx, {TableId::Operacio});
    Record r(TableId::Operacio);
    EXPECT_TRUE(ctx.file(TableId::Operacio).reader().scanRecords(r, [&](const Record& op, int64_t) {
      out << QString::fromStdString(op.text(ope::CONCEPTO) + " " + op.text(ope::INGRESOCUENTA) + " " +
                                    std::to_string(op.decimal(ope::INGRESO)) + " " + op.text(ope::TIPO) + " " +
                                    std::to_string(op.date(ope::FECHA).dayCount()));
      return true;
    }));
    return out;
  }
  int64_t accounts() {
    TablesInUse t(ctx, {TableId::CuenBanc});
    int64_t n = 0;
    EXPECT_TRUE(ctx.file(TableId::CuenBanc).reader().countAll(n));
    return n;
  }
  const std::string march5 = std::to_string(Date::fromYmd(2025, 3, 5)->dayCount());
};

TEST_F(OpeningBalance, IsOneIncomeOfTheAccountAndCountsInItsMoneyIn) {
  EXPECT_FALSE(typeAccount("N-1", "1500.25", "05/03/2025"));
  EXPECT_FALSE(typeAccount("N-2", "-300", "05/03/2025")) << "an overdrawn account";
  EXPECT_FALSE(typeAccount("N-3", "", "")) << "no opening balance: no operation";
  EXPECT_EQ(operations(), (QStringList{QString::fromStdString("Saldo inicial N-1 150025 INGRESO " + march5),
                                       QString::fromStdString("Saldo inicial N-2 -30000 INGRESO " + march5)}));
  recalc::Rebuild rebuild(ctx, recalc::Recalculation::BankAccounts);
  ASSERT_TRUE(rebuild.run());
  EXPECT_EQ(storedAccount("N-1").decimal(cba::DEBE), 150025);
  EXPECT_EQ(storedAccount("N-2").decimal(cba::DEBE), -30000);
}

TEST_F(OpeningBalance, WithoutADateOrWhenItCannotBeStoredNothingIsStored) {
  EXPECT_TRUE(typeAccount("N-1", "100", "")) << "the form stays open";
  ASSERT_EQ(presenter.boxes.size(), 2u);
  EXPECT_EQ(presenter.boxes[0].text, "Escriba la fecha del saldo inicial.");
  EXPECT_TRUE(operations().isEmpty()) << "the register's file now exists, empty";
  {
    test::RawDb raw(dir.path() / std::string(tableDef(TableId::Operacio).diskName));
    ASSERT_EQ(raw.exec("CREATE TRIGGER refuse BEFORE INSERT ON Operacio BEGIN SELECT RAISE(ABORT, 'disco lleno'); END"),
              SQLITE_OK);
  }
  presenter.boxes.clear();
  EXPECT_TRUE(typeAccount("N-2", "100", "05/03/2025")) << "the form stays open";
  EXPECT_FALSE(presenter.boxes.empty()) << "the failed write was told";
  EXPECT_EQ(accounts(), 0) << "the account was taken out again";
  EXPECT_TRUE(operations().isEmpty());
}

TEST_F(OpeningBalance, OnlyANewAccountShowsIt) {
  addAccount("001", 0, 0);
  bool shown = true;
  withList([&](ListWindow* w) {
    test::whenModal([&](QWidget* form) {
      shown = child<QWidget>(form, "?GROUP:ALTAS")->isVisible();
      child<QPushButton>(form, "?CANCEL")->click();
    });
    child<QPushButton>(w, "?CHANGE:3")->click();
  });
  EXPECT_FALSE(shown);
}

TEST_F(CuentasBancarias, EnterMovesTheFocusOnEveryControl) {
  addAccount("001", 0, 0);
  withList([&](ListWindow* w) {
    auto* list = child<QTableView>(w, "?BROWSE:1");
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), child<QPushButton>(w, "?INSERT:3"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), child<QPushButton>(w, "?CHANGE:3")) << "Enter on a button moves on too";
    EXPECT_EQ(QApplication::activeModalWidget(), w) << "and presses nothing";
  });
}

TEST_F(CuentasBancarias, TheFormTakesBanksAndTypesFromItsDropDowns) {
  QString caption;
  withList([&](ListWindow* w) {
    test::whenModal([&](QWidget* form) {
      caption = form->windowTitle();
      QTest::keyClicks(child<QLineEdit>(form, "?CBA:NUMERO"), "0441-77");
      auto* bank = child<QComboBox>(form, "?CBA:BANCO");
      bank->setFocus();
      QTest::keyClicks(bank, "ban");
      EXPECT_EQ(bank->currentText(), "Banco del Sur") << "completed to the first bank in name order";
      auto* type = child<QComboBox>(form, "?CBA:TIPO");
      type->setFocus();
      QTest::keyClicks(type, "CH");
      EXPECT_EQ(type->currentText(), "Cheques");
      child<QPushButton>(form, "?OK")->click();
    });
    child<QPushButton>(w, "?INSERT:3")->click();
  });
  EXPECT_EQ(caption, "Altas");
  Record r = storedAccount("0441-77");
  EXPECT_EQ(r.text(cba::BANCO), "Banco del Sur");
  EXPECT_EQ(r.text(cba::TIPO), "Cheques");
}

TEST_F(CuentasBancarias, UnmatchedNamesOpenTheirFormsAndALongBankNameIsCut) {
  const QString longName = "Banco Internacional de Desarrollo S";  // 35 characters
  QStringList opened;
  withList([&](ListWindow* w) {
    test::whenModal([&](QWidget* form) {
      QTest::keyClicks(child<QLineEdit>(form, "?CBA:NUMERO"), "900");
      auto* bank = child<QComboBox>(form, "?CBA:BANCO");
      bank->setFocus();
      QTest::keyClicks(bank, longName);
      test::whenModal(
          [&](QWidget* bankForm) {
            opened << bankForm->objectName() + " " + bankForm->windowTitle() + " " +
                          child<QLineEdit>(bankForm, "?BAN:NOMBRE")->text();
            child<QPushButton>(bankForm, "?OK")->click();
          },
          form);
      auto* type = child<QComboBox>(form, "?CBA:TIPO");
      type->setFocus();  // leaving the bank drop-down opens the bank form
      for (int i = 0; i < 100 && opened.size() < 1; ++i) QTest::qWait(10);
      QApplication::setActiveWindow(form);  // back from the bank form
      type->setFocus();
      QTest::keyClicks(type, "Plazo fijo");
      test::whenModal(
          [&](QWidget* typeForm) {
            opened << typeForm->objectName() + " " + typeForm->windowTitle();
            child<QPushButton>(typeForm, "?CANCEL")->click();
          },
          form);
      child<QPlainTextEdit>(form, "?CBA:NOTAS")->setFocus();
      for (int i = 0; i < 100 && opened.size() < 2; ++i) QTest::qWait(10);
      EXPECT_EQ(type->currentText(), "") << "cancelling the type form empties the drop-down";
      child<QPushButton>(form, "?OK")->click();
    });
    child<QPushButton>(w, "?INSERT:3")->click();
  });
  EXPECT_EQ(opened, (QStringList{"UpdateBancos Altas " + longName, "UpdateTipoCban Altas"}));
  Record r = storedAccount("900");
  EXPECT_EQ(QString::fromStdString(r.text(cba::BANCO)), longName.left(30));
  EXPECT_EQ(r.text(cba::TIPO), "");
}

TEST_F(CuentasBancarias, ADuplicateNumberInOtherCaseIsMessage15) {
  addAccount("ABC-1", 0, 0);
  bool stillOpen = false;
  withList([&](ListWindow* w) {
    test::whenModal([&](QWidget* form) {
      QTest::keyClicks(child<QLineEdit>(form, "?CBA:NUMERO"), "abc-1");
      child<QPushButton>(form, "?OK")->click();
      stillOpen = form->isVisible();
      presenter.answer({kYes});
      child<QPushButton>(form, "?CANCEL")->click();
    });
    child<QPushButton>(w, "?INSERT:3")->click();
  });
  EXPECT_TRUE(stillOpen);
  ASSERT_FALSE(presenter.boxes.empty());
  EXPECT_EQ(presenter.boxes[0].text, "Agregar este registro crea una clave duplicada para la clave: cba:KeyNumero");
}

TEST_F(CuentasBancarias, ViewModeChangesNothing) {
  addAccount("001", 0, 0);
  withList([&](ListWindow* w) {
    test::whenModal([&](QWidget* form) {
      EXPECT_TRUE(child<QLineEdit>(form, "?CBA:NUMERO")->isReadOnly());
      EXPECT_FALSE(child<QComboBox>(form, "?CBA:BANCO")->isEnabled());
      EXPECT_FALSE(child<QComboBox>(form, "?CBA:TIPO")->isEnabled());
      auto* notes = child<QPlainTextEdit>(form, "?CBA:NOTAS");
      notes->setFocus();
      QTest::keyClicks(notes, "no se guarda");
      child<QPushButton>(form, "?OK")->click();
    });
    child<QPushButton>(w, "?VIEW:2")->click();
  });
  EXPECT_EQ(storedAccount("001").text(cba::NOTAS), "");
}

}  // namespace
}  // namespace fin
