// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the program's windows into PNG files, over a small demonstration
// register, for the README and for looking at the windows without a desktop:
//   build/tools/finanzas_screenshots DIRECTORY
// (runs offscreen; `make screenshots` writes docs/images).
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <functional>

#include "ui/globals.h"
#include "access/login.h"
#include "budgets/budget_windows.h"
#include "access/wizard.h"
#include "data/access/context.h"
#include "data/rules/demo_register.h"
#include "data/schema/tables.h"
#include "einvoices/invoice_import_flow.h"
#include "imports/import_flow.h"
#include "ledger/browse_operacio.h"
#include "masterdata/categorias.h"
#include "masterdata/debtors_creditors.h"
#include "recalc/recalc_window.h"
#include "scheduled/schedule_windows.h"
#include "receivables/cxc.h"
#include "receivables/cxp.h"
#include "ui/job_runner.h"
#include "ui/platform.h"

using namespace fin;

namespace {

// The boxes are answered with their default button at once: nobody is there
// to press one. Each is written out, so that a run that met one says so.
class AnsweringPresenter : public MessagePresenter {
 public:
  Button present(const MessageBoxSpec& box) override {
    std::fprintf(stderr, "message: %s: %s\n", box.title.c_str(), box.text.c_str());
    return box.defaultButton;
  }
  void endProgram() override {}
};

// A list box answered with what it proposes, as a user who agrees would.
class TakeProposed : public ui::ItemChooser {
 public:
  std::optional<int> chooseItem(QWidget*, const QString&, const QString&, const QStringList&, int current) override {
    return current;
  }
};

// A bank's statement as a Spanish bank exports it to a spreadsheet.
std::filesystem::path writeStatement(const std::filesystem::path& dir) {
  const auto file = dir / "extracto-noviembre.csv";
  std::ofstream(file) << "Fecha;Concepto;Importe;Saldo;Referencia\n"
                         "03/11/2026;Compra del súper;-1.234,56;8.765,44;T-0311\n"
                         "05/11/2026;Pago de nómina;25.000,00;33.765,44;N-1105\n"
                         "07/11/2026;Recibo de luz;-845,10;32.920,34;R-0711\n"
                         "12/11/2026;Comida con clientes;-1.920,00;31.000,34;\n"
                         "15/11/2026;Recarga de gasolina;-900,00;30.100,34;G-1511\n"
                         "31/11/2026;Comisión de mantenimiento;-50,00;30.050,34;\n"
                         "20/11/2026;Intereses del mes;12,35;30.062,69;\n";
  return file;
}

QString outDir;
std::vector<std::function<void()>> steps;

void save(QWidget* w, const QString& name) {
  QCoreApplication::processEvents();
  w->grab().save(outDir + "/" + name + ".png");
}

QWidget* topLevel(const QString& name) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == name && w->isVisible()) return w;
  return nullptr;
}

// Runs the steps one after another, each once the previous one's window is up.
void next() {
  if (steps.empty()) return;
  auto step = steps.front();
  steps.erase(steps.begin());
  QTimer::singleShot(250, [step] {
    step();
    next();
  });
}

// Opens a modal window with `open` and, once it shows, `shoot`s it and closes it.
void modal(std::function<void()> open, std::function<void(QWidget*)> shoot) {
  QTimer::singleShot(300, [shoot] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w) return;
    shoot(w);
    if (!w->isVisible()) return;
    if (auto* dialog = qobject_cast<QDialog*>(w)) dialog->done(QDialog::Rejected);  // no questions: it is a picture
    else w->close();
  });
  open();
}

// Waits for the modal window named `name` to show, then shoots and closes it.
void whenShown(const QString& name, std::function<void(QWidget*)> shoot, int tries = 100) {
  QTimer::singleShot(100, [=] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w || w->objectName() != name) {
      if (tries > 0) whenShown(name, shoot, tries - 1);
      return;
    }
    shoot(w);
    if (auto* dialog = qobject_cast<QDialog*>(w)) dialog->done(QDialog::Rejected);
  });
}

// Lets the work running in `w` (a chart being made, a report's walk) come to its end.
void chartDrawn(QWidget* w) {
  auto* runner = w->findChild<ui::JobRunner*>();
  while (runner && runner->running()) QTest::qWait(10);
}

// A category chart of the year 2026, as a user would ask for it.
void chartPeriod(QWidget* w, const QString& name) {
  save(w, name + "-vacia");  // the empty frame says what to do
  QTest::keyClicks(w->findChild<QLineEdit*>("?LOC:FECHA1"), "01/01/2026");
  QTest::keyClicks(w->findChild<QLineEdit*>("?LOC:FECHA2"), "31/12/2026");
  QMetaObject::invokeMethod(w->findChild<QObject*>("?GRAFICAR"), "click");
  chartDrawn(w);
  save(w, name);
}

// An annual chart, drawn as the window opens.
void chartYear(QWidget* w, const QString& name) {
  chartDrawn(w);
  save(w, name);
}

// A list window at its opening size and a quarter larger, then its form
// opened on the selected record with the focus in `focus`.
void listAndForm(const QString& name, const QString& formName, const char* focus) {
  modal([] {}, [=](QWidget* list) {
    save(list, name);
    list->resize(list->width() * 5 / 4, list->height() * 5 / 4);
    save(list, name + "-resized");
    modal([list] { QMetaObject::invokeMethod(list->findChild<QObject*>("?CHANGE:3"), "click"); },
          [=](QWidget* form) {
            if (auto* w = form->findChild<QWidget*>(focus)) w->setFocus();
            save(form, formName);
          });
  });
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  outDir = argc > 1 ? argv[1] : "screenshots";
  QDir().mkpath(outDir);
  // A register of this run's own: two runs at once (two checkouts of the
  // program) must not write into each other's files.
  const auto dir = std::filesystem::temp_directory_path() /
                   ("finanzas-screenshots-" + std::to_string(QCoreApplication::applicationPid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  AnsweringPresenter presenter;
  Messages messages(presenter);
  Context ctx(dir, messages);
  DemoSize size;
  size.operations = 400;
  size.receivables = 30;
  size.payables = 15;
  size.years = 2;
  if (!generateDemoRegister(ctx, size)) return 1;
  ui::globals().nombre = "Ana María Pérez";
  ui::globals().acceso = 1;
  ui::globals().fecha = *Date::fromYmd(2026, 12, 11);

  ledger::MainWindow main(ctx);
  if (!main.open(ui::Request::None)) return 1;
  main.show();
  // An entry of the main window's menus, as the user chooses it.
  auto click = [&](const char* control) { QMetaObject::invokeMethod(main.findChild<QObject*>(control), "click"); };
  auto choose = [&](const char* control) {
    if (auto* entry = main.findChild<QAction*>(control)) entry->trigger();
  };
  steps = {
      [&] {
        // The occurrences the start left for the user (the demo's templates began weeks ago).
        QWidget* w = QApplication::activeModalWidget();
        if (!w || w->objectName() != "Pendientes") return;
        w->resize(1000, 360);
        save(w, "pendientes");
        qobject_cast<QDialog*>(w)->done(QDialog::Rejected);
      },
      [&] { save(&main, "main-window"); },
      [&] {
        main.resize(main.width() * 5 / 4, main.height() * 5 / 4);
        save(&main, "main-window-resized");
      },
      [&] {
        modal([&] { click("?INSERT:3"); },
              [](QWidget* form) {
                auto* entry = form->findChild<QLineEdit*>("?OPE:CONCEPTO");
                entry->setFocus();
                QTest::keyClicks(entry, "Pago de honorarios");
                save(form, "update-operacio");
              });
      },
      [&] {
        // The accounts after "Cálculo de saldos", then the register of the third, whose
        // first 10 characters are its own (the demo's other numbers share theirs in pairs).
        whenShown("BrowseCuenBanc", [](QWidget* w) {
          save(w, "browse-cuenbanc");
          auto* list = w->findChild<QWidget*>("?BROWSE:1");
          QTest::keyClick(list, Qt::Key_Down);
          QTest::keyClick(list, Qt::Key_Down);
          whenShown("BrowseMovimientosCuenta", [](QWidget* r) {
            QTest::keyClick(r->findChild<QWidget*>("?BROWSE:1"), Qt::Key_End);
            save(r, "movimientos-cuenta");
          });
          w->findChild<QPushButton*>("?MOVIMIENTOS")->click();  // returns once the register is closed
        });
        choose("?CTAS");
      },
      [&] {
        modal([&] { choose("?CATING"); },
              [](QWidget* w) {
                QTest::keyClick(w->findChild<QWidget*>("?BROWSE:1"), Qt::Key_Insert);
                QTest::keyClicks(QApplication::focusWidget(), "Regalos");
                save(w, "browse-cateingr-editing");
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
              });
      },
      [&] {
        choose("?BANCOS");
        if (QWidget* w = topLevel("BrowseBancos")) save(w, "browse-bancos");
        choose("?TIPOS");
        if (QWidget* w = topLevel("BrowseTipoCban")) save(w, "browse-tipocban");
      },
      [&] {
        QWidget* banks = topLevel("BrowseBancos");
        if (!banks) return;
        modal([banks] { QMetaObject::invokeMethod(banks->findChild<QObject*>("?CHANGE:3"), "click"); },
              [](QWidget* w) { save(w, "update-bancos"); });
      },
      [&] {
        modal([&] { QTest::keyClick(main.findChild<QWidget*>("?BROWSE:1"), Qt::Key_F, Qt::ControlModifier); },
              [](QWidget* w) {
                QTest::keyClicks(w->findChild<QLineEdit*>("?SEARCHVALUE"), "renta");
                save(w, "vsfind");
                QMetaObject::invokeMethod(w->findChild<QObject*>("?CANCEL"), "click");
              });
      },
      [&] { modal([&] { choose("?GRAFINGRESOSCAT"); }, [](QWidget* w) { chartPeriod(w, "grafica-ingresos-categoria"); }); },
      [&] { modal([&] { choose("?GREGRESOSCATEG"); }, [](QWidget* w) { chartPeriod(w, "grafica-egresos-categoria"); }); },
      [&] { modal([&] { choose("?GRINGRESOSANUALES"); }, [](QWidget* w) { chartYear(w, "grafica-ingresos-anual"); }); },
      [&] { modal([&] { choose("?GREGRESOSANUAL"); }, [](QWidget* w) { chartYear(w, "grafica-egresos-anual"); }); },
      [&] {
        whenShown("VistaPrevia", [](QWidget* w) {
          chartDrawn(w);  // the preview's walk too: the whole report, its status row quiet
          w->resize(1100, 800);
          save(w, "vista-previa");
        });
        choose("?R6");
      },
      [&] {
        modal([&] { choose("?R8"); },
              [](QWidget* w) {
                QTest::keyClicks(w->findChild<QLineEdit*>("?INICIAL"), "01/01/2026");
                QTest::keyClicks(w->findChild<QLineEdit*>("?FINAL"), "31/12/2026");
                save(w, "filtro-reporte-operaciones");
              });
      },
      [&] {
        modal([&] { choose("?CAMBIACONT"); },
              [](QWidget* w) {
                QTest::keyClicks(w->findChild<QLineEdit*>("?ANTERIOR"), "clave");
                QTest::keyClicks(w->findChild<QLineEdit*>("?NUEVA"), "nueva1234");  // one key too many
                save(w, "update-password");
              });
      },
      [&] { modal([&] { choose("?ACERCADE"); }, [](QWidget* w) { save(w, "acerca-de"); }); },
      [&] {
        // "Cálculo de saldos" as it stands when its passes end, before it steps aside for the list.
        recalc::recalculate(ctx, recalc::Recalculation::IncomeCategories, [](Context& c, ui::Request r) {
          for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() != "CalcCatIng") continue;
            w->show();
            save(w, "calculo-de-saldos");
            w->resize(w->width() * 3 / 2, w->height() * 3 / 2);
            save(w, "calculo-de-saldos-resized");
            w->hide();
          }
          whenShown("BrowseCateIngr", [](QWidget* w) { save(w, "browse-cateingr-recalculado"); });
          return masterdata::BrowseCateIngr(c, r);
        });
      },
      [&] {
        listAndForm("browse-deudores", "update-deudores", "?DEU:TELEFONOS");
        (void)recalc::CalcDeudores(ctx);  // the amounts rebuilt, as the menu opens it
      },
      [&] {
        listAndForm("browse-acree", "update-acree", "?ACR:NOMBRE");
        (void)recalc::CalcAcreedores(ctx);
      },
      [&] {
        listAndForm("browse-cxc", "update-cxc", "?CXC:DEUDOR");
        (void)recalc::CalcCXC(ctx);
      },
      [&] {
        listAndForm("browse-cxp", "update-cxp", "?CXP:IMPORTE");
        (void)recalc::CalcCXP(ctx);
      },
      [&] {
        modal([&] { (void)access::Login(ctx); },
              [](QWidget* w) {
                QTest::keyClicks(w->findChild<QLineEdit*>("?PASSWORD"), "clave");
                save(w, "login");
              });
      },
      [&] {
        modal([&] { (void)access::Wizard(ctx); },
              [](QWidget* w) {
                QTest::keyClicks(w->findChild<QLineEdit*>("?CONTRASENA"), "clave");
                QTest::keyClicks(w->findChild<QLineEdit*>("?CONFIRMACION"), "clave");
                QTest::keyClicks(w->findChild<QLineEdit*>("?LOC:NOMBRE"), "Ana Maria Perez");
                for (int page = 1; page <= 7; ++page) {
                  save(w, QString("wizard-%1").arg(page));
                  QMetaObject::invokeMethod(w->findChild<QObject*>("?NEXT"), "click");
                }
                w->resize(w->width() * 5 / 4, w->height() * 5 / 4);
                save(w, "wizard-7-resized");
              });
      },
      [&] {
        // A statement imported: its columns, its preview, then the list of imports.
        static TakeProposed proposed;
        ui::setPlatform({.itemChooser = &proposed});
        whenShown("ColumnasCsv", [](QWidget* w) {
          w->resize(900, 640);
          save(w, "columnas-csv");
          QMetaObject::invokeMethod(w->findChild<QObject*>("?OK"), "click");
        });
        whenShown("VistaPreviaImportacion", [](QWidget* w) {
          w->resize(1280, 520);
          save(w, "vista-previa-importacion");
          QMetaObject::invokeMethod(w->findChild<QObject*>("?IMPORTAR"), "click");
        });
        (void)imports::importFile(ctx, writeStatement(dir));
        whenShown("BrowseImportaciones", [](QWidget* w) {
          w->resize(1100, 360);
          save(w, "importaciones");
        });
        choose("?IMPORTACIONES");
      },
      [&] {
        // A Spanish bank's Norma 43 file, a European bank's camt.053 statement and
        // a bank's Excel book, each up to its preview, left without importing.
        const std::filesystem::path fixtures(FINANZAS_SOURCE_DIR "/tests/statements/fixtures");
        const std::pair<const char*, const char*> files[] = {{"n43_two_accounts.n43", "vista-previa-norma43"},
                                                             {"camt053_batch.xml", "vista-previa-camt053"},
                                                             {"xlsx_bank.xlsx", "vista-previa-excel"}};
        for (const auto& [file, shot] : files) {
          if (std::string_view(file).ends_with(".xlsx")) {
            whenShown("ColumnasCsv", [](QWidget* w) {
              w->resize(900, 560);
              save(w, "columnas-excel");
              QMetaObject::invokeMethod(w->findChild<QObject*>("?OK"), "click");
            });
          }
          whenShown("VistaPreviaImportacion", [shot = QString(shot)](QWidget* w) {
            w->resize(1280, 420);
            save(w, shot);
          });
          (void)imports::importFile(ctx, fixtures / file);
        }
      },
      [&] {
        // Electronic invoices: the business's data, a year's files previewed and
        // imported, then the list of invoices and one of them as a page.
        // The RFC of the fixtures' business, typed and accepted: the import asks for it first.
        modal([&] { choose("?EMPRESA"); }, [](QWidget* w) {
          QTest::keyClicks(w->findChild<QLineEdit*>("?EMP:RFC"), "MIE150301K2A");
          QTest::keyClicks(w->findChild<QLineEdit*>("?EMP:NOMBRE"), "MI EMPRESA DE PRUEBA");
          save(w, "datos-empresa");
          QMetaObject::invokeMethod(w->findChild<QObject*>("?OK"), "click");
        });
        whenShown("VistaPreviaFacturas", [](QWidget* w) {
          w->resize(1400, 440);
          save(w, "vista-previa-facturas");
          QMetaObject::invokeMethod(w->findChild<QObject*>("?IMPORTAR"), "click");
        });
        const std::filesystem::path fixtures(FINANZAS_SOURCE_DIR "/tests");
        std::vector<std::filesystem::path> files;
        for (const char* name : {"invoices/fixtures/venta_ppd.xml", "invoices/fixtures/pago_1.xml",
                                 "invoices/fixtures/venta_pue.xml", "invoices/fixtures/compra.xml",
                                 "invoices/fixtures/venta_usd.xml", "invoices/fixtures/total_descuadrado.xml",
                                 "einvoices/fixtures/compra_ppd.xml", "einvoices/fixtures/otra_empresa.xml",
                                 "invoices/fixtures/sin_timbre.xml", "invoices/fixtures/venta_pue.xml"})
          files.push_back(fixtures / name);
        (void)einvoices::importInvoices(ctx, files);
        whenShown("BrowseFacturasCfdi", [](QWidget* w) {
          w->resize(1100, 400);
          save(w, "facturas-cfdi");
          whenShown("VerFactura", [](QWidget* page) {
            page->resize(820, 900);
            save(page, "ver-factura");
          });
          QMetaObject::invokeMethod(w->findChild<QObject*>("?VERFACTURA"), "click");
        });
        choose("?FACTURASCFDI");
        modal([&] { (void)budgets::Presupuesto(ctx); },
              [](QWidget* w) {
                w->resize(1500, 900);
                save(w, "presupuesto");
              });
      },
      [&] {
        modal([&] { (void)budgets::PresupuestoContraReal(ctx); },
              [](QWidget* w) {
                w->resize(980, 900);
                save(w, "presupuesto-contra-real");
                QMetaObject::invokeMethod(w->findChild<QObject*>("?ANUAL"), "click");
                save(w, "presupuesto-contra-real-anual");
                auto* of = w->findChild<QComboBox*>("?GRAFICADE");
                of->setCurrentIndex(std::max(0, of->findText("Egreso: Alimentos")));
                save(w, "presupuesto-grafica-categoria");
              });
      },
      [&] {
        modal([&] { (void)budgets::EvolucionSaldo(ctx); },
              [](QWidget* w) {
                w->resize(1100, 860);
                save(w, "evolucion-del-saldo");
              });
      },
      [&] {
        // A transfer between two accounts, as the user types it; then both halves in the register.
        modal([&] { choose("?TRASPASO"); },
              [](QWidget* w) {
                QTest::keyClicks(w->findChild<QWidget*>("?LOC:DESDE")->findChild<QLineEdit*>(), "04410000015838");
                QTest::keyClicks(w->findChild<QWidget*>("?LOC:HACIA")->findChild<QLineEdit*>(), "04410000023757");
                QTest::keyClicks(w->findChild<QLineEdit*>("?LOC:IMPORTE"), "5000");
                QTest::keyClicks(w->findChild<QLineEdit*>("?LOC:CONCEPTO"), "Ahorro del mes");
                save(w, "traspaso");
                QMetaObject::invokeMethod(w->findChild<QObject*>("?OK"), "click");
              });
      },
      [&] {
        QTest::keyClick(main.findChild<QWidget*>("?BROWSE:1"), Qt::Key_End);
        save(&main, "main-window-traspaso");
      },
      [&] {
        // A monthly template typed in its form, both pages, then the list.
        modal([&] { choose("?PROGRAMADAS"); },
              [](QWidget* list) {
                modal([list] { QMetaObject::invokeMethod(list->findChild<QObject*>("?INSERT:3"), "click"); },
                      [](QWidget* form) {
                        QTest::keyClicks(form->findChild<QLineEdit*>("?LOC:DESCRIPCION"), "Recibo de luz");
                        QTest::keyClicks(form->findChild<QLineEdit*>("?LOC:IMPORTE"), "845");
                        QTest::keyClicks(form->findChild<QLineEdit*>("?LOC:CATEGORIA"), "Luz");
                        QTest::keyClicks(form->findChild<QWidget*>("?LOC:CUENTA")->findChild<QLineEdit*>(),
                                         "04410000015838");
                        save(form, "update-programadas");
                        form->findChild<QTabWidget*>()->setCurrentIndex(1);
                        save(form, "update-programadas-repeticion");
                      });
                save(list, "browse-programadas");
              });
      },
      [&] {
        modal([&] { choose("?PREVISION"); },
              [](QWidget* w) {
                w->resize(1000, 760);
                save(w, "prevision");
              });
      },
      [&] {
        modal([&] { choose("?FESTIVOS"); },
              [](QWidget* w) {
                QMetaObject::invokeMethod(w->findChild<QObject*>("?ESPANA"), "click");
                save(w, "browse-festivos");
              });
      },
      [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) w->close();
        app.quit();
      },
  };
  next();
  const int status = app.exec();
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return status;
}
