// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/declarations.h"

#include "access/login.h"
#include "access/update_password.h"
#include "access/wizard.h"
#include "budgets/budget_windows.h"
#include "charts/chart_windows.h"
#include "einvoices/company_window.h"
#include "einvoices/invoice_lists.h"
#include "einvoices/invoice_preview_window.h"
#include "imports/import_preview_window.h"
#include "imports/imports_list.h"
#include "ledger/about_window.h"
#include "ledger/browse_operacio.h"
#include "ledger/update_operacio.h"
#include "masterdata/account_register.h"
#include "masterdata/bancos.h"
#include "masterdata/categorias.h"
#include "masterdata/cuenbanc.h"
#include "masterdata/debtors_creditors.h"
#include "masterdata/tipo_cban.h"
#include "recalc/recalc_window.h"
#include "receivables/cxc.h"
#include "receivables/cxp.h"
#include "receivables/invoice_page.h"
#include "reports/report_windows.h"
#include "scheduled/schedule_windows.h"
#include "scheduled/transfer_window.h"
#include "ui/export_window.h"
#include "ui/find_dialog.h"
#include "ui/list_window.h"
#include "ui/record_form.h"

namespace fin::app {

namespace {

DeclaredWindow list(ui::ListDecl (*decl)()) {
  return {decl().procedure, [decl] { return ui::listWindowDecl(decl()); }};
}

DeclaredWindow form(ui::FormDecl (*decl)()) {
  return {decl().procedure, [decl] { return ui::formWindowDecl(decl()); }};
}

}  // namespace

std::vector<DeclaredWindow> programWindows() {
  return {
      list(ledger::operacioList),
      form(ledger::operacioForm),
      list(masterdata::bancosList),
      form(masterdata::bancosForm),
      list(masterdata::tipoCbanList),
      form(masterdata::tipoCbanForm),
      list(masterdata::cuenBancList),
      form(masterdata::cuenBancForm),
      list(masterdata::cateIngrList),
      form(masterdata::cateIngrForm),
      list(masterdata::cateEgreList),
      form(masterdata::cateEgreForm),
      list(masterdata::deudoresList),
      form(masterdata::deudoresForm),
      list(masterdata::acreeList),
      form(masterdata::acreeForm),
      list(receivables::cxcList),
      form(receivables::cxcForm),
      list(receivables::cxpList),
      form(receivables::cxpForm),
      {"vsFind", ui::searchWindowDecl},
      {"AcercaDe", ledger::aboutWindow},
      {"Login", access::loginWindow},
      {"UpdatePassword", access::updatePasswordWindow},
      {"Wizard", access::wizardWindow},
      {"Imprimiendo", reports::progressWindowDecl},
      {"VistaPrevia", reports::previewWindowDecl},
      {"Exportando", ui::exportWindowDecl},
      {"FiltroReporteOperaciones", reports::filtroOperacionesWindow},
      {"FiltroReporteEgresos", reports::filtroEgresosWindow},
      {"GraficaIngresosCategoria", charts::ingresosCategoriaWindow},
      {"GraficaEgresosCategoria", charts::egresosCategoriaWindow},
      {"GraficaIngresosAnual", charts::ingresosAnualWindow},
      {"GraficaEgresosAnual", charts::egresosAnualWindow},
      {"Presupuesto", budgets::presupuestoWindow},
      {"PresupuestoContraReal", budgets::presupuestoContraRealWindow},
      {"EvolucionSaldo", budgets::evolucionSaldoWindow},
      {"BrowseOperacionesCategoria",
       [] {
         return ui::listWindowDecl(budgets::categoryOperationsList(budget::Kind::Expense, "Comida",
                                                                   *Date::fromYmd(2026, 3, 1),
                                                                   *Date::fromYmd(2026, 3, 31)));
       }},
      {"CalcCatIng", recalc::calcCatIngWindow},
      {"CalcCatEgr", recalc::calcCatEgrWindow},
      {"CalcCXC", recalc::calcCXCWindow},
      {"CalcCXP", recalc::calcCXPWindow},
      {"CalcDeudores", recalc::calcDeudoresWindow},
      {"CalcCuentas", recalc::calcCuentasWindow},
      {"BrowseMovimientosCuenta", [] { return ui::listWindowDecl(masterdata::accountRegisterList("1", {"1"})); }},
      {"CalcAcreedores", recalc::calcAcreedoresWindow},
      list(imports::importsList),
      {"UpdateTraspaso", scheduled::traspasoWindowDecl},
      list(scheduled::programadasList),
      {"UpdateProgramadas", scheduled::programadaWindowDecl},
      {"Pendientes", scheduled::pendientesWindowDecl},
      {"Prevision", scheduled::previsionWindowDecl},
      list(scheduled::festivosList),
      form(scheduled::festivosForm),
      {"VistaPreviaImportacion",
       [] { return ui::listWindowDecl(imports::importPreviewList(1, {.file = "extracto.ofx", .account = "1", .day = {}}, {})); }},
      // The electronic invoices.
      {"DatosEmpresa", einvoices::companyWindow},
      {"VistaPreviaFacturas",
       [] { return ui::listWindowDecl(einvoices::invoicePreviewList(1, "descarga.zip", {})); }},
      list(einvoices::facturasList),
      list(einvoices::importFacturasList),
      list(einvoices::pagosEsperaList),
      {"VerFactura", [] { return receivables::invoicePageWindow("Factura", "<p>UUID</p>"); }},
  };
}

}  // namespace fin::app
