// SPDX-License-Identifier: GPL-3.0-or-later
// The bank's whole text as the user meets it: on the concept of a row of the
// preview, on the concept of an operation of the main list, in the
// operation's form ("Texto del banco"), and through a search of the concept.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>

#include "imports/import_fixture.h"
#include "imports/import_preview_window.h"
#include "ledger/browse_operacio.h"
#include "support/gui_fixture.h"
#include "ui/globals.h"

namespace fin {
namespace {

using test::day;
using test::tx;

const std::string kLongMemo = "COMPRA TARJ. EL 03/01 EN FARMACIA LOS ALAMOS SUC. 12 MADRID";

QString tipOf(QAbstractItemModel* model, int row, int column) {
  return model->data(model->index(row, column), Qt::ToolTipRole).toString();
}

class BankTextWindows : public test::GuiFixture {
 protected:
  void SetUp() override {
    ui::globals().acceso = 1;
    ui::globals().fecha = day(2026, 12, 13);
  }
  void TearDown() override { ui::globals() = ui::Globals{}; }

  // Previews two transactions, looks at the preview, then imports them.
  void importThroughThePreview(const std::function<void(ui::ListWindow*)>& look) {
    const auto file = dir / "enero.qif";
    std::ofstream(file) << "!Type:Bank\n";
    imports::ImportSession session(
        ctx, {.file = file, .format = statements::Format::Qif, .account = "0441-22", .day = day(2026, 12, 13)});
    test::ListedStatement statement({tx(day(2026, 1, 3), -1250, kLongMemo), tx(day(2026, 1, 4), -300, "PAN")});
    imports::PreviewBuilder builder(session, statement);
    ASSERT_EQ(runToEnd(builder).state, Step::State::Done);
    test::whenModal([&](QWidget* preview) {
      look(static_cast<ui::ListWindow*>(preview));
      child<QPushButton>(preview, "?IMPORTAR")->click();
    });
    ASSERT_EQ(imports::VistaPreviaImportacion(ctx, session), ui::Response::Completed);
  }
};

TEST_F(BankTextWindows, ThePreviewTellsTheWholeTextAndItsColumnsWiden) {
  importThroughThePreview([](ui::ListWindow* preview) {
    QAbstractItemModel* model = preview->model();
    const int conceptColumn = 2;
    EXPECT_EQ(model->data(model->index(0, conceptColumn), Qt::DisplayRole).toString(), QString::fromStdString(kLongMemo.substr(0, 40)));
    EXPECT_EQ(tipOf(model, 0, conceptColumn), "Texto del banco: " + QString::fromStdString(kLongMemo));
    EXPECT_EQ(tipOf(model, 1, conceptColumn), "") << "a concept that holds the whole text needs no tooltip";
    EXPECT_EQ(tipOf(model, 0, 0), "");
    QHeaderView* header = child<QTableView>(preview, "?BROWSE:1")->horizontalHeader();
    for (int c = 0; c < header->count(); ++c)
      EXPECT_EQ(header->sectionResizeMode(c), QHeaderView::Interactive) << "column " << c;
    const int before = header->sectionSize(conceptColumn);
    header->resizeSection(conceptColumn, before * 3);
    EXPECT_EQ(header->sectionSize(conceptColumn), before * 3);
  });
}

TEST_F(BankTextWindows, TheMainListItsSearchAndTheFormShowTheBankText) {
  importThroughThePreview([](ui::ListWindow*) {});
  ledger::MainWindow main(ctx);
  ASSERT_TRUE(main.open(ui::Request::None));
  main.show();
  ASSERT_EQ(main.model()->rowCount(), 2);
  EXPECT_EQ(tipOf(main.model(), 0, 3), "Texto del banco: " + QString::fromStdString(kLongMemo));
  EXPECT_EQ(tipOf(main.model(), 1, 3), "") << "the concept says it all";
  EXPECT_EQ(tipOf(main.model(), 0, 0), "");

  // "ALAMOS" is past the concept's 40 characters: only the bank's text holds it.
  QTableView* list = child<QTableView>(&main, "?BROWSE:1");
  test::whenModal([&](QWidget* find) {
    QTest::keyClicks(child<QLineEdit>(find, "?SEARCHVALUE"), "*alamos*");
    auto* fields = find->findChild<QComboBox*>("?SEARCHFIELDS");
    fields->setCurrentIndex(fields->findText("Concepto"));
    child<QPushButton>(find, "?FINDNEXT")->click();
  });
  QTest::keyClick(list, Qt::Key_T, Qt::ControlModifier);
  ASSERT_EQ(main.model()->rowCount(), 1);
  EXPECT_EQ(main.model()->data(main.model()->index(0, 3), Qt::DisplayRole).toString(), QString::fromStdString(kLongMemo.substr(0, 40)));

  QString shown;
  bool readOnly = false;
  test::whenModal([&](QWidget* form) {
    auto* text = child<QPlainTextEdit>(form, "?TEXTOBANCO");
    shown = text->toPlainText();
    readOnly = text->isReadOnly();
    child<QPushButton>(form, "?CANCEL")->click();
  });
  child<QPushButton>(&main, "?VIEW:2")->click();
  EXPECT_EQ(shown, QString::fromStdString(kLongMemo));
  EXPECT_TRUE(readOnly);
}

}  // namespace
}  // namespace fin
