// SPDX-License-Identifier: GPL-3.0-or-later
#include "recalc/recalc_window.h"

#include <QStringList>
#include <functional>
#include <memory>

#include "masterdata/categorias.h"
#include "masterdata/cuenbanc.h"
#include "masterdata/debtors_creditors.h"
#include "receivables/cxc.h"
#include "receivables/cxp.h"
#include "reports/report_windows.h"
#include "ui/counted.h"
#include "ui/job_runner.h"
#include "ui/window.h"

namespace fin::recalc {

using namespace fin::ui;

namespace {

// What follows a rebuild; it learns what the rebuild could not count.
using AfterRebuild = std::function<Response(Context&, Request, const Rebuild&)>;

// Runs the passes one slice per turn of the event loop while the window
// stays open (each short enough that the window never stops drawing for
// long); then the window steps aside for the list and closes with it. A
// failure ends the rebuild; it was told to the user and stored nothing.
void startPasses(Window& w, Recalculation which, const AfterRebuild& next) {
  auto rebuild = std::make_shared<Rebuild>(w.context(), which);
  w.runner().start(rebuild, {.bar = "?PROGRESO", .slice = std::chrono::milliseconds(25)},
                   [&w, next, rebuild](JobRunner::End end) {
                     if (end == JobRunner::End::Cancelled) return;  // the window is closing
                     w.hide();
                     w.finish(next(w.context(), Request::None, *rebuild));
                   });
}

WindowDecl rebuildWindow(Recalculation which, AfterRebuild next) {
  return WindowDecl{
      .procedure = std::string(procedureName(which)),
      .title = QString::fromUtf8("Cálculo de saldos"),
      .tables = tablesOf(which),
      .parts = {TextDecl{"?STRING1", "Calculando..."}, ProgressDecl{"?PROGRESO"}},
      .opened = [which, next](Window& w) { startPasses(w, which, next); },
      .closeBox = [](Window&) {},  // the passes run to their end
      .minimumWidth = 160,
      .minimumHeight = 40,
  };
}

// What the rebuild of the account amounts could not count, said once by the list.
QString accountsNotice(const Rebuild::Unmatched& unmatched) {
  QStringList said;
  if (unmatched.ambiguous > 0)
    said << counted(unmatched.ambiguous, "egreso con cuenta ambigua", "egresos con cuenta ambigua");
  if (unmatched.namingNothing > 0)
    said << counted(unmatched.namingNothing, "operación nombra una cuenta que no existe",
                    "operaciones nombran una cuenta que no existe");
  return said.join("; ");
}

}  // namespace

WindowDecl recalculationWindow(Recalculation which, Procedure listWindow) {
  return rebuildWindow(which, [listWindow](Context& c, Request r, const Rebuild&) {
    return listWindow ? listWindow(c, r) : Response::Cancelled;
  });
}

Response recalculate(Context& context, Recalculation which, Procedure listWindow) {
  return Window(context, recalculationWindow(which, std::move(listWindow))).run();
}

namespace {

// The list a recalculation gives way to, called with the procedure's request.
WindowDecl then(Recalculation which, Response (*list)(Context&, Request)) {
  return recalculationWindow(which, [list](Context& c, Request r) { return list(c, r); });
}

}  // namespace

WindowDecl calcCatIngWindow() { return then(Recalculation::IncomeCategories, masterdata::BrowseCateIngr); }
WindowDecl calcCatEgrWindow() { return then(Recalculation::ExpenseCategories, masterdata::BrowseCateEgre); }
WindowDecl calcCXCWindow() { return then(Recalculation::Receivables, receivables::Browsecxc); }
WindowDecl calcCXPWindow() { return then(Recalculation::Payables, receivables::Browsecxp); }
WindowDecl calcDeudoresWindow() { return then(Recalculation::Debtors, masterdata::BrowseDeudores); }
WindowDecl calcAcreedoresWindow() { return then(Recalculation::Creditors, masterdata::BrowseAcree); }
WindowDecl calcCuentasWindow() {
  return rebuildWindow(Recalculation::BankAccounts, [](Context& c, Request r, const Rebuild& done) {
    return masterdata::BrowseCuenBanc(c, r, accountsNotice(done.unmatched()));
  });
}

Response CalcCatIng(Context& c, Request r) { return Window(c, calcCatIngWindow()).run(r); }
Response CalcCatEgr(Context& c, Request r) { return Window(c, calcCatEgrWindow()).run(r); }
Response CalcCXC(Context& c, Request r) { return Window(c, calcCXCWindow()).run(r); }
Response CalcCXP(Context& c, Request r) { return Window(c, calcCXPWindow()).run(r); }
Response CalcDeudores(Context& c, Request r) { return Window(c, calcDeudoresWindow()).run(r); }
Response CalcAcreedores(Context& c, Request r) { return Window(c, calcAcreedoresWindow()).run(r); }
Response CalcCuentas(Context& c, Request r) { return Window(c, calcCuentasWindow()).run(r); }
Response CalcCuentasReporte(Context& c, Request r) {
  return Window(c, recalculationWindow(Recalculation::BankAccounts, reports::ReporteCuentasBancarias)).run(r);
}

}  // namespace fin::recalc
