// SPDX-License-Identifier: GPL-3.0-or-later
// The import's windows as a person uses them: the preview (untick a row,
// change a category, "Importar") and the list of imports ("Deshacer").
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QTableView>

#include "imports/import_fixture.h"
#include "imports/import_preview_window.h"
#include "imports/imports_list.h"
#include "support/gui_fixture.h"

namespace fin {
namespace {

using test::day;
using test::tx;

// Answers the list box with the item named, as a person picks it.
class PickByName : public ui::ItemChooser {
 public:
  explicit PickByName(QString name) : name_(std::move(name)) {}
  std::optional<int> chooseItem(QWidget*, const QString&, const QString&, const QStringList& items, int) override {
    offered = items;
    const int at = static_cast<int>(items.indexOf(name_));
    if (at < 0) return std::nullopt;
    return at;
  }
  QStringList offered;

 private:
  QString name_;
};

class ImportWindows : public test::GuiFixture {
 protected:
  static QString cell(ui::ListWindow* w, int row, int column) {
    return w->model()->data(w->model()->index(row, column), Qt::DisplayRole).toString();
  }
  static void selectRow(ui::ListWindow* w, int row) {
    auto* table = w->findChild<QTableView*>();
    ASSERT_NE(table, nullptr);
    table->setFocus();
    for (int i = 0; i < row; ++i) QTest::keyClick(table, Qt::Key_Down);
  }
  imports::ImportSource source() {
    const auto file = dir / "enero.qif";
    std::ofstream(file) << "!Type:Bank\n";
    return {.file = file, .format = statements::Format::Qif, .account = "0441-22", .day = day(2026, 12, 13)};
  }
  std::vector<Record> operations() {
    TablesInUse open(ctx, {TableId::Operacio});
    std::vector<Record> out;
    Record scratch(TableId::Operacio);
    (void)ctx.file(TableId::Operacio).reader().scanRecords(scratch, [&](const Record& r, int64_t) {
      out.push_back(r);
      return true;
    });
    return out;
  }
};

TEST_F(ImportWindows, ThePreviewShowsEveryRowAndImportsWhatIsTickedWithTheCategoryChosen) {
  addNames(TableId::CateEgre, ceg::DESCRIPCION, {"Alimentos", "Restaurantes"});
  PickByName restaurants("Restaurantes");
  ui::setPlatform({.itemChooser = &restaurants});
  imports::ImportSession session(ctx, source());
  auto refused = tx(day(2026, 1, 5), 0, "");
  refused.refusal = "La fecha «31/02/2026» no existe";
  test::ListedStatement statement({tx(day(2026, 1, 2), -4550, "Cena", "La Tasca"), tx(day(2026, 1, 3), 120000, "Nómina"),
                                   tx(day(2026, 1, 4), -999, "Revista"), refused});
  imports::PreviewBuilder builder(session, statement);
  ASSERT_EQ(runToEnd(builder).state, Step::State::Done);

  QStringList seen;
  test::whenModal([&](QWidget* window) {
    auto* w = qobject_cast<ui::ListWindow*>(window);
    seen << w->windowTitle() << QString::number(w->model()->rowCount()) << cell(w, 0, 2) << cell(w, 0, 3)
         << cell(w, 3, 6) << cell(w, 3, 7) << cell(w, 3, 8);
    selectRow(w, 2);  // "Revista" is not to be imported
    child<QPushButton>(w, "?MARCAR")->click();
    seen << cell(w, 2, 7);
    selectRow(w, 0);
    QTest::keyClick(w->findChild<QTableView*>(), Qt::Key_Home);
    child<QPushButton>(w, "?CATEGORIA")->click();
    seen << cell(w, 0, 5);
    child<QPushButton>(w, "?IMPORTAR")->click();
  });
  EXPECT_EQ(imports::VistaPreviaImportacion(ctx, session), ui::Response::Completed);
  EXPECT_EQ(seen, (QStringList{"Importar enero.qif a la cuenta 0441-22", "4", "Cena", "45.50", "RECHAZADA", "No",
                               QString::fromUtf8("La fecha «31/02/2026» no existe"), "No", "Restaurantes"}));
  EXPECT_EQ(restaurants.offered, (QStringList{QString::fromUtf8("(sin categoría)"), "Alimentos", "Restaurantes"}));
  EXPECT_EQ(presenter.numbers(), std::vector<uint16_t>{msg::Imported});
  EXPECT_EQ(presenter.boxes[0].text, "2 operaciones importadas a la cuenta 0441-22.");
  const std::vector<Record> ops = operations();
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_EQ(ops[0].text(ope::CONCEPTO), "Cena");
  EXPECT_EQ(ops[0].text(ope::CATEGR), "Restaurantes");
  EXPECT_EQ(ops[1].text(ope::CONCEPTO), "Nómina");
}

TEST_F(ImportWindows, TheListOfImportsTakesOneBackAfterAsking) {
  {
    imports::ImportSession session(ctx, source());
    test::ListedStatement statement({tx(day(2026, 1, 2), -4550, "Cena"), tx(day(2026, 1, 3), 120000, "Nómina")});
    imports::PreviewBuilder builder(session, statement);
    ASSERT_EQ(runToEnd(builder).state, Step::State::Done);
    imports::ImportWriter writer(session);
    ASSERT_EQ(runToEnd(writer).state, Step::State::Done);
  }
  ASSERT_EQ(operations().size(), 2u);
  presenter.answer({kYes});
  QStringList seen;
  withList([&] { (void)imports::BrowseImportaciones(ctx); },
           [&](ui::ListWindow* w) {
             seen << QString::number(w->model()->rowCount()) << cell(w, 0, 2) << cell(w, 0, 4) << cell(w, 0, 9)
                  << cell(w, 0, 11);
             child<QPushButton>(w, "?DESHACER")->click();
             seen << cell(w, 0, 10) << cell(w, 0, 11);
           });
  EXPECT_EQ(seen, (QStringList{"1", "enero.qif", "0441-22", "2", "HECHA", "2", "DESHECHA"}));
  EXPECT_EQ(presenter.numbers(), (std::vector<uint16_t>{msg::UndoImport, msg::ImportUndone}));
  EXPECT_EQ(presenter.boxes[1].text, "2 operaciones quitadas del registro.");
  EXPECT_TRUE(operations().empty());
}

}  // namespace
}  // namespace fin
