// SPDX-License-Identifier: GPL-3.0-or-later
// The window frame with a window built only from its declaration: values of
// its own and a process-wide one in its fields, a calendar, a progress bar,
// two lists of their own with their own button captions, buttons that close
// it with a response; and what every window shares (open-window rule,
// tables, focus marker, status line, Enter, minimum size). A second window
// declares menus, a side panel and a value it only shows.
#include <QAbstractItemModelTester>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QToolButton>

#include "data/schema/tables.h"
#include "masterdata/bancos.h"
#include "masterdata/tipo_cban.h"
#include "support/fixed_date.h"
#include "support/gui_fixture.h"
#include "ui/browse_part.h"
#include "ui/decl_check.h"
#include "ui/platform.h"
#include "ui/window.h"

namespace fin::ui {
namespace {

using test::FixedDate;

// A process-wide amount kept outside any record, as the program's globals are.
int64_t sharedAmount = 0;
const ValueDecl kSharedDecl[] = {{"IMPORTE", FieldType::Decimal, 9, 2}};
const TableDef& sharedDef() {
  static const TableDef def = *valueSetDef("GLO", kSharedDecl);
  return def;
}
SharedValue sharedImporte() {
  return {"GLO:IMPORTE", [] {
            return std::make_unique<CopyBinding>(
                sharedDef(), 0, [](Record& r) { (void)r.setNumber(0, sharedAmount); },
                [](const Record& r) { sharedAmount = r.number(0); });
          }};
}

BrowseDecl namesList(QString control, TableId table, KeyId key, FieldId name, std::string search, Procedure form,
                     QString suffix) {
  return {.control = control,
          .tip = "Lista " + suffix,
          .table = table,
          .tabs = {{"", key}},
          .showTabs = false,
          .format = "120L(2)|M*~Nombre~@s30@",
          .columns = {ValueSource::of(name)},
          .searchColumns = std::move(search),
          .form = std::move(form),
          .buttons = {{RecordAction::Insert, "?INSERT" + suffix, "&Agregar", Icon::Insert, "Agrega"},
                      {RecordAction::Change, "?CHANGE" + suffix, "&Cambiar", Icon::Change, "Cambia"},
                      {RecordAction::Delete, "?DELETE" + suffix, "&Eliminar", Icon::Delete, "Elimina"}}};
}

WindowDecl testWindow() {
  return WindowDecl{
      .procedure = "VentanaDePrueba",
      .title = "Ventana de prueba",
      .tables = {TableId::Bancos, TableId::TipoCban},
      .locals = {{"NOMBRE", FieldType::Text, 20}, {"FECHA", FieldType::Date}},
      .parts =
          {SheetDecl{.pages = {PageDecl{
                         .control = "?TAB:1",
                         .caption = "Datos",
                         .parts = {FieldDecl{.field = local("NOMBRE"), .prompt = "&Nombre:", .control = "?LOC:NOMBRE",
                                             .picture = "@s20", .tip = "Nombre de prueba"},
                                   FieldDecl{.field = local("FECHA"), .prompt = "&Fecha:", .control = "?LOC:FECHA",
                                             .picture = "@d6", .tip = "Fecha de prueba", .calendar = "?CALENDAR:2"},
                                   FieldDecl{.field = sharedImporte(), .prompt = "&Importe:", .control = "?GLO:IMPORTE",
                                             .picture = "@n-12.2", .tip = "Importe de prueba"},
                                   GroupDecl{.control = "?GROUP1",
                                             .title = "Listas",
                                             .parts = {RowDecl{{namesList("?LIST", TableId::Bancos, ban::KEYNOMBRE,
                                                                          ban::NOMBRE, "Nombre|@s40|ban:Nombre|",
                                                                          masterdata::UpdateBancos, ""),
                                                                namesList("?LIST:2", TableId::TipoCban,
                                                                          tcb::KEYDESCRIPCION, tcb::DESCRIPCION,
                                                                          "Nombre|@s30|tcb:Descripcion|",
                                                                          masterdata::UpdateTipoCban, ":2")}}}},
                                   ProgressDecl{"?PROGRESO"}}}}},
           RowDecl{{TextDecl{"?STRING1", "Listo"}, StretchDecl{},
                    ButtonDecl{.control = "?OK",
                               .caption = "&Aceptar",
                               .icon = Icon::Ok,
                               .tip = "Acepta",
                               .action =
                                   [](Window& w) {
                                     w.storeValues();
                                     w.finish(Response::Completed);
                                   }},
                    ButtonDecl{.control = "?CANCEL", .caption = "&Cancelar", .icon = Icon::Cancel,
                               .action = [](Window& w) { w.finish(Response::Cancelled); }, .skipsAcceptance = true}}}},
      .minimumWidth = 400,
      .minimumHeight = 300,
  };
}

class WindowFrame : public test::GuiFixture {
 protected:
  void SetUp() override {
    sharedAmount = 12345;
    setPlatform({&calendar, nullptr});
    addNames(TableId::Bancos, ban::NOMBRE, {"Sur", "Norte"});
    addNames(TableId::TipoCban, tcb::DESCRIPCION, {"Ahorro"});
  }
  FixedDate calendar;
};

TEST_F(WindowFrame, TheDeclarationIsSound) { EXPECT_TRUE(checkWindow(testWindow()).empty()) << checkWindow(testWindow()).text(); }

TEST_F(WindowFrame, ABuiltWindowBindsItsValuesAndClosesWithItsResponse) {
  Record seen(TableId::Bancos);
  std::string name;
  Date date;
  test::whenModal([&](QWidget* w) {
    auto& window = *static_cast<Window*>(w);
    EXPECT_EQ(window.windowTitle(), "Ventana de prueba");
    EXPECT_EQ(child<QLineEdit>(w, "?GLO:IMPORTE")->text(), "123.45") << "a process-wide value is shown";
    auto* nombre = child<QLineEdit>(w, "?LOC:NOMBRE");
    EXPECT_EQ(QApplication::focusWidget(), nombre) << "the first field takes the focus";
    EXPECT_EQ(child<QLabel>(w, "?LOC:NOMBRE:PROMPT")->buddy(), nombre);
    QTest::keyClicks(nombre, "Prueba");
    QTest::keyClick(nombre, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), child<QLineEdit>(w, "?LOC:FECHA")) << "Enter moves on as Tab does";
    EXPECT_EQ(child<QStatusBar>(w, "statusLine")->currentMessage(), "Fecha de prueba");
    calendar.answer = *Date::fromYmd(2026, 2, 28);
    child<QToolButton>(w, "?CALENDAR:2")->click();
    EXPECT_EQ(child<QLineEdit>(w, "?LOC:FECHA")->text(), "28/02/2026");
    auto* importe = child<QLineEdit>(w, "?GLO:IMPORTE");
    importe->setFocus();
    importe->selectAll();
    QTest::keyClicks(importe, "-7.50");
    EXPECT_GE(w->minimumWidth(), dialogUnitsToPixels(400, w->fontMetrics().averageCharWidth()));
    EXPECT_EQ(w->minimumSize(), w->size()) << "it opens at its minimum";
    child<QProgressBar>(w, "?PROGRESO")->setValue(50);
    child<QPushButton>(w, "?OK")->click();
    name = window.locals().text(0);
    date = window.locals().date(1);
  });
  Window window(ctx, testWindow(), nullptr);
  EXPECT_EQ(window.run(), Response::Completed);
  EXPECT_EQ(name, "Prueba");
  EXPECT_EQ(date, *Date::fromYmd(2026, 2, 28));
  EXPECT_EQ(sharedAmount, -750) << "the process-wide value takes what was typed";
}

// A window reads its own values by their declared names; a name it never
// declared ends the program at once rather than read another value.
TEST_F(WindowFrame, ItsValuesAreReadByTheirDeclaredNames) {
  Window window(ctx, testWindow(), nullptr);
  ASSERT_TRUE(window.locals().setText(0, "Prueba"));
  window.locals().setDate(1, *Date::fromYmd(2026, 2, 28));
  EXPECT_EQ(window.local("NOMBRE").text(), "Prueba");
  EXPECT_EQ(window.local("FECHA").date(), *Date::fromYmd(2026, 2, 28));
  EXPECT_DEATH((void)window.local("CONTRASENA"), "");
}

TEST_F(WindowFrame, TwoListsInOneWindowEachWithItsTableButtonsAndForm) {
  test::whenModal([&](QWidget* w) {
    auto& window = *static_cast<Window*>(w);
    BrowsePart* banks = window.browse("?LIST");
    BrowsePart* types = window.browse("?LIST:2");
    ASSERT_TRUE(banks && types);
    QAbstractItemModelTester modelCheck(types->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    EXPECT_EQ(banks->model()->rowCount(), 2);
    EXPECT_EQ(banks->selectedRecord()->record.text(ban::NOMBRE), "Norte");
    EXPECT_EQ(types->model()->rowCount(), 1);
    EXPECT_EQ(child<QPushButton>(w, "?INSERT:2")->text(), "&Agregar") << "the buttons keep their own captions";
    EXPECT_EQ(w->findChild<QPushButton*>("?VIEW:2"), nullptr) << "a list without a view button";
    // Each list's insert opens its own table's form.
    test::whenModal([&](QWidget* form) {
      EXPECT_EQ(form->objectName(), "UpdateTipoCban");
      EXPECT_EQ(form->windowTitle(), "Altas");
      QTest::keyClicks(child<QLineEdit>(form, "?TCB:DESCRIPCION"), "Cheques");
      child<QPushButton>(form, "?OK")->click();
    });
    child<QPushButton>(w, "?INSERT:2")->click();
    EXPECT_EQ(types->model()->rowCount(), 2);
    EXPECT_EQ(types->selectedRecord()->record.text(tcb::DESCRIPCION), "Cheques") << "the new record is selected";
    EXPECT_EQ(banks->model()->rowCount(), 2) << "the other list is left as it was";
    child<QPushButton>(w, "?CANCEL")->click();
  });
  Window window(ctx, testWindow(), nullptr);
  EXPECT_EQ(window.run(), Response::Cancelled);
}

TEST_F(WindowFrame, AWindowOpensOnceAndItsTablesLiveWithIt) {
  Window first(ctx, testWindow(), nullptr);
  ASSERT_TRUE(first.open(Request::None));
  EXPECT_GT(ctx.file(TableId::Bancos).useCount(), 0);
  Window second(ctx, testWindow(), nullptr);
  EXPECT_EQ(second.run(), Response::Cancelled) << "the open one is brought forward instead";
  first.release();
  EXPECT_EQ(ctx.file(TableId::Bancos).useCount(), 0);
}

// A menu bar menu and two pop-up menus, opened by an entry and by a button;
// a panel beside the parts; the process-wide amount shown only.
WindowDecl menuWindow(QStringList* ran) {
  auto note = [ran](const char* what) { return [ran, what](Window&) { *ran << what; }; };
  return WindowDecl{
      .procedure = "VentanaConMenus",
      .title = "Ventana con menús",
      .parts = {RowDecl{{ButtonDecl{.control = "?INICIO", .caption = "Inicio", .menu = "menu:inicio"},
                         FieldDecl{.field = sharedImporte(), .control = "?GLO:IMPORTE", .picture = "@n-12.2",
                                   .readOnly = true}}},
                TextDecl{"?STRING1", "Columna"}},
      .side = {TextDecl{"?LADO", "Al lado"}},
      .menus = {{.control = "?MENU:ARCHIVO",
                 .title = "&Archivo",
                 .entries = {{.control = "?ABRIR", .text = "&Abrir", .tip = "Abre algo", .action = note("abrir")},
                             {.control = "?PRONTO", .text = "Pronto"},  // a window still to come
                             {.control = "?MAS", .text = "Más", .menu = "menu:mas"}}},
                {.control = "menu:inicio",
                 .entries = {{.control = "?ABRIR", .text = "&Abrir", .action = note("abrir")},
                             {.control = "?MAS", .text = "Más", .menu = "menu:mas"}}},
                {.control = "menu:mas",
                 .entries = {{.control = "?SALIR", .text = "Salir",
                              .action = [](Window& w) { w.finish(Response::Completed); }}}}},
  };
}

TEST_F(WindowFrame, MenusRunTheirEntriesAndOpenTheirPopUpMenus) {
  QStringList ran;
  EXPECT_TRUE(checkWindow(menuWindow(&ran)).empty()) << checkWindow(menuWindow(&ran)).text();
  QStringList bar, archivo;
  QWidget *popUpByEntry = nullptr, *popUpByButton = nullptr;
  test::whenModal([&](QWidget* w) {
    auto& window = *static_cast<Window*>(w);
    for (QAction* a : child<QMenuBar>(w, "?MENUBAR")->actions()) bar << a->text();
    for (QAction* a : window.menu("?MENU:ARCHIVO")->actions()) archivo << a->text() + (a->isEnabled() ? "" : "-");
    EXPECT_EQ(window.menu("?MENU:ARCHIVO")->actions()[0]->statusTip(), "Abre algo");
    window.menu("?MENU:ARCHIVO")->actions()[0]->trigger();
    window.menu("menu:inicio")->actions()[0]->trigger();  // one command in two menus

    window.menu("?MENU:ARCHIVO")->actions()[2]->trigger();
    popUpByEntry = QApplication::activePopupWidget();
    if (popUpByEntry) popUpByEntry->close();
    child<QPushButton>(w, "?INICIO")->click();
    popUpByButton = QApplication::activePopupWidget();
    if (popUpByButton) popUpByButton->close();

    EXPECT_GE(child<QLabel>(w, "?LADO")->x(), child<QLabel>(w, "?STRING1")->geometry().right())
        << "the side panel stands beside the parts";
    auto* shown = child<QLineEdit>(w, "?GLO:IMPORTE");
    EXPECT_EQ(shown->text(), "123.45");
    EXPECT_TRUE(shown->isReadOnly());
    EXPECT_EQ(shown->focusPolicy(), Qt::NoFocus);
    shown->setText("9.99");
    window.storeValues();
    EXPECT_EQ(sharedAmount, 12345) << "a value only shown is never stored back";
    window.menu("menu:mas")->actions()[0]->trigger();
  });
  Window window(ctx, menuWindow(&ran), nullptr);
  EXPECT_EQ(window.run(), Response::Completed) << "an entry of a pop-up menu closed it";
  EXPECT_EQ(bar, QStringList{"&Archivo"});
  EXPECT_EQ(archivo, (QStringList{"&Abrir", "Pronto-", "Más"})) << "an entry without an action is disabled";
  EXPECT_EQ(ran, (QStringList{"abrir", "abrir"}));
  EXPECT_EQ(popUpByEntry, window.menu("menu:mas"));
  EXPECT_EQ(popUpByButton, window.menu("menu:inicio"));
}

}  // namespace
}  // namespace fin::ui
