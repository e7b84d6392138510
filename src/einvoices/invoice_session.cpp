// SPDX-License-Identifier: GPL-3.0-or-later
#include "einvoices/invoice_session.h"

#include "einvoices/invoice_log.h"

namespace fin::einvoices {

// Holds one invoice import's inputs and state. The session keeps the tables of invoiceTables open
// for its whole life, and it remembers the reserved import number, whether the write logged it,
// and the hash the preview saw for each row. If the session is destroyed while a number is
// reserved and logged() was never called, giveUp removes that import's FacturasCfdi rows in one
// batch and cancels the ImportFacturas reservation.
std::vector<TableId> invoiceTables() {
  return {TableId::Operacio,     TableId::cxc,          TableId::cxp,           TableId::Deudores,
          TableId::Acree,        TableId::RfcTerceros,  TableId::ImportFacturas, TableId::FacturasCfdi,
          TableId::PagosCfdi,    TableId::Empresa};
}

InvoiceSession::InvoiceSession(Context& context, InvoiceSource source)
    : context_(context), source_(std::move(source)), open_(context, invoiceTables()) {}

InvoiceSession::~InvoiceSession() { giveUp(); }

std::string InvoiceSession::label() const {
  // One path gives its file name alone, so ".../a.xml" gives "a.xml". Any other count, zero
  // included, gives the count.
  if (source_.paths.size() == 1) return source_.paths.front().filename().string();
  return std::to_string(source_.paths.size()) + " archivos";
}

std::string InvoiceSession::hashOf(int64_t row) const {
  const auto found = hashes_.find(row);
  return found == hashes_.end() ? std::string() : found->second;
}

void InvoiceSession::giveUp() {
  // importId_ is reset to 0 at the end, so a second call does nothing, such as the destructor's
  // after an explicit call.
  if (logged_ || importId_ == 0) return;
  FileAccess& rows = context_.file(TableId::FacturasCfdi);
  Rows found;
  if (rows.beginBatch()) {
    Status s = rowsOfImport(context_, importId_, found);
    for (const auto& [r, recno] : found) {
      // The first failure ends the loop and the whole batch is rolled back, so the rows all go or
      // none do.
      if (!s) break;
      s = rows.fetchRecno(recno);
      if (s) s = context_.relation(TableId::FacturasCfdi).remove();
    }
    if (s) (void)rows.commitBatch();
    else rows.rollbackBatch();
  }
  (void)context_.file(TableId::ImportFacturas).cancelPrimed();
  importId_ = 0;
}

}  // namespace fin::einvoices
