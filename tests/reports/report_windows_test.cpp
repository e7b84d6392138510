// SPDX-License-Identifier: GPL-3.0-or-later
// The report windows driven as a user would, offscreen: the progress window
// and its "Cancelar", message 25 for an empty table, the preview's menus and
// commands (save as PDF, print through the print dialog), its geometry kept
// in kovar.INI, the range window of the operation reports, one report at a time.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <algorithm>
#include <fstream>
#include <sqlite3.h>

#include "ui/globals.h"
#include "data/schema/tables.h"
#include "reports/page_view.h"
#include "reports/pdf_reader.h"
#include "reports/report_windows.h"
#include "support/gui_fixture.h"
#include "support/raw_db.h"
#include "support/scoped_env.h"
#include "ui/job_runner.h"
#include "ui/platform.h"
#include "ui/window_registry.h"

namespace fin::reports {
namespace {

using namespace fin::ui;

class SavePath : public SaveChooser {
 public:
  std::optional<QString> chooseSavePath(QWidget*, const QString&, const QString&, const QString& offered) override {
    proposed = offered;
    return path;
  }
  std::optional<QString> path;
  QString proposed;
};

// The print dialog as the user would leave it: printing to a PDF file, maybe a range of pages.
class PrintToFile : public PrintChooser {
 public:
  bool choose(QWidget*, QPrinter& printer, const QString& title, bool askPages) override {
    titles << title;
    asked = askPages;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(output);
    if (askPages) {
      printer.setPrintRange(QPrinter::PageRange);
      printer.setFromTo(2, 2);
    }
    return true;
  }
  std::optional<QPageSize> defaultPaper() override { return paper; }
  QString output;
  QStringList titles;
  bool asked = false;
  std::optional<QPageSize> paper = QPageSize(QPageSize::Letter);  // a default printer with Letter paper
};

class ReportWindows : public test::GuiFixture {
 protected:
  void SetUp() override {
    save.path = QString::fromStdString((dir.path() / "cuentas.pdf").string());
    print.output = QString::fromStdString((dir.path() / "impreso.pdf").string());
    setPlatform({nullptr, nullptr, &print, &save});
  }
  void addDocuments(int n) {
    TablesInUse open(ctx, {TableId::cxc});
    FileAccess& f = ctx.file(TableId::cxc);
    ASSERT_TRUE(f.beginBatch());
    for (int i = 1; i <= n; ++i) {
      Record& r = f.buffer();
      r.clear();
      ASSERT_TRUE(r.setText(cxc::REFERENCIA, "FC-" + std::to_string(i)));
      r.setDate(cxc::FECHA, *Date::fromYmd(2026, 1 + i % 12, 1 + i % 28));
      ASSERT_TRUE(r.setDecimal(cxc::IMPORTE, 1000 * i));
      ASSERT_TRUE(f.insert());
    }
    ASSERT_TRUE(f.commitBatch());
  }
  // Waits for the preview (after the progress window) until `ready` holds
  // of it, acts on it, then closes it.
  static void whenPreviewIs(std::function<bool(QWidget*)> ready, std::function<void(QWidget*)> act,
                            int tries = 1000) {
    QTimer::singleShot(10, [ready, act, tries] {
      QWidget* w = QApplication::activeModalWidget();
      if (!w || w->objectName() != "VistaPrevia" || !ready(w)) {
        if (tries > 0) whenPreviewIs(ready, act, tries - 1);
        else ADD_FAILURE() << "no preview";
        return;
      }
      act(w);
      w->close();
    });
  }
  // The same once its whole report is there (its pages may still be arriving when it opens).
  static void whenPreview(std::function<void(QWidget*)> act) {
    whenPreviewIs([](QWidget* w) { return w->findChild<QAction*>("?PRINT")->isEnabled(); }, std::move(act));
  }
  static QAction* command(QWidget* preview, const char* name) {
    auto* a = preview->findChild<QAction*>(name);
    EXPECT_NE(a, nullptr) << name;
    return a;
  }

  SavePath save;
  PrintToFile print;
};

TEST_F(ReportWindows, TheProgressWindowLeadsToThePreviewWithItsMenus) {
  addDocuments(120);
  whenPreview([&](QWidget* preview) {
    EXPECT_EQ(preview->windowTitle(), "Vista previa");
    auto* view = child<PageView>(preview, "?PREVIEW");
    EXPECT_EQ(view->zoomPercent(), 100);
    ASSERT_GT(view->pageCount(), 2);
    EXPECT_EQ(child<QLabel>(preview, "?PAGINA")->text(), "Página 1 de " + QString::number(view->pageCount()));
    QStringList menus;
    for (QAction* m : child<QMenuBar>(preview, "?MENUBAR")->actions()) menus << m->text();
    EXPECT_EQ(menus, (QStringList{"&Archivo", "&Ver", "&Zoom"}));
    EXPECT_EQ(command(preview, "?PRINTPAGES")->text(), "Im&primir paginas...");
    EXPECT_EQ(command(preview, "?PRINTPAGES")->toolTip(), "Elija las paginas a imprimir");
    EXPECT_EQ(command(preview, "?ZOOM:TILE")->toolTip(), "Zoom: Organizar Páginas (Tile)");
    EXPECT_EQ(command(preview, "?ZOOM:50")->toolTip(), "Zoom: 50%");
    command(preview, "?NEXT")->trigger();
    EXPECT_EQ(child<QLabel>(preview, "?PAGINA")->text(), "Página 2 de " + QString::number(view->pageCount()));
    command(preview, "?ZOOM:200")->trigger();
    EXPECT_EQ(view->zoomPercent(), 200);

    command(preview, "?SAVEAS")->trigger();
    EXPECT_GT(std::filesystem::file_size(dir.path() / "cuentas.pdf"), 1000u);
    command(preview, "?PRINTPAGES")->trigger();
    EXPECT_TRUE(print.asked);
    EXPECT_EQ(print.titles.back(), "Paginas a imprimir");
    EXPECT_GT(std::filesystem::file_size(dir.path() / "impreso.pdf"), 1000u);
    EXPECT_TRUE(presenter.boxes.empty()) << "nothing went wrong";
  });
  EXPECT_EQ(ReporteCXC(ctx), Response::Completed);
  QSettings ini(QString::fromStdString((dir.path() / "kovar.INI").string()), QSettings::IniFormat);
  EXPECT_FALSE(ini.value("VistaPrevia/Geometria").toByteArray().isEmpty()) << "the preview's place is kept";
}

TEST_F(ReportWindows, TheReportTakesThePrintersPaperAndIsSavedUnderItsTitleInTheDocumentsFolder) {
  addDocuments(30);
  // The desktop names the user's documents folder in user-dirs.dirs.
  const auto documents = dir.path() / "Documentos";
  const auto config = dir.path() / "config";
  std::filesystem::create_directories(documents);
  std::filesystem::create_directories(config);
  std::ofstream(config / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"" << documents.string() << "\"\n";
  test::ScopedEnv configHome("XDG_CONFIG_HOME", QByteArray::fromStdString(config.string()));
  print.paper = QPageSize(QPageSize::A4);
  whenPreview([&](QWidget* preview) {
    EXPECT_EQ(child<PageView>(preview, "?PREVIEW")->document()->paper(), kA4);
    command(preview, "?SAVEAS")->trigger();
    command(preview, "?PRINT")->trigger();
  });
  EXPECT_EQ(ReporteCXC(ctx), Response::Completed);
  EXPECT_EQ(save.proposed.toStdString(), (documents / "Cuentas por cobrar.pdf").string());
  const std::string saved = test::pdfInfo(dir.path() / "cuentas.pdf");
  EXPECT_NE(saved.find("Title:           Cuentas por cobrar\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("595 x 842 pts (A4)"), std::string::npos) << saved;
  const std::string printed = test::pdfInfo(dir.path() / "impreso.pdf");
  EXPECT_NE(printed.find("595 x 842 pts (A4)"), std::string::npos) << printed;
}

TEST_F(ReportWindows, CancelShowsNoPreviewAndAnEmptyTableShowsMessage25) {
  addDocuments(300);
  // "Cancelar" is pressed at the walk's first report of progress, before it can end.
  class CancelOnShow : public QObject {
   public:
    bool eventFilter(QObject* watched, QEvent* event) override {
      auto* w = qobject_cast<QWidget*>(watched);
      if (event->type() != QEvent::Show || !w || w->objectName() != "Imprimiendo") return false;
      EXPECT_EQ(w->windowTitle(), "Imprimiendo...");
      EXPECT_EQ(w->findChild<QLabel*>("?PROGRESS:USERSTRING")->text(), "");
      connect(w->findChild<ui::JobRunner*>(), &ui::JobRunner::stepped, w->findChild<QPushButton*>("?PROGRESS:CANCEL"),
              &QPushButton::click);
      return false;
    }
  } cancelOnShow;
  qApp->installEventFilter(&cancelOnShow);
  EXPECT_EQ(ReporteCXC(ctx), Response::Cancelled);
  qApp->removeEventFilter(&cancelOnShow);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no preview";
  EXPECT_TRUE(presenter.boxes.empty());

  EXPECT_EQ(ReporteDeudores(ctx), Response::Cancelled);
  EXPECT_EQ(presenter.numbers(), std::vector<uint16_t>{msg::NoRecords});
}

TEST_F(ReportWindows, TheRangeWindowRunsItsReportWithTheDatesTyped) {
  {
    TablesInUse open(ctx, {TableId::Operacio});
    FileAccess& f = ctx.file(TableId::Operacio);
    for (int day : {5, 20}) {
      ASSERT_TRUE(f.prime());
      f.buffer().setDate(ope::FECHA, *Date::fromYmd(2026, 3, day));
      ASSERT_TRUE(f.buffer().setDecimal(ope::INGRESO, 100));
      ASSERT_TRUE(f.insert());
    }
  }
  int pages = 0;
  test::whenModal([&](QWidget* filter) {
    EXPECT_EQ(filter->windowTitle(), "Reporte de operaciones");
    EXPECT_EQ(child<QLineEdit>(filter, "?INICIAL")->text(), "") << "dates start blank";
    QTest::keyClicks(child<QLineEdit>(filter, "?INICIAL"), "01/03/2026");
    QTest::keyClicks(child<QLineEdit>(filter, "?FINAL"), "10/03/2026");
    whenPreview([&](QWidget* preview) { pages = child<PageView>(preview, "?PREVIEW")->pageCount(); });
    child<QPushButton>(filter, "?OK")->click();
  });
  EXPECT_EQ(FiltroReporteOperaciones(ctx), Response::Completed);
  EXPECT_EQ(pages, 1);

  // A range that selects nothing: message 25, no preview.
  test::whenModal([&](QWidget* filter) {
    QTest::keyClicks(child<QLineEdit>(filter, "?INICIAL"), "01/01/2020");
    QTest::keyClicks(child<QLineEdit>(filter, "?FINAL"), "31/01/2020");
    child<QPushButton>(filter, "?OK")->click();
  });
  EXPECT_EQ(FiltroReporteOperaciones(ctx), Response::Completed);
  EXPECT_EQ(presenter.numbers(), std::vector<uint16_t>{msg::NoRecords});
}

// A blank date is day 0: with the final date blank the range ends before
// every dated operation, and the box says so instead of "no records".
TEST_F(ReportWindows, ARangeLeftBlankSaysWhatItSelects) {
  {
    TablesInUse open(ctx, {TableId::Operacio});
    FileAccess& f = ctx.file(TableId::Operacio);
    for (int day : {0, 5, 20}) {  // one expense saved without a date
      ASSERT_TRUE(f.prime());
      f.buffer().setDate(ope::FECHA, day ? *Date::fromYmd(2026, 3, day) : Date());
      ASSERT_TRUE(f.buffer().setText(ope::TIPO, "EGRESO"));
      ASSERT_TRUE(f.buffer().setDecimal(ope::EGRESO, 100));
      ASSERT_TRUE(f.insert());
    }
  }
  struct Case {
    Response (*filter)(Context&, Request);
    const char* inicial;
    const char* final;
    bool preview;
    std::string says;  // part of the box's text; empty for message 25 or none
  };
  const std::vector<Case> cases = {
      {FiltroReporteOperaciones, "", "", false,
       "Las fechas inicial y final están en blanco. Una fecha en blanco cuenta como el día 0, así que el reporte "
       "abarca solo el día 0: las operaciones guardadas sin fecha, y no hay ninguna que imprimir."},
      {FiltroReporteOperaciones, "01/03/2026", "", false,
       "La fecha final está en blanco. Una fecha en blanco cuenta como el día 0, así que ninguna operación queda "
       "entre el 01/03/2026 y el día 0."},
      {FiltroReporteEgresos, "", "", true, ""},                   // the expense without a date is printed
      {FiltroReporteOperaciones, "", "01/01/2026", false, ""},    // a blank start is not why: message 25
  };
  for (const Case& c : cases) {
    presenter.clear();
    bool previewed = false;
    test::whenModal([&](QWidget* filter) {
      QTest::keyClicks(child<QLineEdit>(filter, "?INICIAL"), c.inicial);
      QTest::keyClicks(child<QLineEdit>(filter, "?FINAL"), c.final);
      if (c.preview) whenPreview([&](QWidget*) { previewed = true; });
      child<QPushButton>(filter, "?OK")->click();
    });
    EXPECT_EQ(c.filter(ctx, Request::None), Response::Completed);
    const std::string which = std::string("\"") + c.inicial + "\" to \"" + c.final + "\"";
    EXPECT_EQ(previewed, c.preview) << which;
    if (c.preview) {
      EXPECT_TRUE(presenter.boxes.empty()) << which;
    } else if (c.says.empty()) {
      EXPECT_EQ(presenter.numbers(), std::vector<uint16_t>{msg::NoRecords}) << which;
    } else {
      ASSERT_EQ(presenter.boxes.size(), 1u) << which;
      EXPECT_EQ(presenter.boxes[0].title, "No hay Registros");
      EXPECT_EQ(presenter.boxes[0].text.rfind(c.says, 0), 0u) << presenter.boxes[0].text;
    }
  }
}

TEST_F(ReportWindows, AReportRunsOnceAtATime) {
  RegisteredWindow running("ReporteCXC");
  ASSERT_TRUE(running.admitted());
  EXPECT_EQ(ReporteCXC(ctx), Response::Cancelled) << "the running one is brought forward instead";
  EXPECT_TRUE(presenter.boxes.empty());
}

// Runs `atShow` on the preview as it is shown, before any event turns.
class AtPreviewShow : public QObject {
 public:
  explicit AtPreviewShow(std::function<void(QWidget*)> atShow) : atShow_(std::move(atShow)) {
    qApp->installEventFilter(this);
  }
  ~AtPreviewShow() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* w = qobject_cast<QWidget*>(watched);
    if (event->type() == QEvent::Show && w && w->objectName() == "VistaPrevia") atShow_(w);
    return false;
  }

 private:
  std::function<void(QWidget*)> atShow_;
};

// Whether the entries that print and save are enabled.
std::vector<bool> outputEnabled(QWidget* preview) {
  std::vector<bool> out;
  for (const char* name : {"?PRINTPAGES", "?PRINT", "?SAVEAS"}) out.push_back(preview->findChild<QAction*>(name)->isEnabled());
  return out;
}

const std::vector<bool> kNone{false, false, false};
const std::vector<bool> kAll{true, true, true};

// The preview opens as soon as page 1 is laid out: printing and saving wait
// (and say so) while the pages and their count keep arriving; then the
// whole report is there, and it prints and saves.
TEST_F(ReportWindows, ThePreviewOpensAtPageOneAndTheRestOfThePagesArriveWhileItShows) {
  addDocuments(3000);
  bool shown = false;
  AtPreviewShow atShow([&](QWidget* preview) {
    shown = true;
    auto* view = child<PageView>(preview, "?PREVIEW");
    EXPECT_EQ(view->pageCount(), 1);
    EXPECT_FALSE(view->document()->complete());
    EXPECT_EQ(child<QLabel>(preview, "?PAGINA")->text(), "Página 1 de 1");
    EXPECT_EQ(outputEnabled(preview), kNone);
    EXPECT_EQ(child<QLabel>(preview, "?ESTADO")->text(),
              "Imprimiendo... Imprimir y Salvar como, cuando el reporte esté completo.");
    EXPECT_FALSE(child<QProgressBar>(preview, "?PROGRESO")->isHidden());
    EXPECT_TRUE(child<QLabel>(preview, "?PORCENTAJE")->text().endsWith("% completado"));
  });
  std::vector<int> counts;
  whenPreviewIs(
      [&](QWidget* preview) {
        const int n = child<PageView>(preview, "?PREVIEW")->pageCount();
        if (counts.empty() || counts.back() != n) counts.push_back(n);
        return outputEnabled(preview) == kAll;
      },
      [&](QWidget* preview) {
        auto* view = child<PageView>(preview, "?PREVIEW");
        EXPECT_TRUE(view->document()->complete());
        EXPECT_GT(view->pageCount(), 50);
        EXPECT_EQ(child<QLabel>(preview, "?PAGINA")->text(), "Página 1 de " + QString::number(view->pageCount()));
        EXPECT_EQ(child<QLabel>(preview, "?ESTADO")->text(), "");
        EXPECT_TRUE(child<QProgressBar>(preview, "?PROGRESO")->isHidden());
        command(preview, "?SAVEAS")->trigger();
        EXPECT_GT(std::filesystem::file_size(dir.path() / "cuentas.pdf"), 1000u);
      });
  EXPECT_EQ(ReporteCXC(ctx), Response::Completed);
  EXPECT_TRUE(shown);
  EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end())) << "the page count only grows";
  EXPECT_TRUE(presenter.boxes.empty());
}

// Descriptors of this process open on `file`.
int descriptorsOn(const std::filesystem::path& file) {
  int n = 0;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    n += std::filesystem::read_symlink(fd.path(), ec) == file;
  }
  return n;
}

// Closing the preview while its walk goes on cancels the walk: the tables
// are closed, no statement keeps the file open, quick-scan is off again.
TEST_F(ReportWindows, ClosingThePreviewMidWalkCancelsTheWalkAndLetsTheTablesGo) {
  addDocuments(60000);  // several slices of the walk after page 1
  bool closedMidWalk = false;
  AtPreviewShow atShow([&](QWidget* preview) {
    QObject::connect(preview->findChild<ui::JobRunner*>(), &ui::JobRunner::stepped, preview, [&, preview](const Step& s) {
      if (closedMidWalk || !s.running()) return;
      closedMidWalk = true;
      EXPECT_GT(descriptorsOn(dir.path() / "kovar04.tps"), 0);
      preview->close();
    });
  });
  EXPECT_EQ(ReporteCXC(ctx), Response::Completed);
  ASSERT_TRUE(closedMidWalk) << "the walk ended before the preview could be closed";
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  FileAccess& f = ctx.file(TableId::cxc);
  EXPECT_EQ(f.useCount(), 0);
  EXPECT_FALSE(f.isPhysicallyOpen());
  EXPECT_FALSE(f.quickScanOn());
  EXPECT_EQ(descriptorsOn(dir.path() / "kovar04.tps"), 0);
  EXPECT_TRUE(presenter.boxes.empty());
}

// A read that fails after the preview opened is shown through the message
// table, and the preview says its report is incomplete: it is not printed
// or saved, and the pages before the failure stay to be read.
TEST_F(ReportWindows, AFailureAfterThePreviewOpenedLeavesItSayingTheReportIsIncomplete) {
  addDocuments(3000);
  {
    test::RawDb raw(dir.path() / "kovar04.tps");
    ASSERT_EQ(raw.exec("PRAGMA ignore_check_constraints = ON"), SQLITE_OK);
    ASSERT_EQ(raw.exec("UPDATE cxc SET CONCEPTO = '" + std::string(300, 'x') + "' WHERE rowid = 2500"), SQLITE_OK);
  }
  const QString incomplete =
      "El reporte está incompleto: no se pudieron leer todos los registros. No se puede imprimir ni salvar.";
  whenPreviewIs([&](QWidget* preview) { return child<QLabel>(preview, "?ESTADO")->text() == incomplete; },
                [&](QWidget* preview) {
                  auto* view = child<PageView>(preview, "?PREVIEW");
                  EXPECT_FALSE(view->document()->complete());
                  EXPECT_GT(view->pageCount(), 1);
                  EXPECT_EQ(child<QLabel>(preview, "?PAGINA")->text(),
                            "Página 1 de " + QString::number(view->pageCount()));
                  EXPECT_EQ(outputEnabled(preview), kNone);
                  EXPECT_TRUE(child<QProgressBar>(preview, "?PROGRESO")->isHidden());
                  command(preview, "?NEXT")->trigger();
                  EXPECT_EQ(view->currentPage(), 1);
                });
  EXPECT_EQ(ReporteCXC(ctx), Response::Completed);
  EXPECT_EQ(presenter.numbers(), std::vector<uint16_t>{1});
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "cuentas.pdf"));
  EXPECT_EQ(ctx.file(TableId::cxc).useCount(), 0);
}

}  // namespace
}  // namespace fin::reports
