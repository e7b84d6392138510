// SPDX-License-Identifier: GPL-3.0-or-later
// The preview of an import of invoices: every file with what it is, its
// date, the side of the books and the document it goes to, its debtor or
// creditor, its amount in pesos, its state and whether it is ticked, why it
// was refused and what deserves a look, paged as any list is. The user
// unticks files ("Marcar o desmarcar"), looks at one ("Ver factura") and
// presses "Importar", which writes the ticked files (invoice_writer.h) and
// closes the window; "Volver" leaves without writing anything.
#pragma once

#include <QString>

#include "data/access/context.h"
#include "einvoices/invoice_session.h"
#include "ui/list_window.h"

namespace fin::einvoices {

ui::ListDecl invoicePreviewList(int64_t importId, const QString& label, const InvoiceCounts& counts);

// Shows the preview of the session's import; Completed once it was written.
ui::Response VistaPreviaFacturas(Context& context, InvoiceSession& session);

// "5 nuevas, 1 duplicada, 2 rechazadas".
QString invoiceCountsText(const InvoiceCounts& counts);
// What a write did: "3 documentos y 4 operaciones escritos; 1 pago espera su factura."
std::string writtenText(const InvoiceCounts& counts);

}  // namespace fin::einvoices
