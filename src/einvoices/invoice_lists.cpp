// SPDX-License-Identifier: GPL-3.0-or-later
#include "einvoices/invoice_lists.h"

#include "data/schema/tables.h"
#include "einvoices/invoice_log.h"
#include "einvoices/invoice_removal.h"
#include "einvoices/invoice_session.h"
#include "invoices/cancellations.h"
#include "receivables/invoice_page.h"
#include "ui/counted.h"
#include "ui/data_changes.h"
#include "ui/platform.h"

namespace fin::einvoices {

using namespace fin::ui;

namespace {

void booksChanged() {
  for (TableId t : {TableId::Operacio, TableId::cxc, TableId::cxp, TableId::Deudores, TableId::Acree})
    DataChanges::tell(t);
}

QString removedText(const RemovalCounts& c) {
  QString text = counted(c.documents, "documento", "documentos") + " y " +
                 counted(c.operations, "operación", "operaciones") + " quitados del registro";
  if (c.kept > 0) text += "; " + counted(c.kept, "cambiado después se queda", "cambiados después se quedan");
  return text;
}

void tellFailure(Context& context, const char* title, const Status& s) {
  if (s.reported()) return;
  context.messages().tell(title, "No se pudo: " + s.errorText() + ".", MessageIcon::Exclamation);
}

void showKept(Context& context, const ViewRow& row) {
  const Record& r = row.record;
  const std::string state = r.text(fac::ESTADO);
  QString status = QString::fromUtf8(state == row::kWritten ? "Importada" : "Cancelada") + " (importación " +
                   QString::number(r.integer(fac::IMPORTACION)) + ")";
  if (!r.text(fac::REFERENCIA).empty())
    status += ": documento " + QString::fromStdString(r.text(fac::REFERENCIA)) + " de " +
              QString::fromUtf8(r.text(fac::TABLA) == "CXC" ? "Cuentas por cobrar" : "Cuentas por pagar");
  (void)receivables::VerFacturaGuardada(context, r.text(fac::XML), status);
}

void cancelByHand(Context& context, const ViewRow& row) {
  const Record& r = row.record;
  if (r.text(fac::ESTADO) != row::kWritten) {
    context.messages().tell("Cancelar Factura", "Esta factura ya está cancelada.", MessageIcon::Information);
    return;
  }
  MessageArgs question;
  question.file = r.text(fac::UUID);
  question.message = r.text(fac::REFERENCIA).empty() ? std::string()
                                                      : "Es el documento " + r.text(fac::REFERENCIA) + ".";
  if (!context.messages().raise(msg::CancelInvoice, question)) return;
  CancellationCounts counts;
  Status s = cancelInvoices(context, {r.text(fac::UUID)}, counts);
  booksChanged();
  if (!s) return tellFailure(context, "Cancelar Factura", s);
  MessageArgs said;
  said.message = ("Factura cancelada: " + removedText(counts.removed) + ".").toStdString();
  (void)context.messages().raise(msg::InvoicesCancelled, said);
}

void chooseCancellationList(Context& context) {
  const std::optional<QString> path = platform().openChooser->chooseOpenPath(
      callerWindow(), QString::fromUtf8("Cancelaciones"),
      QString::fromUtf8("Listas de UUID cancelados (*.txt *.csv *.TXT *.CSV);;Todos los archivos (*)"));
  if (path) applyCancellationList(context, path->toStdString());
}

void undoWithQuestion(Context& context, const Record& import) {
  const std::string state = import.text(ifa::ESTADO);
  if (state != state::kDone && state != state::kUndoing) {
    context.messages().tell("Deshacer Importación de Facturas",
                            "Esta importación no se puede deshacer: está " + state + ".", MessageIcon::Exclamation);
    return;
  }
  MessageArgs question;
  question.file = import.text(ifa::ARCHIVO);
  question.message = (counted(import.integer(ifa::DOCUMENTOS), "documento", "documentos") + " y " +
                      counted(import.integer(ifa::PAGOS), "operación.", "operaciones."))
                         .toStdString();
  if (!context.messages().raise(msg::UndoInvoiceImport, question)) return;
  RemovalCounts counts;
  Status s = settleUnfinishedInvoiceWork(context);
  if (s) s = undoInvoiceImport(context, import.integer(ifa::ID), counts);
  booksChanged();
  if (!s) return tellFailure(context, "Deshacer Importación de Facturas", s);
  MessageArgs said;
  said.message = (removedText(counts) + ".").toStdString();
  (void)context.messages().raise(msg::InvoiceImportUndone, said);
}

bool inTheBooks(const Record& r) {
  const std::string s = r.text(fac::ESTADO);
  return s == row::kWritten || s == row::kCancelled || s == row::kCancelling;
}

}  // namespace

void applyCancellationList(Context& context, const std::string& path) {
  const invoices::CancelledUuids list = invoices::readCancellationFile(path);
  if (!list.ok()) {
    context.messages().tell("Cancelaciones", "No se pudo leer la lista: " + list.refusal + ".",
                            MessageIcon::Exclamation);
    return;
  }
  CancellationCounts counts;
  Status s = cancelInvoices(context, list.uuids, counts);
  booksChanged();
  if (!s) return tellFailure(context, "Cancelaciones", s);
  QString text = counted(counts.cancelled, "factura cancelada", "facturas canceladas") + ": " +
                 removedText(counts.removed) + ".";
  if (counts.already > 0) text += " " + counted(counts.already, "ya lo estaba.", "ya lo estaban.");
  if (counts.notImported > 0)
    text += " " + counted(counts.notImported, "UUID de la lista no está", "UUID de la lista no están") +
            " en los libros.";
  if (!list.skipped.empty())
    text += " " + counted(static_cast<int64_t>(list.skipped.size()), "línea no se entendió", "líneas no se entendieron") +
            " (" + QString::fromStdString(list.skipped.front()) + ").";
  MessageArgs said;
  said.message = text.toStdString();
  (void)context.messages().raise(msg::InvoicesCancelled, said);
}

ListDecl facturasList() {
  return {
      .procedure = "BrowseFacturasCfdi",
      .title = QString::fromUtf8("Facturas electrónicas (CFDI)"),
      .tables = invoiceTables(),
      .browse = {.tip = QString::fromUtf8("Facturas electrónicas importadas"),
                 .table = TableId::FacturasCfdi,
                 .tabs = {{"Por UUID", fac::KEYUUID}, {"Por referencia", fac::KEYREFERENCIA}},
                 .format = "46R(1)|M*~Fecha~@d6@14L(2)|M*~T~@s1@150L(2)|M*~UUID~@s36@26L(2)|M*~Libro~@s3@"
                           "84L(2)|M*~Referencia~@s20@110L(2)|M*~Cliente o proveedor~@s30@"
                           "56R(1)|M*~Importe~@n13.2@24L(2)|M*~Moneda~@s3@50L(2)|M*~Estado~@s10@",
                 .columns = {ValueSource::of(fac::FECHA), ValueSource::of(fac::TIPO), ValueSource::of(fac::UUID),
                             ValueSource::of(fac::TABLA), ValueSource::of(fac::REFERENCIA),
                             ValueSource::of(fac::PARTE), ValueSource::of(fac::IMPORTE), ValueSource::of(fac::MONEDA),
                             ValueSource::of(fac::ESTADO)},
                 .searchColumns = "UUID|@s36|FAC:Uuid|Referencia|@s20|FAC:Referencia|"
                                  "Cliente o proveedor|@s30|FAC:Parte|Estado|@s10|FAC:Estado|",
                 .buttons = {},
                 .visibleRows = 14,
                 .scope = inTheBooks,
                 .scopeReads = {fac::ESTADO.index}},
      .buttons = {{.control = "?VERFACTURA",
                   .caption = "Ver &factura",
                   .tip = QString::fromUtf8("Muestra la factura como una página"),
                   .onSelected = showKept,
                   .icon = Icon::View},
                  {.control = "?CANCELAR",
                   .caption = "&Marcar cancelada",
                   .tip = QString::fromUtf8("Saca del registro el documento y los pagos de la factura cancelada"),
                   .onSelected = cancelByHand,
                   .icon = Icon::Delete},
                  {.control = "?CANCELACIONES",
                   .caption = "Ca&ncelaciones...",
                   .tip = QString::fromUtf8("Aplica una lista de UUID cancelados (los metadatos del SAT)"),
                   .action = chooseCancellationList,
                   .icon = Icon::Change},
                  {.control = "?IMPORTACIONES",
                   .caption = "&Importaciones...",
                   .tip = QString::fromUtf8("Las importaciones de facturas, para deshacer una"),
                   .action = [](Context& c) { (void)BrowseImportFacturas(c); },
                   .icon = Icon::View},
                  {.control = "?ESPERA",
                   .caption = "&Pagos en espera...",
                   .tip = QString::fromUtf8("Los pagos cuya factura aún no está en los libros"),
                   .action = [](Context& c) { (void)BrowsePagosEspera(c); },
                   .icon = Icon::View}},
  };
}

ListDecl importFacturasList() {
  return {
      .procedure = "BrowseImportFacturas",
      .title = "Importaciones de facturas",
      .tables = invoiceTables(),
      .browse = {.tip = "Importaciones de facturas electrónicas",
                 .table = TableId::ImportFacturas,
                 .tabs = {{QString::fromUtf8("Por número"), ifa::KEYID}},
                 .showTabs = false,
                 .format = "30R(1)|M*~Núm.~@n6@46R(1)|M*~Fecha~@d6@150L(2)|M*~Archivo~@s80@56L(2)|M*~RFC~@s13@"
                           "36R(1)|M*~Archivos~@n9@36R(1)|M*~Nuevas~@n9@40R(1)|M*~Duplicadas~@n9@"
                           "40R(1)|M*~Rechazadas~@n9@40R(1)|M*~Documentos~@n9@36R(1)|M*~Pagos~@n9@"
                           "40R(1)|M*~Deshechas~@n9@50L(2)|M*~Estado~@s12@",
                 .columns = {ValueSource::of(ifa::ID), ValueSource::of(ifa::FECHA), ValueSource::of(ifa::ARCHIVO),
                             ValueSource::of(ifa::RFC), ValueSource::of(ifa::ARCHIVOS), ValueSource::of(ifa::NUEVAS),
                             ValueSource::of(ifa::DUPLICADAS), ValueSource::of(ifa::RECHAZADAS),
                             ValueSource::of(ifa::DOCUMENTOS), ValueSource::of(ifa::PAGOS),
                             ValueSource::of(ifa::DESHECHAS), ValueSource::of(ifa::ESTADO)},
                 .searchColumns = "Fecha|@d6|IFA:Fecha|Archivo|@s80|IFA:Archivo|Estado|@s12|IFA:Estado|",
                 .buttons = {},
                 .visibleRows = 12,
                 // A preview still open only reserves its number: it is no import yet.
                 .scope = [](const Record& r) { return !r.isEmpty(ifa::ESTADO.index); },
                 .scopeReads = {ifa::ESTADO.index}},
      .buttons = {{.control = "?DESHACER",
                   .caption = "&Deshacer",
                   .tip = QString::fromUtf8("Quita de los libros los documentos y pagos de la importación"),
                   .onSelected = [](Context& c, const ViewRow& row) { undoWithQuestion(c, row.record); },
                   .icon = Icon::Delete}},
  };
}

ListDecl pagosEsperaList() {
  return {
      .procedure = "BrowsePagosEspera",
      .title = "Pagos en espera de su factura",
      .tables = {TableId::PagosCfdi},
      .browse = {.tip = QString::fromUtf8("Pagos cuya factura aún no está en los libros"),
                 .table = TableId::PagosCfdi,
                 .tabs = {{"Por factura esperada", pcf::KEYDOCUMENTO}},
                 .showTabs = false,
                 .format = "46R(1)|M*~Fecha~@d6@30L(2)|M*~Clase~@s4@150L(2)|M*~Factura esperada~@s36@"
                           "26L(2)|M*~Libro~@s3@56R(1)|M*~Importe~@n13.2@90L(2)|M*~Pagado por~@s40@"
                           "150L(2)|M*~UUID del pago~@s36@",
                 .columns = {ValueSource::of(pcf::FECHA), ValueSource::of(pcf::CLASE), ValueSource::of(pcf::DOCUMENTO),
                             ValueSource::of(pcf::TABLA), ValueSource::of(pcf::IMPORTE),
                             ValueSource::of(pcf::CONCEPTO), ValueSource::of(pcf::UUID)},
                 .searchColumns = "Factura esperada|@s36|PCF:Documento|UUID del pago|@s36|PCF:Uuid|",
                 .buttons = {},
                 .visibleRows = 12,
                 .scope = [](const Record& r) { return r.text(pcf::ESTADO) == part::kWaiting; },
                 .scopeReads = {pcf::ESTADO.index}},
  };
}

Response BrowseFacturasCfdi(Context& context, Request request) {
  (void)settleUnfinishedInvoiceWork(context);  // a failure was told
  return ListWindow(context, facturasList()).run(request);
}

Response BrowseImportFacturas(Context& context, Request request) {
  (void)settleUnfinishedInvoiceWork(context);
  return ListWindow(context, importFacturasList()).run(request);
}

Response BrowsePagosEspera(Context& context, Request request) {
  return ListWindow(context, pagosEsperaList()).run(request);
}

}  // namespace fin::einvoices
