// SPDX-License-Identifier: GPL-3.0-or-later
// The reports over the generated register: ReporteCXC over its 100,000
// receivable documents, and the two operation reports over one year
// (about 100,000 operations) and over the whole million.
//
// BM_Reporte*: the whole walk and layout (timer-driven as the windows run
// it), page 1 drawn, and the whole PDF written; the page count, the memory
// the pages hold and the peak resident memory of the run; beside them the
// raw floor measured in the same run: a plain sqlite3 walk of the same rows
// in the same order reading every column.
//
// BM_Preview/<report>: what the user waits for. From the request
// (runReport, as the menu calls it) to the preview window painting page 1,
// beside a floor in the same run: a plain sqlite3 read of the rows page 1
// prints (same order) and a bare window painting page 1's texts, lines and
// boxes. Then the preview is closed (the walk cancelled) and the same
// report's PDF is written by savePdf beside a plain QPdfWriter writing the
// same pages (the same texts at the same places in the same face, as many
// pages), each as a ratio.
//
// Run one report per process for its own peak (VmHWM is reset at the start
// of each benchmark, but memory a former one freed may still be resident):
//   build/bench/bench_reports --benchmark_filter=ReporteCXC
//   build/bench/bench_reports --benchmark_filter=BM_Preview
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QPaintEvent>
#include <QPdfWriter>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <fstream>

#include "ui/globals.h"
#include "bench_register.h"
#include "data/access/context.h"
#include "data/store/store_file.h"
#include "reports/declarations.h"
#include "reports/page_view.h"
#include "reports/render.h"
#include "reports/report_job.h"
#include "reports/report_output.h"
#include "reports/report_windows.h"
#include "ui/job_runner.h"

namespace fin::bench {
namespace {

using reports::Report;

// The peak resident memory since the last reset, in MiB.
double peakResidentMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Seconds of a plain sqlite3 walk of `sql` over `file`, reading every column.
double rawWalkSeconds(const std::filesystem::path& file, const std::string& sql, int64_t& rows) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  Connection::registerCollation(db);
  sqlite3_exec(db, "PRAGMA cache_size = -32768", nullptr, nullptr, nullptr);  // as quick-scan sets
  QElapsedTimer t;
  t.start();
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
  rows = 0;
  int64_t sum = 0;
  const int columns = sqlite3_column_count(st);
  while (sqlite3_step(st) == SQLITE_ROW) {
    ++rows;
    for (int c = 0; c < columns; ++c) {
      if (sqlite3_column_type(st, c) == SQLITE_TEXT) {
        sqlite3_column_text(st, c);
        sum += sqlite3_column_bytes(st, c);
      } else {
        sum += sqlite3_column_int64(st, c);
      }
    }
  }
  benchmark::DoNotOptimize(sum);
  sqlite3_finalize(st);
  const double seconds = t.nsecsElapsed() / 1e9;
  sqlite3_close(db);
  return seconds;
}

struct Scenario {
  Report report;
  reports::ReportRange range;
  const char* table;  // the file of the raw walk
  std::string rawSql;
};

Date yearStart() { return *Date::fromYmd(2026, 1, 1); }
Date yearEnd() { return *Date::fromYmd(2026, 12, 31); }
std::string stored(Date d) { return std::to_string(d.stored()); }

Scenario scenario(Report report, bool wholeRegister) {
  const reports::ReportRange range = wholeRegister ? reports::ReportRange{Date(), *Date::fromYmd(9999, 12, 31)}
                                                   : reports::ReportRange{yearStart(), yearEnd()};
  switch (report) {
    case Report::ReporteCXC: return {report, {}, "kovar04.tps", "SELECT * FROM cxc ORDER BY FECHA, RECNO"};
    case Report::ReporteOperaciones:
      return {report, range, "kovar07.tps",
              "SELECT * FROM Operacio WHERE FECHA <> 0 AND FECHA BETWEEN " + stored(range.initial) + " AND " +
                  stored(range.final) + " ORDER BY FECHA, RECNO"};
    default: return {report, range, "kovar07.tps", "SELECT * FROM Operacio ORDER BY CATEGR, RECNO"};
  }
}

void runScenario(benchmark::State& state, const Scenario& s) {
  const std::filesystem::path dir = registerDir();
  SilentPresenter presenter;
  Messages messages(presenter);
  Context ctx(dir, messages);
  ui::globals().nombre = "Ana María Pérez";
  ui::globals().fecha = *Date::fromYmd(2026, 12, 11);
  const std::filesystem::path pdf = std::filesystem::temp_directory_path() / "finanzas-bench-report.pdf";
  for (auto _ : state) {
    resetPeakResident();
    QElapsedTimer clock;
    clock.start();
    auto job = std::make_shared<reports::ReportJob>(ctx, reports::declOf(s.report), s.range);
    ui::JobRunner runner;  // at the pace of the progress window
    QEventLoop loop;
    runner.start(job, {.slice = reports::ReportJob::kSlice, .period = reports::ReportJob::kTick},
                 [&loop](ui::JobRunner::End) { loop.quit(); });
    loop.exec();
    if (job->outcome() != reports::ReportJob::Outcome::Ready) {
      state.SkipWithError("the report printed nothing");
      return;
    }
    const auto doc = job->document();
    QImage page(850, 1100, QImage::Format_RGB32);  // page 1 at 100 % on a 100 dpi screen
    page.fill(Qt::white);
    {
      QPainter painter(&page);
      reports::paintPage(painter, *doc, 0, 100);
    }
    const double firstPage = clock.nsecsElapsed() / 1e9;
    clock.restart();
    if (!reports::savePdf(*doc, QString::fromStdString(pdf.string()))) state.SkipWithError("the PDF failed");
    const double pdfSeconds = clock.nsecsElapsed() / 1e9;
    const double peak = peakResidentMiB();
    int64_t rawRows = 0;
    const double raw = rawWalkSeconds(dir / s.table, s.rawSql, rawRows);

    state.counters["walk_s"] = firstPage;
    state.counters["pdf_s"] = pdfSeconds;
    state.counters["raw_walk_s"] = raw;
    state.counters["walk_x_raw"] = firstPage / raw;
    state.counters["pdf_x_raw"] = pdfSeconds / raw;
    state.counters["pages"] = doc->pageCount();
    state.counters["rows_walked_raw"] = static_cast<double>(rawRows);
    state.counters["pages_MiB"] = doc->storedBytes() / 1048576.0;
    state.counters["peak_MiB"] = peak;
    state.counters["pdf_MiB"] = std::filesystem::file_size(pdf) / 1048576.0;
  }
  std::filesystem::remove(pdf);
}

void BM_ReporteCXC(benchmark::State& state) { runScenario(state, scenario(Report::ReporteCXC, false)); }
BENCHMARK(BM_ReporteCXC)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_ReporteOperaciones(benchmark::State& state) {
  runScenario(state, scenario(Report::ReporteOperaciones, state.range(0) == 1));
}
BENCHMARK(BM_ReporteOperaciones)->ArgName("whole")->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_ReporteOperacionesEgresos(benchmark::State& state) {
  runScenario(state, scenario(Report::ReporteOperacionesEgresos, state.range(0) == 1));
}
BENCHMARK(BM_ReporteOperacionesEgresos)
    ->ArgName("whole")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

// --- what the user waits for: the preview at page 1, and the PDF ---

// A data directory of its own over the register's files (symbolic links),
// so that the preview's kovar.INI is written there and not into the register.
std::filesystem::path previewDir(const std::filesystem::path& source) {
  const auto dir = std::filesystem::temp_directory_path() / "finanzas-bench-preview";
  std::filesystem::create_directories(dir);
  for (const auto& entry : std::filesystem::directory_iterator(source)) {
    const auto name = entry.path().filename().string();
    if (!entry.is_regular_file() || name == "kovar.INI" || name.find('-') != std::string::npos) continue;
    const auto link = dir / name;
    if (!std::filesystem::exists(link)) std::filesystem::create_symlink(entry.path(), link);
  }
  return dir;
}

// Times from its start to the first paint of the preview's pages that drew
// page 1, measured once that paint has returned; then closes the preview.
class FirstPageWatch : public QObject {
 public:
  FirstPageWatch() {
    qApp->installEventFilter(this);
    clock.start();
  }
  ~FirstPageWatch() override { qApp->removeEventFilter(this); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (inner_ || seconds >= 0 || event->type() != QEvent::Paint) return false;
    auto* view = qobject_cast<reports::PageView*>(watched->parent());
    if (!view || watched != view->viewport()) return false;
    inner_ = true;  // the view paints now, inside this call
    QCoreApplication::sendEvent(watched, event);
    inner_ = false;
    const auto& drawn = view->pagesDrawn();
    if (std::find(drawn.begin(), drawn.end(), 0) == drawn.end()) return true;
    seconds = clock.nsecsElapsed() / 1e9;
    preview = view->window();
    viewSize = view->viewport()->size();
    pagesAtShow = view->pageCount();
    completeAtShow = view->document()->complete();
    QTimer::singleShot(0, preview, [this] { onShown(preview); });
    return true;
  }

  QElapsedTimer clock;
  double seconds = -1;
  QWidget* preview = nullptr;
  QSize viewSize;
  int pagesAtShow = 0;
  bool completeAtShow = false;
  std::function<void(QWidget*)> onShown;

 private:
  bool inner_ = false;
};

// A bare window that paints given items of a page, as the floor of the preview.
class BarePage : public QWidget {
 public:
  BarePage(const std::vector<reports::DrawnItem>& items, QFont font, double scale)
      : items_(items), font_(std::move(font)), scale_(scale) {}
  bool painted = false;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.scale(scale_, scale_);
    painter.setFont(font_);
    drawItems(painter, items_);
    painted = true;
  }

 public:
  // The items as any writer draws them: texts in their boxes, lines, boxes.
  static void drawItems(QPainter& painter, const std::vector<reports::DrawnItem>& items) {
    for (const reports::DrawnItem& item : items) {
      const QRectF box(item.x, item.y, item.width, item.height);
      switch (item.kind) {
        case reports::DrawnItem::Kind::Text: {
          const int align = item.align == reports::Align::Right    ? Qt::AlignRight
                            : item.align == reports::Align::Center ? Qt::AlignHCenter
                                                                   : Qt::AlignLeft;
          painter.drawText(box, align | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip,
                           QString::fromStdString(item.text));
          break;
        }
        case reports::DrawnItem::Kind::Box: painter.drawRect(box); break;
        case reports::DrawnItem::Kind::Line:
          painter.drawLine(QPointF(item.x, item.y), QPointF(item.x + item.width, item.y + item.height));
          break;
      }
    }
  }

 private:
  std::vector<reports::DrawnItem> items_;
  QFont font_;
  double scale_;
};

// The floor of the preview: the rows page 1 prints read with plain sqlite3,
// then a bare window of the preview's size painting page 1.
double previewFloorSeconds(const std::filesystem::path& file, const std::string& sql, int rows,
                           const reports::ReportDocument& doc, QSize size) {
  const std::vector<reports::DrawnItem> items = doc.items(0);
  QElapsedTimer t;
  t.start();
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  Connection::registerCollation(db);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, (sql + " LIMIT " + std::to_string(rows)).c_str(), -1, &st, nullptr);
  int64_t sum = 0;
  const int columns = sqlite3_column_count(st);
  while (sqlite3_step(st) == SQLITE_ROW)
    for (int c = 0; c < columns; ++c) sum += sqlite3_column_bytes(st, c);
  benchmark::DoNotOptimize(sum);
  sqlite3_finalize(st);
  sqlite3_close(db);
  BarePage page(items, reports::reportFont(doc.plan().fontSize()), 96 / 1000.0);
  page.resize(size);
  page.show();
  while (!page.painted) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return t.nsecsElapsed() / 1e9;
}

// The floor of the PDF: a plain QPdfWriter writing the same pages, the same
// texts at the same places in the same face.
double pdfFloorSeconds(const reports::ReportDocument& doc, const QString& path) {
  QElapsedTimer t;
  t.start();
  QPdfWriter writer(path);
  writer.setPageSize(QPageSize(QSizeF(doc.paper().width / 1000.0, doc.paper().height / 1000.0), QPageSize::Inch));
  writer.setPageMargins(QMarginsF(0, 0, 0, 0));
  writer.setResolution(1200);
  QPainter painter(&writer);
  painter.scale(1.2 * doc.paper().scale(), 1.2 * doc.paper().scale());
  painter.setFont(reports::reportFont(doc.plan().fontSize()));
  for (int i = 0; i < doc.pageCount(); ++i) {
    if (i > 0) writer.newPage();
    BarePage::drawItems(painter, doc.items(i));
  }
  painter.end();
  return t.nsecsElapsed() / 1e9;
}

// Rows of page 1 that are detail bands.
int detailsOnFirstPage(const reports::ReportDocument& doc) {
  int n = 0;
  for (const auto& band : doc.bandValues(0)) n += band.band == reports::BandKind::Detail;
  return n;
}

void runPreview(benchmark::State& state, const Scenario& s) {
  const std::filesystem::path source = registerDir();
  const std::filesystem::path dir = previewDir(source);
  SilentPresenter presenter;
  Messages messages(presenter);
  Context ctx(dir, messages);
  ui::globals().nombre = "Ana María Pérez";
  ui::globals().fecha = *Date::fromYmd(2026, 12, 11);
  const QString pdf = QString::fromStdString((std::filesystem::temp_directory_path() / "finanzas-bench-report.pdf").string());
  const QString floorPdf =
      QString::fromStdString((std::filesystem::temp_directory_path() / "finanzas-bench-floor.pdf").string());
  for (auto _ : state) {
    FirstPageWatch watch;
    watch.onShown = [](QWidget* preview) { preview->close(); };
    (void)reports::runReport(ctx, s.report, s.range);
    if (watch.seconds < 0) {
      state.SkipWithError("no preview");
      return;
    }
    // The whole report for the PDF, laid out apart from the clock (the preview's walk was cancelled).
    auto job = std::make_shared<reports::ReportJob>(ctx, reports::declOf(s.report), s.range, reports::userPaper());
    runToEnd(*job);
    const auto doc = job->document();
    if (!doc) {
      state.SkipWithError("the report printed nothing");
      return;
    }
    const double floor = previewFloorSeconds(source / s.table, s.rawSql, detailsOnFirstPage(*doc), *doc, watch.viewSize);
    QElapsedTimer clock;
    clock.start();
    if (!reports::savePdf(*doc, pdf)) state.SkipWithError("the PDF failed");
    const double pdfSeconds = clock.nsecsElapsed() / 1e9;
    const double pdfFloor = pdfFloorSeconds(*doc, floorPdf);

    state.counters["preview_s"] = watch.seconds;
    state.counters["preview_floor_s"] = floor;
    state.counters["preview_x_floor"] = watch.seconds / floor;
    state.counters["pages_at_show"] = watch.pagesAtShow;
    state.counters["complete_at_show"] = watch.completeAtShow;
    state.counters["pages"] = doc->pageCount();
    state.counters["pdf_s"] = pdfSeconds;
    state.counters["pdf_floor_s"] = pdfFloor;
    state.counters["pdf_x_floor"] = pdfSeconds / pdfFloor;
  }
  std::filesystem::remove(pdf.toStdString());
  std::filesystem::remove(floorPdf.toStdString());
}

// 0: ReporteCXC over 100,000 documents; 1: ReporteOperaciones over the whole register. (The expenses
// report is left out: its floor would have to skip the incomes the way the walk does to be a floor.)
void BM_Preview(benchmark::State& state) {
  runPreview(state, state.range(0) == 0 ? scenario(Report::ReporteCXC, false)
                                        : scenario(Report::ReporteOperaciones, true));
}
BENCHMARK(BM_Preview)->ArgName("report")->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
}  // namespace fin::bench
