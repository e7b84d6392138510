// SPDX-License-Identifier: GPL-3.0-or-later
// The import of CFDI files into the books: what each kind of file becomes
// (a document of its side, its party, its payments), what is refused and
// why, duplicates, payments that wait for their invoice, and the balances
// the recalculation then finds.
#include <gtest/gtest.h>

#include <filesystem>

#include "data/schema/tables.h"
#include "einvoices/kept_xml.h"
#include "einvoices/parties.h"
#include "einvoices/invoice_fixture.h"
#include "invoices/invoice_fixture.h"

namespace fin {
namespace {

using test::InvoiceFixture;
using test::ymd;

// What one file alone becomes.
struct Case {
  // The fixture's file name, looked up by invoiceFixture in the import's fixtures first and then
  // the reader's.
  const char* file;
  const char* state;        // FAC:ESTADO after the preview
  const char* table;        // FAC:TABLA
  const char* reference;    // the document's
  const char* party;        // the document's debtor or creditor
  int64_t amount;           // the document's, in hundredths of a peso
  Date due;                 // the document's due date
  int operations;           // operations written
  const char* remark;       // found in FAC:AVISO (or FAC:MOTIVO for a refusal); "" for none
};

// Each Case runs in its own InvoiceFixture with the business RFC stored, so no file sees another
// case's records.
class OneFile : public ::testing::TestWithParam<Case> {};

TEST_P(OneFile, BecomesWhatItSays) {
  const Case& c = GetParam();
  InvoiceFixture f;
  // The preview alone writes the FacturasCfdi row that the state and remark are read from.
  auto session = f.preview({c.file});
  ASSERT_EQ(f.lastPreview, Step::State::Done);
  std::vector<Record> rows = f.rowsOf(session->importId());
  ASSERT_EQ(rows.size(), 1u);
  const Record& row = rows.front();
  EXPECT_EQ(row.text(fac::ESTADO), c.state) << row.text(fac::MOTIVO);
  // A refusal gives its reason in FAC:MOTIVO, while any other state puts its notes in FAC:AVISO.
  const std::string said = row.text(fac::ESTADO) == "RECHAZADA" ? row.text(fac::MOTIVO) : row.text(fac::AVISO);
  EXPECT_NE(said.find(c.remark), std::string::npos) << said;
  // The write runs for refused files too. It must finish and leave exactly the case's count of
  // operations.
  ASSERT_EQ(f.write(*session), Step::State::Done);
  EXPECT_EQ(f.records(TableId::Operacio).size(), static_cast<size_t>(c.operations));
  // A row in any state other than NUEVA writes no document on either side.
  if (std::string(c.state) != "NUEVA") {
    EXPECT_TRUE(f.records(TableId::cxc).empty());
    EXPECT_TRUE(f.records(TableId::cxp).empty());
    return;
  }
  // A written row turns from NUEVA to ESCRITA.
  EXPECT_EQ(f.rowsOf(session->importId()).front().text(fac::ESTADO), "ESCRITA");
  if (c.reference[0] == '\0') return;  // a receipt: no document of its own
  // FAC:TABLA picks the side: CXC means a receivable of a debtor, and anything else a payable of a
  // creditor. Every field checked below follows that choice.
  const bool receivable = std::string(c.table) == "CXC";
  const std::vector<Record> documents = f.records(receivable ? TableId::cxc : TableId::cxp);
  ASSERT_EQ(documents.size(), 1u);
  const Record& d = documents.front();
  EXPECT_EQ(d.text(receivable ? cxc::REFERENCIA : cxp::REFERENCIA), c.reference);
  EXPECT_EQ(d.text(receivable ? cxc::DEUDOR : cxp::ACREEDOR), c.party);
  EXPECT_EQ(d.decimal(receivable ? cxc::IMPORTE : cxp::IMPORTE), c.amount);
  EXPECT_EQ(d.date(receivable ? cxc::VENCIMIENTO : cxp::VENCIMIENTO), c.due);
  EXPECT_EQ(f.records(receivable ? TableId::Deudores : TableId::Acree).size(), 1u);
  // Each operation written pays the document whole. It names the document's reference, carries its
  // full amount in the side's column, and has a TIPO to match.
  for (const Record& op : f.records(TableId::Operacio)) {
    EXPECT_EQ(op.text(receivable ? ope::ABONOCXC : ope::ABONOCXP), c.reference);
    EXPECT_EQ(op.decimal(receivable ? ope::INGRESO : ope::EGRESO), c.amount);
    EXPECT_EQ(op.text(ope::TIPO), receivable ? "INGRESO" : "EGRESO");
  }
}

// Amounts are in hundredths of a peso, so 139200 is 1,392.00. The dollar sale's 2320.00 at
// 17.123456 gives 39726.41792, which rounds to 3972642 hundredths.
INSTANTIATE_TEST_SUITE_P(
    Files, OneFile,
    ::testing::Values(
        // A sale paid at issue: its document and the income that paid it, due at once ("CONTADO").
        Case{"venta_pue.xml", "NUEVA", "CXC", "A-101", "CLIENTE UNO", 139200, ymd(2026, 3, 15), 1, "deudor nuevo"},
        // A sale paid later: an open document due 30 days on.
        Case{"venta_ppd.xml", "NUEVA", "CXC", "B-2045", "CLIENTE UNO", 1160000, ymd(2026, 5, 1), 0, ""},
        // A purchase paid at issue: a payable of its issuer and the expense, "Net 15".
        Case{"compra.xml", "NUEVA", "CXP", "778", "JUANA GÓMEZ PÉREZ", 476667, ymd(2026, 3, 15), 1, "acreedor nuevo"},
        // Dollars: converted at TipoCambio; a serie and folio beyond 20 characters take the UUID's reference.
        Case{"venta_usd.xml", "NUEVA", "CXC", "F0E1D2C3-B4A5-4968-8", "CLIENTE UNO", 3972642, ymd(2026, 8, 29), 0,
             "USD 2320.00 a 17.123456 = 39726.42"},
        // A 3.3 invoice with a local tax: a purchase from a hotel.
        Case{"factura_33.xml", "NUEVA", "CXP", "H-5521", "HOTEL DE PRUEBA", 119000, ymd(2021, 11, 30), 1,
             ""},
        // A receipt of payments whose invoice is not in the books: it waits.
        Case{"pago_1.xml", "NUEVA", "CXC", "", "", 0, Date{}, 0, "1 pago espera su factura"},
        // A Total that is not the sum of its concepts and taxes: told, imported as stamped.
        Case{"total_descuadrado.xml", "NUEVA", "CXC", "A-101", "CLIENTE UNO", 140000, ymd(2026, 3, 15), 1, "Total"},
        // Refused, each with its reason.
        Case{"otra_empresa.xml", "RECHAZADA", "", "", "", 0, Date{}, 0, "no es de la empresa RFC MIE150301K2A"},
        Case{"traslado.xml", "RECHAZADA", "", "", "", 0, Date{}, 0, "la emite y la recibe"},
        Case{"sin_timbre.xml", "RECHAZADA", "", "", "", 0, Date{}, 0, "no está timbrada"},
        Case{"version_22.xml", "RECHAZADA", "", "", "", 0, Date{}, 0, "2.2"},
        Case{"no_cfdi.xml", "RECHAZADA", "", "", "", 0, Date{}, 0, "No es un CFDI"},
        Case{"entidades.xml", "RECHAZADA", "", "", "", 0, Date{}, 0, "DTD"}));

TEST(InvoiceImport, ACutShortFileAndAZipsOtherFilesAreRefusedOneByOne) {
  InvoiceFixture f;
  const std::string whole = test::fileBytes(test::invoiceFixture("venta_ppd.xml"));
  const auto cut = f.dir / "cortada.xml";
  // Half the bytes of a valid invoice give an XML cut short.
  test::writeBytes(cut, whole.substr(0, whole.size() / 2));
  const auto zip = f.dir / "descarga.zip";
  // The zip holds an invoice, a PDF and a text file, and each entry becomes its own row.
  invoices::test::writeZip(zip, {{"2026/venta.xml", test::fileBytes(test::invoiceFixture("venta_pue.xml"))},
                                 {"2026/venta.pdf", "%PDF-1.4"},
                                 {"leame.txt", "hola"}});
  auto session = f.preview({cut.string(), zip.string()});
  ASSERT_EQ(f.lastPreview, Step::State::Done);
  const std::vector<Record> rows = f.rowsOf(session->importId());
  // Rows follow the order of the files given and of the entries inside the zip: the cut file, then
  // the zip's XML, PDF and text.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].text(fac::ESTADO), "RECHAZADA");
  EXPECT_NE(rows[0].text(fac::MOTIVO).find("incompleto"), std::string::npos) << rows[0].text(fac::MOTIVO);
  EXPECT_EQ(rows[1].text(fac::ESTADO), "NUEVA");
  // A row taken from a zip names the archive and the entry's path inside it.
  EXPECT_EQ(rows[1].text(fac::ARCHIVO), "descarga.zip › 2026/venta.xml");
  for (int i : {2, 3}) {
    EXPECT_EQ(rows[i].text(fac::ESTADO), "RECHAZADA");
    EXPECT_NE(rows[i].text(fac::MOTIVO).find("No es un archivo XML"), std::string::npos) << rows[i].text(fac::MOTIVO);
  }
  EXPECT_EQ(session->counts().fresh, 1);
  EXPECT_EQ(session->counts().refused, 3);
  ASSERT_EQ(f.write(*session), Step::State::Done);
  EXPECT_EQ(f.records(TableId::cxc).size(), 1u);  // nothing of the refused ones
}

TEST(InvoiceImport, AnInvoiceImportedTwiceIsADuplicate) {
  InvoiceFixture f;
  ASSERT_NE(f.import({"venta_pue.xml"}), 0);
  // The second preview repeats the invoice written by import 1 and lists another invoice twice
  // within itself.
  auto again = f.preview({"venta_pue.xml", "venta_ppd.xml", "venta_ppd.xml"});
  const std::vector<Record> rows = f.rowsOf(again->importId());
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].text(fac::ESTADO), "DUPLICADA");
  // A duplicate of an earlier import names that import's number.
  EXPECT_NE(rows[0].text(fac::MOTIVO).find("ya se importó (importación 1)"), std::string::npos);
  EXPECT_EQ(rows[1].text(fac::ESTADO), "NUEVA");
  EXPECT_EQ(rows[2].text(fac::ESTADO), "DUPLICADA");
  // A duplicate within the same preview names the row it repeats, counted from 1.
  EXPECT_NE(rows[2].text(fac::MOTIVO).find("fila 2"), std::string::npos);
  ASSERT_EQ(f.write(*again), Step::State::Done);
  // Only the new invoice is added. The two receivables are A-101 and B-2045, the one operation is
  // still the payment at issue from import 1, and the debtor is reused.
  EXPECT_EQ(f.records(TableId::cxc).size(), 2u);
  EXPECT_EQ(f.records(TableId::Operacio).size(), 1u);
  EXPECT_EQ(f.records(TableId::Deudores).size(), 1u);
}

TEST(InvoiceImport, ASalePaidInTwoReceiptsIsPaidAndItsDebtorSquare) {
  InvoiceFixture f;
  // The second receipt is listed before its invoice and is still applied within the same import.
  ASSERT_NE(f.import({"pago_2.xml", "venta_ppd.xml", "pago_1.xml"}), 0);
  const std::vector<Record> ops = f.records(TableId::Operacio);
  ASSERT_EQ(ops.size(), 2u);
  std::map<Date, int64_t> paid;
  for (const Record& op : ops) {
    EXPECT_EQ(op.text(ope::ABONOCXC), "B-2045");
    EXPECT_EQ(op.text(ope::FORMA), "DEPOSITO");
    paid[op.date(ope::FECHA)] = op.decimal(ope::INGRESO);
  }
  // Two deposits of 5,800.00 on different dates make 11,600.00 together, the invoice's full
  // amount.
  EXPECT_EQ(paid, (std::map<Date, int64_t>{{ymd(2026, 4, 20), 580000}, {ymd(2026, 5, 1), 580000}}));
  // Receivables are rebuilt first and debtors after, before the totals are read.
  f.rebuild(recalc::Recalculation::Receivables);
  f.rebuild(recalc::Recalculation::Debtors);
  const Record document = f.only(TableId::cxc, cxc::REFERENCIA, "B-2045");
  EXPECT_EQ(document.decimal(cxc::ABONOS), 1160000);
  const Record debtor = f.only(TableId::Deudores, deu::NOMBRE, "CLIENTE UNO");
  // DEBE and HABER are both 1160000, so the debtor owes nothing.
  EXPECT_EQ(debtor.decimal(deu::DEBE), 1160000);
  EXPECT_EQ(debtor.decimal(deu::HABER), 1160000);
}

TEST(InvoiceImport, APaymentBeforeItsInvoiceWaitsAndIsAppliedWhenTheInvoiceComes) {
  InvoiceFixture f;
  const int64_t first = f.import({"pago_1.xml"});
  ASSERT_NE(first, 0);
  // A receipt without its invoice writes no operation, and its payment is kept in PagosCfdi with
  // state ESPERA.
  EXPECT_TRUE(f.records(TableId::Operacio).empty());
  const Record waiting = f.only(TableId::PagosCfdi, pcf::UUID, "D2A1C3E4-5F60-4718-9A2B-3C4D5E6F7081");
  EXPECT_EQ(waiting.text(pcf::ESTADO), "ESPERA");
  EXPECT_EQ(waiting.decimal(pcf::IMPORTE), 580000);

  auto second = f.preview({"venta_ppd.xml"});
  // The invoice's preview already reports the waiting payment it will apply.
  EXPECT_NE(f.rowsOf(second->importId()).front().text(fac::AVISO).find("1 pago en espera se aplica"),
            std::string::npos);
  ASSERT_EQ(f.write(*second), Step::State::Done);
  const Record applied = f.only(TableId::PagosCfdi, pcf::UUID, "D2A1C3E4-5F60-4718-9A2B-3C4D5E6F7081");
  EXPECT_EQ(applied.text(pcf::ESTADO), "APLICADO");
  // The applied payment records the import that applied it, and in OPERACION the id of the
  // operation written for it.
  EXPECT_EQ(applied.integer(pcf::APLICADAEN), second->importId());
  const std::vector<Record> ops = f.records(TableId::Operacio);
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops.front().integer(ope::ID), applied.integer(pcf::OPERACION));
  EXPECT_EQ(ops.front().text(ope::ABONOCXC), "B-2045");
  EXPECT_EQ(ops.front().decimal(ope::INGRESO), 580000);
  EXPECT_EQ(ops.front().date(ope::FECHA), ymd(2026, 4, 20));
}

TEST(InvoiceImport, ACreditNoteReducesItsInvoiceAsAPaymentWould) {
  InvoiceFixture f;
  // The note is listed before its invoice and still reduces it.
  ASSERT_NE(f.import({"nota_ppd.xml", "venta_ppd.xml"}), 0);
  const Record op = f.only(TableId::Operacio, ope::ABONOCXC, "B-2045");
  // 116000 is a tenth of the invoice's 1160000. The note becomes an income operation of form
  // NOTACRED against B-2045.
  EXPECT_EQ(op.decimal(ope::INGRESO), 116000);
  EXPECT_EQ(op.text(ope::FORMA), "NOTACRED");
  EXPECT_EQ(op.text(ope::CONCEPTO), "Nota de crédito NC-8 a B-2045");
  EXPECT_EQ(op.date(ope::FECHA), ymd(2026, 4, 15));
  f.rebuild(recalc::Recalculation::Receivables);
  EXPECT_EQ(f.only(TableId::cxc, cxc::REFERENCIA, "B-2045").decimal(cxc::ABONOS), 116000);
}

TEST(InvoiceImport, ACreditNoteOfSeveralInvoicesWaitsForAllAndIsSplitOverThem) {
  InvoiceFixture f;
  // It relates the PPD and the PUE sales and a third invoice never imported.
  ASSERT_NE(f.import({"venta_ppd.xml", "nota_credito.xml"}), 0);
  // Only parts of class NOTA are checked. They wait because one related invoice is missing, so no
  // operation is written.
  for (const Record& part : f.records(TableId::PagosCfdi)) {
    if (part.text(pcf::CLASE) == "NOTA") {
      EXPECT_EQ(part.text(pcf::ESTADO), "ESPERA");
    }
  }
  EXPECT_TRUE(f.records(TableId::Operacio).empty());
  // The two calls show splitOver filling amounts in order. 58000 fits in the first amount and goes
  // there whole. 200000 fills 150000 and 30000, and the last takes the remaining 20000, more than
  // its own 5000.
  EXPECT_EQ(einvoices::splitOver(58000, {1160000, 139200, 5000}), (std::vector<int64_t>{58000, 0, 0}));
  EXPECT_EQ(einvoices::splitOver(200000, {150000, 30000, 5000}), (std::vector<int64_t>{150000, 30000, 20000}));
}

TEST(InvoiceImport, APurchaseAndItsSuppliersReceiptBecomeAPayableAndItsExpense) {
  InvoiceFixture f;
  ASSERT_NE(f.import({"compra_ppd.xml", "pago_recibido.xml"}), 0);
  // The creditor is looked up by its name as stored, 30 characters long.
  const Record creditor = f.only(TableId::Acree, acr::NOMBRE, "PROVEEDORA DEL NORTE DE MONTER");
  // The issuer's RFC is kept in RfcTerceros as a creditor's, under the same name.
  const Record kept = f.only(TableId::RfcTerceros, rft::RFC, "PNO050228AB1");
  EXPECT_EQ(kept.text(rft::PARTE), "ACREEDOR");
  EXPECT_EQ(kept.text(rft::NOMBRE), "PROVEEDORA DEL NORTE DE MONTER");
  const Record document = f.only(TableId::cxp, cxp::REFERENCIA, "A-1");
  EXPECT_EQ(document.date(cxp::VENCIMIENTO), ymd(2026, 5, 25));
  EXPECT_EQ(document.text(cxp::CONCEPTO), "Papelería de oficina");
  const Record op = f.only(TableId::Operacio, ope::ABONOCXP, "A-1");
  EXPECT_EQ(op.text(ope::TIPO), "EGRESO");
  EXPECT_EQ(op.decimal(ope::EGRESO), 348000);
  EXPECT_EQ(op.text(ope::FORMA), "CHEQUE");
  // The operation's concept joins the document's reference and the receipt's.
  EXPECT_EQ(op.text(ope::CONCEPTO), "Pago A-1, recibo CP-90");
  f.rebuild(recalc::Recalculation::Creditors);
  const Record paid = f.only(TableId::Acree, acr::NOMBRE, "PROVEEDORA DEL NORTE DE MONTER");
  EXPECT_EQ(paid.decimal(acr::DEBE), 348000);
  // After the creditors are rebuilt, DEBE and HABER match at 348000, so the payable is settled.
  EXPECT_EQ(paid.decimal(acr::HABER), 348000);
}

TEST(InvoiceImport, ADollarInvoicePaidInDollarsKeepsItsCurrencyAndTheExchangeDifference) {
  InvoiceFixture f;
  ASSERT_NE(f.import({"venta_usd.xml", "pago_usd.xml"}), 0);
  const Record row = f.only(TableId::FacturasCfdi, fac::UUID, "F0E1D2C3-B4A5-4968-8776-655443322110");
  EXPECT_EQ(row.text(fac::MONEDA), "USD");
  // The row keeps the currency, the original amount and the rate as text.
  EXPECT_EQ(row.text(fac::IMPORTEORIGINAL), "2320.00");
  EXPECT_EQ(row.text(fac::TIPOCAMBIO), "17.123456");
  const Record document = f.only(TableId::cxc, cxc::REFERENCIA, "F0E1D2C3-B4A5-4968-8");
  EXPECT_NE(document.text(cxc::NOTAS).find("USD 2320.00 a 17.123456"), std::string::npos);
  const Record op = f.only(TableId::Operacio, ope::ABONOCXC, "F0E1D2C3-B4A5-4968-8");
  EXPECT_EQ(op.decimal(ope::INGRESO), 4060000);  // 2,320 dollars at 17.50
  f.rebuild(recalc::Recalculation::Receivables);
  const Record paid = f.only(TableId::cxc, cxc::REFERENCIA, "F0E1D2C3-B4A5-4968-8");
  // The receivable was booked at 39,726.42 and paid at 40,600.00. IMPORTE minus ABONOS is
  // therefore -87358, the exchange difference left on the document.
  EXPECT_EQ(paid.decimal(cxc::IMPORTE) - paid.decimal(cxc::ABONOS), 3972642 - 4060000);
}

TEST(InvoiceImport, TheDebtorIsFoundByItsRfcThenByItsName) {
  InvoiceFixture f;
  {
    // Two debtors are typed first, and the RFC table links the sale's customer RFC only to the
    // longer name.
    TablesInUse open(f.context, {TableId::Deudores, TableId::RfcTerceros});
    FileAccess& debtors = f.context.file(TableId::Deudores);
    for (const char* name : {"Cliente Uno, S.A.", "CLIENTE UNO"}) {
      debtors.buffer().clear();
      ASSERT_TRUE(debtors.buffer().setText(deu::NOMBRE, name));
      ASSERT_TRUE(debtors.insert());
    }
    FileAccess& kept = f.context.file(TableId::RfcTerceros);
    kept.buffer().clear();
    ASSERT_TRUE(kept.buffer().setText(rft::PARTE, "DEUDOR"));
    ASSERT_TRUE(kept.buffer().setText(rft::NOMBRE, "Cliente Uno, S.A."));
    ASSERT_TRUE(kept.buffer().setText(rft::RFC, "CLI990731Q85"));
    ASSERT_TRUE(kept.insert());
  }
  ASSERT_NE(f.import({"venta_pue.xml"}), 0);
  // The RFC match wins over the debtor whose name equals the invoice's exactly, and no debtor is
  // added.
  EXPECT_EQ(f.only(TableId::cxc, cxc::REFERENCIA, "A-101").text(cxc::DEUDOR), "Cliente Uno, S.A.");
  EXPECT_EQ(f.records(TableId::Deudores).size(), 2u);
  // The purchase's issuer is not known by RFC; a creditor of its name is taken and its RFC kept.
  {
    TablesInUse open(f.context, {TableId::Acree});
    FileAccess& creditors = f.context.file(TableId::Acree);
    creditors.buffer().clear();
    ASSERT_TRUE(creditors.buffer().setText(acr::NOMBRE, "juana gómez pérez"));
    ASSERT_TRUE(creditors.insert());
  }
  ASSERT_NE(f.import({"compra.xml"}), 0);
  // The lowercase creditor is taken by name, so none is added. The document still carries the name
  // in the invoice's spelling, and the RFC is kept as a creditor's.
  EXPECT_EQ(f.records(TableId::Acree).size(), 1u);
  EXPECT_EQ(f.only(TableId::cxp, cxp::REFERENCIA, "778").text(cxp::ACREEDOR), "JUANA GÓMEZ PÉREZ");
  EXPECT_EQ(f.only(TableId::RfcTerceros, rft::RFC, "GOPJ8002294K9").text(rft::PARTE), "ACREEDOR");
}

TEST(InvoiceImport, AnInvoiceTypedByHandIsADuplicateAndAnotherOfTheSameFolioTakesTheUuidsReference) {
  InvoiceFixture f;
  {
    TablesInUse open(f.context, {TableId::cxc});
    FileAccess& documents = f.context.file(TableId::cxc);
    documents.buffer().clear();
    // This is a receivable typed by hand with the reference in another case and the PUE sale's
    // amount.
    ASSERT_TRUE(documents.buffer().setText(cxc::REFERENCIA, "a-101"));
    ASSERT_TRUE(documents.buffer().setText(cxc::DEUDOR, "Cliente Uno"));
    ASSERT_TRUE(documents.buffer().setDecimal(cxc::IMPORTE, 139200));
    ASSERT_TRUE(documents.insert());
  }
  // The PUE sale is the one typed; the other A-101 (another Total) is another invoice.
  auto session = f.preview({"venta_pue.xml", "total_descuadrado.xml"});
  const std::vector<Record> rows = f.rowsOf(session->importId());
  ASSERT_EQ(rows.size(), 2u);
  // Matching the typed document makes the PUE sale a duplicate, with a reason saying it was typed
  // by hand.
  EXPECT_EQ(rows[0].text(fac::ESTADO), "DUPLICADA");
  EXPECT_NE(rows[0].text(fac::MOTIVO).find("capturada a mano"), std::string::npos) << rows[0].text(fac::MOTIVO);
  EXPECT_EQ(rows[1].text(fac::ESTADO), "NUEVA");
  // The second A-101 differs in its Total, so it is new. It takes the UUID's reference, 20
  // characters long, instead of A-101.
  EXPECT_EQ(rows[1].text(fac::REFERENCIA), "0A1B2C3D-4E5F-4A6B-8");
  ASSERT_EQ(f.write(*session), Step::State::Done);
  // The two receivables are the typed document and the new one; the duplicate adds nothing.
  EXPECT_EQ(f.records(TableId::cxc).size(), 2u);
}

TEST(InvoiceImport, WithoutTheBusinessRfcInvoicesOfAnotherBusinessAreRefused) {
  InvoiceFixture f;
  // The session is built by hand to pass the customer's RFC in place of kBusinessRfc, which the
  // fixture still stores.
  auto session = std::make_unique<einvoices::InvoiceSession>(
      f.context, einvoices::InvoiceSource{.paths = InvoiceFixture::paths({"venta_pue.xml", "compra.xml"}),
                                          .rfc = "CLI990731Q85", .day = ymd(2026, 12, 13)});
  einvoices::InvoicePreview preview(*session);
  ASSERT_EQ(runToEnd(preview).state, Step::State::Done);
  const std::vector<Record> rows = f.rowsOf(session->importId());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].text(fac::ESTADO), "NUEVA");  // CLIENTE UNO bought it: a purchase of theirs
  EXPECT_EQ(rows[0].text(fac::TABLA), "CXP");
  EXPECT_EQ(rows[1].text(fac::ESTADO), "RECHAZADA");
  // The refusal names the session's RFC and the file's issuer and receiver.
  EXPECT_EQ(rows[1].text(fac::MOTIVO),
            "esta factura no es de la empresa RFC CLI990731Q85 (la emite GOPJ8002294K9 y la recibe MIE150301K2A)");
}

TEST(InvoiceImport, TheXmlIsKeptByItsYearMonthAndUuid) {
  InvoiceFixture f;
  ASSERT_NE(f.import({"venta_ppd.xml", "pago_1.xml"}), 0);
  // The XML is kept under cfdi/year/month/UUID.xml, relative to the data directory.
  const auto kept = f.dir / "cfdi/2026/04/7C9E6679-7425-40DE-944B-E07FC1F90AE7.xml";
  ASSERT_TRUE(std::filesystem::exists(kept));
  // The kept copy holds the same bytes as the file imported.
  EXPECT_EQ(test::fileBytes(kept), test::fileBytes(test::invoiceFixture("venta_ppd.xml")));
  // Only the owner may read and write the kept copy; every other permission bit is clear.
  EXPECT_EQ(std::filesystem::status(kept).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // The receipt's XML is kept in the same way.
  EXPECT_TRUE(std::filesystem::exists(f.dir / "cfdi/2026/04/D2A1C3E4-5F60-4718-9A2B-3C4D5E6F7081.xml"));
  // FAC:XML stores the kept path relative to the data directory.
  EXPECT_EQ(f.only(TableId::FacturasCfdi, fac::UUID, "7C9E6679-7425-40DE-944B-E07FC1F90AE7").text(fac::XML),
            "cfdi/2026/04/7C9E6679-7425-40DE-944B-E07FC1F90AE7.xml");
}

TEST(InvoiceImport, APreviewGivenUpLeavesNothing) {
  InvoiceFixture f;
  {
    // The session is destroyed at the end of this block without a write.
    auto session = f.preview({"venta_pue.xml", "compra.xml"});
    EXPECT_EQ(f.rowsOf(session->importId()).size(), 2u);
  }
  // Giving the preview up removes its rows and its import record, and keeps no XML.
  EXPECT_TRUE(f.records(TableId::FacturasCfdi).empty());
  EXPECT_TRUE(f.records(TableId::ImportFacturas).empty());
  EXPECT_FALSE(std::filesystem::exists(f.dir / "cfdi"));
}

TEST(InvoiceImport, AFileChangedAfterThePreviewStopsTheWriteBeforeAnythingIsWritten) {
  InvoiceFixture f;
  const auto copy = f.dir / "venta.xml";
  std::filesystem::copy_file(test::invoiceFixture("venta_pue.xml"), copy);
  auto session = f.preview({copy.string()});
  // After the preview, the copy is overwritten with another invoice's bytes.
  test::writeBytes(copy, test::fileBytes(test::invoiceFixture("venta_ppd.xml")));
  // The write fails and tells the user through a message box that the file changed since the
  // preview.
  EXPECT_EQ(f.write(*session), Step::State::Failed);
  EXPECT_NE(f.presenter.boxes.back().text.find("cambió desde la vista previa"), std::string::npos);
  // Nothing is written: no document and no kept XML for that month.
  EXPECT_TRUE(f.records(TableId::cxc).empty());
  EXPECT_FALSE(std::filesystem::exists(f.dir / "cfdi/2026/03"));
}

}  // namespace
}  // namespace fin
