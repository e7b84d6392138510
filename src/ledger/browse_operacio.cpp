// SPDX-License-Identifier: GPL-3.0-or-later
#include "ledger/browse_operacio.h"

#include <QApplication>
#include <memory>
#include <unordered_set>

#include <QKeyEvent>
#include <QLocale>
#include <QTextBrowser>
#include <QTimer>

#include "access/admission.h"
#include "access/update_password.h"
#include "budgets/budget_windows.h"
#include "charts/chart_windows.h"
#include "einvoices/company_window.h"
#include "einvoices/invoice_import_flow.h"
#include "einvoices/invoice_lists.h"
#include "imports/bank_text.h"
#include "imports/import_flow.h"
#include "imports/imports_list.h"
#include "data/schema/tables.h"
#include "ledger/about_window.h"
#include "ledger/update_operacio.h"
#include "masterdata/bancos.h"
#include "masterdata/categorias.h"
#include "masterdata/cuenbanc.h"
#include "masterdata/tipo_cban.h"
#include "recalc/recalc_window.h"
#include "reports/report_windows.h"
#include "scheduled/schedule_windows.h"
#include "scheduled/transfer_window.h"
#include "ui/status_line.h"
#include "ui/globals.h"
#include "ui/icons.h"
#include "ui/platform.h"

namespace fin::ledger {

using namespace fin::ui;

const char* const kHomePage = "qrc:/home.html";

namespace {

constexpr const char* kList = "?BROWSE:1";

// A menu entry that calls a window; the list is refreshed when it returns.
Action call(Response (*procedure)(Context&, Request)) {
  return [procedure](Window& w) {
    (void)procedure(w.context(), Request::None);
    w.browse(kList)->refresh();
  };
}

// A list that runs on its own, with a data context of its own; the main window goes on at once.
Action start(bool (*procedure)(const std::filesystem::path&, Messages&)) {
  return [procedure](Window& w) {
    (void)procedure(w.context().dataDir(), w.context().messages());
    w.browse(kList)->refresh();
  };
}

MenuEntryDecl entry(const char* text, const char* control, Action action) {
  return {.control = control, .text = QString::fromUtf8(text), .action = std::move(action)};
}

MenuEntryDecl opens(const char* text, const char* control, const char* menu) {
  return {.control = control, .text = QString::fromUtf8(text), .menu = menu};
}

// The operation selected in the register and the counterpart the user picks, made one transfer.
void linkSelected(Window& w) {
  const ViewRow* row = w.browse(kList)->selectedRecord();
  if (!row) return;
  if (scheduled::LinkAsTransfer(w.context(), row->recno) == Response::Completed) w.browse(kList)->refresh();
}

// In two menus, one command.
MenuEntryDecl changePassword() { return entry("Cambiar contraseña", "?CAMBIACONT", call(access::UpdatePassword)); }

std::vector<MenuDecl> menus() {
  return {
      {.control = "menu:start",
       .entries = {opens("Reportes", "?MENUREPORTES", "menu:reports"), opens("Graficos", "?GRAFICOS", "menu:charts"),
                   opens("Presupuestos", "?PRESUPUESTOS", "menu:budgets"),
                   opens("Archivos de datos", "?DATOS", "menu:data"),
                   entry("Cuentas por cobrar", "?CXC", call(recalc::CalcCXC)),
                   entry("Cuentas por pagar", "?CXP", call(recalc::CalcCXP)),
                   entry("Importar movimientos...", "?IMPORTAR", call(imports::ImportarMovimientos)),
                   entry("Importaciones", "?IMPORTACIONES", call(imports::BrowseImportaciones)),
                   entry("Importar facturas (CFDI)...", "?IMPORTARCFDI", call(einvoices::ImportarFacturas)),
                   entry("Facturas (CFDI)", "?FACTURASCFDI", call(einvoices::BrowseFacturasCfdi)),
                   entry("Traspaso entre cuentas...", "?TRASPASO", call(scheduled::UpdateTraspaso)),
                   entry("Enlazar como traspaso", "?ENLAZAR", linkSelected),
                   entry("Operaciones programadas", "?PROGRAMADAS", call(scheduled::BrowseProgramadas)),
                   entry("Pendientes", "?PENDIENTES", call(scheduled::Pendientes)),
                   entry("Previsión de saldos", "?PREVISION", call(scheduled::Prevision)), changePassword(),
                   entry("Acerca de", "?ACERCADE", [](Window& w) { (void)AcercaDe(w.context()); }),
                   entry("Salir", "?SALIDA", [](Window& w) { w.finish(Response::Cancelled); })}},
      {.control = "menu:data",
       .entries = {entry("Acreedores", "?ACREE", call(recalc::CalcAcreedores)),
                   entry("Deudores", "?DEUD", call(recalc::CalcDeudores)),
                   entry("Cuentas bancarias", "?CTAS", call(recalc::CalcCuentas)),
                   entry("Tipos de cuentas bancarias", "?TIPOS", start(masterdata::StartBrowseTipoCban)),
                   entry("Bancos", "?BANCOS", start(masterdata::StartBrowseBancos)),
                   entry("Categorías de ingresos", "?CATING", call(masterdata::BrowseCateIngr)),
                   entry("Categorías de egresos", "?CATEGRE", call(masterdata::BrowseCateEgre)),
                   entry("Datos de la empresa", "?EMPRESA", call(einvoices::DatosEmpresa)),
                   entry("Días festivos", "?FESTIVOS", call(scheduled::BrowseFestivos)), changePassword()}},
      {.control = "menu:reports",
       .entries = {entry("Operaciones bancarias", "?R8", call(reports::FiltroReporteOperaciones)),
                   entry("Categorías de ingresos", "?R3", call(recalc::CalcCatIng)),
                   entry("Categorías de egresos", "?R2", call(recalc::CalcCatEgr)),
                   entry("Egresos", "?R9", call(reports::FiltroReporteEgresos)),
                   entry("Deudores", "?R7", call(recalc::CalcDeudores)),
                   entry("&Acreedores", "?R1", call(recalc::CalcAcreedores)),
                   entry("Cuentas por cobrar", "?R6", call(reports::ReporteCXC)),
                   entry("Cuentas por pagar", "?R4", call(reports::ReporteCuentaporpagar)),
                   entry("Cuentas bancarias", "?R5", call(recalc::CalcCuentasReporte))}},
      {.control = "menu:charts",
       .entries = {entry("Ingresos anuales", "?GRINGRESOSANUALES", call(charts::GraficaIngresosAnual)),
                   entry("Egresos anuales", "?GREGRESOSANUAL", call(charts::GraficaEgresosAnual)),
                   entry("Ingresos por categoría", "?GRAFINGRESOSCAT", call(charts::GraficaIngresosCategoria)),
                   entry("Egresos por categoría", "?GREGRESOSCATEG", call(charts::GraficaEgresosCategoria))}},
      {.control = "menu:budgets",
       .entries = {entry("Presupuesto", "?PRESUPUESTO", call(budgets::Presupuesto)),
                   entry("Presupuesto contra real", "?CONTRAREAL", call(budgets::PresupuestoContraReal)),
                   entry("Evolución del saldo", "?EVOLUCIONSALDO", call(budgets::EvolucionSaldo))}},
  };
}

// The concept of an imported operation tells, when the pointer rests on it,
// the whole text the bank gave, when it says more than the concept (which
// holds its first 40 characters).
constexpr int kConceptColumn = 3;
QString bankTextTip(Context& context, const Record& row, int column) {
  if (column != kConceptColumn) return {};
  std::string text;
  if (!imports::bankTextOfOperation(context, row.integer(ope::ID), text) || text == row.text(ope::CONCEPTO)) return {};
  return QString::fromUtf8("Texto del banco: ") + QString::fromStdString(text);
}

// A search of the concept finds the operations whose bank text holds what
// is searched too, even when the concept, cut to 40 characters, does not.
std::optional<AlsoPassed> bankTextMatches(Context& context, uint16_t field, std::string_view pattern) {
  if (field != ope::CONCEPTO.index) return std::nullopt;
  auto ids = std::make_shared<std::unordered_set<int64_t>>();
  if (!imports::operationsWhoseBankTextMatches(context, pattern, *ids) || ids->empty()) return std::nullopt;
  return AlsoPassed{.filter = [ids](const Record& r) { return ids->count(r.integer(ope::ID)) > 0; },
                    .reads = {ope::ID.index}};
}

// The halves of transfers and the opening balances, drawn apart from income and expense.
std::optional<QColor> transferColour(const Record& operation) {
  const std::string forma = operation.text(ope::FORMA);
  if (forma == ope::kTransferForm || forma == ope::kOpeningForm) return QColor(0, 0, 160);
  return std::nullopt;
}

// The program's page; a link opens in the user's browser.
QWidget* homePage(Window& w) {
  auto* web = new QTextBrowser(&w);
  web->setOpenLinks(false);
  web->setMinimumSize(w.fontMetrics().averageCharWidth() * 44, w.fontMetrics().height() * 20);
  QObject::connect(web, &QTextBrowser::anchorClicked, web,
                   [](const QUrl& url) { (void)platform().urlOpener->open(url.toString()); });
  return web;
}

}  // namespace

ListDecl operacioList() {
  return {
      .procedure = "BrowseOperacio",
      .title = "Finanzas personales - Operaciones registradas",
      .tables = {TableId::Default, TableId::Lineas, TableId::Operacio, TableId::configur, TableId::TextosBanco},
      .browse = {.tip = "Operaciones registradas",
                 .table = TableId::Operacio,
                 .tabs = {{"Por fecha", ope::KEYFECHA}},
                 .format = "46R(1)|M*~Fecha~@d6@35L(2)|M*~Tipo~@s7@36L(2)|M*~Forma~@s8@173L(2)|M*~Concepto~@s40@"
                           "62R(1)|M*~Ingresos~@n12.2b@48R(1)|M*~Egresos~@n12.2b@",
                 .columns = {ValueSource::of(ope::FECHA), ValueSource::of(ope::TIPO), ValueSource::of(ope::FORMA),
                             ValueSource::of(ope::CONCEPTO), ValueSource::of(ope::INGRESO),
                             ValueSource::of(ope::EGRESO)},
                 .searchColumns = "Fecha|@d6|OPE:Fecha|Tipo|@s7|OPE:Tipo|Forma|@s8|OPE:Forma|Concepto|@s40|"
                                  "OPE:Concepto|Ingresos|@n12.2b|OPE:Ingreso|Egresos|@n12.2b|OPE:Egreso|",
                 .form = UpdateOperacio,
                 .headerSort = true,
                 // LOC:SI, LOC:SE and LOC:BAL, exact sums over the whole view (search filter included).
                 .totals = {{"?LOC:SI", "", "", ValueSource::of(ope::INGRESO).term()},
                            {"?LOC:SE", "", "", ValueSource::of(ope::EGRESO).term()},
                            {"?LOC:BAL", "Balance:", "", ValueSource::difference(ope::INGRESO, ope::EGRESO).term()}},
                 .totalsLabel = TextDecl{"?STRING2", "Sin traspasos:"},
                 .visibleRows = 18,
                 .cellTip = bankTextTip,
                 .textAlso = bankTextMatches,
                 // Transfers between the user's accounts and opening balances are neither income nor
                 // expense: the totals leave them out (the label says so); the rows show them in blue.
                 .totalsLeaveOut = &tableDef(TableId::Operacio).keptSubsets[0],
                 .rowColour = transferColour},
      .modal = false,
      .closeShown = false,  // the window is closed by "Salir" or its close box
      .above = {RowDecl{{ButtonDecl{.control = "?BUTTON27", .caption = "Inicio", .icon = Icon::Start,
                                    .menu = "menu:start"},
                         FieldDecl{.field = glo::NOMBRE(), .control = "?GLO:NOMBRE", .picture = "@s60",
                                   .readOnly = true}}}},
      .side = {WidgetDecl{.control = "?OLE", .make = homePage, .stretch = 1}},
      .menus = menus(),
  };
}

MainWindow::MainWindow(Context& context) : ListWindow(context, operacioList(), nullptr) {
  setWindowIcon(icon(Icon::Program));
  setWindowModality(Qt::NonModal);
}

QMenu* MainWindow::menu(const std::string& which) const {
  return ListWindow::menu("menu:" + QString::fromStdString(which));
}

QTextBrowser* MainWindow::webView() const { return control<QTextBrowser>("?OLE"); }

bool MainWindow::mayOpen() { return access::mayOpenBooks(context()); }

void MainWindow::opened() {
  ListWindow::opened();
  // Default and Lineas are opened so that their files exist; no record of them is read.
  for (TableId t : {TableId::Default, TableId::Lineas, TableId::configur}) (void)context().file(t).use();
  // From here on the toolkit speaks the program's Spanish.
  context().messages().presenter().useProgramCaptions();
  QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Mexico));
  webView()->setSource(QUrl(kHomePage));
  // Once the window shows; then every few minutes, so that a new day posts its own.
  QTimer::singleShot(0, this, [this] { postScheduled(); });
  auto* daily = new QTimer(this);
  daily->setObjectName("?TIMER:PROGRAMADAS");
  QObject::connect(daily, &QTimer::timeout, this, [this] { postScheduled(); });
  daily->start(10 * 60 * 1000);
}

void MainWindow::postScheduled() {
  const Date day = today();
  if (day == postedOn_ || !isVisible()) return;
  postedOn_ = day;
  scheduled::PostingRun run;
  if (!scheduled::postDueNow(context(), day, run)) return;  // told
  if (run.posted > 0) browse(kList)->reload();  // new rows and totals
  if (const QString said = scheduled::runSummary(run); !said.isEmpty()) StatusLine::notify(this, said);
  if (!run.waiting.empty() && !QApplication::activeModalWidget()) {
    (void)scheduled::Pendientes(context());
    browse(kList)->refresh();
  }
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) return;  // only "Salir" and the close box end the program
  ListWindow::keyPressEvent(event);
}

Response BrowseOperacio(Context& context, Request request) {
  MainWindow window(context);
  return window.run(request);
}

}  // namespace fin::ledger
