// SPDX-License-Identifier: GPL-3.0-or-later
// "Ver factura": an electronic invoice (CFDI) shown as a readable page — what
// it is and its folio, its UUID and stamp, the issuer and the receiver, how
// it is paid, its amounts and currency, the invoices it relates and the
// payments it receipts — read from its XML (the one kept in the data
// directory for an imported invoice, or a file's bytes in a preview). The
// document lists open it for the selected document.
#pragma once

#include <QString>
#include <string>
#include <string_view>

#include "data/access/context.h"
#include "invoices/cfdi.h"
#include "ui/request.h"
#include "ui/window_decl.h"

namespace fin::receivables {

// The page, as HTML, of a CFDI; `status` says what became of it in the books.
[[nodiscard]] QString invoicePage(const invoices::Cfdi& cfdi, const QString& status);

ui::WindowDecl invoicePageWindow(QString title, QString html);

// Shows the CFDI of `bytes` (the file `name`); message 117 when they are not one.
ui::Response VerFactura(Context& context, const std::string& bytes, const std::string& name, const QString& status);

// Shows the CFDI kept as `relative` (cfdi/AAAA/MM/UUID.xml); message 117
// when it is not there or cannot be read.
ui::Response VerFacturaGuardada(Context& context, const std::string& relative, const QString& status);

// The kept CFDI of the document `reference` of `documents` (cxc or cxp)
// and what became of it, from the invoice log; empty when the document came
// from no imported invoice.
struct KeptInvoice {
  std::string xml;  // relative to the data directory
  QString status;
};
[[nodiscard]] KeptInvoice keptInvoiceOf(Context& context, TableId documents, std::string_view reference);

// The selected document's invoice, or message 117 saying it has none.
void showInvoiceOf(Context& context, TableId documents, std::string_view reference);

}  // namespace fin::receivables
