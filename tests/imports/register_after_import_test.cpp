// SPDX-License-Identifier: GPL-3.0-or-later
// The main window open while an import writes, and while it is taken back:
// its rows and totals are the new ones without the user doing anything.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include "imports/import_fixture.h"
#include "imports/import_preview_window.h"
#include "imports/imports_list.h"
#include "ledger/browse_operacio.h"
#include "support/gui_fixture.h"
#include "ui/globals.h"

namespace fin {
namespace {

using test::day;
using test::tx;

class RegisterAfterImport : public test::GuiFixture {
 protected:
  void SetUp() override {
    ui::globals().acceso = 1;
    ui::globals().fecha = day(2026, 12, 13);
    main = std::make_unique<ledger::MainWindow>(ctx);
    ASSERT_TRUE(main->open(ui::Request::None));
    main->show();
  }
  void TearDown() override {
    main.reset();
    ui::globals() = ui::Globals{};
  }
  // What the main window shows, as the user reads it: its rows and its three totals.
  QStringList shown() {
    return {QString::number(main->model()->rowCount()), child<QLineEdit>(main.get(), "?LOC:SI")->text(),
            child<QLineEdit>(main.get(), "?LOC:SE")->text(), child<QLineEdit>(main.get(), "?LOC:BAL")->text()};
  }
  std::unique_ptr<ledger::MainWindow> main;
};

TEST_F(RegisterAfterImport, TheMainWindowShowsTheImportAndItsUndoingAtOnce) {
  ASSERT_EQ(shown(), (QStringList{"0", "0.00", "0.00", "0.00"}));
  const auto file = dir / "enero.qif";
  std::ofstream(file) << "!Type:Bank\n";
  {
    imports::ImportSession session(
        ctx, {.file = file, .format = statements::Format::Qif, .account = "0441-22", .day = day(2026, 12, 13)});
    test::ListedStatement statement({tx(day(2026, 1, 2), -4550, "Cena"), tx(day(2026, 1, 3), 120000, "Nómina")});
    imports::PreviewBuilder builder(session, statement);
    ASSERT_EQ(runToEnd(builder).state, Step::State::Done);
    test::whenModal([](QWidget* preview) { child<QPushButton>(preview, "?IMPORTAR")->click(); });
    ASSERT_EQ(imports::VistaPreviaImportacion(ctx, session), ui::Response::Completed);
  }
  EXPECT_EQ(shown(), (QStringList{"2", "1,200.00", "45.50", "1,154.50"}));

  presenter.answer({kYes});
  withList([&] { (void)imports::BrowseImportaciones(ctx); },
           [](ui::ListWindow* list) { child<QPushButton>(list, "?DESHACER")->click(); });
  EXPECT_EQ(shown(), (QStringList{"0", "0.00", "0.00", "0.00"}));
}

}  // namespace
}  // namespace fin
