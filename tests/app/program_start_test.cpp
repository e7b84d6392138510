// SPDX-License-Identifier: GPL-3.0-or-later
// The whole program at its start: the first start in an empty directory runs
// the wizard, the next ones the access window, and a wrong password ends the
// program before the main window shows.
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "access/configuration.h"
#include "app/startup.h"
#include "data/schema/tables.h"
#include "support/gui_fixture.h"
#include "ui/globals.h"

namespace fin::app {
namespace {

using ui::Globals;
using ui::globals;

class ProgramStart : public test::GuiFixture {
 protected:
  void SetUp() override { globals() = Globals{}; }
  void TearDown() override { globals() = Globals{}; }

  // The program set up by a finished wizard, with this password and name.
  void setUp(const char* password, const char* name) {
    TablesInUse open(ctx, {TableId::configur});
    access::Configuration config(ctx);
    ASSERT_TRUE(config.read());
    ASSERT_TRUE(config.finishSetUp(password, name));
  }
  static void press(QWidget* w, const char* button) { child<QPushButton>(w, button)->click(); }
};

// A wrong password ends it with exit code 0, the main window never shown.
TEST_F(ProgramStart, AWrongPasswordEndsTheProgramWithCodeZero) {
  setUp("Clave1", "Ana");
  test::whenModal([&](QWidget* w) {
    QTest::keyClicks(child<QLineEdit>(w, "?PASSWORD"), "otra");
    test::whenModal([&](QWidget* box) {  // "Contraseña incorrecta", shown by the program's own presenter
      ASSERT_NE(qobject_cast<QMessageBox*>(box), nullptr);
      EXPECT_EQ(static_cast<QMessageBox*>(box)->text(), "Contraseña incorrecta");
      static_cast<QMessageBox*>(box)->accept();
    }, w);
    child<QPushButton>(w, "?OK")->click();
  });
  Arguments args;
  args.dataDir = dir.path();
  EXPECT_EQ(runProgram(args), 0);
  for (QWidget* w : QApplication::topLevelWidgets())
    EXPECT_FALSE(w->objectName() == "BrowseOperacio" && w->isVisible());
}

// The first start in an empty directory shows the wizard; once it is
// finished, the next start asks for the password instead.
TEST_F(ProgramStart, TheFirstStartShowsTheWizardAndTheNextOneTheAccessWindow) {
  Arguments args;
  args.dataDir = dir.path();
  QStringList shown;
  test::whenModal([&](QWidget* w) {
    shown << w->objectName();
    QTest::keyClicks(child<QLineEdit>(w, "?CONTRASENA"), "Clave1");
    QTest::keyClicks(child<QLineEdit>(w, "?CONFIRMACION"), "Clave1");
    for (int i = 0; i < 6; ++i) press(w, "?NEXT");
    // The main window comes next; "Salir" ends the program.
    QTimer::singleShot(100, [&] {
      QWidget* main = topLevel("BrowseOperacio");
      shown << (main && main->isVisible() ? "BrowseOperacio" : "");
      if (main) main->close();
    });
    press(w, "?FINISH");
  });
  EXPECT_EQ(runProgram(args), 0);

  globals() = Globals{};
  test::whenModal([&](QWidget* w) {
    shown << w->objectName();
    press(w, "?CANCEL");
  });
  EXPECT_EQ(runProgram(args), 0);
  EXPECT_EQ(shown, (QStringList{"Wizard", "BrowseOperacio", "Login"}));
}

}  // namespace
}  // namespace fin::app
