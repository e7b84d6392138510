// SPDX-License-Identifier: GPL-3.0-or-later
// Receivables and payables, both lists and both forms: the three tabs with
// their orders and locators, header sorting, the balance and the three
// totals over the whole view (search filter included); the document form's
// required fields, signed amount, drop-down (completion, adding a name,
// cancelling), calendars, view mode and duplicate references.
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QToolButton>

#include "data/schema/tables.h"
#include "receivables/cxc.h"
#include "receivables/cxp.h"
#include "support/fixed_date.h"
#include "support/gui_fixture.h"
#include "ui/list_window.h"
#include "ui/platform.h"

namespace fin {
namespace {

using namespace fin::ui;

// One kind of document and what the user sees differ in it.
struct Kind {
  const char* name;
  TableId table;
  FieldId referencia, party, fecha, vencimiento, importe, abonos, notas;
  KeyId keyReferencia;
  TableId partyTable;
  FieldId partyNombre;
  Procedure browse;
  QString title, prefix, partyControl, partyHeader, partyForm, partyNameControl;
  QStringList tabs;
  QString calendarTip, keyName;
  bool dateRequired, notes;
};

const Kind kKinds[] = {
    {"cxc", TableId::cxc, cxc::REFERENCIA, cxc::DEUDOR, cxc::FECHA, cxc::VENCIMIENTO, cxc::IMPORTE, cxc::ABONOS,
     cxc::NOTAS, cxc::KEYREFERENCIA, TableId::Deudores, deu::NOMBRE,
     [](Context& c, Request r) { return receivables::Browsecxc(c, r); }, "Cuentas por cobrar", "?CXC:",
     "?CXC:DEUDOR", "Deudor", "UpdateDeudores", "?DEU:NOMBRE", {"Por Referencia", "Por Deudor", "Por Fecha"},
     "Buscar fecha", "cxc:KeyReferencia", true, false},
    {"cxp", TableId::cxp, cxp::REFERENCIA, cxp::ACREEDOR, cxp::FECHA, cxp::VENCIMIENTO, cxp::IMPORTE, cxp::ABONOS,
     cxp::NOTAS, cxp::KEYREFERENCIA, TableId::Acree, acr::NOMBRE,
     [](Context& c, Request r) { return receivables::Browsecxp(c, r); }, "Cuentas por pagar", "?CXP:",
     "?CXP:ACREEDOR", "Acreedor", "UpdateAcree", "?ACR:NOMBRE", {"Por referencia", "Por acreedor", "Por fecha"}, "",
     "cxp:KeyReferencia", false, true},
};

void PrintTo(const Kind& k, std::ostream* os) { *os << k.name; }

using test::FixedDate;

Date ymd(int y, int m, int d) { return *Date::fromYmd(y, m, d); }

class Documents : public test::GuiFixture, public ::testing::WithParamInterface<Kind> {
 protected:
  void SetUp() override {
    saved = platform();
    setPlatform({&calendar, nullptr});
  }
  void TearDown() override { setPlatform(saved); }  // the double dies with the test

  const Kind& k() const { return GetParam(); }
  QString control(const char* field) const { return k().prefix + field; }

  void addDocument(const char* ref, const char* party, Date fecha, int64_t importe, int64_t abonos) {
    TablesInUse t(ctx, {k().table});
    FileAccess& f = ctx.file(k().table);
    f.buffer().clear();
    ASSERT_TRUE(f.buffer().setText(k().referencia, ref));
    ASSERT_TRUE(f.buffer().setText(k().party, party));
    f.buffer().setDate(k().fecha, fecha);
    ASSERT_TRUE(f.buffer().setDecimal(k().importe, importe));
    ASSERT_TRUE(f.buffer().setDecimal(k().abonos, abonos));
    ASSERT_TRUE(f.insert());
  }

  void withList(const std::function<void(ListWindow*)>& act) {
    GuiFixture::withList([&] { k().browse(ctx, Request::None); }, act);
  }

  static QStringList totals(ListWindow* w) {
    return {child<QLineEdit>(w, "?LOC:SUMAIMPORTE")->text(), child<QLineEdit>(w, "?LOC:SUMAABONOS")->text(),
            child<QLineEdit>(w, "?LOC:SUMASALDOS")->text()};
  }
  static QString cell(ListWindow* w, int r, int c) {
    return w->model()->data(w->model()->index(r, c), Qt::DisplayRole).toString();
  }
  static QStringList column(ListWindow* w, int c) {
    QStringList out;
    for (int r = 0; r < w->model()->rowCount(); ++r) out << cell(w, r, c);
    return out;
  }
  QString selectedReference(ListWindow* w) const {
    return w->selectedRecord() ? QString::fromStdString(w->selectedRecord()->record.text(k().referencia)) : "?";
  }
  static void chooseTab(ListWindow* w, int index) { child<QTabBar>(w, "?CURRENTTAB")->setCurrentIndex(index); }
  static void clickHeader(ListWindow* w, int column) {
    QHeaderView* header = child<QTableView>(w, "?BROWSE:1")->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(column) + 5, 5));
  }
  static void type(ListWindow* w, const char* text) { QTest::keyClicks(child<QTableView>(w, "?BROWSE:1"), text); }

  int64_t count(TableId table) {
    TablesInUse t(ctx, {table});
    int64_t n = 0;
    EXPECT_TRUE(ctx.file(table).reader().countAll(n));
    return n;
  }
  std::optional<Record> stored(const char* ref) {
    TablesInUse t(ctx, {k().table});
    FileAccess& f = ctx.file(k().table);
    f.buffer().clear();
    EXPECT_TRUE(f.buffer().setText(k().referencia, ref));
    if (!f.fetch(k().keyReferencia)) return std::nullopt;
    return f.buffer();
  }
  void typeInto(QWidget* form, const char* field, const QString& text) {
    auto* edit = child<QLineEdit>(form, control(field));
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
  }

  FixedDate calendar;
  Platform saved;
};

INSTANTIATE_TEST_SUITE_P(Kinds, Documents, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(Documents, TabsOrderTheDocumentsAndTheTotalsCoverTheWholeView) {
  addDocument("F-002", "Zeta", ymd(2026, 1, 10), 50000, 50000);
  addDocument("f-001", "Alfa", ymd(2026, 1, 20), 60000, 70000);
  addDocument("", "Beta", ymd(2026, 1, 5), 10000, 0);
  withList([&](ListWindow* w) {
    EXPECT_EQ(w->windowTitle(), k().title);
    auto* tabs = child<QTabBar>(w, "?CURRENTTAB");
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ((QStringList{tabs->tabText(0), tabs->tabText(1), tabs->tabText(2)}), k().tabs);
    EXPECT_EQ(child<QLabel>(w, "?STRING2")->text(), "Control-F: Buscar");
    EXPECT_EQ(child<QLabel>(w, "?STRING1")->text(), "Sumas:");
    EXPECT_EQ(w->model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), k().partyHeader);
    EXPECT_TRUE(child<QPushButton>(w, "?BUTTON6")->isEnabled());

    // By reference: the blank reference is not listed; the balance may be negative.
    EXPECT_EQ(column(w, 0), (QStringList{"f-001", "F-002"}));
    QStringList first;
    for (int c = 0; c < 9; ++c) first << cell(w, 0, c);
    EXPECT_EQ(first, (QStringList{"f-001", "Alfa", "20/01/2026", "", "", "", "600.00", "700.00", "-100.00"}));
    EXPECT_EQ(cell(w, 1, 8), "0.00");
    EXPECT_EQ(totals(w), (QStringList{"1,100.00", "1,200.00", "-100.00"}));

    chooseTab(w, 1);
    EXPECT_EQ(column(w, 1), (QStringList{"Alfa", "Beta", "Zeta"}));
    EXPECT_EQ(totals(w), (QStringList{"1,200.00", "1,200.00", "0.00"})) << "the blank reference counts here";
    chooseTab(w, 2);
    EXPECT_EQ(column(w, 2), (QStringList{"05/01/2026", "10/01/2026", "20/01/2026"}));

    // Ctrl+T on the debtor or creditor: the totals cover that name's documents only.
    test::whenModal([&](QWidget* find) {
      auto* fields = child<QComboBox>(find, "?SEARCHFIELDS");
      fields->setCurrentIndex(fields->findText(k().partyHeader));
      QTest::keyClicks(child<QLineEdit>(find, "?SEARCHVALUE"), "alfa");
      child<QPushButton>(find, "?FINDNEXT")->click();
    });
    QTest::keyClick(child<QTableView>(w, "?BROWSE:1"), Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(column(w, 0), (QStringList{"f-001"}));
    EXPECT_EQ(totals(w), (QStringList{"600.00", "700.00", "-100.00"}));
    // A header order keeps the filter and the totals.
    clickHeader(w, 6);
    EXPECT_EQ(column(w, 0), (QStringList{"f-001"}));
    EXPECT_EQ(totals(w), (QStringList{"600.00", "700.00", "-100.00"}));
  });
}

TEST_P(Documents, TheLocatorWorksOnTheReferenceWhileAHeaderOrderIsInForce) {
  addDocument("A-1", "Zeta", ymd(2026, 3, 1), 30000, 0);
  addDocument("B-1", "Alfa", ymd(2026, 1, 1), 10000, 0);
  addDocument("C-1", "Mora", ymd(2026, 2, 1), 20000, 0);
  withList([&](ListWindow* w) {
    type(w, "c");
    EXPECT_EQ(selectedReference(w), "C-1") << "by reference the locator is on the reference";

    chooseTab(w, 1);  // Alfa (B-1), Mora (C-1), Zeta
    type(w, "z");
    EXPECT_EQ(selectedReference(w), "B-1") << "the tab by debtor or creditor has no locator";

    clickHeader(w, 6);  // by amount: B-1, C-1, A-1
    EXPECT_EQ(column(w, 0), (QStringList{"B-1", "C-1", "A-1"}));
    type(w, "a");
    EXPECT_EQ(selectedReference(w), "A-1") << "sorted by a header, the locator is on the reference";
    type(w, "c");
    EXPECT_EQ(selectedReference(w), "C-1");
    type(w, "b");
    EXPECT_EQ(selectedReference(w), "B-1");

    chooseTab(w, 2);  // by date: the header order is cleared
    EXPECT_EQ(column(w, 0), (QStringList{"B-1", "C-1", "A-1"}));
    clickHeader(w, 0);  // by reference, with the date tab chosen: the locator is on the date
    EXPECT_EQ(column(w, 0), (QStringList{"A-1", "B-1", "C-1"}));
    type(w, "c");
    EXPECT_EQ(selectedReference(w), "B-1") << "on a date a typed character only moves down a row";
  });
}

TEST_P(Documents, TheFormRequiresItsFieldsAndTakesANegativeAmount) {
  withList([&](ListWindow* w) {
    withForm(w, "?INSERT:3", [&](QWidget* form) {
      EXPECT_EQ(form->windowTitle(), "Altas");
      auto ok = [&] { child<QPushButton>(form, "?OK")->click(); };
      ok();
      EXPECT_EQ(QApplication::focusWidget(), child<QLineEdit>(form, control("REFERENCIA")));
      typeInto(form, "REFERENCIA", "NC-7");
      ok();
      if (k().dateRequired) {
        EXPECT_EQ(QApplication::focusWidget(), child<QLineEdit>(form, control("FECHA")));
        typeInto(form, "FECHA", "15/03/2026");
        ok();
      }
      EXPECT_EQ(QApplication::focusWidget(), child<QLineEdit>(form, control("IMPORTE")));
      typeInto(form, "IMPORTE", "-1,250.50");
      if (k().notes) {
        auto* notes = child<QPlainTextEdit>(form, control("NOTAS"));
        notes->setFocus();
        test::typeText(notes, QString::fromUtf8("Nota de crédito"));
      }
      ok();
    });
    EXPECT_EQ(column(w, 0), (QStringList{"NC-7"}));
    EXPECT_EQ(cell(w, 0, 6), "-1,250.50");
    EXPECT_EQ(totals(w), (QStringList{"-1,250.50", "0.00", "-1,250.50"}));
    if (k().notes) {
      withForm(w, "?CHANGE:3", [&](QWidget* form) {
        EXPECT_EQ(child<QPlainTextEdit>(form, control("NOTAS"))->toPlainText(), QString::fromUtf8("Nota de crédito"));
        child<QPushButton>(form, "?CANCEL")->click();
      });
    }
  });
  EXPECT_TRUE(presenter.boxes.empty()) << "a required field shows no message";
  auto r = stored("nc-7");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->decimal(k().importe), -125050);
  EXPECT_EQ(r->date(k().fecha), k().dateRequired ? ymd(2026, 3, 15) : Date());
  EXPECT_EQ(r->text(k().notas), k().notes ? "Nota de crédito" : "");
}

TEST_P(Documents, TheDropDownCompletesAddsANameOrIsEmptiedOnCancel) {
  addNames(k().partyTable, k().partyNombre, {"Alfa", "Beta"});
  QStringList opened;
  withList([&](ListWindow* w) {
    withForm(w, "?INSERT:3", [&](QWidget* form) {
      typeInto(form, "REFERENCIA", "R-1");
      auto* party = child<QComboBox>(form, k().partyControl);
      party->setFocus();
      QTest::keyClicks(party, "b");
      EXPECT_EQ(party->currentText(), "Beta") << "completed from the list";

      // A name the list lacks, then cancelled: the field is emptied and keeps the focus.
      party->lineEdit()->selectAll();
      QTest::keyClicks(party, "Delta");
      test::whenModal(
          [&](QWidget* partyForm) {
            opened << partyForm->objectName() + " " + partyForm->windowTitle() + " " +
                          child<QLineEdit>(partyForm, k().partyNameControl)->text();
            child<QPushButton>(partyForm, "?CANCEL")->click();
          },
          form);
      child<QLineEdit>(form, control("FECHA"))->setFocus();
      for (int i = 0; i < 200 && opened.size() < 1; ++i) QTest::qWait(10);
      QTest::qWait(20);
      EXPECT_EQ(party->currentText(), "");
      QApplication::setActiveWindow(form);
      EXPECT_TRUE(party->hasFocus() || party->lineEdit()->hasFocus()) << "the focus stays in the drop-down";

      // A name the list lacks, accepted in its form: the new name is chosen.
      party->setFocus();
      QTest::keyClicks(party, "Gamma Nueva");
      test::whenModal(
          [&](QWidget* partyForm) {
            opened << partyForm->objectName() + " " + partyForm->windowTitle() + " " +
                          child<QLineEdit>(partyForm, k().partyNameControl)->text();
            child<QPushButton>(partyForm, "?OK")->click();
          },
          form);
      child<QLineEdit>(form, control("FECHA"))->setFocus();
      for (int i = 0; i < 200 && opened.size() < 2; ++i) QTest::qWait(10);
      QTest::qWait(20);
      QApplication::setActiveWindow(form);
      EXPECT_EQ(party->currentText(), "Gamma Nueva");

      typeInto(form, "FECHA", "01/04/2026");
      typeInto(form, "IMPORTE", "10");
      child<QPushButton>(form, "?OK")->click();
    });
  });
  const QString insert = k().partyForm + " Altas ";
  EXPECT_EQ(opened, (QStringList{insert + "Delta", insert + "Gamma Nueva"}));
  EXPECT_EQ(count(k().partyTable), 3);
  auto r = stored("R-1");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->text(k().party), "Gamma Nueva");
}

TEST_P(Documents, EntriesRefuseWhatTheirFieldsCannotHold) {
  withList([&](ListWindow* w) {
    withForm(w, "?INSERT:3", [&](QWidget* form) {
      auto* ref = child<QLineEdit>(form, control("REFERENCIA"));
      ref->setFocus();
      QTest::keyClicks(ref, QString(25, 'R'));
      EXPECT_EQ(ref->text(), QString(20, 'R')) << "the 21st character is refused";
      ref->clear();
      test::typeText(ref, QString::fromUtf8("R-Ω1"));
      EXPECT_EQ(ref->text(), "R-1") << "a character outside Windows-1252 is refused";
      // The drop-down holds a name to what the debtor's or creditor's name can hold.
      auto* party = child<QComboBox>(form, k().partyControl);
      party->setFocus();
      QTest::keyClicks(party, QString(45, 'n'));
      EXPECT_EQ(party->currentText(), QString(40, 'n'));
      party->clearEditText();
      test::typeText(party, QString::fromUtf8("Ωx"));
      EXPECT_EQ(party->currentText(), "x");
      party->clearEditText();
      presenter.answer({kYes});
      child<QPushButton>(form, "?CANCEL")->click();
    });
  });
  EXPECT_EQ(count(k().table), 0);
  EXPECT_EQ(count(k().partyTable), 0);
}

TEST_P(Documents, TheCalendarsPutThePickedDateInTheirFields) {
  addDocument("R-1", "", ymd(2026, 5, 2), 100, 0);
  withList([&](ListWindow* w) {
    withForm(w, "?CHANGE:3", [&](QWidget* form) {
      auto* fecha = child<QToolButton>(form, "?CALENDAR");
      auto* vencimiento = child<QToolButton>(form, "?CALENDAR:2");
      EXPECT_EQ(fecha->toolTip(), k().calendarTip);
      EXPECT_EQ(vencimiento->toolTip(), k().calendarTip);
      calendar.answer = std::nullopt;
      fecha->click();
      EXPECT_EQ(calendar.shown, ymd(2026, 5, 2)) << "the calendar opens on the field's date";
      EXPECT_EQ(child<QLineEdit>(form, control("FECHA"))->text(), "02/05/2026") << "no pick changes nothing";
      calendar.answer = ymd(2026, 6, 30);
      vencimiento->click();
      EXPECT_EQ(child<QLineEdit>(form, control("VENCIMIENTO"))->text(), "30/06/2026");
      child<QPushButton>(form, "?OK")->click();
    });
  });
  auto r = stored("R-1");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->date(k().vencimiento), ymd(2026, 6, 30));
  EXPECT_EQ(r->date(k().fecha), ymd(2026, 5, 2));
}

TEST_P(Documents, ViewModeLocksTheFormAndStoresNothing) {
  addNames(k().partyTable, k().partyNombre, {"Alfa"});
  addDocument("R-1", "Alfa", ymd(2026, 5, 2), 100, 0);
  withList([&](ListWindow* w) {
    withForm(w, "?VIEW:2", [&](QWidget* form) {
      EXPECT_EQ(form->windowTitle(), "Consulta");
      for (const char* f : {"REFERENCIA", "FECHA", "VENCIMIENTO", "NOFACTURA", "CONCEPTO", "IMPORTE"})
        EXPECT_TRUE(child<QLineEdit>(form, control(f))->isReadOnly()) << f;
      EXPECT_FALSE(child<QComboBox>(form, k().partyControl)->isEnabled());
      EXPECT_FALSE(child<QToolButton>(form, "?CALENDAR")->isEnabled());
      EXPECT_FALSE(child<QToolButton>(form, "?CALENDAR:2")->isEnabled());
      if (k().notes) {
        auto* notes = child<QPlainTextEdit>(form, control("NOTAS"));
        EXPECT_TRUE(notes->isEnabled()) << "the notes are not locked";
        notes->setFocus();
        QTest::keyClicks(notes, "no se guarda");
      }
      child<QPushButton>(form, "?OK")->click();
    });
  });
  auto r = stored("R-1");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->text(k().notas), "");
  EXPECT_EQ(r->text(k().party), "Alfa");
}

TEST_P(Documents, ADuplicateReferenceInAnyCaseIsRefusedAndTheFormStaysOpen) {
  addDocument("REF-1", "", ymd(2026, 1, 1), 100, 0);
  addDocument("REF-2", "", ymd(2026, 1, 2), 200, 0);
  withList([&](ListWindow* w) {
    withForm(w, "?INSERT:3", [&](QWidget* form) {
      typeInto(form, "REFERENCIA", "ref-1");
      typeInto(form, "FECHA", "01/02/2026");
      typeInto(form, "IMPORTE", "5");
      child<QPushButton>(form, "?OK")->click();
      EXPECT_TRUE(form->isVisible());
      presenter.answer({kYes});
      child<QPushButton>(form, "?CANCEL")->click();
    });
    ASSERT_FALSE(presenter.boxes.empty());
    EXPECT_EQ(presenter.boxes[0].number, msg::DuplicateKey);
    EXPECT_EQ(presenter.boxes[0].text,
              "Agregar este registro crea una clave duplicada para la clave: " + k().keyName.toStdString());
    presenter.clear();

    w->list().showOrdinal(1);  // REF-2
    withForm(w, "?CHANGE:3", [&](QWidget* form) {
      typeInto(form, "REFERENCIA", "Ref-1");
      child<QPushButton>(form, "?OK")->click();
      EXPECT_TRUE(form->isVisible());
      presenter.answer({kYes});
      child<QPushButton>(form, "?CANCEL")->click();
    });
    EXPECT_EQ(presenter.numbers(), (std::vector<uint16_t>{msg::UpdateError, msg::CancelChanges}));
    EXPECT_EQ(column(w, 0), (QStringList{"REF-1", "REF-2"}));
  });
  EXPECT_EQ(count(k().table), 2);
  EXPECT_TRUE(stored("REF-2"));
}

TEST_P(Documents, HistoryRecallsEveryFieldOfTheLastSavedDocument) {
  addNames(k().partyTable, k().partyNombre, {"Alfa", "Beta"});
  withList([&](ListWindow* w) {
    withForm(w, "?INSERT:3", [&](QWidget* form) {
      typeInto(form, "REFERENCIA", "H-1");
      auto* party = child<QComboBox>(form, k().partyControl);
      party->setFocus();
      QTest::keyClicks(party, "Beta");
      typeInto(form, "FECHA", "02/02/2026");
      typeInto(form, "CONCEPTO", "Servicio");
      typeInto(form, "IMPORTE", "-10");
      if (k().notes) QTest::keyClicks(child<QPlainTextEdit>(form, control("NOTAS")), "nota");
      child<QPushButton>(form, "?OK")->click();
    });
    withForm(w, "?INSERT:3", [&](QWidget* form) {
      auto recall = [&](const QString& name) {
        auto* widget = child<QWidget>(form, name);
        widget->setFocus();
        QTest::keyClick(widget, Qt::Key_H, Qt::ControlModifier);
      };
      QStringList recalled;
      for (const char* f : {"REFERENCIA", "FECHA", "CONCEPTO", "IMPORTE"}) {
        recall(control(f));
        recalled << child<QLineEdit>(form, control(f))->text();
      }
      recall(k().partyControl);
      recalled << child<QComboBox>(form, k().partyControl)->currentText();
      EXPECT_EQ(recalled, (QStringList{"H-1", "02/02/2026", "Servicio", "-10.00", "Beta"}));
      if (k().notes) {
        recall(control("NOTAS"));
        EXPECT_EQ(child<QPlainTextEdit>(form, control("NOTAS"))->toPlainText(), "nota");
      }
      presenter.answer({kYes});
      child<QPushButton>(form, "?CANCEL")->click();
    });
  });
  EXPECT_EQ(count(k().table), 1);
}

TEST_P(Documents, ThePrintButtonRunsTheListing) {
  withList([&](ListWindow* w) {
    child<QPushButton>(w, "?BUTTON6")->click();
    EXPECT_EQ(presenter.numbers(), std::vector<uint16_t>{msg::NoRecords}) << "the listing ran over no documents";
    EXPECT_EQ(QApplication::activeModalWidget(), w) << "the list is back";
  });
}

// Each "Sumas:" box stands under its own column (Importe, Abonos, Saldo) and
// is as wide as it, also after a column is resized and the window maximised.
TEST_P(Documents, EachTotalStandsUnderItsOwnColumn) {
  addDocument("F-001", "Alfa", ymd(2026, 1, 10), 50000, 20000);
  withList([&](ListWindow* w) {
    auto* table = child<QTableView>(w, "?BROWSE:1");
    QHeaderView* header = table->horizontalHeader();
    const std::pair<const char*, int> sums[] = {{"?LOC:SUMAIMPORTE", 6}, {"?LOC:SUMAABONOS", 7}, {"?LOC:SUMASALDOS", 8}};
    auto expectAligned = [&](const char* when) {
      QCoreApplication::processEvents();
      for (const auto& [control, column] : sums) {
        auto* box = child<QLineEdit>(w, control);
        const QPoint left = table->viewport()->mapFromGlobal(box->mapToGlobal(QPoint(0, 0)));
        EXPECT_EQ(left.x(), header->sectionViewportPosition(column)) << control << " " << when;
        EXPECT_EQ(box->width(), header->sectionSize(column)) << control << " " << when;
      }
      const auto* label = child<QLabel>(w, "?STRING1");
      EXPECT_LE(label->geometry().right(), child<QLineEdit>(w, "?LOC:SUMAIMPORTE")->x()) << "Sumas: before them";
    };
    expectAligned("at opening");
    header->resizeSection(6, header->sectionSize(6) + 40);
    header->resizeSection(2, header->sectionSize(2) + 25);
    expectAligned("after resizing columns");
    w->resize(w->width() + 300, w->height());
    expectAligned("in a wider window");
  });
}

}  // namespace
}  // namespace fin
