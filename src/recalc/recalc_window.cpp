#include "recalc/recalc_window.h"

#include <QProgressBar>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <memory>

#include "masterdata/categorias.h"
#include "masterdata/debtors_creditors.h"
#include "receivables/cxc.h"
#include "receivables/cxp.h"
#include "ui/window.h"

namespace fin::recalc {

using namespace fin::ui;

namespace {

// Work done between two turns of the event loop: short enough that the
// window never stops drawing for long.
constexpr auto kSlice = std::chrono::milliseconds(25);

void showProgress(QProgressBar* bar, const Rebuild& rebuild) {
  const auto clamp = [](int64_t n) { return static_cast<int>(std::min<int64_t>(n, INT_MAX)); };
  if (bar->maximum() != clamp(rebuild.bound())) bar->setRange(0, clamp(rebuild.bound()));
  bar->setValue(clamp(std::min(rebuild.done(), rebuild.bound())));
}

// Runs the passes one slice per turn of the event loop while the window
// stays open; then the window steps aside for the list and closes with it.
void startPasses(Window& w, Recalculation which, const Procedure& listWindow) {
  auto rebuild = std::make_shared<Rebuild>(w.context(), which);
  auto* bar = w.control<QProgressBar>("?PROGRESO");
  auto* timer = new QTimer(&w);
  QObject::connect(timer, &QTimer::timeout, &w, [&w, timer, rebuild, bar, listWindow] {
    // A failure ends the rebuild; it was told to the user and stored nothing.
    (void)(rebuild->pass() == Rebuild::Pass::NotStarted ? rebuild->start() : rebuild->stepFor(kSlice));
    showProgress(bar, *rebuild);
    if (!rebuild->finished()) return;
    timer->stop();
    w.hide();
    const Response response = listWindow ? listWindow(w.context(), Request::None) : Response::Cancelled;
    w.finish(response);
  });
  timer->start(0);  // once the window has been drawn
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
