// SPDX-License-Identifier: GPL-3.0-or-later
#include "receivables/invoice_page.h"

#include <QTextBrowser>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "data/codecs/collation.h"
#include "data/schema/tables.h"
#include "ui/window.h"

namespace fin::receivables {

using namespace fin::ui;

namespace {

QString html(const std::string& utf8) { return QString::fromStdString(utf8).toHtmlEscaped(); }

QString kindName(invoices::CfdiKind kind) {
  switch (kind) {
    case invoices::CfdiKind::Ingreso: return "Factura";
    case invoices::CfdiKind::Egreso: return QString::fromUtf8("Nota de crédito");
    case invoices::CfdiKind::Pago: return "Recibo de pagos";
    case invoices::CfdiKind::Traslado: return "Traslado";
    case invoices::CfdiKind::Nomina: return QString::fromUtf8("Recibo de nómina");
  }
  return {};
}

// The SAT's catalogue of forms of payment (c_FormaPago).
QString formName(const std::string& code) {
  static const std::map<std::string, const char*> names = {
      {"01", "Efectivo"}, {"02", "Cheque nominativo"}, {"03", "Transferencia electrónica de fondos"},
      {"04", "Tarjeta de crédito"}, {"05", "Monedero electrónico"}, {"06", "Dinero electrónico"},
      {"08", "Vales de despensa"}, {"12", "Dación en pago"}, {"13", "Pago por subrogación"},
      {"14", "Pago por consignación"}, {"15", "Condonación"}, {"17", "Compensación"}, {"23", "Novación"},
      {"24", "Confusión"}, {"25", "Remisión de deuda"}, {"26", "Prescripción o caducidad"},
      {"27", "A satisfacción del acreedor"}, {"28", "Tarjeta de débito"}, {"29", "Tarjeta de servicios"},
      {"30", "Aplicación de anticipos"}, {"31", "Intermediario pagos"}, {"99", "Por definir"}};
  if (code.empty()) return {};
  const auto found = names.find(code);
  return html(code) + (found == names.end() ? QString() : " " + QString::fromUtf8(found->second));
}

QString methodName(invoices::PaymentMethod method) {
  switch (method) {
    case invoices::PaymentMethod::Pue: return QString::fromUtf8("PUE — en una sola exhibición");
    case invoices::PaymentMethod::Ppd: return QString::fromUtf8("PPD — en parcialidades o diferido");
    case invoices::PaymentMethod::Unstated: break;
  }
  return {};
}

QString number(const std::optional<invoices::CfdiDecimal>& n) { return n ? html(n->text) : QString(); }

// A row of two cells; left out when the value is empty.
QString row(const QString& label, const QString& value) {
  if (value.isEmpty()) return {};
  return "<tr><th align=left>" + label + "</th><td>" + value + "</td></tr>";
}

QString party(const invoices::CfdiParty& p, const char* extraLabel, const std::string& extra) {
  QString text = "<b>" + html(p.rfc) + "</b> " + html(p.name);
  if (!extra.empty()) text += " (" + QString::fromUtf8(extraLabel) + " " + html(extra) + ")";
  return text;
}

QString paymentsTable(const invoices::Cfdi& cfdi) {
  QString out;
  int n = 0;
  for (const invoices::Payment& p : cfdi.payments) {
    out += "<h3>Pago " + QString::number(++n) + "</h3><table cellspacing=4>";
    out += row("Fecha de pago", html(p.date.text));
    out += row("Forma de pago", formName(p.form));
    out += row("Moneda", html(p.currency) + (p.rate ? " a " + html(p.rate->text) : QString()));
    out += row("Monto", html(p.amount.text));
    out += "</table><table border=1 cellspacing=0 cellpadding=3><tr><th>Documento pagado</th><th>Moneda</th>"
           "<th>Parcialidad</th><th>Saldo anterior</th><th>Pagado</th><th>Saldo insoluto</th></tr>";
    for (const invoices::PaidDocument& d : p.documents) {
      const std::string folio = d.serie.empty() ? d.folio : d.serie + "-" + d.folio;
      out += "<tr><td>" + html(d.uuid) + (folio.empty() ? QString() : "<br>" + html(folio)) + "</td><td>" +
             html(d.currency) + "</td><td align=right>" + (d.installment ? QString::number(d.installment) : QString()) +
             "</td><td align=right>" + number(d.previousBalance) + "</td><td align=right>" + number(d.paid) +
             "</td><td align=right>" + number(d.remainingBalance) + "</td></tr>";
    }
    out += "</table>";
  }
  return out;
}

std::string fileBytes(const std::filesystem::path& path, bool& read) {
  std::error_code error;
  read = std::filesystem::is_regular_file(path, error) &&
         std::filesystem::file_size(path, error) <= invoices::kMaxCfdiBytes && !error;
  if (!read) return {};
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  read = static_cast<bool>(in) || in.eof();
  return bytes.str();
}

void unavailable(Context& context, const std::string& what, const std::string& why) {
  MessageArgs args;
  args.file = what;
  args.message = why;
  (void)context.messages().raise(msg::InvoiceUnavailable, args);
}

}  // namespace

QString invoicePage(const invoices::Cfdi& c, const QString& status) {
  const std::string folio = c.folio.empty() ? std::string() : (c.serie.empty() ? c.folio : c.serie + "-" + c.folio);
  QString page = "<h2>" + kindName(c.kind) + (folio.empty() ? QString() : " " + html(folio)) + "</h2>";
  if (!status.isEmpty()) page += "<p><i>" + status.toHtmlEscaped() + "</i></p>";
  page += "<table cellspacing=4>";
  page += row("Folio fiscal (UUID)", html(c.uuid));
  page += row(QString::fromUtf8("Versión"), c.version == invoices::CfdiVersion::V40 ? "4.0" : "3.3");
  page += row("Fecha", html(c.issued.text));
  page += row("Fecha de timbrado", html(c.stamped.text));
  page += row(QString::fromUtf8("Lugar de expedición"), html(c.placeOfIssue));
  page += row("Emisor", party(c.issuer, "régimen", c.issuer.regime));
  page += row("Receptor", party(c.receiver, "uso", c.receiver.use));
  page += row(QString::fromUtf8("Método de pago"), methodName(c.method));
  page += row("Forma de pago", formName(c.paymentForm));
  page += row("Condiciones de pago", html(c.paymentTerms));
  page += row("Moneda", html(c.currency) + (c.exchangeRate ? " a " + html(c.exchangeRate->text) : QString()));
  if (c.conceptCount > 0)
    page += row("Conceptos", QString::number(c.conceptCount) + (c.conceptCount == 1 ? ": " : ", el primero: ") +
                                 html(c.firstConcept));
  page += row("Subtotal", html(c.subtotal.text));
  page += row("Descuento", number(c.discount));
  page += row("Impuestos trasladados", number(c.taxesTransferred));
  page += row("Impuestos retenidos", number(c.taxesWithheld));
  page += row("<b>Total</b>", "<b>" + html(c.total.text) + " " + html(c.currency) + "</b>");
  page += "</table>";
  if (!c.related.empty()) {
    page += "<h3>CFDI relacionados</h3><ul>";
    for (const invoices::RelatedCfdi& r : c.related)
      page += QString::fromUtf8("<li>") + html(r.uuid) + " (tipo de relación " + html(r.relation) + ")</li>";
    page += "</ul>";
  }
  page += paymentsTable(c);
  if (!c.warnings.empty()) {
    page += "<h3>Avisos</h3><ul>";
    for (const std::string& w : c.warnings) page += "<li>" + html(w) + "</li>";
    page += "</ul>";
  }
  return page;
}

WindowDecl invoicePageWindow(QString title, QString page) {
  return WindowDecl{
      .procedure = "VerFactura",
      .title = std::move(title),
      .parts = {WidgetDecl{"?FACTURA",
                           [page](Window& w) {
                             auto* view = new QTextBrowser(&w);
                             view->setHtml(page);
                             view->setMinimumSize(w.fontMetrics().averageCharWidth() * 90,
                                                  w.fontMetrics().height() * 30);
                             return view;
                           }},
                RowDecl{{StretchDecl{},
                         ButtonDecl{.control = "?CLOSE", .caption = "Cerrar", .icon = Icon::Close,
                                    .tip = "Cierra la ventana",
                                    .action = [](Window& w) { w.finish(Response::Completed); }}}}},
      // The page is read, not typed into: the focus marker would turn all of it bold on yellow.
      .firstFocus = "?CLOSE",
  };
}

Response VerFactura(Context& context, const std::string& bytes, const std::string& name, const QString& status) {
  const invoices::CfdiReading reading = invoices::readCfdi(bytes);
  if (!reading.ok()) {
    unavailable(context, name, reading.refusal);
    return Response::Cancelled;
  }
  const invoices::Cfdi& c = *reading.cfdi;
  const QString title = kindName(c.kind) + " " + QString::fromStdString(c.uuid);
  return Window(context, invoicePageWindow(title, invoicePage(c, status))).run();
}

Response VerFacturaGuardada(Context& context, const std::string& relative, const QString& status) {
  bool read = false;
  const std::string bytes = fileBytes(context.dataDir() / relative, read);
  if (!read) {
    unavailable(context, relative, "no está en la carpeta de datos o no se puede leer");
    return Response::Cancelled;
  }
  return VerFactura(context, bytes, relative, status);
}

KeptInvoice keptInvoiceOf(Context& context, TableId documents, std::string_view reference) {
  TablesInUse open(context, {TableId::FacturasCfdi});
  const std::string code = documents == TableId::cxc ? "CXC" : "CXP";
  Record values(TableId::FacturasCfdi);
  values.clear();
  if (!values.setText(fac::REFERENCIA, reference)) return {};
  const std::string wanted(values.rawText(fac::REFERENCIA));
  KeptInvoice found;
  Record scratch(TableId::FacturasCfdi);
  (void)context.file(TableId::FacturasCfdi)
      .reader()
      .scanFromValues(fac::KEYREFERENCIA, Direction::Forward, values, scratch, [&](const Record& r, int64_t) {
        if (collation::compareCp1252(r.rawText(fac::REFERENCIA), wanted) != 0) return false;
        if (r.text(fac::TABLA) != code || r.text(fac::ESTADO) != "ESCRITA") return true;
        found.xml = r.text(fac::XML);
        found.status = QString::fromUtf8("Importada en la importación ") +
                       QString::number(r.integer(fac::IMPORTACION)) + " (" + QString::fromStdString(r.text(fac::ARCHIVO)) +
                       ")";
        return false;
      });
  return found;
}

void showInvoiceOf(Context& context, TableId documents, std::string_view reference) {
  const KeptInvoice kept = keptInvoiceOf(context, documents, reference);
  if (kept.xml.empty()) {
    unavailable(context, std::string(reference), "el documento no vino de una factura electrónica importada");
    return;
  }
  (void)VerFacturaGuardada(context, kept.xml, kept.status);
}

}  // namespace fin::receivables
