// SPDX-License-Identifier: GPL-3.0-or-later
#include "einvoices/invoice_preview_window.h"

#include <memory>

#include "data/schema/tables.h"
#include "einvoices/invoice_import_flow.h"
#include "einvoices/invoice_log.h"
#include "einvoices/invoice_writer.h"
#include "invoices/invoice_source.h"
#include "receivables/invoice_page.h"
#include "ui/counted.h"
#include "ui/data_changes.h"

namespace fin::einvoices {

using namespace fin::ui;

namespace {

// Flips the row's IMPORTAR mark by writing that one field into its FacturasCfdi record; rows in
// any other state, or a mark setTicked will not take, write nothing.
void toggle(Context& context, const ViewRow& row) {
  if (row.record.text(fac::ESTADO) != row::kFresh) return;  // only a new file can be imported
  Record values(TableId::FacturasCfdi);
  // The record starts blank and writeFields is handed only IMPORTAR, so the rest of the row is not
  // taken from this scratch record.
  values.clear();
  if (!setTicked(values, !isTicked(row.record))) return;
  (void)writeFields(context, TableId::FacturasCfdi, row.recno, values, {fac::IMPORTAR});  // a failure was told
}

// The file of the row, read again from the paths the import was made of.
void showFile(Context& context, const InvoiceSession& session, const ViewRow& row) {
  // A fresh InvoiceSource reads the session's paths again and counts the files it yields from 1
  // until the count equals the row's FILA, so FILA must number files in the order the source gives
  // them. For example, FILA 3 shows the third file yielded. If the source ends before reaching
  // FILA, nothing is shown.
  std::vector<std::string> paths;
  for (const auto& p : session.source().paths) paths.push_back(p.string());
  invoices::InvoiceSource source(std::move(paths));
  invoices::XmlFile file;
  for (int64_t at = 1; source.next(file); ++at) {
    if (at != row.record.integer(fac::FILA)) continue;
    // A refused row's title carries its MOTIVO and any other row's its AVISO, after the state and
    // a dash; when that text is empty the title ends at the state.
    const std::string status = row.record.text(fac::ESTADO) == row::kRefused ? row.record.text(fac::MOTIVO)
                                                                            : row.record.text(fac::AVISO);
    (void)receivables::VerFactura(context, file.bytes, file.displayName(),
                                  QString::fromUtf8("Vista previa: ") + QString::fromStdString(row.record.text(fac::ESTADO)) +
                                      (status.empty() ? QString() : " — " + QString::fromStdString(status)));
    return;
  }
}

// A list of the import's FacturasCfdi rows. withButtons puts Importar before the declared Marcar
// button and Ver factura after it.
class InvoicePreviewWindow : public ListWindow {
 public:
  InvoicePreviewWindow(Context& context, InvoiceSession& session)
      : ListWindow(context, withButtons(invoicePreviewList(session.importId(), QString::fromStdString(session.label()),
                                                           session.counts()),
                                        session)) {}

 private:
  ListDecl withButtons(ListDecl decl, InvoiceSession& session) {
    // The action captures this window and the session by reference, so both must outlive the
    // window's run; VistaPreviaFacturas runs the window within a call that holds the session.
    decl.buttons.insert(decl.buttons.begin(),
                        ListButton{.control = "?IMPORTAR",
                                   .caption = "&Importar",
                                   .tip = QString::fromUtf8("Escribe en los libros las facturas marcadas"),
                                   .action = [this, &session](Context& c) { importTicked(c, session); },
                                   .icon = Icon::Ok});
    decl.buttons.push_back(ListButton{
        .control = "?VERFACTURA",
        .caption = "Ver &factura",
        .tip = QString::fromUtf8("Muestra la factura del archivo como una página"),
        .onSelected = [&session](Context& c, const ViewRow& row) { showFile(c, session, row); },
        .icon = Icon::View});
    return decl;
  }

  // Writes the ticked rows through an InvoiceWriter run as a long job under a progress caption,
  // then decides whether the preview stays open.
  void importTicked(Context& context, InvoiceSession& session) {
    auto writer = std::make_shared<InvoiceWriter>(session);
    const bool done = runInvoiceJob(context, QString::fromUtf8("Escribiendo en los libros..."), writer);
    // A write that did not finish but left the session logged still closes the window, as
    // Cancelled. Only when neither happened does the preview stay open for another try.
    if (!done && !session.isLogged()) return;  // nothing happened: the preview stays for another try
    if (done) {
      // After a finished write, each table an import writes to is announced through DataChanges,
      // and the written counts are raised as a message.
      for (TableId t : {TableId::Operacio, TableId::cxc, TableId::cxp, TableId::Deudores, TableId::Acree})
        DataChanges::tell(t);
      MessageArgs args;
      args.message = writtenText(session.counts());
      (void)context.messages().raise(msg::InvoicesImported, args);
    }
    finish(done ? Response::Completed : Response::Cancelled);
  }
};

}  // namespace

QString invoiceCountsText(const InvoiceCounts& counts) {
  return counted(counts.fresh, "nueva", "nuevas") + ", " + counted(counts.duplicates, "duplicada", "duplicadas") +
         ", " + counted(counts.refused, "rechazada", "rechazadas");
}

std::string writtenText(const InvoiceCounts& c) {
  // The verb agrees with documents plus operations. For example, 1 document and 0 operations gives
  // "escrito", and 2 and 1 gives "escritos".
  QString text = counted(c.documents, "documento", "documentos") + " y " +
                 counted(c.payments, "operación", "operaciones") + (c.documents + c.payments == 1 ? " escrito" : " escritos");
  if (c.waiting > 0) text += "; " + counted(c.waiting, "pago espera su factura", "pagos esperan su factura");
  // Both duplicate and refused counts are shown once their sum is positive, even when one of them
  // is zero.
  if (c.duplicates + c.refused > 0)
    text += " (" + counted(c.duplicates, "duplicada", "duplicadas") + ", " +
            counted(c.refused, "rechazada", "rechazadas") + ")";
  return (text + ".").toStdString();
}

// Scopes the browse to import `id`: the scope keeps records whose IMPORTACION equals id, reading
// only that field, and the seek on KEYIMPORTACION starts at id's rows. The format string holds
// eleven entries, matching the eleven columns by position, so a column added to one must be added
// to the other.
ListDecl invoicePreviewList(int64_t id, const QString& label, const InvoiceCounts& counts) {
  return {
      .procedure = "VistaPreviaFacturas",
      .title = "Importar facturas de " + label,
      .tables = {TableId::FacturasCfdi},
      .browse = {.tip = QString::fromUtf8("Archivos de la importación"),
                 .table = TableId::FacturasCfdi,
                 .tabs = {{"Por orden de los archivos", fac::KEYIMPORTACION}},
                 .showTabs = false,
                 .format = "110L(2)|M*~Archivo~@s80@14L(2)|M*~T~@s1@46R(1)|M*~Fecha~@d6@26L(2)|M*~Libro~@s3@"
                           "84L(2)|M*~Referencia~@s20@110L(2)|M*~Cliente o proveedor~@s30@56R(1)|M*~Importe~@n13.2b@"
                           "50L(2)|M*~Estado~@s10@34L(2)|M*~Importar~@s2@160L(2)|M*~Motivo~@s160@"
                           "160L(2)|M*~Aviso~@s160@",
                 .columns = {ValueSource::of(fac::ARCHIVO), ValueSource::of(fac::TIPO), ValueSource::of(fac::FECHA),
                             ValueSource::of(fac::TABLA), ValueSource::of(fac::REFERENCIA),
                             ValueSource::of(fac::PARTE), ValueSource::of(fac::IMPORTE), ValueSource::of(fac::ESTADO),
                             ValueSource::of(fac::IMPORTAR), ValueSource::of(fac::MOTIVO),
                             ValueSource::of(fac::AVISO)},
                 .searchColumns = "Archivo|@s80|FAC:Archivo|Referencia|@s20|FAC:Referencia|"
                                  "Cliente o proveedor|@s30|FAC:Parte|Estado|@s10|FAC:Estado|",
                 .buttons = {},
                 .visibleRows = 16,
                 .scope = [id](const Record& r) { return r.integer(fac::IMPORTACION) == id; },
                 .scopeReads = {fac::IMPORTACION.index},
                 .scopeSeeks = {{fac::KEYIMPORTACION, std::to_string(id)}}},
      .buttons = {{.control = "?MARCAR",
                   .caption = "&Marcar o desmarcar",
                   .tip = QString::fromUtf8("Marca la factura para importarla, o la desmarca"),
                   .onSelected = toggle,
                   .icon = Icon::Change}},
      .hint = {QStringLiteral("?STRING1"), QStringLiteral("Control-F: Buscar")},
      .notice = invoiceCountsText(counts),
  };
}

Response VistaPreviaFacturas(Context& context, InvoiceSession& session) {
  // The window lives only for this call; its run gives Completed after a finished write and
  // Cancelled when it was closed after a partial one.
  return InvoicePreviewWindow(context, session).run(Request::None);
}

}  // namespace fin::einvoices
