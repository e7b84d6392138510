// SPDX-License-Identifier: GPL-3.0-or-later
#include "access/wizard.h"

#include <QPushButton>
#include <QTabWidget>

#include "access/configuration.h"
#include "ui/globals.h"
#include "access/new_password.h"
#include "data/schema/tables.h"
#include "einvoices/company.h"
#include "masterdata/categorias.h"
#include "masterdata/cuenbanc.h"
#include "masterdata/debtors_creditors.h"
#include "ui/window.h"

namespace fin::access {

using namespace fin::ui;

namespace {

constexpr int kPages = 7;
constexpr const char* kTitle = "Bienvenido";

int currentPage(Window& w) { return w.control<QTabWidget>("?SHEET")->currentIndex() + 1; }

// "T&erminar" shows on the last page only, and each page button is disabled at its own end.
void turnTo(Window& w, int page) {
  w.control<QTabWidget>("?SHEET")->setCurrentIndex(page - 1);
  w.control<QPushButton>("?FINISH")->setVisible(page == kPages);
  w.enableControl("?BACK", page > 1);
  w.enableControl("?NEXT", page < kPages);
}

// Back to the first page, to type the confirmation again.
void showPassword(Window& w) {
  turnTo(w, 1);
  w.field("?CONFIRMACION")->focus();
}

// Both page buttons store the values typed first. The first page is left
// only with the password typed twice alike.
void showPage(Window& w, int page) {
  w.storeValues();
  if (page == 2 && currentPage(w) == 1 &&
      !newPasswordMatches(w, w.local("CONTRASENA").text(), w.local("CONFIRMACION").text(), kTitle))
    return showPassword(w);
  turnTo(w, page);
}

// The settings are stored over the configuration record; a failure to store
// them has been shown, and the next start shows the wizard again. Access is
// granted either way: the user has just chosen the password.
void finishSetUp(Window& w) {
  w.storeValues();
  if (!newPasswordConfirmed(w, w.local("CONTRASENA").text(), w.local("CONFIRMACION").text(), kTitle))
    return showPassword(w);
  // The business's RFC, when typed: a wrong one keeps the wizard open on it.
  const std::string rfc = einvoices::typedRfc(w.local("RFC").text());
  if (const std::string problem = einvoices::companyRfcProblem(rfc); !rfc.empty() && !problem.empty()) {
    MessageArgs args;
    args.message = "El RFC de la empresa no es válido: " + problem + ".";
    (void)w.messages().raise(msg::CompanyRfc, args);
    turnTo(w, 1);
    w.field("?LOC:RFC")->focus();
    return;
  }
  if (!rfc.empty()) (void)einvoices::storeCompany(w.context(), {.rfc = rfc, .name = {}});  // a failure was told
  const std::string name = w.local("NOMBRE").text();
  Configuration config(w.context());
  if (config.read()) (void)config.finishSetUp(w.local("CONTRASENA").text(), name);
  globals().acceso = 1;
  globals().nombre = name;
  w.finish(Response::Completed);
}

// A page of one list, its own button captions and tips; the list's controls
// are numbered by the page's list ("?LIST:2", "?INSERT:2").
struct ListPage {
  int page;        // 2: its tab "?TAB2" and heading "?STRING2"
  QString heading;
  QString suffix;  // "" for the first list, ":2" for the second...
  QString tip;
  TableId table;
  KeyId key;
  std::string format;
  std::vector<ValueSource> columns;
  std::string searchColumns;
  Procedure form;
  QString insertCaption, insertTip, changeTip, deleteTip;
};

PageDecl listPage(ListPage p) {
  const QString number = QString::number(p.page);
  return PageDecl{
      .control = "?TAB" + number,
      .caption = p.heading,
      .parts = {TextDecl{.control = "?STRING" + number, .text = p.heading},
                BrowseDecl{.control = "?LIST" + p.suffix,
                           .tip = p.tip,
                           .table = p.table,
                           .tabs = {{"", p.key}},
                           .showTabs = false,
                           .format = std::move(p.format),
                           .columns = std::move(p.columns),
                           .searchColumns = std::move(p.searchColumns),
                           .form = std::move(p.form),
                           .buttons = {{RecordAction::Insert, "?INSERT" + p.suffix, p.insertCaption, Icon::Insert,
                                        p.insertTip},
                                       {RecordAction::Change, "?CHANGE" + p.suffix, "&Cambiar", Icon::Change,
                                        p.changeTip},
                                       {RecordAction::Delete, "?DELETE" + p.suffix, "&Eliminar", Icon::Delete,
                                        p.deleteTip}},
                           .visibleRows = 8}}};
}

PageDecl welcomePage() {
  return PageDecl{
      .control = "?TAB1",
      .caption = "Contraseña",
      .parts = {TextDecl{.control = "?STRING1", .text = "Bienvenido al asistente de configuración."},
                TextDecl{.control = "?STRING7",
                         .text = "Este asistente le guiará paso a paso para que adapte el programa a sus necesidades"},
                TextDecl{.control = "?STRING8", .text = "El primer paso consiste en definir su contraseña personal"},
                TextDecl{.control = "?STRING9", .text = "Escriba la contraseña que le permitirá proteger su información:"},
                FieldDecl{.field = local("CONTRASENA"), .prompt = "&Contraseña:", .control = "?CONTRASENA",
                          .picture = "@s8", .password = true},
                FieldDecl{.field = local("CONFIRMACION"), .prompt = "Con&firme la contraseña:",
                          .control = "?CONFIRMACION", .picture = "@s8", .password = true},
                FieldDecl{.field = local("NOMBRE"), .prompt = "&Nombre:", .control = "?LOC:NOMBRE", .picture = "@s60"},
                FieldDecl{.field = local("RFC"), .prompt = "&RFC de la empresa:", .control = "?LOC:RFC",
                          .picture = "@s13",
                          .tip = QString::fromUtf8("Si lleva una empresa: su RFC, para importar sus facturas "
                                                   "electrónicas (puede dejarlo en blanco)")},
                StretchDecl{}}};
}

PageDecl lastPage() {
  return PageDecl{
      .control = "?TAB7",
      .caption = "Fin",
      .parts = {TextDecl{.control = "?STRING10",
                         .text = "El asistente ha terminado de adaptar el sistema a sus necesidades"},
                TextDecl{.control = "?STRING11", .text = "Haga click en el botón Terminar para cerrar el asistente"},
                StretchDecl{}}};
}

std::vector<PageDecl> pages() {
  return {
      welcomePage(),
      listPage({.page = 2,
                .heading = "Registre sus cuentas bancarias",
                .suffix = "",
                .tip = "Cuentas bancarias registradas",
                .table = TableId::CuenBanc,
                .key = cba::KEYNUMERO,
                .format = "65L(2)|M~Número~@s15@120L(2)|M~Banco~@s30@120L(2)|M~Tipo~@s30@",
                .columns = {ValueSource::of(cba::NUMERO), ValueSource::of(cba::BANCO), ValueSource::of(cba::TIPO)},
                .searchColumns = "Número|@s15|cba:Numero|Banco|@s30|cba:Banco|Tipo|@s30|cba:Tipo|",
                .form = masterdata::UpdateCuenBanc,
                .insertCaption = "&Agregar cuenta bancaria",
                .insertTip = "Agregar una nueva cuenta bancaria",
                .changeTip = "Modifica la cuenta seleccionada",
                .deleteTip = "Elimina la cuenta bancaria seleccionada"}),
      listPage({.page = 3,
                .heading = "Registre sus deudores",
                .suffix = ":2",
                .tip = "Deudores registrados",
                .table = TableId::Deudores,
                .key = deu::KEYNOMBRE,
                .format = "160L(2)|M~Nombre~@s40@",
                .columns = {ValueSource::of(deu::NOMBRE)},
                .searchColumns = "Nombre|@s40|deu:Nombre|",
                .form = masterdata::UpdateDeudores,
                .insertCaption = "&Agrega un nuevo deudor",
                .insertTip = "Agrega un nuevo deudor",
                .changeTip = "Modifica el deudor seleccionado",
                .deleteTip = "Elimina el deudor seleccionado"}),
      listPage({.page = 4,
                .heading = "Registre sus acreedores",
                .suffix = ":3",
                .tip = "Acreedores registrados",
                .table = TableId::Acree,
                .key = acr::KEYNOMBRE,
                .format = "160L(2)|M~Nombre~@s40@",
                .columns = {ValueSource::of(acr::NOMBRE)},
                .searchColumns = "Nombre|@s40|acr:Nombre|",
                .form = masterdata::UpdateAcree,
                .insertCaption = "&Agregar nuevo acreedor",
                .insertTip = "Agregar un nuevo acreedor",
                .changeTip = "Modifica el procesador seleccionado",
                .deleteTip = "Eliminar el acreedor seleccionado"}),
      listPage({.page = 5,
                .heading = "Registre sus categorías de ingresos",
                .suffix = ":4",
                .tip = "Categorías de ingresos registradas",
                .table = TableId::CateIngr,
                .key = cin::KEYDESCRIPCION,
                .format = "120L(2)|M~Descripción~@s30@",
                .columns = {ValueSource::of(cin::DESCRIPCION)},
                .searchColumns = "Descripción|@s30|cin:Descripcion|",
                .form = masterdata::UpdateCateIngr,
                .insertCaption = "&Agregar nueva categoría",
                .insertTip = "Agrega una nueva categoría de ingresos",
                .changeTip = "Modifica la categoría seleccionada",
                .deleteTip = "Elimina la categoría seleccionada"}),
      listPage({.page = 6,
                .heading = "Registre sus categorías de egresos",
                .suffix = ":5",
                .tip = "Categorías de egresos",
                .table = TableId::CateEgre,
                .key = ceg::KEYDESCRIPCION,
                .format = "120L(2)|M~Descripción~@s30@",
                .columns = {ValueSource::of(ceg::DESCRIPCION)},
                .searchColumns = "Descripción|@s30|ceg:Descripcion|",
                .form = masterdata::UpdateCateEgre,
                .insertCaption = "&Agregar nueva categoría",
                .insertTip = "Agregar nueva categoría de egresos",
                .changeTip = "Modifica la categoría seleccionada",
                .deleteTip = "Elimina la categoría seleccionadaa"}),
      lastPage(),
  };
}

}  // namespace

WindowDecl wizardWindow() {
  return WindowDecl{
      .procedure = "Wizard",
      .title = "Bienvenido",
      .tables = {TableId::Acree, TableId::CateEgre, TableId::CateIngr, TableId::CuenBanc, TableId::Deudores,
                 TableId::configur, TableId::Empresa},
      // Both start blank: the wizard never shows what the configuration holds.
      .locals = {{"CONTRASENA", FieldType::Text, 8}, {"NOMBRE", FieldType::Text, 60},
                 {"CONFIRMACION", FieldType::Text, 8}, {"RFC", FieldType::Text, 13}},
      .parts = {SheetDecl{.control = "?SHEET", .pages = pages(), .headers = false},
                RowDecl{{StretchDecl{},
                         ButtonDecl{.control = "?BACK", .caption = "<< An&terior",
                                    .action = [](Window& w) { showPage(w, currentPage(w) - 1); }},
                         ButtonDecl{.control = "?NEXT", .caption = "Si&guiente >>",
                                    .action = [](Window& w) { showPage(w, currentPage(w) + 1); }},
                         ButtonDecl{.control = "?FINISH", .caption = "T&erminar", .icon = Icon::Ok,
                                    .action = finishSetUp},
                         ButtonDecl{.control = "?CANCEL", .caption = "&Cancelar", .icon = Icon::Cancel,
                                    .tip = "Cancela la operacion",
                                    .action = [](Window& w) { w.finish(Response::Cancelled); },
                                    .skipsAcceptance = true}}}},
      .opened = [](Window& w) { showPage(w, 1); },
      .firstFocus = "?CONTRASENA",
  };
}

Response Wizard(Context& context, Request request) { return Window(context, wizardWindow()).run(request); }

}  // namespace fin::access
