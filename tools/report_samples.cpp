// SPDX-License-Identifier: GPL-3.0-or-later
// Writes every report over a small demonstration register as a PDF file,
// and pictures of the page view over the operations report, for looking at
// the printed pages without a printer:
//   build/finanzas_report_samples DIRECTORY
// (runs offscreen; `make report-samples` writes build/report-samples). The
// pages are on the user's paper, as the program chooses it (try
// LC_PAPER=es_ES.UTF-8 for A4, es_MX.UTF-8 for Letter). Turn a page into a
// picture with `pdftoppm -png -r 80 -f 1 -l 1 FILE.pdf page`.
#include <QApplication>
#include <QLocale>
#include <QDir>
#include <cstdio>
#include <filesystem>

#include "ui/number_convention.h"
#include "ui/globals.h"
#include "data/access/context.h"
#include "data/rules/demo_register.h"
#include "reports/declarations.h"
#include "reports/page_view.h"
#include "reports/report_job.h"
#include "reports/report_output.h"

using namespace fin;

namespace {

class SilentPresenter : public MessagePresenter {
 public:
  Button present(const MessageBoxSpec& box) override { return box.defaultButton; }
  void endProgram() override {}
};

// The page view at 100 %, two pages to a row at page width, and tiled.
void showPageView(std::shared_ptr<const reports::ReportDocument> doc, const QString& outDir) {
  reports::PageView view;
  view.resize(1100, 800);
  view.setDocument(std::move(doc));
  view.show();
  QCoreApplication::processEvents();
  view.grab().save(outDir + "/PageView-100.png");
  view.setPagesShown(2);
  view.fitPageWidth();
  view.goToPage(2);
  view.grab().save(outDir + "/PageView-two-pages.png");
  view.tile();
  view.grab().save(outDir + "/PageView-tile.png");
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // Amounts as the desktop writes them (LANG=es_ES.UTF-8 gives 1.234,56), as the program does.
  fin::ui::setNumberSeparators(fin::ui::separatorsOf(QLocale::system()));
  const QString outDir = argc > 1 ? argv[1] : "reports";
  QDir().mkpath(outDir);
  const auto dir = std::filesystem::temp_directory_path() / "finanzas-report-samples";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  SilentPresenter presenter;
  Messages messages(presenter);
  Context ctx(dir, messages);
  DemoSize size;
  size.operations = 600;
  size.receivables = 45;
  size.payables = 25;
  size.years = 1;
  if (!generateDemoRegister(ctx, size)) return 1;
  ui::globals().nombre = "Ana María Pérez";
  ui::globals().fecha = *Date::fromYmd(2026, 12, 11);

  const reports::ReportRange year{*Date::fromYmd(2026, 1, 1), *Date::fromYmd(2026, 12, 31)};
  const reports::Paper paper = reports::userPaper();
  std::printf("paper: %.2f x %.2f inches\n", paper.width / 1000.0, paper.height / 1000.0);
  int failures = 0;
  for (reports::Report report : reports::kAllReports) {
    const reports::ReportDecl& decl = reports::declOf(report);
    reports::ReportJob job(ctx, decl, year, paper);
    (void)runToEnd(job);
    const QString name = QString::fromUtf8(decl.procedure.data(), static_cast<qsizetype>(decl.procedure.size()));
    if (job.outcome() != reports::ReportJob::Outcome::Ready) {
      std::fprintf(stderr, "%s: no pages\n", qPrintable(name));
      ++failures;
      continue;
    }
    const Status s = reports::savePdf(*job.document(), outDir + "/" + name + ".pdf");
    if (!s) {
      std::fprintf(stderr, "%s: %s\n", qPrintable(name), s.errorText().c_str());
      ++failures;
      continue;
    }
    std::printf("%s: %d pages\n", qPrintable(name), job.document()->pageCount());
    if (report == reports::Report::ReporteOperaciones) showPageView(job.document(), outDir);
  }
  std::filesystem::remove_all(dir);
  return failures == 0 ? 0 : 1;
}
