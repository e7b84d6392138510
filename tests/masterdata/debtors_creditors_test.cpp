// SPDX-License-Identifier: GPL-3.0-or-later
// Debtors and creditors: both lists with what tells them apart (title, tips,
// hint, "Sumas:", row shading), their totals under a search filter, and the
// name form: required name, duplicates in any letter case, a name that does
// not fit, view mode, and the amounts a change keeps.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>

#include "data/schema/tables.h"
#include "masterdata/debtors_creditors.h"
#include "support/gui_fixture.h"
#include "ui/list_window.h"
#include "ui/record_list_model.h"

namespace fin {
namespace {

using namespace fin::ui;

// One of the two pairs of windows and what the user sees differ in it.
struct Party {
  const char* name;
  TableId table;
  FieldId nombre, debe, haber;
  KeyId keyNombre;
  Procedure browse;
  QString title, listTip, hint, printTip;
  bool sumasLabel;
  QStringList totalTips;
  bool everyRowShaded;
  QString formPrefix, nameTip, keyName;
};

const Party kParties[] = {
    {"Deudores", TableId::Deudores, deu::NOMBRE, deu::DEBE, deu::HABER, deu::KEYNOMBRE,
     [](Context& c, Request r) { return masterdata::BrowseDeudores(c, r); }, "Deudores registrados",
     "Deudores registrados", "?STRING2", "Imprime el reporte de deudores", true,
     {"Suma el debe", "Suma el haber", "Suma el saldo"}, false, "?DEU:", "Nombre del deudor", "deu:KeyNombre"},
    {"Acree", TableId::Acree, acr::NOMBRE, acr::DEBE, acr::HABER, acr::KEYNOMBRE,
     [](Context& c, Request r) { return masterdata::BrowseAcree(c, r); }, "Acreedores", "Acreedores registrados",
     "?STRING1", "", false, {"Suma debe", "Suma haber", ""}, true, "?ACR:", "Nombre del acreedor", "acr:KeyNombre"},
};

void PrintTo(const Party& p, std::ostream* os) { *os << p.name; }

class DebtorsAndCreditors : public test::GuiFixture, public ::testing::WithParamInterface<Party> {
 protected:
  const Party& p() const { return GetParam(); }

  void addParty(const std::string& name, int64_t debe, int64_t haber) {
    TablesInUse t(ctx, {p().table});
    FileAccess& f = ctx.file(p().table);
    f.buffer().clear();
    ASSERT_TRUE(f.buffer().setText(p().nombre, name));
    ASSERT_TRUE(f.buffer().setDecimal(p().debe, debe));
    ASSERT_TRUE(f.buffer().setDecimal(p().haber, haber));
    ASSERT_TRUE(f.insert());
  }

  void withList(const std::function<void(ListWindow*)>& act) {
    GuiFixture::withList([&] { p().browse(ctx, Request::None); }, act);
  }

  QString control(const char* field) const { return p().formPrefix + field; }

  static QStringList totals(ListWindow* w) {
    return {child<QLineEdit>(w, "?LOC:SUMADEBE")->text(), child<QLineEdit>(w, "?LOC:SUMAHABER")->text(),
            child<QLineEdit>(w, "?LOC:SUMASALDO")->text()};
  }
  static QStringList row(ListWindow* w, int r) {
    QStringList out;
    for (int c = 0; c < w->model()->columnCount(); ++c)
      out << w->model()->data(w->model()->index(r, c), Qt::DisplayRole).toString();
    return out;
  }

  int64_t count() {
    TablesInUse t(ctx, {p().table});
    int64_t n = 0;
    EXPECT_TRUE(ctx.file(p().table).reader().countAll(n));
    return n;
  }

  // The stored record of `name`; its fields are read by position, which the two tables share.
  std::optional<Record> stored(const std::string& name) {
    TablesInUse t(ctx, {p().table});
    FileAccess& f = ctx.file(p().table);
    f.buffer().clear();
    EXPECT_TRUE(f.buffer().setText(p().nombre, name));
    if (!f.fetch(p().keyNombre)) return std::nullopt;
    return f.buffer();
  }
};

INSTANTIATE_TEST_SUITE_P(Pairs, DebtorsAndCreditors, ::testing::ValuesIn(kParties),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(DebtorsAndCreditors, TheListShowsBalancesAndItsOwnTextsAndTotals) {
  addParty("Zapata", 100000, 25050);
  addParty("alvarez", 50000, 0);
  addParty("Mora", 0, 20000);
  withList([&](ListWindow* w) {
    EXPECT_EQ(w->windowTitle(), p().title);
    EXPECT_EQ(child<QTableView>(w, "?BROWSE:1")->toolTip(), p().listTip);
    EXPECT_EQ(child<QLabel>(w, p().hint)->text(), "Control-F: Buscar");
    EXPECT_EQ(w->findChild<QLabel*>("?STRING1") && w->findChild<QLabel*>("?STRING1")->text() == "Sumas:",
              p().sumasLabel);
    auto* print = child<QPushButton>(w, "?BUTTON6");
    EXPECT_EQ(print->text(), "Im&primir");
    EXPECT_EQ(print->toolTip(), p().printTip);
    EXPECT_TRUE(print->isEnabled()) << "the listing prints from here";
    QStringList tips;
    for (const char* t : {"?LOC:SUMADEBE", "?LOC:SUMAHABER", "?LOC:SUMASALDO"})
      tips << child<QLineEdit>(w, t)->toolTip();
    EXPECT_EQ(tips, p().totalTips);

    EXPECT_EQ(row(w, 0), (QStringList{"alvarez", "500.00", "0.00", "500.00"})) << "names in order, case ignored";
    EXPECT_EQ(row(w, 1), (QStringList{"Mora", "0.00", "200.00", "-200.00"}));
    EXPECT_EQ(row(w, 2), (QStringList{"Zapata", "1,000.00", "250.50", "749.50"}));
    EXPECT_EQ(totals(w), (QStringList{"1,500.00", "450.50", "1,049.50"}));

    // Ctrl+T on the balance: the totals cover only the listed names.
    test::whenModal([&](QWidget* find) {
      auto* fields = child<QComboBox>(find, "?SEARCHFIELDS");
      fields->setCurrentIndex(fields->findText("Saldo"));
      QTest::keyClicks(child<QLineEdit>(find, "?SEARCHVALUE"), "-*");
      child<QPushButton>(find, "?FINDNEXT")->click();
    });
    QTest::keyClick(child<QTableView>(w, "?BROWSE:1"), Qt::Key_T, Qt::ControlModifier);
    ASSERT_EQ(w->model()->rowCount(), 1);
    EXPECT_EQ(row(w, 0)[0], "Mora");
    EXPECT_EQ(totals(w), (QStringList{"0.00", "200.00", "-200.00"}));
  });
}

TEST_P(DebtorsAndCreditors, AnEmptyListTotalsZeroAndPrintsItsListing) {
  withList([&](ListWindow* w) {
    EXPECT_EQ(w->model()->rowCount(), 0);
    EXPECT_EQ(totals(w), (QStringList{"0.00", "0.00", "0.00"}));
    child<QPushButton>(w, "?BUTTON6")->click();
    EXPECT_EQ(presenter.numbers(), std::vector<uint16_t>{msg::NoRecords}) << "the listing ran over no names";
    EXPECT_EQ(QApplication::activeModalWidget(), w) << "the list is back";
  });
}

// Debtors shade the odd positions of the whole list, so a scroll by one row
// moves the shading with the records; creditors shade every row.
TEST_P(DebtorsAndCreditors, RowShadingCountsFromTheTopOfTheList) {
  for (int i = 0; i < 30; ++i) addParty("Nombre " + std::to_string(100 + i), 0, 0);
  withList([&](ListWindow* w) {
    auto shaded = [&] {
      std::vector<bool> out;
      for (int r = 0; r < 4; ++r)
        out.push_back(w->model()->data(w->model()->index(r, 0), Qt::BackgroundRole).value<QColor>() == kShading);
      return out;
    };
    const std::vector<bool> alternate{true, false, true, false}, every{true, true, true, true};
    EXPECT_EQ(shaded(), p().everyRowShaded ? every : alternate);
    child<QScrollBar>(w, "?BROWSE:1:SCROLL")->setValue(1);
    ASSERT_EQ(w->firstOrdinal(), 1);
    EXPECT_EQ(shaded(), p().everyRowShaded ? every : (std::vector<bool>{false, true, false, true}));
  });
}

TEST_P(DebtorsAndCreditors, TheNameIsRequiredAndMustFitItsField) {
  withList([&](ListWindow* w) {
    withForm(w, "?INSERT:3", [&](QWidget* form) {
      EXPECT_EQ(form->windowTitle(), "Altas");
      auto* name = child<QLineEdit>(form, control("NOMBRE"));
      EXPECT_EQ(name->toolTip(), p().nameTip);
      child<QPushButton>(form, "?OK")->click();
      EXPECT_TRUE(form->isVisible()) << "a blank name stores nothing";
      EXPECT_EQ(QApplication::focusWidget(), name);
      name->setFocus();
      QTest::keyClicks(name, QString(45, 'x'));
      EXPECT_EQ(name->text().size(), 40) << "the 41st character is refused at the entry, the first 40 kept";
      name->selectAll();
      test::typeText(name, QString::fromUtf8("Ωmega Díaz"));
      EXPECT_EQ(name->text(), QString::fromUtf8("mega Díaz")) << "a character outside Windows-1252 is refused";
      QTest::keyClicks(child<QLineEdit>(form, control("TELEFONOS")), "555-0101");
      child<QPushButton>(form, "?OK")->click();
    });
    EXPECT_EQ(row(w, 0), (QStringList{QString::fromUtf8("mega Díaz"), "0.00", "0.00", "0.00"}));
  });
  EXPECT_TRUE(presenter.boxes.empty());
  auto r = stored("MEGA DÍAZ");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->text(p().nombre), "mega Díaz");
}

TEST_P(DebtorsAndCreditors, ADuplicateNameInAnyCaseIsRefusedAndTheFormStaysOpen) {
  addParty("Ferretería Luna", 0, 0);
  addParty("Papelería Sol", 120000, 30000);
  withList([&](ListWindow* w) {
    // Insert: message 15 names the key.
    withForm(w, "?INSERT:3", [&](QWidget* form) {
      test::typeText(child<QLineEdit>(form, control("NOMBRE")), QString::fromUtf8("FERRETERÍA LUNA"));
      child<QPushButton>(form, "?OK")->click();
      EXPECT_TRUE(form->isVisible());
      presenter.answer({kYes});
      child<QPushButton>(form, "?CANCEL")->click();
    });
    ASSERT_FALSE(presenter.boxes.empty());
    EXPECT_EQ(presenter.boxes[0].number, msg::DuplicateKey);
    EXPECT_EQ(presenter.boxes[0].text,
              "Agregar este registro crea una clave duplicada para la clave: " + p().keyName.toStdString());
    presenter.clear();

    // Change: the update error, the form stays open, the stored record is untouched.
    w->list().showOrdinal(1);  // Papelería Sol
    withForm(w, "?CHANGE:3", [&](QWidget* form) {
      auto* name = child<QLineEdit>(form, control("NOMBRE"));
      name->selectAll();
      test::typeText(name, QString::fromUtf8("ferretería LUNA"));
      QTest::keyClicks(child<QLineEdit>(form, control("EMAIL")), "sol@example.org");
      child<QPushButton>(form, "?OK")->click();
      EXPECT_TRUE(form->isVisible());
      presenter.answer({kYes});
      child<QPushButton>(form, "?CANCEL")->click();
    });
    EXPECT_EQ(presenter.numbers(), (std::vector<uint16_t>{msg::UpdateError, msg::CancelChanges}));
  });
  EXPECT_EQ(count(), 2);
  auto sol = stored(reinterpret_cast<const char*>(u8"Papelería Sol"));
  ASSERT_TRUE(sol);
  EXPECT_EQ(sol->text(deu::EMAIL.index), "");
}

TEST_P(DebtorsAndCreditors, AChangeKeepsTheAmountsAndViewModeStoresNothing) {
  addParty("Mora", 120000, 30000);
  withList([&](ListWindow* w) {
    withForm(w, "?CHANGE:3", [&](QWidget* form) {
      EXPECT_EQ(form->windowTitle(), "Modificaciones");
      QTest::keyClicks(child<QLineEdit>(form, control("TELEFONOS")), "555");
      auto* address = child<QPlainTextEdit>(form, control("DIRECCION"));
      address->setFocus();
      QTest::keyClicks(address, "Calle 1");
      child<QPushButton>(form, "?OK")->click();
    });
    EXPECT_EQ(row(w, 0), (QStringList{"Mora", "1,200.00", "300.00", "900.00"}));
    withForm(w, "?VIEW:2", [&](QWidget* form) {
      EXPECT_EQ(form->windowTitle(), "Consulta");
      for (const char* f : {"NOMBRE", "TELEFONOS", "EMAIL"})
        EXPECT_TRUE(child<QLineEdit>(form, control(f))->isReadOnly()) << f;
      auto* notes = child<QPlainTextEdit>(form, control("NOTAS"));
      notes->setFocus();
      QTest::keyClicks(notes, "no se guarda");
      child<QPushButton>(form, "?OK")->click();
    });
  });
  auto r = stored("Mora");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->decimal(p().debe), 120000);
  EXPECT_EQ(r->decimal(p().haber), 30000);
  EXPECT_EQ(r->text(deu::TELEFONOS.index), "555");
  EXPECT_EQ(r->text(deu::DIRECCION.index), "Calle 1");
  EXPECT_EQ(r->text(deu::NOTAS.index), "");
}

// A name is deleted alone: the documents charged to it stay, naming it still.
TEST_P(DebtorsAndCreditors, DeletingANameLeavesItsDocuments) {
  addParty("Mora", 100000, 0);
  const TableId documents = p().table == TableId::Deudores ? TableId::cxc : TableId::cxp;
  {
    TablesInUse t(ctx, {documents});
    FileAccess& f = ctx.file(documents);
    f.buffer().clear();
    ASSERT_TRUE(f.buffer().setText(cxc::REFERENCIA.index, "F-1"));  // the document tables share one layout
    ASSERT_TRUE(f.buffer().setText(cxc::DEUDOR.index, "Mora"));
    ASSERT_TRUE(f.insert());
  }
  withList([&](ListWindow* w) {
    presenter.answer({kYes});
    QTest::keyClick(child<QTableView>(w, "?BROWSE:1"), Qt::Key_Delete);
    EXPECT_EQ(w->model()->rowCount(), 0);
  });
  EXPECT_EQ(presenter.numbers(), std::vector<uint16_t>{msg::ConfirmDelete});
  EXPECT_EQ(count(), 0);
  TablesInUse t(ctx, {documents});
  FileAccess& f = ctx.file(documents);
  int64_t n = 0;
  ASSERT_TRUE(f.reader().countAll(n));
  EXPECT_EQ(n, 1);
}

}  // namespace
}  // namespace fin
