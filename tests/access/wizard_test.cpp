// SPDX-License-Identifier: GPL-3.0-or-later
// The first-run wizard: its pages and their buttons, the lists that add,
// change and delete through the tables' own forms, the finish that sets the
// program up, and the cancel that keeps what was added.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>

#include "access/configuration.h"
#include "ui/globals.h"
#include "access/wizard.h"
#include "data/schema/tables.h"
#include "support/gui_fixture.h"
#include "ui/record_list_model.h"

namespace fin::access {
namespace {

using ui::Globals;
using ui::globals;

class WizardTest : public test::GuiFixture {
 protected:
  void SetUp() override { globals() = Globals{}; }
  void TearDown() override { globals() = Globals{}; }

  // Runs the wizard while `act` works in it as a user would.
  ui::Response runWizard(std::function<void(QWidget*)> act) {
    test::whenModal([=](QWidget* w) {
      EXPECT_EQ(w->objectName(), "Wizard");
      act(w);
    });
    return Wizard(ctx);
  }

  static int page(QWidget* w) { return child<QTabWidget>(w, "?SHEET")->currentIndex() + 1; }
  static void press(QWidget* w, const char* button) { child<QPushButton>(w, button)->click(); }

  // The state of the three page buttons: finish shown, back enabled, next enabled.
  static std::array<bool, 3> buttons(QWidget* w) {
    return {child<QPushButton>(w, "?FINISH")->isVisible(), child<QPushButton>(w, "?BACK")->isEnabled(),
            child<QPushButton>(w, "?NEXT")->isEnabled()};
  }

  static QStringList rows(QWidget* w, const char* list) {
    QStringList out;
    QAbstractItemModel* model = child<QTableView>(w, list)->model();
    for (int r = 0; r < model->rowCount(); ++r) out << model->index(r, 0).data().toString().trimmed();
    return out;
  }

  // Types the password and its confirmation as a user would, key by key.
  static void typePassword(QWidget* w, const QString& password, const QString& confirmation) {
    QTest::keyClicks(child<QLineEdit>(w, "?CONTRASENA"), password);
    QTest::keyClicks(child<QLineEdit>(w, "?CONFIRMACION"), confirmation);
  }

  // Adds a bank account through the form the page's button opens.
  static void addAccount(QWidget* w, const char* number) {
    test::whenModal([=](QWidget* form) {
      EXPECT_EQ(form->objectName(), "UpdateCuenBanc");
      QTest::keyClicks(child<QLineEdit>(form, "?CBA:NUMERO"), number);
      press(form, "?OK");
    }, w);
    press(w, "?INSERT");
  }

  bool passwordStored(const std::string& password) {
    TablesInUse open(ctx, {TableId::configur});
    Configuration config(ctx);
    return config.read() && config.started() && config.passwordMatches(password);
  }

  bool configurationStarted() {
    TablesInUse open(ctx, {TableId::configur});
    Configuration config(ctx);
    return config.read() && config.started();
  }
};

TEST_F(WizardTest, ThePageButtonsMoveBothWaysAndShowTerminarOnTheLastPageOnly) {
  std::vector<std::pair<int, std::array<bool, 3>>> seen;
  runWizard([&](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), "Bienvenido");
    EXPECT_FALSE(child<QTabWidget>(w, "?SHEET")->tabBar()->isVisible()) << "no page headers";
    EXPECT_EQ(QApplication::focusWidget(), child<QLineEdit>(w, "?CONTRASENA"));
    seen.push_back({page(w), buttons(w)});
    for (int i = 0; i < 6; ++i) {
      press(w, "?NEXT");
      seen.push_back({page(w), buttons(w)});
    }
    for (int i = 0; i < 6; ++i) {
      press(w, "?BACK");
      seen.push_back({page(w), buttons(w)});
    }
    press(w, "?CANCEL");
  });
  using B = std::array<bool, 3>;
  const B first{false, false, true}, middle{false, true, true}, last{true, true, false};
  const std::vector<std::pair<int, B>> expected{{1, first},  {2, middle}, {3, middle}, {4, middle}, {5, middle},
                                                {6, middle}, {7, last},   {6, middle}, {5, middle}, {4, middle},
                                                {3, middle}, {2, middle}, {1, first}};
  EXPECT_EQ(seen, expected);
}

TEST_F(WizardTest, TerminarSetsTheProgramUpWithThePasswordAndTheName) {
  EXPECT_EQ(runWizard([](QWidget* w) {
              typePassword(w, "Clave1", "Clave1");
              child<QLineEdit>(w, "?LOC:NOMBRE")->insert("Ana María");  // as typed; keyClicks knows ASCII only
              for (int i = 0; i < 6; ++i) press(w, "?NEXT");
              press(w, "?FINISH");
            }),
            ui::Response::Completed);
  EXPECT_EQ(globals().acceso, 1);
  EXPECT_EQ(globals().nombre, "Ana María");
  TablesInUse open(ctx, {TableId::configur});
  Configuration config(ctx);
  ASSERT_TRUE(config.read());
  EXPECT_TRUE(config.started());
  EXPECT_EQ(config.name(), "Ana María");
  EXPECT_TRUE(config.passwordMatches("Clave1"));
  EXPECT_FALSE(config.passwordMatches("clave1"));
}

// An empty password is kept once the user said so; "No" leaves the wizard
// open on its first page, with nothing stored.
TEST_F(WizardTest, AnEmptyPasswordIsKeptOnlyOnceTheUserSaidSo) {
  runWizard([&](QWidget* w) {
    for (int i = 0; i < 6; ++i) press(w, "?NEXT");
    presenter.answer({kNo});
    press(w, "?FINISH");
    EXPECT_EQ(page(w), 1) << "back to the password";
    EXPECT_FALSE(configurationStarted());
    for (int i = 0; i < 6; ++i) press(w, "?NEXT");
    presenter.answer({kYes});
    press(w, "?FINISH");
  });
  ASSERT_EQ(presenter.boxes.size(), 2u);
  EXPECT_EQ(presenter.boxes[0].text.rfind("¿Dejar el programa sin contraseña?", 0), 0u);
  EXPECT_EQ(presenter.boxes[0].defaultButton, kNo);
  TablesInUse open(ctx, {TableId::configur});
  Configuration config(ctx);
  ASSERT_TRUE(config.read());
  EXPECT_TRUE(config.started());
  EXPECT_TRUE(config.passwordMatches(""));
  EXPECT_TRUE(config.passwordMatches("        "));
}

// A password typed 9 or 17 characters long keeps its first 8, which the
// next start accepts; the name typed after it is the name. A confirmation
// that differs stops the wizard on its first page and stores nothing.
TEST_F(WizardTest, ALongPasswordKeepsItsFirstEightAndAMismatchStoresNothing) {
  for (const QString typed : {"Clave1234", "Otra1234567890123"}) {
    SCOPED_TRACE(typed.toStdString());
    globals() = Globals{};
    presenter.clear();
    runWizard([&](QWidget* w) {
      typePassword(w, typed, "Clave12X");
      QTest::mouseClick(child<QLineEdit>(w, "?LOC:NOMBRE"), Qt::LeftButton);
      QTest::keyClicks(QApplication::focusWidget(), "Ana");
      press(w, "?NEXT");
      EXPECT_EQ(page(w), 1) << "a mismatch keeps the first page";
      ASSERT_EQ(presenter.boxes.size(), 1u);
      EXPECT_NE(presenter.boxes[0].text.find("no coinciden"), std::string::npos);
      for (int i = 0; i < 6; ++i) press(w, "?NEXT");
      press(w, "?FINISH");
      EXPECT_FALSE(passwordStored(typed.left(8).toStdString())) << "nothing stored while the two differ";
      auto* confirmation = child<QLineEdit>(w, "?CONFIRMACION");
      confirmation->selectAll();
      QTest::keyClicks(confirmation, typed);
      for (int i = 0; i < 6; ++i) press(w, "?NEXT");
      press(w, "?FINISH");
    });
    EXPECT_EQ(globals().nombre, "Ana");
    TablesInUse open(ctx, {TableId::configur});
    Configuration config(ctx);
    ASSERT_TRUE(config.read());
    EXPECT_TRUE(config.started());
    EXPECT_EQ(config.name(), "Ana");
    EXPECT_TRUE(config.passwordMatches(typed.left(8).toStdString()));
    EXPECT_FALSE(config.passwordMatches(""));
  }
}

// Records added on the pages are the tables' own: a cancel keeps them, and the
// next wizard lists them, with its password and name blank again.
TEST_F(WizardTest, CancelKeepsTheAccountsAddedAndTheNextWizardStartsBlank) {
  EXPECT_EQ(runWizard([&](QWidget* w) {
              typePassword(w, "Clave1", "Clave1");
              QTest::keyClicks(child<QLineEdit>(w, "?LOC:NOMBRE"), "Ana");
              press(w, "?NEXT");
              addAccount(w, "0001-2");
              addAccount(w, "0001-1");
              EXPECT_EQ(rows(w, "?LIST"), (QStringList{"0001-1", "0001-2"})) << "in CBA:KEYNUMERO order";
              press(w, "?CANCEL");
            }),
            ui::Response::Cancelled);
  EXPECT_EQ(globals().acceso, 0);
  EXPECT_FALSE(configurationStarted());

  runWizard([&](QWidget* w) {
    EXPECT_EQ(child<QLineEdit>(w, "?CONTRASENA")->text().trimmed(), "");
    EXPECT_EQ(child<QLineEdit>(w, "?LOC:NOMBRE")->text().trimmed(), "");
    EXPECT_EQ(child<QLineEdit>(w, "?CONFIRMACION")->text().trimmed(), "");
    press(w, "?NEXT");
    EXPECT_EQ(rows(w, "?LIST"), (QStringList{"0001-1", "0001-2"}));
    w->close();  // the close box cancels as "Cancelar" does
  });
  EXPECT_FALSE(configurationStarted());
}

// Each page's list calls its table's form to add, change and delete.
TEST_F(WizardTest, ThePageListsAddChangeAndDeleteThroughTheTablesForms) {
  runWizard([&](QWidget* w) {
    for (int i = 0; i < 4; ++i) press(w, "?NEXT");
    ASSERT_EQ(page(w), 5);
    test::whenModal([&](QWidget* form) {
      EXPECT_EQ(form->objectName(), "UpdateCateIngr");
      QTest::keyClicks(child<QLineEdit>(form, "?CIN:DESCRIPCION"), "Sueldo");
      press(form, "?OK");
    }, w);
    press(w, "?INSERT:4");
    EXPECT_EQ(rows(w, "?LIST:4"), QStringList{"Sueldo"});

    test::whenModal([&](QWidget* form) {
      auto* entry = child<QLineEdit>(form, "?CIN:DESCRIPCION");
      entry->selectAll();
      QTest::keyClicks(entry, "Honorarios");
      press(form, "?OK");
    }, w);
    press(w, "?CHANGE:4");
    EXPECT_EQ(rows(w, "?LIST:4"), QStringList{"Honorarios"});

    presenter.answer({kYes});
    press(w, "?DELETE:4");
    EXPECT_TRUE(rows(w, "?LIST:4").isEmpty());
    press(w, "?CANCEL");
  });
  TablesInUse open(ctx, {TableId::CateIngr});
  int64_t n = -1;
  ASSERT_TRUE(ctx.file(TableId::CateIngr).reader().countAll(n));
  EXPECT_EQ(n, 0);
}

// The debtors' and creditors' pages add names through their own forms.
TEST_F(WizardTest, TheDebtorsAndCreditorsPagesAddThroughTheirForms) {
  struct Page {
    int page;
    const char* form;
    const char* entry;
    const char* button;
    const char* list;
  } pages[] = {{3, "UpdateDeudores", "?DEU:NOMBRE", "?INSERT:2", "?LIST:2"},
               {4, "UpdateAcree", "?ACR:NOMBRE", "?INSERT:3", "?LIST:3"}};
  runWizard([&](QWidget* w) {
    for (const Page& p : pages) {
      while (page(w) < p.page) press(w, "?NEXT");
      EXPECT_EQ(child<QPushButton>(w, p.button)->toolTip().isEmpty(), false);
      test::whenModal([&](QWidget* form) {
        EXPECT_EQ(form->objectName(), p.form);
        QTest::keyClicks(child<QLineEdit>(form, p.entry), "Juan Perez");
        press(form, "?OK");
      }, w);
      press(w, p.button);
      EXPECT_EQ(rows(w, p.list), QStringList{"Juan Perez"}) << p.form;
    }
    press(w, "?CANCEL");
  });
}

}  // namespace
}  // namespace fin::access
