// SPDX-License-Identifier: GPL-3.0-or-later
// "Importar movimientos..." from a real file to the register: an OFX file
// with its refused row and its duplicates on a second import, a CSV file
// through its columns window (remembered for the account), a QIF file.
#include <gtest/gtest.h>

#include <QComboBox>

#include <QLineEdit>
#include <QTableView>

#include "imports/import_flow.h"
#include "imports/import_log.h"
#include "ledger/browse_operacio.h"
#include "support/gui_fixture.h"
#include "support/save_path.h"

namespace fin {
namespace {

std::filesystem::path fixture(const char* name) {
  return std::filesystem::path(FINANZAS_SOURCE_DIR) / "tests" / "statements" / "fixtures" / name;
}

// Takes what each list box proposes, or the item named when it offers it,
// and notes what it asked.
class TakeProposed : public ui::ItemChooser {
 public:
  std::optional<int> chooseItem(QWidget*, const QString&, const QString& label, const QStringList& items,
                                int current) override {
    for (int i = 0; i < items.size(); ++i)
      if (!wanted.isEmpty() && items[i].startsWith(wanted)) current = i;
    asked << label + " " + items.value(current);
    return current;
  }
  QString wanted;
  QStringList asked;
};

class ImportFlow : public test::GuiFixture {
 protected:
  ImportFlow() { ui::setPlatform({.itemChooser = &chooser}); }

  void addAccounts(std::initializer_list<const char*> numbers) {
    addNames(TableId::CuenBanc, cba::NUMERO, numbers);
  }
  static void addNamesIn(Context& context, std::initializer_list<const char*> accounts) {
    TablesInUse open(context, {TableId::CuenBanc});
    FileAccess& f = context.file(TableId::CuenBanc);
    for (const char* n : accounts) {
      f.buffer().clear();
      ASSERT_TRUE(f.buffer().setText(cba::NUMERO, n));
      ASSERT_TRUE(f.insert());
    }
  }
  // Imports `file`, pressing "Importar" in the preview (after `columns` in the columns window).
  void importPressing(const std::filesystem::path& file, const std::function<void(QWidget*)>& columns = {}) {
    if (columns) test::whenModalNamed("ColumnasCsv", columns);
    test::whenModalNamed("VistaPreviaImportacion",
                         [&](QWidget* w) { child<QPushButton>(w, "?IMPORTAR")->click(); });
    (void)imports::importFile(ctx, file);
  }
  std::vector<Record> records(TableId table) {
    TablesInUse open(ctx, {table});
    std::vector<Record> out;
    Record scratch(table);
    (void)ctx.file(table).reader().scanRecords(scratch, [&](const Record& r, int64_t) {
      out.push_back(r);
      return true;
    });
    return out;
  }
  static std::string dateOf(const Record& r, FieldId f) {
    const Date d = r.date(f);
    return std::to_string(d.year()) + "-" + std::to_string(d.month()) + "-" + std::to_string(d.day());
  }

  TakeProposed chooser;
};

TEST_F(ImportFlow, AnOfxFileLandsInTheAccountItNamesAndASecondImportFindsItsDuplicates) {
  addAccounts({"9999", "051234567892"});
  importPressing(fixture("ofx1_bank_1252.ofx"));
  ASSERT_FALSE(chooser.asked.isEmpty());
  EXPECT_EQ(chooser.asked.back(), QString::fromUtf8("Cuenta bancaria a la que se importan los movimientos: 051234567892"));
  const std::vector<Record> ops = records(TableId::Operacio);
  ASSERT_EQ(ops.size(), 3u);  // the fee of -1.005 has three decimals: refused
  struct Expected {
    const char *fecha, *tipo, *forma, *concepto, *beneficiario, *comprobante;
    int64_t ingreso, egreso;
  } const expected[] = {
      // A DEBIT of a bank statement does not say how it was paid; this account has no habit yet.
      {"2026-12-3", "EGRESO", "DEPOSITO", "Compra con tarjeta 4B", "Supermercado Día", "", 0, 4510},
      {"2026-12-5", "EGRESO", "CHEQUE", "Cheque a Muñoz", "Cheque a Muñoz", "0004711", 0, 12000},
      {"2026-12-30", "INGRESO", "DEPOSITO", "Transferencia recibida €", "Nómina diciembre", "NOM-2026-1", 234567, 0},
  };
  for (size_t i = 0; i < ops.size(); ++i) {
    SCOPED_TRACE(i);
    const Expected& e = expected[i];
    EXPECT_EQ(dateOf(ops[i], ope::FECHA), e.fecha);
    EXPECT_EQ(ops[i].text(ope::TIPO), e.tipo);
    EXPECT_EQ(ops[i].text(ope::FORMA), e.forma);
    EXPECT_EQ(ops[i].text(ope::CONCEPTO), e.concepto);
    EXPECT_EQ(ops[i].text(ope::BENEFICIARIO), e.beneficiario);
    EXPECT_EQ(ops[i].decimal(ope::INGRESO), e.ingreso);
    EXPECT_EQ(ops[i].decimal(ope::EGRESO), e.egreso);
    const bool income = e.ingreso != 0;
    EXPECT_EQ(ops[i].text(income ? ope::COMPROBANTEINGRESOS : ope::COMPROBANTEGASTOS), e.comprobante);
    EXPECT_EQ(ops[i].text(income ? ope::INGRESOCUENTA : ope::CUENTABANCARIAEGRESOS),
              income ? "051234567892" : "0512345678");
  }
  const std::vector<Record> rows = records(TableId::MovImportados);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[3].text(mim::ESTADO), "RECHAZADA");
  EXPECT_NE(rows[3].text(mim::MOTIVO).find("decimales"), std::string::npos) << rows[3].text(mim::MOTIVO);

  // The same file again: three duplicates and the refused one; nothing new.
  importPressing(fixture("ofx1_bank_1252.ofx"));
  EXPECT_EQ(records(TableId::Operacio).size(), 3u);
  const std::vector<Record> log = records(TableId::Importaciones);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1].integer(imp::DUPLICADAS), 3);
  EXPECT_EQ(log[1].integer(imp::RECHAZADAS), 1);
  EXPECT_EQ(log[1].integer(imp::ESCRITAS), 0);
}

TEST_F(ImportFlow, ACsvFileIsReadAsItsColumnsSayAndTheColumnsAreRememberedForTheAccount) {
  addAccounts({"ES7600491500"});
  QStringList shown;
  const auto confirm = [&](QWidget* w) {
    for (const char* name : {"?FECHA", "?CONCEPTO", "?IMPORTE", "?INGRESOS", "?REFERENCIA", "?ORDENFECHA", "?DECIMALES"})
      shown << child<QComboBox>(w, name)->currentText();
    child<QPushButton>(w, "?OK")->click();
  };
  importPressing(fixture("csv_semicolon_1252.csv"), confirm);
  EXPECT_EQ(shown, (QStringList{"Fecha", "Concepto", "Importe (EUR)", "(ninguna)", "Referencia",
                                QString::fromUtf8("día/mes/año"), "1.234,56"}));
  const std::vector<Record> ops = records(TableId::Operacio);
  ASSERT_EQ(ops.size(), 4u);
  std::vector<std::string> concepts;
  std::vector<int64_t> amounts;
  for (const Record& op : ops) {
    concepts.push_back(op.text(ope::CONCEPTO));
    amounts.push_back(op.decimal(ope::INGRESO) - op.decimal(ope::EGRESO));
  }
  EXPECT_EQ(concepts, (std::vector<std::string>{"Recibo luz Iberdrola", "Nómina diciembre",
                                                "Compra; tienda \"El Sol\"", "Devolución €"}));
  EXPECT_EQ(amounts, (std::vector<int64_t>{-4510, 200000, -123456, 1250}));
  EXPECT_EQ(ops[0].text(ope::COMPROBANTEGASTOS), "REC-001");
  EXPECT_EQ(dateOf(ops[0], ope::FECHA), "2026-12-31");

  const std::optional<statements::CsvLayout> kept = imports::rememberedLayout(dir.path(), "ES7600491500", statements::Format::Csv);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->dateColumn, 0);
  EXPECT_EQ(kept->amountColumn, 3);
  EXPECT_EQ(kept->decimals, statements::DecimalMark::Comma);
}

TEST_F(ImportFlow, Norma43CamtAndBankBooksLandAsTheBankWroteThem) {
  addAccounts({"9999", "051234567892"});
  chooser.wanted = "0512";  // the spreadsheet names no account: the user picks it
  struct Operation {
    const char *fecha, *concepto, *beneficiario, *forma;
    int64_t amount;
  };
  struct Case {
    const char* file;
    std::vector<Operation> operations;
    int64_t refused;
  } const cases[] = {
      {"n43_two_accounts.n43",
       {{"2026-1-5", "NOMINA ENERO EMPRESA DE PRUEBAS S.L.", "", "DEPOSITO", 150000},
        {"2026-1-10", "COMPRA EN SUPERMERCADO", "", "TC", -4567},
        {"2026-1-15", "Cajero 000", "", "EFECTIVO", -6000}},  // no text: the concepto común and propio
       0},
      {"camt053_batch.xml",
       // camt.053 and the book do not say how an expense was paid: the account's
       // usual form so far (card and cash once each, the first of equals)
       {{"2026-1-10", "Recibo de la luz enero", "Eléctrica del Sur S.A.", "EFECTIVO", -4567},
        {"2026-1-12", "Alquiler plaza", "Ana Pérez", "DEPOSITO", 10000},
        {"2026-1-12", "Alquiler trastero", "Luis Gómez", "DEPOSITO", 20000}},
       1},
      {"xlsx_bank.xlsx",
       {{"2026-1-5", "Recibo agua", "", "EFECTIVO", -3120},
        {"2026-1-11", "Bizum de Marta", "", "DEPOSITO", 2500},
        {"2026-1-18", "Nómina", "", "DEPOSITO", 150000}},
       0},
  };
  size_t before = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    importPressing(fixture(c.file), [](QWidget* w) { child<QPushButton>(w, "?OK")->click(); });
    const std::vector<Record> ops = records(TableId::Operacio);
    ASSERT_EQ(ops.size(), before + c.operations.size());
    for (size_t i = 0; i < c.operations.size(); ++i) {
      const Record& op = ops[before + i];
      const Operation& e = c.operations[i];
      SCOPED_TRACE(i);
      EXPECT_EQ(dateOf(op, ope::FECHA), e.fecha);
      EXPECT_EQ(op.text(ope::CONCEPTO), e.concepto);
      EXPECT_EQ(op.text(ope::BENEFICIARIO), e.beneficiario);
      EXPECT_EQ(op.text(ope::FORMA), e.forma);
      EXPECT_EQ(op.decimal(ope::INGRESO) - op.decimal(ope::EGRESO), e.amount);
      EXPECT_EQ(op.text(e.amount > 0 ? ope::INGRESOCUENTA : ope::CUENTABANCARIAEGRESOS),
                e.amount > 0 ? "051234567892" : "0512345678");
    }
    before = ops.size();
    const std::vector<Record> log = records(TableId::Importaciones);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().integer(imp::RECHAZADAS), c.refused);
  }
  const std::vector<Record> log = records(TableId::Importaciones);
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].text(imp::FORMATO), "N43");
  EXPECT_EQ(log[1].text(imp::FORMATO), "CAM");
  EXPECT_EQ(log[2].text(imp::FORMATO), "XLS");
  EXPECT_TRUE(imports::rememberedLayout(dir.path(), "051234567892", statements::Format::Spreadsheet));
  EXPECT_FALSE(imports::rememberedLayout(dir.path(), "051234567892", statements::Format::Csv));
}

TEST_F(ImportFlow, AQifFileAndFilesThatAreNoStatementsAreRefusedSayingWhy) {
  addAccounts({"4000"});
  importPressing(fixture("qif_bank_mdy.qif"));
  const std::vector<Record> ops = records(TableId::Operacio);
  ASSERT_EQ(ops.size(), 4u);  // 2/30/2026 does not exist
  EXPECT_EQ(dateOf(ops[0], ope::FECHA), "2026-12-31");
  EXPECT_EQ(ops[0].text(ope::CONCEPTO), "Paint and brushes");
  EXPECT_EQ(ops[0].text(ope::FORMA), "CHEQUE");
  EXPECT_EQ(ops[0].decimal(ope::EGRESO), 123456);
  EXPECT_EQ(ops[1].decimal(ope::INGRESO), 25000);

  presenter.clear();
  for (const char* name : {"empty.csv", "image.png", "ofx1_truncated.ofx", "qif_unknown_type.qif"}) {
    const size_t before = records(TableId::Operacio).size();
    (void)imports::importFile(ctx, fixture(name));
    EXPECT_EQ(records(TableId::Operacio).size(), before) << name;
  }
  ASSERT_EQ(presenter.numbers(), std::vector<uint16_t>(4, msg::NotImported));
  for (const MessageBoxSpec& box : presenter.boxes) EXPECT_EQ(box.text.rfind("No se importó ", 0), 0u) << box.text;
}

// A file of two accounts: the user picks one, and only its transactions come in.
TEST_F(ImportFlow, OfTheAccountsOfAFileOnlyTheOnePickedIsImported) {
  addAccounts({"4000"});
  struct Case {
    const char* file;
    const char* pick;
    std::vector<std::string> concepts;
  } const cases[] = {
      {"ofx1_two_accounts.ofx", "4111000011112222", {"Gasolinera", "Pago de la tarjeta"}},
      {"qif_dmy_accounts_1252.qif", "Tarjeta Visa", {"Gasolinera"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    chooser.wanted = c.pick;
    chooser.asked.clear();
    const size_t before = records(TableId::Operacio).size();
    importPressing(fixture(c.file));
    const QString picked = QString::fromUtf8("El archivo tiene varias cuentas. ¿Cuál importa? ") + c.pick;
    EXPECT_TRUE(std::any_of(chooser.asked.begin(), chooser.asked.end(),
                            [&](const QString& asked) { return asked.startsWith(picked); }))
        << chooser.asked.join(" | ").toStdString();
    const std::vector<Record> ops = records(TableId::Operacio);
    ASSERT_EQ(ops.size(), before + c.concepts.size());
    for (size_t i = 0; i < c.concepts.size(); ++i) EXPECT_EQ(ops[before + i].text(ope::CONCEPTO), c.concepts[i]);
  }
}

// The main list filtered and exported (Ctrl+T, Ctrl+E), then that file
// imported into another register: the same rows come back.
TEST_F(ImportFlow, AFilteredListExportedReimportsToTheSameRows) {
  struct Op {
    const char* concepto;
    int day;
    int64_t ingreso, egreso;
  } const typed[] = {{"Compra del súper", 3, 0, 123456}, {"Sueldo", 5, 2500000, 0}, {"Súper de la esquina", 7, 0, 999},
                     {"Reembolso del súper", 9, 1050, 0}, {"Renta", 11, 0, 800000}};
  {
    TablesInUse open(ctx, {TableId::Operacio});
    FileAccess& f = ctx.file(TableId::Operacio);
    for (const Op& o : typed) {
      ASSERT_TRUE(f.prime());
      ASSERT_TRUE(f.buffer().setText(ope::TIPO, o.ingreso ? "INGRESO" : "EGRESO"));
      f.buffer().setDate(ope::FECHA, *Date::fromYmd(2026, 11, o.day));
      ASSERT_TRUE(f.buffer().setText(ope::CONCEPTO, o.concepto));
      ASSERT_TRUE(f.buffer().setDecimal(ope::INGRESO, o.ingreso));
      ASSERT_TRUE(f.buffer().setDecimal(ope::EGRESO, o.egreso));
      ASSERT_TRUE(f.insert());
    }
  }
  test::SavePath save;
  const auto file = dir / "super.csv";
  save.path = QString::fromStdString(file.string());
  ui::setPlatform({.saveChooser = &save});
  // The register's own list, shown as a dialog that "Volver" closes.
  ui::ListDecl operations = ledger::operacioList();
  operations.modal = true;
  operations.closeShown = true;
  operations.above.clear();
  operations.side.clear();
  operations.menus.clear();
  withList([&] { (void)ui::ListWindow(ctx, operations).run(ui::Request::None); },
           [&](ui::ListWindow* w) {
             auto* list = child<QTableView>(w, "?BROWSE:1");
             test::whenModal([&](QWidget* find) {
               test::typeText(child<QLineEdit>(find, "?SEARCHVALUE"), QString::fromUtf8("*súper*"));
               auto* fields = find->findChild<QComboBox*>("?SEARCHFIELDS");
               fields->setCurrentIndex(fields->findText("Concepto"));
               child<QPushButton>(find, "?FINDNEXT")->click();
             });
             QTest::keyClick(list, Qt::Key_T, Qt::ControlModifier);
             ASSERT_EQ(w->model()->rowCount(), 3);
             QTest::keyClick(list, Qt::Key_E, Qt::ControlModifier);
           });
  ASSERT_TRUE(std::filesystem::exists(file));

  test::TempDir other;
  Context elsewhere(other.path(), messages);
  addNamesIn(elsewhere, {"0441"});
  test::whenModalNamed("ColumnasCsv", [&](QWidget* w) {
    auto* order = child<QComboBox>(w, "?ORDENFECHA");
    EXPECT_EQ(order->currentText(), "(elija)");
    child<QPushButton>(w, "?OK")->click();  // refused: the order is not known
    order->setCurrentIndex(order->findText(QString::fromUtf8("día/mes/año")));
    child<QPushButton>(w, "?OK")->click();
  });
  test::whenModalNamed("VistaPreviaImportacion", [&](QWidget* w) { child<QPushButton>(w, "?IMPORTAR")->click(); });
  (void)imports::importFile(elsewhere, file);
  // Every date is a day of November up to the 12th: the order had to be chosen.
  ASSERT_EQ(presenter.boxes.size(), 2u);
  EXPECT_EQ(presenter.boxes[0].text, "Elija el orden de las fechas: todas pueden leerse de las dos maneras.");
  EXPECT_EQ(presenter.boxes[1].number, msg::Imported);
  TablesInUse open(elsewhere, {TableId::Operacio});
  std::vector<std::string> back;
  Record scratch(TableId::Operacio);
  (void)elsewhere.file(TableId::Operacio).reader().scanRecords(scratch, [&](const Record& r, int64_t) {
    back.push_back(dateOf(r, ope::FECHA) + " " + r.text(ope::TIPO) + " " + r.text(ope::CONCEPTO) + " " +
                   std::to_string(r.decimal(ope::INGRESO)) + " " + std::to_string(r.decimal(ope::EGRESO)));
    return true;
  });
  EXPECT_EQ(back, (std::vector<std::string>{"2026-11-3 EGRESO Compra del súper 0 123456",
                                            "2026-11-7 EGRESO Súper de la esquina 0 999",
                                            "2026-11-9 INGRESO Reembolso del súper 1050 0"}));
}

}  // namespace
}  // namespace fin
