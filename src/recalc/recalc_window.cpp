#include "recalc/recalc_window.h"

#include <memory>

#include "masterdata/categorias.h"
#include "masterdata/debtors_creditors.h"
#include "receivables/cxc.h"
#include "receivables/cxp.h"
#include "ui/job_runner.h"
#include "ui/window.h"

namespace fin::recalc {

using namespace fin::ui;

namespace {

// Runs the passes one slice per turn of the event loop while the window
// stays open (each short enough that the window never stops drawing for
// long); then the window steps aside for the list and closes with it. A
// failure ends the rebuild; it was told to the user and stored nothing.
void startPasses(Window& w, Recalculation which, const Procedure& listWindow) {
  w.runner().start(std::make_shared<Rebuild>(w.context(), which),
                   {.bar = "?PROGRESO", .slice = std::chrono::milliseconds(25)},
                   [&w, listWindow](JobRunner::End end) {
                     if (end == JobRunner::End::Cancelled) return;  // the window is closing
                     w.hide();
                     const Response response =
                         listWindow ? listWindow(w.context(), Request::None) : Response::Cancelled;
                     w.finish(response);
                   });
}

}  // namespace

WindowDecl recalculationWindow(Recalculation which, Procedure listWindow) {
  return WindowDecl{
      .procedure = std::string(procedureName(which)),
      .title = QString::fromUtf8("Cálculo de saldos"),
      .tables = tablesOf(which),
      .parts = {TextDecl{"?STRING1", "Calculando..."}, ProgressDecl{"?PROGRESO"}},
      .opened = [which, listWindow](Window& w) { startPasses(w, which, listWindow); },
      .closeBox = [](Window&) {},  // the passes run to their end
      .minimumWidth = 160,
      .minimumHeight = 40,
  };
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

Response CalcCatIng(Context& c, Request r) { return Window(c, calcCatIngWindow()).run(r); }
Response CalcCatEgr(Context& c, Request r) { return Window(c, calcCatEgrWindow()).run(r); }
Response CalcCXC(Context& c, Request r) { return Window(c, calcCXCWindow()).run(r); }
Response CalcCXP(Context& c, Request r) { return Window(c, calcCXPWindow()).run(r); }
Response CalcDeudores(Context& c, Request r) { return Window(c, calcDeudoresWindow()).run(r); }
Response CalcAcreedores(Context& c, Request r) { return Window(c, calcAcreedoresWindow()).run(r); }

}  // namespace fin::recalc
