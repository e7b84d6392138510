// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/report_windows.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QPrinter>
#include <QProgressBar>
#include <QSettings>
#include <QTimer>
#include <array>

#include "reports/page_view.h"
#include "reports/render.h"
#include "reports/report_output.h"
#include "reports/report_rows.h"
#include "ui/export_window.h"
#include "ui/job_runner.h"
#include "ui/picture.h"
#include "ui/platform.h"
#include "ui/progress_window.h"
#include "ui/window.h"

namespace fin::reports {

using namespace fin::ui;

namespace {

// What one run of a report carries from its progress window to its preview:
// the pages once page 1 is finished and, when the walk was still going on
// then, the walk, which the preview goes on with.
struct ReportRun {
  Report report;
  ReportRange range;
  ReportJob::Outcome outcome = ReportJob::Outcome::Running;
  std::shared_ptr<const ReportDocument> document{};
  std::shared_ptr<ReportJob> walk{};
};

// --- "Imprimiendo..." ---

// Once page 1 is finished the progress window gives the walk to the preview,
// which opens at once: the rest of the pages arrive while the user reads.
// Queued, so that a "Cancelar" pressed at the same step is heard first.
void handOverAtFirstPage(Window& w, ReportRun& run, const std::shared_ptr<ReportJob>& job) {
  QObject::connect(
      &w.runner(), &JobRunner::stepped, &w,
      [&w, &run, job] {
        if (run.walk || !w.runner().running() || !job->document()) return;
        (void)w.runner().handOver();
        run.walk = job;
        run.document = job->document();
        w.finish(Response::Completed);
      },
      Qt::QueuedConnection);
}

void startWalk(Window& w, ReportRun& run) {
  auto job = std::make_shared<ReportJob>(w.context(), declOf(run.report), run.range, userPaper());
  const JobDisplay display = progressDisplay({.slice = ReportJob::kSlice, .period = ReportJob::kTick});
  w.control<QProgressBar>(display.bar)->setRange(0, 100);
  handOverAtFirstPage(w, run, job);
  w.runner().start(job, display, [&w, &run, job](JobRunner::End end) {
    // "Cancelar" pressed after the last slice still cancels: no preview follows.
    run.outcome = end == JobRunner::End::Cancelled ? ReportJob::Outcome::Cancelled : job->outcome();
    if (run.outcome == ReportJob::Outcome::Ready) run.document = job->document();
    w.finish(run.outcome == ReportJob::Outcome::Ready ? Response::Completed : Response::Cancelled);
  });
}

// The progress window of the walk (the report registers under its own
// name); its close box, as "Cancelar", abandons the walk: no preview follows.
WindowDecl progressWindow(ReportRun& run) {
  return ui::progressWindowDecl(
      {.procedure = "Imprimiendo", .title = "Imprimiendo...", .cancelTip = "Cancela el reporte"},
      [&run](Window& w) { startWalk(w, run); });
}

// --- "Vista previa" ---

PageView* pagesOf(Window& w) { return w.control<PageView>("?PREVIEW"); }

// A box of the report windows' own, with one button.
void say(Messages& messages, const QString& title, const std::string& text,
         MessageIcon icon = MessageIcon::Exclamation) {
  messages.tell(title.toStdString(), text, icon);
}

// The entries that put the report out: they wait for the whole report.
constexpr std::array<const char*, 3> kOutputEntries{"?PRINTPAGES", "?PRINT", "?SAVEAS"};

void enableOutput(Window& w, bool enabled) {
  for (const char* name : kOutputEntries) w.findChild<QAction*>(name)->setEnabled(enabled);
}

// Whether the pages shown are the whole report; if not, says so (the entries
// are disabled then, so this is only met when something else calls them).
bool whole(Window& w, const QString& title) {
  if (pagesOf(w)->document()->complete()) return true;
  say(w.messages(), title, "El reporte aún no está completo: solo se imprime o se salva el reporte completo.");
  return false;
}

// Prints through the system's print dialog: every page, or the pages the user asks for.
void print(Window& w, bool askPages) {
  if (!whole(w, askPages ? "Paginas a imprimir" : "Imprimir")) return;
  PageView* view = pagesOf(w);
  QPrinter printer(QPrinter::HighResolution);
  setUpPrinter(printer, view->document()->paper());
  printer.setFromTo(1, view->pageCount());
  const QString title = askPages ? "Paginas a imprimir" : "Imprimir";
  if (!platform().printChooser->choose(&w, printer, title, askPages)) return;
  const bool range = printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0;
  const int first = range ? printer.fromPage() - 1 : 0;
  const int last = range ? printer.toPage() - 1 : view->pageCount() - 1;
  if (Status s = printPages(*view->document(), printer, first, last); !s) say(w.messages(), title, s.errorText());
}

// Where "&Salvar como" proposes to save: "<the report's title>.pdf" in the
// user's documents folder.
QString proposedPdf(const ReportDocument& doc) {
  return QDir(documentsFolder()).filePath(qtText(doc.plan().decl().title) + ".pdf");
}

// "&Salvar como": the pages as a PDF file, or the report's rows as a CSV
// file for a spreadsheet, as the name chosen ends.
void saveAs(Window& w) {
  if (!whole(w, "Salvar como")) return;
  const ReportDocument& doc = *pagesOf(w)->document();
  std::optional<QString> path = platform().saveChooser->chooseSavePath(
      &w, "Salvar como", "Documentos PDF (*.pdf);;Archivos CSV (*.csv)", proposedPdf(doc));
  if (!path) return;
  if (path->endsWith(".csv", Qt::CaseInsensitive)) {
    (void)runCsvExport(w.context(), std::make_unique<ReportRows>(doc), QFile::encodeName(*path).toStdString());
    return;  // the export window showed how it went
  }
  if (!path->endsWith(".pdf", Qt::CaseInsensitive)) *path += ".pdf";
  if (Status s = savePdf(doc, *path); !s) say(w.messages(), "Salvar como", s.errorText());
}

void goToPage(Window& w) {
  PageView* view = pagesOf(w);
  bool ok = false;
  const int page = QInputDialog::getInt(&w, "Ir a la pagina", "Página:", view->currentPage() + 1, 1,
                                        std::max(1, view->pageCount()), 1, &ok);
  if (ok) view->goToPage(page - 1);
}

MenuEntryDecl command(const QString& text, const QString& tip, const QString& control, Action action) {
  return {.control = control, .text = text, .tip = tip, .action = std::move(action)};
}

// An entry that works on the pages shown.
MenuEntryDecl onPages(const QString& text, const QString& tip, const QString& control,
                      std::function<void(PageView&)> act) {
  return command(text, tip, control, [act = std::move(act)](Window& w) { act(*pagesOf(w)); });
}

std::vector<MenuDecl> previewMenus() {
  std::vector<MenuEntryDecl> zoom = {
      onPages("Organizar Páginas (Tile)", "Zoom: Organizar Páginas (Tile)", "?ZOOM:TILE", &PageView::tile),
      onPages("Ancho de Página", "Zoom: Ancho de Página", "?ZOOM:WIDTH", &PageView::fitPageWidth)};
  for (int percent : {50, 75, 100, 200, 300})
    zoom.push_back(onPages(QString::number(percent) + "% Zoom", "Zoom: " + QString::number(percent) + "%",
                           "?ZOOM:" + QString::number(percent),
                           [percent](PageView& view) { view.setZoomPercent(percent); }));
  return {
      {.control = "?MENU:ARCHIVO",
       .title = "&Archivo",
       .entries = {command("Im&primir paginas...", "Elija las paginas a imprimir", "?PRINTPAGES",
                           [](Window& w) { print(w, true); }),
                   command("Im&primir", "Imprime el reporte", "?PRINT", [](Window& w) { print(w, false); }),
                   command("&Salvar como", "Salva el reporte", "?SAVEAS", saveAs),
                   command("&Salir", "Sale sin imprimir el reporte", "?EXIT", [](Window& w) { w.reject(); })}},
      {.control = "?MENU:VER",
       .title = "&Ver",
       .entries = {onPages("&Siguiente", "Ver la pagina siguiente del reporte", "?NEXT", &PageView::nextPage),
                   onPages("&Anterior", "Ver la pagina anterior del reporte", "?PREVIOUS", &PageView::previousPage),
                   command("&Ir a la pagina", "Ir a una pagina especifica del reporte", "?GOTO", goToPage),
                   onPages("&Cambiar presentacion", "Cambia el numero de paginas desplegadas", "?PAGES",
                           &PageView::cyclePagesShown)}},
      {.control = "?MENU:ZOOM", .title = "&Zoom", .entries = std::move(zoom)},
  };
}

// The preview's size and place are kept in kovar.INI from one run to the next.
QSettings previewSettings(Window& w) {
  return QSettings(QString::fromStdString((w.context().dataDir() / "kovar.INI").string()), QSettings::IniFormat);
}
constexpr const char* kGeometryKey = "VistaPrevia/Geometria";

// The texts of the preview's status row while the walk goes on and when it failed.
const QString kStillWalking = "Imprimiendo... Imprimir y Salvar como, cuando el reporte esté completo.";
const QString kIncomplete =
    "El reporte está incompleto: no se pudieron leer todos los registros. No se puede imprimir ni salvar.";

// The walk goes on in the preview: the pages and their count grow, the
// progress moves, and the report is put out only once it is whole. Closing
// the preview cancels the walk (the runner's window closes).
void goOnWithWalk(Window& w, const std::shared_ptr<ReportJob>& walk) {
  PageView* view = pagesOf(w);
  auto* state = w.control<QLabel>("?ESTADO");
  auto* bar = w.control<QProgressBar>("?PROGRESO");
  auto* percent = w.control<QLabel>("?PORCENTAJE");
  enableOutput(w, false);
  state->setText(kStillWalking);
  bar->setRange(0, 100);
  bar->setValue(walk->percent());
  percent->setText(QString::number(walk->percent()) + "% completado");
  QObject::connect(&w.runner(), &JobRunner::stepped, view, &PageView::documentGrew);
  auto ended = [&w, view, state, bar, percent](JobRunner::End end) {
    if (end == JobRunner::End::Cancelled) return;  // the preview is closing
    view->documentGrew();
    bar->hide();
    percent->hide();
    const bool whole = end == JobRunner::End::Done;
    state->setText(whole ? QString() : kIncomplete);
    enableOutput(w, whole);
  };
  // Once the window shows, page 1 is drawn before the next slice of the walk
  // takes the event loop for itself. A preview closed before that lets the
  // walk go with its run, which closes its tables.
  QTimer::singleShot(0, &w, [&w, view, walk, ended] {
    view->viewport()->repaint();
    w.runner().start(walk,
                     {.bar = "?PROGRESO", .percent = "?PORCENTAJE", .slice = ReportJob::kSlice, .period = ReportJob::kTick},
                     ended);
  });
}

void openPreview(Window& w, ReportRun& run) {
  PageView* view = pagesOf(w);
  auto* page = w.control<QLabel>("?PAGINA");
  auto showPage = [view, page] {
    page->setText("Página " + QString::number(view->currentPage() + 1) + " de " + QString::number(view->pageCount()));
  };
  QObject::connect(view, &PageView::currentPageChanged, page, showPage);
  QObject::connect(view, &PageView::pageCountChanged, page, showPage);
  showPage();
  if (run.walk) {
    goOnWithWalk(w, run.walk);
  } else {
    w.control<QProgressBar>("?PROGRESO")->hide();
    w.control<QLabel>("?PORCENTAJE")->hide();
  }
  const QByteArray kept = previewSettings(w).value(kGeometryKey).toByteArray();
  if (kept.isEmpty() || !w.restoreGeometry(kept)) w.setWindowState(Qt::WindowMaximized);
}

void closePreview(Window& w) {
  previewSettings(w).setValue(kGeometryKey, w.saveGeometry());
  w.finish(Response::Completed);
}

WindowDecl previewWindow(ReportRun& run) {
  return WindowDecl{
      .procedure = "VistaPrevia",
      .title = "Vista previa",
      .parts = {WidgetDecl{"?PREVIEW",
                           [&run](Window&) {
                             auto* view = new PageView;
                             view->setDocument(run.document);
                             view->setZoomPercent(100);
                             return view;
                           }},
                RowDecl{{TextDecl{"?PAGINA", ""}, StretchDecl{}, TextDecl{"?ESTADO", ""},
                         ProgressDecl{"?PROGRESO"}, TextDecl{"?PORCENTAJE", ""}}}},
      .menus = previewMenus(),
      .registers = false,
      .opened = [&run](Window& w) { openPreview(w, run); },
      .firstFocus = "?PREVIEW",
      .closeBox = closePreview,
  };
}

// --- the range of dates of the operation reports ---

// Why a report over a range printed nothing when a blank final date is the
// reason: a blank date counts as day 0, so the range ends before the first
// dated operation. Nullopt when the final date is not blank.
std::optional<std::string> blankRangeNotice(ReportRange range) {
  if (!range.final.isNull()) return std::nullopt;
  if (range.initial.isNull())
    return "Las fechas inicial y final están en blanco. Una fecha en blanco cuenta como el día 0, así que el "
           "reporte abarca solo el día 0: las operaciones guardadas sin fecha, y no hay ninguna que imprimir.\n\n"
           "Escriba la fecha inicial y la final del periodo que desea ver.";
  return "La fecha final está en blanco. Una fecha en blanco cuenta como el día 0, así que ninguna operación queda "
         "entre el " + ui::Picture::parse("@d6")->formatDate(range.initial) + " y el día 0.\n\n"
         "Escriba la fecha final del periodo que desea ver.";
}

// Message 25 when nothing was printed, or, for a report over a range left
// blank, what the blank dates selected.
void sayNothingPrinted(Context& context, Report report, ReportRange range) {
  const std::optional<std::string> notice =
      declOf(report).prints.dateInRange ? blankRangeNotice(range) : std::nullopt;
  if (notice)
    say(context.messages(), "No hay Registros", *notice, MessageIcon::Information);
  else
    (void)context.messages().raise(msg::NoRecords);
}

// "&Aceptar" runs the report with the dates as they stand (not checked) and waits for its preview.
Action runWithRange(Report report) {
  return [report](Window& w) {
    w.storeValues();
    (void)runReport(w.context(), report, ReportRange{w.local("INICIAL").date(), w.local("FINAL").date()});
    w.finish(Response::Completed);
  };
}

WindowDecl filterWindow(const char* procedure, const char* title, Report report) {
  return WindowDecl{
      .procedure = procedure,
      .title = title,
      .locals = {{"INICIAL", FieldType::Date}, {"FINAL", FieldType::Date}},
      .parts = {SheetDecl{.pages = {PageDecl{
                              .control = "?TAB:1",
                              .caption = "Filtro para el reporte",
                              .parts = {ui::GroupDecl{.control = "?GROUP1",
                                                  .title = "Rango de fechas",
                                                  .parts = {FieldDecl{.field = local("INICIAL"), .prompt = "Inicial:",
                                                                      .control = "?INICIAL", .picture = "@d6",
                                                                      .tip = "Fecha inicial", .calendar = "?CALENDAR"},
                                                            FieldDecl{.field = local("FINAL"), .prompt = "Final:",
                                                                      .control = "?FINAL", .picture = "@d6",
                                                                      .tip = "Fecha final", .calendar = "?CALENDAR:2"}}},
                                        StretchDecl{}}}}},
                okCancelRow(runWithRange(report))},
      .minimumWidth = 143,
      .minimumHeight = 110,
  };
}

}  // namespace

Response runReport(Context& context, Report report, ReportRange range) {
  RegisteredWindow registered(std::string(declOf(report).procedure));
  if (!registered.admitted()) return Response::Cancelled;  // running already: brought forward
  ReportRun run{report, range};
  {
    Window progress(context, progressWindow(run));
    registered.attach(&progress);
    (void)progress.run();
  }
  if (run.outcome == ReportJob::Outcome::NoRecords) sayNothingPrinted(context, report, range);
  if (!run.document) return Response::Cancelled;  // cancelled, or a failure shown
  Window preview(context, previewWindow(run));
  registered.attach(&preview);
  return preview.run();
}

Response ReporteAcreedores(Context& c, Request) { return runReport(c, Report::ReporteAcreedores); }
Response ReporteDeudores(Context& c, Request) { return runReport(c, Report::ReporteDeudores); }
Response ReporteCuentasBancarias(Context& c, Request) { return runReport(c, Report::ReporteCuentasBancarias); }
Response ReporteCatIngresos(Context& c, Request) { return runReport(c, Report::ReporteCatIngresos); }
Response ReporteCatEgresos(Context& c, Request) { return runReport(c, Report::ReporteCatEgresos); }
Response ReporteCXC(Context& c, Request) { return runReport(c, Report::ReporteCXC); }
Response ReporteCuentaporpagar(Context& c, Request) { return runReport(c, Report::ReporteCuentaporpagar); }

WindowDecl filtroOperacionesWindow() {
  return filterWindow("FiltroReporteOperaciones", "Reporte de operaciones", Report::ReporteOperaciones);
}
WindowDecl filtroEgresosWindow() {
  return filterWindow("FiltroReporteEgresos", "Reporte de egresos", Report::ReporteOperacionesEgresos);
}

Response FiltroReporteOperaciones(Context& c, Request r) { return Window(c, filtroOperacionesWindow()).run(r); }
Response FiltroReporteEgresos(Context& c, Request r) { return Window(c, filtroEgresosWindow()).run(r); }

WindowDecl progressWindowDecl() {
  static ReportRun run{Report::ReporteCXC, {}};
  return progressWindow(run);
}

WindowDecl previewWindowDecl() {
  static ReportRun run{Report::ReporteCXC, {}};
  return previewWindow(run);
}

}  // namespace fin::reports
