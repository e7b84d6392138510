// SPDX-License-Identifier: GPL-3.0-or-later
// A report's rows go out to a spreadsheet from its preview ("&Salvar como"
// a CSV file): one line per detail printed with the fields it exports, led
// by its group's header in a grouped report, as the pages show them but
// with the numbers unformatted.
#include <QAction>
#include <QApplication>
#include <fstream>
#include <iterator>

#include "reports/report_rows.h"
#include "reports/report_windows.h"
#include "support/files.h"
#include "support/number_convention.h"
#include "support/save_path.h"
#include "reports/report_fixture.h"
#include "ui/csv_export.h"

namespace fin::test {
namespace {

using reports::Report;

class ReportRowsTest : public ReportFixture {
 protected:
  void addDocument(const char* ref, const char* debtor, Date fecha, Date vencimiento, const char* factura,
                   const char* concepto, int64_t importe, int64_t abonos) {
    add(TableId::cxc, [&](Record& r) {
      ASSERT_TRUE(r.setText(cxc::REFERENCIA, ref));
      ASSERT_TRUE(r.setText(cxc::DEUDOR, debtor));
      r.setDate(cxc::FECHA, fecha);
      r.setDate(cxc::VENCIMIENTO, vencimiento);
      ASSERT_TRUE(r.setText(cxc::NOFACTURA, factura));
      ASSERT_TRUE(r.setText(cxc::CONCEPTO, concepto));
      ASSERT_TRUE(r.setDecimal(cxc::IMPORTE, importe));
      ASSERT_TRUE(r.setDecimal(cxc::ABONOS, abonos));
    });
  }
  void addExpense(Date fecha, const char* forma, const char* concepto, const char* categoria, int64_t egreso) {
    add(TableId::Operacio, [&](Record& r) {
      r.setDate(ope::FECHA, fecha);
      ASSERT_TRUE(r.setText(ope::TIPO, egreso ? "EGRESO" : "INGRESO"));
      ASSERT_TRUE(r.setText(ope::FORMA, forma));
      ASSERT_TRUE(r.setText(ope::CONCEPTO, concepto));
      ASSERT_TRUE(r.setText(ope::CATEGR, categoria));
      ASSERT_TRUE(r.setDecimal(ope::EGRESO, egreso));
      ASSERT_TRUE(r.setDecimal(ope::INGRESO, egreso ? 0 : 100000));
    });
  }
  // The rows of `doc` written as an export writes them.
  std::string exported(const reports::ReportDocument& doc, ui::CsvStyle style) {
    const auto file = dir / "reporte.csv";
    ui::CsvExport job(messages, std::make_unique<reports::ReportRows>(doc), file, style);
    EXPECT_EQ(runToEnd(job).state, Step::State::Done);
    return contents(file);
  }
};

// The date printed twice goes out once; amounts lose the thousands
// separators the pages show them with, negative ones keep their sign.
TEST_F(ReportRowsTest, EachDocumentIsOneRowOfTheFieldsItPrints) {
  addDocument("F-1", "Alfa", day(2026, 1, 15), day(2026, 2, 15), "A-10", "Renta; local", 123456789, 100000);
  addDocument("F-2", "Beta", day(2026, 1, 10), Date(), "", "Nota \"crédito\"", -50000, 0);
  const NumberConvention spain(ui::kCommaDecimals);
  const ReportRun r = run(Report::ReporteCXC);
  ASSERT_EQ(r.outcome, reports::ReportJob::Outcome::Ready);
  ASSERT_EQ(occurrences(*r.doc, "1.234.567,89"), 1) << "the pages show the amount grouped";
  EXPECT_EQ(exported(*r.doc, ui::csvStyleFor(ui::kCommaDecimals)),
            "\xEF\xBB\xBF"
            "Fecha;Deudor;Vencimiento;Importe;Abonos;Saldo;Referencia;Concepto;No. Factura\r\n"
            "10/01/2026;Beta;;-500,00;0,00;-500,00;F-2;\"Nota \"\"crédito\"\"\";\r\n"
            "15/01/2026;Alfa;15/02/2026;1234567,89;1000,00;1233567,89;F-1;\"Renta; local\";A-10\r\n");
}

// In the expenses report each row carries the category its group header
// printed; the subtotals and the total are not rows.
TEST_F(ReportRowsTest, AGroupedReportLeadsEachRowWithItsGroup) {
  addExpense(day(2026, 3, 2), "EFECTIVO", "Recibo marzo", "Luz", 85050);
  addExpense(day(2026, 3, 1), "CHEQUE", "Garrafón", "Agua", 4500);
  addExpense(day(2026, 3, 5), "EFECTIVO", "Sueldo", "", 0);
  addExpense(day(2026, 3, 9), "TC", "Recibo abril", "Luz", 123456);
  addExpense(day(2026, 4, 1), "TC", "Fuera del periodo", "Luz", 999);
  const ReportRun r = run(Report::ReporteOperacionesEgresos, {day(2026, 3, 1), day(2026, 3, 31)});
  ASSERT_EQ(r.outcome, reports::ReportJob::Outcome::Ready);
  EXPECT_EQ(exported(*r.doc, ui::csvStyleFor(ui::kPointDecimals)),
            "\xEF\xBB\xBF"
            "Categoría,Fecha,Tipo,Forma,Concepto,Egresos\r\n"
            "Agua,01/03/2026,EGRESO,CHEQUE,Garrafón,45.00\r\n"
            "Luz,02/03/2026,EGRESO,EFECTIVO,Recibo marzo,850.50\r\n"
            "Luz,09/03/2026,EGRESO,TC,Recibo abril,1234.56\r\n");
}

// Rows over many pages: every detail, in order, none twice.
TEST_F(ReportRowsTest, RowsGoOnAcrossPagesAndBatches) {
  addMany(TableId::cxc, 2300, [](Record& r, int i) {
    ASSERT_TRUE(r.setText(cxc::REFERENCIA, "R-" + std::to_string(10000 + i)));
    r.setDate(cxc::FECHA, *Date::fromYmd(2026, 1, 1));
    ASSERT_TRUE(r.setDecimal(cxc::IMPORTE, i));
  });
  const ReportRun r = run(Report::ReporteCXC);
  ASSERT_GT(r.doc->pageCount(), 100);
  std::string expected = "\xEF\xBB\xBF" "Fecha,Deudor,Vencimiento,Importe,Abonos,Saldo,Referencia,Concepto,No. Factura\r\n";
  for (int i = 0; i < 2300; ++i) {
    std::string amount = std::to_string(i / 100) + "." + (i % 100 < 10 ? "0" : "") + std::to_string(i % 100);
    expected += "01/01/2026,,," + amount + ",0.00," + amount + ",R-" + std::to_string(10000 + i) + ",,\r\n";
  }
  EXPECT_TRUE(exported(*r.doc, ui::csvStyleFor(ui::kPointDecimals)) == expected);
}

TEST_F(ReportRowsTest, TheSaveAsOfThePreviewWritesTheRowsWhenACsvFileIsChosen) {
  addDocument("F-1", "Alfa", day(2026, 1, 15), Date(), "", "Uno", 100, 0);
  SavePath save;
  const auto file = dir / "cuentas.csv";
  save.path = QString::fromStdString(file.string());
  ui::setPlatform({.saveChooser = &save});
  bool previewSeen = false;
  whenModalNamed("VistaPrevia", [&](QWidget* preview) {
    previewSeen = true;
    preview->findChild<QAction*>("?SAVEAS")->trigger();
    preview->close();
  });
  EXPECT_EQ(reports::ReporteCXC(ctx), ui::Response::Completed);
  EXPECT_TRUE(previewSeen);
  EXPECT_EQ(save.offeredTypes, "Documentos PDF (*.pdf);;Archivos CSV (*.csv)");
  EXPECT_EQ(contents(file),
            "\xEF\xBB\xBF"
            "Fecha,Deudor,Vencimiento,Importe,Abonos,Saldo,Referencia,Concepto,No. Factura\r\n"
            "15/01/2026,Alfa,,1.00,0.00,1.00,F-1,Uno,\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "cuentas.csv.pdf")) << "no PDF besides";
  EXPECT_TRUE(presenter.boxes.empty());
}

}  // namespace
}  // namespace fin::test
