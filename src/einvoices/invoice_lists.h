// SPDX-License-Identifier: GPL-3.0-or-later
// The lists of the electronic invoices in the books:
//   "Facturas (CFDI)" — every CFDI written into the books (and those
//     cancelled since), with "Ver factura", "Marcar cancelada" (by hand),
//     "Cancelaciones..." (a list of cancelled UUIDs: the SAT's metadata or a
//     plain list), and the two lists below;
//   "Importaciones de facturas" — the log, with "Deshacer";
//   "Pagos en espera" — the payments whose invoice is not in the books yet.
#pragma once

#include "data/access/context.h"
#include "ui/list_window.h"

namespace fin::einvoices {

ui::ListDecl facturasList();
ui::ListDecl importFacturasList();
ui::ListDecl pagosEsperaList();

ui::Response BrowseFacturasCfdi(Context& context, ui::Request request = ui::Request::None);
ui::Response BrowseImportFacturas(Context& context, ui::Request request = ui::Request::None);
ui::Response BrowsePagosEspera(Context& context, ui::Request request = ui::Request::None);

// Cancels the CFDIs of the list in `path`, telling what it did (message 115).
void applyCancellationList(Context& context, const std::string& path);

}  // namespace fin::einvoices
