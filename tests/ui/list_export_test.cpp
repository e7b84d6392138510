// SPDX-License-Identifier: GPL-3.0-or-later
// Lists go out to a spreadsheet: "Exportar..." and Ctrl+E write the rows of
// the view as the list shows them (its order, its search filter, its
// columns under their headers) to a CSV file, through the window
// "Exportando..."; a file that cannot be written is told and never left
// half written; a cancelled export leaves nothing.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <fstream>
#include <iterator>

#include "data/schema/tables.h"
#include "data/access/view.h"
#include "receivables/cxc.h"
#include "support/files.h"
#include "support/gui_fixture.h"
#include "support/number_convention.h"
#include "support/save_path.h"
#include "ui/csv_export.h"
#include "ui/export_rows.h"
#include "ui/picture.h"

namespace fin {
namespace {

using namespace fin::ui;

using test::contents;
using test::filesIn;

Date ymd(int y, int m, int d) { return *Date::fromYmd(y, m, d); }

class ListExport : public test::GuiFixture {
 protected:
  void SetUp() override { setPlatform({.saveChooser = &save}); }  // the fixture puts the dialog back

  void addDocument(const char* ref, const char* debtor, Date fecha, Date vencimiento, const char* concepto,
                   int64_t importe, int64_t abonos) {
    TablesInUse t(ctx, {TableId::cxc});
    Record& r = ctx.file(TableId::cxc).buffer();
    r.clear();
    ASSERT_TRUE(r.setText(cxc::REFERENCIA, ref));
    ASSERT_TRUE(r.setText(cxc::DEUDOR, debtor));
    r.setDate(cxc::FECHA, fecha);
    r.setDate(cxc::VENCIMIENTO, vencimiento);
    ASSERT_TRUE(r.setText(cxc::CONCEPTO, concepto));
    ASSERT_TRUE(r.setDecimal(cxc::IMPORTE, importe));
    ASSERT_TRUE(r.setDecimal(cxc::ABONOS, abonos));
    ASSERT_TRUE(ctx.file(TableId::cxc).insert());
  }
  // Documents enough for several batches of rows.
  void addDocuments(int n) {
    TablesInUse t(ctx, {TableId::cxc});
    FileAccess& f = ctx.file(TableId::cxc);
    ASSERT_TRUE(f.beginBatch());
    for (int i = 0; i < n; ++i) {
      f.buffer().clear();
      ASSERT_TRUE(f.buffer().setText(cxc::REFERENCIA, "R-" + std::to_string(100000 + i)));
      ASSERT_TRUE(f.buffer().setText(cxc::DEUDOR, "Cliente " + std::to_string(i % 7)));
      ASSERT_TRUE(f.buffer().setDecimal(cxc::IMPORTE, 100 * i));
      ASSERT_TRUE(f.insert());
    }
    ASSERT_TRUE(f.commitBatch());
  }

  // The filter Ctrl+T sets: the debtor matching `name`.
  static void filterByDebtor(ListWindow* w, const char* name) {
    test::whenModal([&](QWidget* find) {
      auto* fields = child<QComboBox>(find, "?SEARCHFIELDS");
      fields->setCurrentIndex(fields->findText("Deudor"));
      QTest::keyClicks(child<QLineEdit>(find, "?SEARCHVALUE"), name);
      child<QPushButton>(find, "?FINDNEXT")->click();
    });
    QTest::keyClick(child<QTableView>(w, "?BROWSE:1"), Qt::Key_T, Qt::ControlModifier);
  }

  void withReceivables(const std::function<void(ListWindow*)>& act) {
    withList([&] { receivables::Browsecxc(ctx, Request::None); }, act);
  }

  // The rows of the cxc view by reference, with the list's columns, as an export writes them.
  std::unique_ptr<ExportRows> receivableRows(View& view) {
    std::vector<ExportColumn> columns;
    columns.push_back({"Referencia", ValueSource::of(cxc::REFERENCIA), Picture::text(20)});
    columns.push_back({"Importe", ValueSource::of(cxc::IMPORTE), *Picture::parse("@n12.2")});
    EXPECT_TRUE(view.reload());
    return std::make_unique<ViewRows>(view, std::move(columns));
  }

  test::SavePath save;
};

TEST_F(ListExport, AFilteredListGoesOutInItsOrderWithItsColumnsAndHeaders) {
  addDocument("F-3", "Alfa", ymd(2026, 3, 1), ymd(2026, 4, 1), "Renta; local \"centro\"", 150000, 200000);
  addDocument("F-1", "alfa", ymd(2026, 1, 15), Date(), "Café con leche", 12345, 0);
  addDocument("F-2", "Beta", ymd(2026, 2, 1), Date(), "No va", 5000, 0);
  addDocument("F-4", "ALFA", Date(), ymd(2026, 5, 31), "Sin fecha", 99, 100);
  const test::NumberConvention spain(kCommaDecimals);
  const auto file = dir / "cuentas.csv";
  save.path = QString::fromStdString(file.string());
  withReceivables([&](ListWindow* w) {
    child<QTabBar>(w, "?CURRENTTAB")->setCurrentIndex(2);  // by date: a blank date first
    filterByDebtor(w, "alfa");
    QTest::keyClick(child<QTableView>(w, "?BROWSE:1"), Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(save.asked, "Exportar");
    EXPECT_TRUE(save.offered.endsWith("/Cuentas por cobrar.csv")) << save.offered.toStdString();
    EXPECT_EQ(w->findChild<QStatusBar*>()->currentMessage(), "Se exportaron 3 filas a cuentas.csv");
  });
  EXPECT_EQ(contents(file),
            "\xEF\xBB\xBF"
            "Referencia;Deudor;Fecha;Vencimiento;No Factura;Concepto;Importe;Abonos;Saldo\r\n"
            "F-4;ALFA;;31/05/2026;;Sin fecha;0,99;1,00;-0,01\r\n"
            "F-1;alfa;15/01/2026;;;Café con leche;123,45;0,00;123,45\r\n"
            "F-3;Alfa;01/03/2026;01/04/2026;;\"Renta; local \"\"centro\"\"\";1500,00;2000,00;-500,00\r\n");
  for (const std::string& name : filesIn(dir.path()))
    EXPECT_NE(name.rfind(".cuentas.csv", 0), 0u) << "a temporary file was left: " << name;
  EXPECT_TRUE(presenter.boxes.empty());
}

TEST_F(ListExport, TheContextMenuOffersTheExportWithItsShortcut) {
  addDocument("A-1", "Alfa", ymd(2026, 1, 1), Date(), "Uno", 100, 0);
  addDocument("A-2", "Beta", ymd(2026, 1, 2), Date(), "Dos", 200, 0);
  const auto file = dir / "menu.csv";
  save.path = QString::fromStdString(file.string());
  withReceivables([&](ListWindow* w) {
    QString shown;
    QTimer::singleShot(100, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      ASSERT_NE(menu, nullptr);
      auto* exporting = menu->findChild<QAction*>("?EXPORTAR");
      ASSERT_NE(exporting, nullptr);
      shown = exporting->text() + " " + exporting->shortcut().toString();
      menu->close();
      exporting->trigger();
    });
    auto* list = child<QTableView>(w, "?BROWSE:1");
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, QPoint(10, list->rowViewportPosition(0) + 3));
    EXPECT_EQ(shown, "Exportar... Ctrl+E");
  });
  EXPECT_EQ(contents(file),
            "\xEF\xBB\xBF"
            "Referencia,Deudor,Fecha,Vencimiento,No Factura,Concepto,Importe,Abonos,Saldo\r\n"
            "A-1,Alfa,01/01/2026,,,Uno,1.00,0.00,1.00\r\n"
            "A-2,Beta,02/01/2026,,,Dos,2.00,0.00,2.00\r\n");
}

TEST_F(ListExport, AFolderThatIsNotThereIsToldAndNothingIsWritten) {
  addDocument("A-1", "Alfa", ymd(2026, 1, 1), Date(), "Uno", 100, 0);
  save.path = QString::fromStdString((dir / "no-existe" / "lista.csv").string());
  withReceivables([&](ListWindow* w) {
    QTest::keyClick(child<QTableView>(w, "?BROWSE:1"), Qt::Key_E, Qt::ControlModifier);
    EXPECT_TRUE(w->findChild<QStatusBar*>()->currentMessage().isEmpty());
  });
  ASSERT_EQ(presenter.numbers(), std::vector<uint16_t>{59});
  EXPECT_EQ(presenter.boxes[0].title, "Exportación no Realizada");
  EXPECT_NE(presenter.boxes[0].text.find("la carpeta no existe (2)"), std::string::npos) << presenter.boxes[0].text;
  EXPECT_FALSE(std::filesystem::exists(dir / "no-existe"));
}

TEST_F(ListExport, ACancelledSaveDialogExportsNothing) {
  addDocument("A-1", "Alfa", ymd(2026, 1, 1), Date(), "Uno", 100, 0);
  const auto before = filesIn(dir.path());
  withReceivables([&](ListWindow* w) {
    QTest::keyClick(child<QTableView>(w, "?BROWSE:1"), Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(save.asked, "Exportar") << "the dialog was shown";
  });
  EXPECT_EQ(filesIn(dir.path()), before);
  EXPECT_TRUE(presenter.boxes.empty());
}

// A disk that fills up mid-export (a file size limit, in a process of its
// own) is told, and the file exported before stays as it was.
TEST_F(ListExport, ADiskThatFillsUpMidExportLeavesTheFormerFileAsItWas) {
  addDocuments(3000);
  const auto folder = dir / "salida";
  std::filesystem::create_directory(folder);
  const auto file = folder / "lista.csv";
  std::ofstream(file) << "la lista de ayer";
  const pid_t pid = fork();
  if (pid == 0) {
    test::RecordedContext c(dir.path());
    TablesInUse open(c, {TableId::cxc});
    View view(c.file(TableId::cxc), cxc::KEYREFERENCIA);
    CsvExport job(c.messages(), receivableRows(view), file, csvStyleFor(kPointDecimals));  // the table is open
    signal(SIGXFSZ, SIG_IGN);  // writes beyond the limit fail, as on a full disk
    const rlimit limit{.rlim_cur = 16 * 1024, .rlim_max = 16 * 1024};  // 3000 rows need several times that
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(10);
    (void)runToEnd(job);
    if (job.outcome() != CsvExport::Outcome::Failed) _exit(11);
    if (c.presenter.numbers() != std::vector<uint16_t>{59}) _exit(12);
    const bool said = c.presenter.boxes[0].text.find("el archivo excede el tamaño") != std::string::npos;
    _exit(said ? 0 : 13);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(filesIn(folder), std::vector<std::string>{"lista.csv"});
  EXPECT_EQ(contents(file), "la lista de ayer");
}

TEST_F(ListExport, ACancelledExportLeavesNothing) {
  addDocuments(3000);
  TablesInUse open(ctx, {TableId::cxc});
  View view(ctx.file(TableId::cxc), cxc::KEYREFERENCIA);
  const auto file = dir / "lista.csv";
  std::unique_ptr<ExportRows> rows = receivableRows(view);
  const auto before = filesIn(dir.path());
  CsvExport job(messages, std::move(rows), file, csvStyleFor(kPointDecimals));
  const Step first = job.stepFor(std::chrono::nanoseconds(0));  // one batch of rows
  EXPECT_TRUE(first.running());
  EXPECT_EQ(first.position, CsvExport::kBatchRows);
  EXPECT_EQ(first.bound, 3000);
  job.cancel();
  EXPECT_EQ(job.outcome(), CsvExport::Outcome::Cancelled);
  EXPECT_EQ(filesIn(dir.path()), before);
  EXPECT_FALSE(job.stepFor(std::chrono::hours(1)).running()) << "no slice after a cancel";
  EXPECT_FALSE(std::filesystem::exists(file));
}

// Batch after batch the rows go on where the last one ended, read straight
// from the key with only the columns' fields.
TEST_F(ListExport, AViewOfManyBatchesGoesOutWholeAndInOrder) {
  addDocuments(2500);
  TablesInUse open(ctx, {TableId::cxc});
  View view(ctx.file(TableId::cxc), cxc::KEYREFERENCIA);
  const auto file = dir / "todas.csv";
  CsvExport job(messages, receivableRows(view), file, csvStyleFor(kPointDecimals));
  int slices = 0;
  while (job.stepFor(std::chrono::nanoseconds(0)).running()) ++slices;
  EXPECT_EQ(job.outcome(), CsvExport::Outcome::Written);
  EXPECT_EQ(slices, 2) << "a batch a slice: the third one ends the export";
  std::string expected = "\xEF\xBB\xBFReferencia,Importe\r\n";
  for (int i = 0; i < 2500; ++i)
    expected += "R-" + std::to_string(100000 + i) + "," + std::to_string(i) + ".00\r\n";
  EXPECT_TRUE(contents(file) == expected);
  EXPECT_EQ(job.rowsWritten(), 2500);
}

// An account's register shows the balance after each row and leaves a zero
// amount blank: the file does the same.
TEST_F(ListExport, ARunningBalanceAndBlankZerosGoOutAsTheListShowsThem) {
  {
    TablesInUse t(ctx, {TableId::Operacio});
    FileAccess& f = ctx.file(TableId::Operacio);
    const struct {
      Date fecha;
      const char* concepto;
      int64_t ingreso, egreso;
    } operations[] = {{ymd(2026, 1, 3), "Depósito", 100000, 0}, {ymd(2026, 1, 1), "Apertura", 5050, 0},
                      {ymd(2026, 1, 2), "Retiro", 0, 20000}};
    for (const auto& o : operations) {
      f.buffer().clear();
      f.buffer().setDate(ope::FECHA, o.fecha);
      ASSERT_TRUE(f.buffer().setText(ope::CONCEPTO, o.concepto));
      ASSERT_TRUE(f.buffer().setDecimal(ope::INGRESO, o.ingreso));
      ASSERT_TRUE(f.buffer().setDecimal(ope::EGRESO, o.egreso));
      ASSERT_TRUE(f.insert());
    }
  }
  TablesInUse open(ctx, {TableId::Operacio});
  View view(ctx.file(TableId::Operacio), ope::KEYFECHA);
  view.setRunning(ValueSource::difference(ope::INGRESO, ope::EGRESO).term());
  ASSERT_TRUE(view.reload());
  std::vector<ExportColumn> columns{
      {"Fecha", ValueSource::of(ope::FECHA), *Picture::parse("@d6")},
      {"Concepto", ValueSource::of(ope::CONCEPTO), Picture::text(40)},
      {"Entrada", ValueSource::of(ope::INGRESO), *Picture::parse("@n12.2b")},
      {"Salida", ValueSource::of(ope::EGRESO), *Picture::parse("@n12.2b")},
      {"Saldo", ValueSource::runningSum("loc:saldo"), *Picture::parse("@n-14.2")},
  };
  const auto file = dir / "movimientos.csv";
  CsvExport job(messages, std::make_unique<ViewRows>(view, std::move(columns)), file,
                csvStyleFor(kCommaDecimals));
  EXPECT_EQ(runToEnd(job).state, Step::State::Done);
  EXPECT_EQ(job.rowsWritten(), 3);
  EXPECT_EQ(contents(file),
            "\xEF\xBB\xBF"
            "Fecha;Concepto;Entrada;Salida;Saldo\r\n"
            "01/01/2026;Apertura;50,50;;50,50\r\n"
            "02/01/2026;Retiro;;200,00;-149,50\r\n"
            "03/01/2026;Depósito;1000,00;;850,50\r\n");
}

}  // namespace
}  // namespace fin
