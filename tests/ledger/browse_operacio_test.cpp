// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: its totals after an insert, a delete and a filter, the
// menus and the windows they open and the web view.
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTextBrowser>
#include <QTimer>

#include "ui/globals.h"
#include "data/schema/tables.h"
#include "ledger/browse_operacio.h"
#include "support/gui_fixture.h"
#include "ui/window_registry.h"
#include "ui/platform.h"

namespace fin {
namespace {

using namespace fin::ui;
using ledger::MainWindow;

class RecordingBrowser : public UrlOpener {
 public:
  bool open(const QString& url) override {
    opened << url;
    return true;
  }
  QStringList opened;
};

class MainWindowTest : public test::GuiFixture {
 protected:
  void SetUp() override {
    setPlatform({nullptr, &browser});
    ui::globals().nombre = "Ana María";
    ui::globals().acceso = 1;  // let in by the access window
    ui::globals().fecha = *Date::fromYmd(2026, 12, 11);
  }
  void TearDown() override { ui::globals() = ui::Globals{}; }

  void addOperation(const char* description, int day, int64_t ingreso, int64_t egreso) {
    TablesInUse open(ctx, {TableId::Operacio});
    FileAccess& f = ctx.file(TableId::Operacio);
    ASSERT_TRUE(f.prime());
    Record& r = f.buffer();
    r.setDate(ope::FECHA, *Date::fromYmd(2026, 3, day));
    ASSERT_TRUE(r.setText(ope::CONCEPTO, description));
    ASSERT_TRUE(r.setText(ope::TIPO, ingreso ? "INGRESO" : "EGRESO"));
    ASSERT_TRUE(r.setDecimal(ope::INGRESO, ingreso));
    ASSERT_TRUE(r.setDecimal(ope::EGRESO, egreso));
    ASSERT_TRUE(f.insert());
  }

  MainWindow* open() {
    window = std::make_unique<MainWindow>(ctx);
    EXPECT_TRUE(window->open(Request::None));
    window->show();
    return window.get();
  }
  QStringList totals() {
    return {child<QLineEdit>(window.get(), "?LOC:SI")->text(), child<QLineEdit>(window.get(), "?LOC:SE")->text(),
            child<QLineEdit>(window.get(), "?LOC:BAL")->text()};
  }
  QAction* entry(const char* menu, const char* text) {
    for (QAction* a : window->menu(menu)->actions())
      if (a->text() == QString::fromUtf8(text)) return a;
    ADD_FAILURE() << text;
    return nullptr;
  }
  QTableView* list() { return child<QTableView>(window.get(), "?BROWSE:1"); }

  RecordingBrowser browser;
  std::unique_ptr<MainWindow> window;
};

TEST_F(MainWindowTest, AnEmptyRegisterShowsZeroTotalsAndTheUsersName) {
  MainWindow* w = open();
  EXPECT_EQ(w->windowTitle(), "Finanzas personales - Operaciones registradas");
  EXPECT_EQ(w->model()->rowCount(), 0);
  EXPECT_EQ(totals(), (QStringList{"0.00", "0.00", "0.00"}));
  EXPECT_EQ(child<QLineEdit>(w, "?GLO:NOMBRE")->text(), "Ana María");
  EXPECT_FALSE(child<QPushButton>(w, "?CLOSE")->isVisible()) << "Volver is hidden";
  EXPECT_TRUE(presenter.programCaptions) << "message boxes use the program's captions from now on";
  EXPECT_TRUE(std::filesystem::exists(dir / "qz000021.tps")) << "Default is opened so that it exists";
  EXPECT_TRUE(std::filesystem::exists(dir / "LINEAS"));
  EXPECT_EQ(w->webView()->source(), QUrl(ledger::kHomePage));
  EXPECT_FALSE(w->webView()->toPlainText().isEmpty());
}

// The list and its totals in the user's separators: the same register under
// the comma convention (es_ES) and the point one (es_MX).
TEST_F(MainWindowTest, AmountsAndTotalsAreShownWithTheUsersSeparators) {
  addOperation("Sueldo de marzo", 1, 2500000, 0);
  addOperation("Despensa", 3, 0, 125050);
  setNumberSeparators(kCommaDecimals);
  MainWindow* w = open();
  const QStringList comma = totals();
  const QString cell = w->model()->data(w->model()->index(1, 5), Qt::DisplayRole).toString();
  window.reset();
  setNumberSeparators(kPointDecimals);
  EXPECT_EQ(comma, (QStringList{"25.000,00", "1.250,50", "23.749,50"}));
  EXPECT_EQ(cell, "1.250,50");
  open();
  EXPECT_EQ(totals(), (QStringList{"25,000.00", "1,250.50", "23,749.50"}));
}

TEST_F(MainWindowTest, TotalsFollowAnInsertADeleteAndTheFilter) {
  addOperation("Sueldo de marzo", 1, 2500000, 0);
  addOperation("Renta", 2, 0, 800000);
  addOperation("Despensa", 3, 0, 125050);
  MainWindow* w = open();
  EXPECT_EQ(totals(), (QStringList{"25,000.00", "9,250.50", "15,749.50"}));
  EXPECT_EQ(w->model()->data(w->model()->index(1, 4), Qt::DisplayRole).toString(), "") << "a zero income is blank";
  EXPECT_EQ(w->model()->data(w->model()->index(1, 0), Qt::DisplayRole).toString(), "02/03/2026");

  test::whenModal([&](QWidget* form) {
    auto* amount = child<QLineEdit>(form, "?OPE:INGRESO");
    amount->setFocus();
    amount->selectAll();
    QTest::keyClicks(amount, "100");
    child<QPushButton>(form, "?OK")->click();
  });
  child<QPushButton>(w, "?INSERT:3")->click();
  EXPECT_EQ(totals(), (QStringList{"25,100.00", "9,250.50", "15,849.50"}));
  const ViewRow* selected = w->selectedRecord();
  ASSERT_NE(selected, nullptr);
  EXPECT_EQ(selected->record.date(ope::FECHA), *Date::fromYmd(2026, 12, 11)) << "the new operation is selected";

  QTest::keyClick(list(), Qt::Key_Home);
  QTest::keyClick(list(), Qt::Key_Down);  // "Renta"
  presenter.answer({kYes});
  child<QPushButton>(w, "?DELETE:3")->click();
  EXPECT_EQ(totals(), (QStringList{"25,100.00", "1,250.50", "23,849.50"}));

  test::whenModal([&](QWidget* find) {
    QTest::keyClicks(child<QLineEdit>(find, "?SEARCHVALUE"), "*sueldo*");
    auto* fields = find->findChild<QComboBox*>("?SEARCHFIELDS");
    fields->setCurrentIndex(fields->findText("Concepto"));
    child<QPushButton>(find, "?FINDNEXT")->click();
  });
  QTest::keyClick(list(), Qt::Key_T, Qt::ControlModifier);
  EXPECT_EQ(w->model()->rowCount(), 1);
  EXPECT_EQ(totals(), (QStringList{"25,000.00", "0.00", "25,000.00"}));
  test::whenModal([&](QWidget* find) { child<QPushButton>(find, "?FIND")->click(); });
  QTest::keyClick(list(), Qt::Key_T, Qt::ControlModifier);
  EXPECT_EQ(totals(), (QStringList{"25,100.00", "1,250.50", "23,849.50"})) << "the whole register again";
}

TEST_F(MainWindowTest, HeaderSortingReordersAndTheTotalsStay) {
  addOperation("Bravo", 1, 100, 0);
  addOperation("Alfa", 2, 200, 0);
  addOperation("Charlie", 3, 300, 0);
  MainWindow* w = open();
  list()->horizontalHeader()->sectionClicked(3);  // "Concepto"
  auto conceptAt = [&](int row) { return w->model()->data(w->model()->index(row, 3), Qt::DisplayRole).toString(); };
  EXPECT_EQ(QStringList({conceptAt(0), conceptAt(1), conceptAt(2)}), (QStringList{"Alfa", "Bravo", "Charlie"}));
  list()->horizontalHeader()->sectionClicked(3);
  EXPECT_EQ(conceptAt(0), "Charlie");
  EXPECT_EQ(totals()[0], "6.00");
}

// A transfer between two accounts and an opening balance are neither income
// nor expense: the totals leave them out and say so; their rows are blue.
TEST_F(MainWindowTest, TheTotalsLeaveTransfersAndOpeningBalancesOut) {
  addOperation("Sueldo", 1, 100000, 0);
  addOperation("Renta", 2, 0, 30000);
  for (const char* forma : {"TRASPASO", "APERTURA"}) {
    addOperation(forma, 3, 500000, 0);
    TablesInUse open(ctx, {TableId::Operacio});
    FileAccess& f = ctx.file(TableId::Operacio);
    ASSERT_TRUE(f.buffer().setText(ope::FORMA, forma));
    ASSERT_TRUE(ctx.relation(TableId::Operacio).update());
  }
  open();
  EXPECT_EQ(totals(), (QStringList{"1,000.00", "300.00", "700.00"}));
  EXPECT_EQ(child<QLabel>(window.get(), "?STRING2")->text(), "Sin traspasos:");
  const QModelIndex transfer = list()->model()->index(2, 3);
  EXPECT_EQ(transfer.data().toString(), "TRASPASO");
  EXPECT_NE(transfer.data(Qt::ForegroundRole), list()->model()->index(0, 3).data(Qt::ForegroundRole));
}

TEST_F(MainWindowTest, TheMenusHoldTheirEntriesAndOpenTheBuiltWindows) {
  MainWindow* w = open();
  QStringList start;
  for (QAction* a : w->menu("start")->actions()) start << a->text() + (a->isEnabled() ? "" : "-");
  EXPECT_EQ(start, (QStringList{"Reportes", "Graficos", "Presupuestos", "Archivos de datos", "Cuentas por cobrar",
                                "Cuentas por pagar", "Importar movimientos...", "Importaciones",
                                "Importar facturas (CFDI)...", "Facturas (CFDI)", "Traspaso entre cuentas...",
                                "Enlazar como traspaso", "Operaciones programadas", "Pendientes",
                                "Previsión de saldos", "Cambiar contraseña", "Acerca de", "Salir"}));
  QStringList data;
  for (QAction* a : w->menu("data")->actions()) data << a->text() + (a->isEnabled() ? "" : "-");
  EXPECT_EQ(data, (QStringList{"Acreedores", "Deudores", "Cuentas bancarias", "Tipos de cuentas bancarias",
                               "Bancos", "Categorías de ingresos", "Categorías de egresos", "Datos de la empresa",
                               "Días festivos",
                               "Cambiar contraseña"}));
  QStringList reports;
  for (QAction* a : w->menu("reports")->actions()) reports << a->text() + (a->isEnabled() ? "" : "-");
  EXPECT_EQ(reports, (QStringList{"Operaciones bancarias", "Categorías de ingresos", "Categorías de egresos",
                                  "Egresos", "Deudores", "&Acreedores", "Cuentas por cobrar", "Cuentas por pagar",
                                  "Cuentas bancarias"}));
  EXPECT_EQ(w->menu("charts")->actions().size(), 4);
  for (const char* name : {"Presupuesto", "Presupuesto contra real", "Evolución del saldo"}) {
    QString opened;
    test::whenModal([&](QWidget* window) {
      opened = window->windowTitle();
      window->close();
    });
    entry("budgets", name)->trigger();
    EXPECT_EQ(opened, QString::fromUtf8(name));
  }

  for (const char* name : {"Categorías de ingresos", "Categorías de egresos"}) {
    QString opened;
    test::whenModal([&](QWidget* list) {
      opened = list->windowTitle();
      child<QPushButton>(list, "?CLOSE")->click();
    });
    entry("data", name)->trigger();
    EXPECT_EQ(opened, QString::fromUtf8(name));
  }

  // The windows of transfers and scheduled operations.
  const std::pair<const char*, const char*> scheduledWindows[] = {
      {"Traspaso entre cuentas...", "UpdateTraspaso"}, {"Operaciones programadas", "BrowseProgramadas"},
      {"Pendientes", "Pendientes"}, {"Previsión de saldos", "Prevision"}, {"Días festivos", "BrowseFestivos"}};
  for (const auto& [name, procedure] : scheduledWindows) {
    QString opened;
    test::whenModal([&](QWidget* opening) {
      opened = opening->objectName();
      qobject_cast<QDialog*>(opening)->done(QDialog::Rejected);
    });
    entry(std::string_view(procedure) == "BrowseFestivos" ? "data" : "start", name)->trigger();
    EXPECT_EQ(opened, procedure) << name;
  }

  // The lists of derived amounts open after "Cálculo de saldos" has rebuilt them.
  struct Reached {
    const char* menu;
    const char* entry;
    const char* recalculation;
    const char* list;
  } recalculated[] = {{"start", "Cuentas por cobrar", "CalcCXC", "Browsecxc"},
                      {"start", "Cuentas por pagar", "CalcCXP", "Browsecxp"},
                      {"data", "Deudores", "CalcDeudores", "BrowseDeudores"},
                      {"data", "Acreedores", "CalcAcreedores", "BrowseAcree"},
                      {"data", "Cuentas bancarias", "CalcCuentas", "BrowseCuenBanc"},
                      {"reports", "Deudores", "CalcDeudores", "BrowseDeudores"},
                      {"reports", "&Acreedores", "CalcAcreedores", "BrowseAcree"}};
  for (const Reached& r : recalculated) {
    QString opened;
    bool recalculationRunning = false;  // it lasts until its list is closed
    test::whenModalNamed(r.list, [&](QWidget* list) {
      opened = list->objectName();
      recalculationRunning = ui::WindowRegistry::instance().isOpen(r.recalculation);
      child<QPushButton>(list, "?CLOSE")->click();
    });
    entry(r.menu, r.entry)->trigger();
    EXPECT_EQ(opened, r.list) << r.entry;
    EXPECT_TRUE(recalculationRunning) << r.entry;
    EXPECT_FALSE(ui::WindowRegistry::instance().isOpen(r.recalculation)) << r.entry;
  }

  // The lists started on their own: the main window goes on at once; a second start brings the first forward.
  entry("data", "Bancos")->trigger();
  entry("data", "Tipos de cuentas bancarias")->trigger();
  entry("data", "Tipos de cuentas bancarias")->trigger();
  int banks = 0, types = 0;
  for (QWidget* t : QApplication::topLevelWidgets()) {
    banks += t->objectName() == "BrowseBancos" && t->isVisible();
    types += t->objectName() == "BrowseTipoCban" && t->isVisible();
  }
  EXPECT_EQ(banks, 1);
  EXPECT_EQ(types, 1);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

  entry("start", "Salir")->trigger();
  EXPECT_FALSE(w->isVisible());
}

TEST_F(MainWindowTest, TheMainWindowBlocksNoneWhileTheWindowsItCallsAreModalToIt) {
  bool checked = false;
  QTimer::singleShot(50, [&] {
    auto* main = qobject_cast<MainWindow*>(topLevel("BrowseOperacio"));
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(QGuiApplication::modalWindow(), nullptr) << "the main window is not modal";
    for (QAction* a : main->menu("data")->actions())
      if (a->text() == "Bancos") a->trigger();
    QWidget* banks = topLevel("BrowseBancos");
    ASSERT_NE(banks, nullptr);
    EXPECT_EQ(QGuiApplication::modalWindow(), nullptr) << "the bank list started on its own can be used";
    EXPECT_EQ(banks->parentWidget(), nullptr);
    test::whenModal([&](QWidget* form) {
      EXPECT_EQ(form->parentWidget(), main) << "the form is modal to the window that called it";
      EXPECT_EQ(form->windowModality(), Qt::WindowModal);
      checked = true;
      child<QPushButton>(form, "?CANCEL")->click();
    });
    QApplication::setActiveWindow(main);
    child<QPushButton>(main, "?INSERT:3")->click();
    for (QAction* a : main->menu("start")->actions())
      if (a->text() == "Salir") a->trigger();
  });
  EXPECT_EQ(ledger::BrowseOperacio(ctx), Response::Cancelled);
  EXPECT_TRUE(checked);
}

// A link of the page opens in the user's browser, without waiting. The
// window offers no address that leads nowhere: no donation button, and the
// page links to nothing outside the program.
TEST_F(MainWindowTest, LinksOpenTheBrowserWithoutWaitingAndNoneLeadsNowhere) {
  MainWindow* w = open();
  emit w->webView()->anchorClicked(QUrl("file:///usr/share/doc/finanzas/README.md"));
  EXPECT_EQ(browser.opened, QStringList{"file:///usr/share/doc/finanzas/README.md"});
  EXPECT_EQ(w->findChild<QPushButton*>("?BUTTON35"), nullptr);
  QFile page(ledger::kHomePage + 3);  // ":/home.html"
  ASSERT_TRUE(page.open(QIODevice::ReadOnly));
  EXPECT_FALSE(page.readAll().contains("href=")) << "the page shown links to no placeholder address";
}

// The selected operation stays the selected one whatever refills the list:
// a larger window, a scroll of the page, a form that was cancelled. Only the
// page moves around it.
TEST_F(MainWindowTest, TheSelectedOperationStaysSelectedWhenTheListIsRefilled) {
  for (int i = 1; i <= 80; ++i) addOperation(("Operación " + std::to_string(i)).c_str(), 1 + i / 3, 100, 0);
  open();
  list()->setFocus();
  auto selectedConcept = [&] {
    const ViewRow* r = window->selectedRecord();
    return r ? r->record.text(ope::CONCEPTO) : std::string("(ninguna)");
  };
  QTest::keyClick(list(), Qt::Key_End, Qt::ControlModifier);
  ASSERT_EQ(selectedConcept(), "Operación 80");
  const int rowsBefore = window->pageSize();
  window->resize(window->width(), window->height() + 300);  // as maximising does
  QCoreApplication::processEvents();
  ASSERT_GT(window->pageSize(), rowsBefore);
  EXPECT_EQ(selectedConcept(), "Operación 80");
  EXPECT_EQ(window->selectedRow(), window->pageSize() - 1) << "the last record stays in sight, at the bottom";

  QTest::keyClick(list(), Qt::Key_Home, Qt::ControlModifier);
  QTest::keyClick(list(), Qt::Key_Down);
  QTest::keyClick(list(), Qt::Key_Down);
  ASSERT_EQ(selectedConcept(), "Operación 3");
  window->resize(window->width(), window->height() - 300);
  QCoreApplication::processEvents();
  EXPECT_EQ(selectedConcept(), "Operación 3");

  // Scrolling the page with the bar leaves the selection on its record, out of sight.
  auto* bar = child<QScrollBar>(window.get(), "?BROWSE:1:SCROLL");
  bar->setValue(bar->maximum());
  EXPECT_EQ(window->selectedRow(), -1);
  EXPECT_EQ(window->selectedOrdinal(), 2);
  bool viewed = false;
  test::whenModal([&](QWidget* form) {
    EXPECT_EQ(form->findChild<QLineEdit*>("?OPE:CONCEPTO")->text(), "Operación 3") << "Ver acts on the selected record";
    viewed = true;
    child<QPushButton>(form, "?CANCEL")->click();
  });
  child<QPushButton>(window.get(), "?VIEW:2")->click();
  EXPECT_TRUE(viewed) << "a selection out of sight is still the one Ver opens";
  EXPECT_EQ(window->selectedOrdinal(), 2) << "a cancelled form leaves the selection where it was";
  QTest::keyClick(list(), Qt::Key_Down);
  EXPECT_EQ(selectedConcept(), "Operación 4") << "a key brings the selection back into sight";
}

}  // namespace
}  // namespace fin
