// SPDX-License-Identifier: GPL-3.0-or-later
// The invoice import's windows as a person uses them: the business's RFC
// asked first, the files chosen, the preview (untick a file, "Importar"),
// then the receivables and the debtor's balance as the lists show them
// after the recalculation; "Ver factura" from a document; a cancellation by
// hand; the RFC in the first-run wizard and in "Datos de la empresa".
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTableView>
#include <QTextBrowser>

#include "access/wizard.h"
#include "einvoices/company.h"
#include "einvoices/company_window.h"
#include "einvoices/invoice_fixture.h"
#include "einvoices/invoice_import_flow.h"
#include "einvoices/invoice_lists.h"
#include "einvoices/invoice_preview_window.h"
#include "recalc/recalc_window.h"
#include "support/gui_fixture.h"

namespace fin {
namespace {


class GivenPaths : public einvoices::InvoicePathChooser {
 public:
  explicit GivenPaths(std::vector<std::filesystem::path> paths) : paths_(std::move(paths)) {}
  std::optional<std::vector<std::filesystem::path>> choosePaths(QWidget*) override { return paths_; }

 private:
  std::vector<std::filesystem::path> paths_;
};

class InvoiceWindows : public test::GuiFixture {
 protected:
  ~InvoiceWindows() override { einvoices::setInvoicePathChooser(nullptr); }

  static QString cell(ui::ListWindow* w, int row, int column) {
    return w->model()->data(w->model()->index(row, column), Qt::DisplayRole).toString();
  }
  static void selectRow(ui::ListWindow* w, int row) {
    auto* table = w->findChild<QTableView*>();
    ASSERT_NE(table, nullptr);
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Home);
    for (int i = 0; i < row; ++i) QTest::keyClick(table, Qt::Key_Down);
  }
  static QStringList row(ui::ListWindow* w, int r, std::initializer_list<int> columns) {
    QStringList out;
    for (int c : columns) out << cell(w, r, c);
    return out;
  }
  static QString text(QWidget* w, const char* control) { return child<QLineEdit>(w, control)->text().trimmed(); }
  // Runs `open` while `act` works in the modal window named `name`, then closes it with "Volver".
  static void inWindow(const QString& name, const std::function<void()>& open,
                       const std::function<void(ui::ListWindow*)>& act) {
    test::whenModalWhere([name](QWidget* w) { return w->objectName() == name; },
                         [act](QWidget* w) {
                           act(qobject_cast<ui::ListWindow*>(w));
                           child<QPushButton>(w, "?CLOSE")->click();
                         });
    open();
  }
  void importAll(const std::vector<std::string>& names) {
    einvoices::InvoiceSession session(
        ctx, {.paths = test::InvoiceFixture::paths(names), .rfc = test::kBusinessRfc, .day = test::ymd(2026, 12, 13)});
    einvoices::InvoicePreview preview(session);
    ASSERT_EQ(runToEnd(preview).state, Step::State::Done);
    einvoices::InvoiceWriter writer(session);
    ASSERT_EQ(runToEnd(writer).state, Step::State::Done);
  }
};

TEST_F(InvoiceWindows, AskTheRfcThenPreviewImportAndTheListsShowWhatTheInvoicesSay) {
  GivenPaths files(test::InvoiceFixture::paths(
      {"venta_ppd.xml", "pago_1.xml", "venta_pue.xml", "otra_empresa.xml", "compra.xml", "venta_pue.xml"}));
  einvoices::setInvoicePathChooser(&files);
  QStringList seen;
  // The books have no RFC: "Datos de la empresa" opens first.
  test::whenModalWhere([](QWidget* w) { return w->objectName() == "DatosEmpresa"; }, [](QWidget* w) {
    test::typeText(child<QLineEdit>(w, "?EMP:RFC"), "mie150301k2a");
    child<QPushButton>(w, "?OK")->click();
  });
  test::whenModalWhere([](QWidget* w) { return w->objectName() == "VistaPreviaFacturas"; }, [&](QWidget* window) {
    auto* w = qobject_cast<ui::ListWindow*>(window);
    seen << w->windowTitle() << QString::number(w->model()->rowCount());
    seen << row(w, 0, {0, 1, 3, 4, 5, 6, 7, 8});
    seen << row(w, 3, {6, 7, 9});  // a refused file has no amount to show
    seen << row(w, 5, {7, 9});
    selectRow(w, 4);  // the purchase is not to be imported now
    child<QPushButton>(w, "?MARCAR")->click();
    seen << cell(w, 4, 8);
    child<QPushButton>(w, "?IMPORTAR")->click();
  });
  EXPECT_EQ(einvoices::ImportarFacturas(ctx), ui::Response::Completed);
  EXPECT_EQ(seen, (QStringList{"Importar facturas de 6 archivos", "6", "venta_ppd.xml", "I", "CXC", "B-2045",
                               "CLIENTE UNO", "11,600.00", "NUEVA", QString::fromUtf8("Sí"), "", "RECHAZADA",
                               QString::fromUtf8("esta factura no es de la empresa RFC MIE150301K2A (la emite "
                                                 "PNO050228AB1 y la recibe CLI990731Q85)"),
                               "DUPLICADA", QString::fromUtf8("el mismo CFDI viene antes en estos archivos (fila 3)"),
                               "No"}));
  EXPECT_EQ(presenter.numbers(), (std::vector<uint16_t>{msg::CompanyRfc, msg::InvoicesImported}));
  EXPECT_EQ(presenter.boxes[1].text, "2 documentos y 2 operaciones escritos (1 duplicada, 1 rechazada).");

  // The receivables after their recalculation: each document's amount, what was collected and its balance.
  QStringList receivables;
  inWindow("Browsecxc", [&] { (void)recalc::CalcCXC(ctx); }, [&](ui::ListWindow* w) {
    for (int r = 0; r < w->model()->rowCount(); ++r) receivables << row(w, r, {0, 1, 6, 7, 8});
    receivables << text(w, "?LOC:SUMAIMPORTE") << text(w, "?LOC:SUMAABONOS") << text(w, "?LOC:SUMASALDOS");
  });
  EXPECT_EQ(receivables, (QStringList{"A-101", "CLIENTE UNO", "1,392.00", "1,392.00", "0.00",  //
                                      "B-2045", "CLIENTE UNO", "11,600.00", "5,800.00", "5,800.00",  //
                                      "12,992.00", "7,192.00", "5,800.00"}));
  QStringList debtors;
  inWindow("BrowseDeudores", [&] { (void)recalc::CalcDeudores(ctx); }, [&](ui::ListWindow* w) {
    for (int r = 0; r < w->model()->rowCount(); ++r) debtors << row(w, r, {0, 1, 2, 3});
  });
  EXPECT_EQ(debtors, (QStringList{"CLIENTE UNO", "12,992.00", "7,192.00", "5,800.00"}));
}

TEST_F(InvoiceWindows, VerFacturaShowsTheKeptInvoiceOfADocument) {
  ASSERT_TRUE(einvoices::storeCompany(ctx, {.rfc = test::kBusinessRfc, .name = {}}));
  importAll({"venta_usd.xml", "pago_usd.xml"});
  QString page;
  inWindow("Browsecxc", [&] { (void)recalc::CalcCXC(ctx); }, [&](ui::ListWindow* w) {
    selectRow(w, 0);
    test::whenModalWhere([](QWidget* v) { return v->objectName() == "VerFactura"; }, [&](QWidget* v) {
      page = child<QTextBrowser>(v, "?FACTURA")->toPlainText();
      child<QPushButton>(v, "?CLOSE")->click();
    });
    child<QPushButton>(w, "?VERFACTURA")->click();
  });
  for (const char* said : {"Factura EXPORTACION-USD-000123456", "F0E1D2C3-B4A5-4968-8776-655443322110",
                           "MIE150301K2A MI EMPRESA DE PRUEBA", "CLI990731Q85 CLIENTE UNO", "USD a 17.123456",
                           "PPD", "Total", "2320.00 USD", "Importada en la importación 1"})
    EXPECT_TRUE(page.contains(QString::fromUtf8(said))) << said << "\n" << page.toStdString();
}

TEST_F(InvoiceWindows, ADocumentTypedByHandHasNoInvoiceToShow) {
  addNames(TableId::cxc, cxc::REFERENCIA, {"F-1"});
  inWindow("Browsecxc", [&] { (void)recalc::CalcCXC(ctx); }, [&](ui::ListWindow* w) {
    selectRow(w, 0);
    child<QPushButton>(w, "?VERFACTURA")->click();
  });
  ASSERT_EQ(presenter.numbers(), std::vector<uint16_t>{msg::InvoiceUnavailable});
  EXPECT_EQ(presenter.boxes[0].text,
            "No se puede mostrar la factura F-1: el documento no vino de una factura electrónica importada.");
}

TEST_F(InvoiceWindows, AnInvoiceCancelledByHandLeavesTheBooksWithItsPayments) {
  ASSERT_TRUE(einvoices::storeCompany(ctx, {.rfc = test::kBusinessRfc, .name = {}}));
  importAll({"venta_ppd.xml", "pago_1.xml", "venta_pue.xml"});
  presenter.answer({kYes});
  QStringList seen;
  inWindow("BrowseFacturasCfdi", [&] { (void)einvoices::BrowseFacturasCfdi(ctx); }, [&](ui::ListWindow* w) {
    seen << QString::number(w->model()->rowCount());
    for (int r = 0; r < w->model()->rowCount(); ++r)
      if (cell(w, r, 4) == "B-2045") selectRow(w, r);
    child<QPushButton>(w, "?CANCELAR")->click();
    for (int r = 0; r < w->model()->rowCount(); ++r)
      if (cell(w, r, 4) == "B-2045") seen << cell(w, r, 8);
  });
  EXPECT_EQ(seen, (QStringList{"3", "CANCELADA"}));
  EXPECT_EQ(presenter.numbers(), (std::vector<uint16_t>{msg::CancelInvoice, msg::InvoicesCancelled}));
  EXPECT_EQ(presenter.boxes[1].text,
            "Factura cancelada: 1 documento y 1 operación quitados del registro.");
  TablesInUse open(ctx, {TableId::cxc, TableId::Operacio});
  int64_t documents = 0;
  int64_t operations = 0;
  ASSERT_TRUE(ctx.file(TableId::cxc).reader().countAll(documents));
  ASSERT_TRUE(ctx.file(TableId::Operacio).reader().countAll(operations));
  EXPECT_EQ(documents, 1);
  EXPECT_EQ(operations, 1);  // the PUE sale's
}

TEST_F(InvoiceWindows, DatosEmpresaRefusesAWrongRfcAndKeepsARightOne) {
  test::whenModal([](QWidget* w) {
    test::typeText(child<QLineEdit>(w, "?EMP:RFC"), "MIE150231K2A");  // 31 February
    child<QPushButton>(w, "?OK")->click();
    child<QLineEdit>(w, "?EMP:RFC")->clear();
    test::typeText(child<QLineEdit>(w, "?EMP:RFC"), "gopj8002294k9");
    test::typeText(child<QLineEdit>(w, "?EMP:NOMBRE"), QString::fromUtf8("Juana Gómez"));
    child<QPushButton>(w, "?OK")->click();
  });
  EXPECT_EQ(einvoices::DatosEmpresa(ctx), ui::Response::Completed);
  ASSERT_EQ(presenter.numbers(), std::vector<uint16_t>{msg::CompanyRfc});
  EXPECT_NE(presenter.boxes[0].text.find("fecha que no existe"), std::string::npos) << presenter.boxes[0].text;
  einvoices::Company company;
  ASSERT_TRUE(einvoices::readCompany(ctx, company));
  EXPECT_EQ(company.rfc, "GOPJ8002294K9");
  EXPECT_EQ(company.name, "Juana Gómez");
}

TEST_F(InvoiceWindows, TheWizardKeepsTheBusinessRfcTypedOnItsFirstPage) {
  test::whenModal([](QWidget* w) {
    test::typeText(child<QLineEdit>(w, "?CONTRASENA"), "secreta");
    test::typeText(child<QLineEdit>(w, "?CONFIRMACION"), "secreta");
    test::typeText(child<QLineEdit>(w, "?LOC:NOMBRE"), "Ana");
    test::typeText(child<QLineEdit>(w, "?LOC:RFC"), "XAXX010101000");  // the general public's: no business's
    for (int page = 1; page < 7; ++page) child<QPushButton>(w, "?NEXT")->click();
    child<QPushButton>(w, "?FINISH")->click();
    child<QLineEdit>(w, "?LOC:RFC")->clear();
    test::typeText(child<QLineEdit>(w, "?LOC:RFC"), "MIE150301K2A");
    for (int page = 1; page < 7; ++page) child<QPushButton>(w, "?NEXT")->click();
    child<QPushButton>(w, "?FINISH")->click();
  });
  EXPECT_EQ(access::Wizard(ctx), ui::Response::Completed);
  ASSERT_EQ(presenter.numbers(), std::vector<uint16_t>{msg::CompanyRfc});
  EXPECT_NE(presenter.boxes[0].text.find("genérico"), std::string::npos) << presenter.boxes[0].text;
  einvoices::Company company;
  ASSERT_TRUE(einvoices::readCompany(ctx, company));
  EXPECT_EQ(company.rfc, "MIE150301K2A");
}

}  // namespace
}  // namespace fin
