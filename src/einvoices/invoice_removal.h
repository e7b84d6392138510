// SPDX-License-Identifier: GPL-3.0-or-later
// What takes imported invoices out of the books again:
//
// - "Deshacer": an import taken back. Its documents and operations leave
//   the books, except those the user changed since (their fingerprint
//   differs), which stay; the parties it made go with them when no document
//   names them any more, and the RFCs it kept beside parties. Payments of
//   other imports that paid its invoices lose their operations and wait
//   again; payments of other imports that it applied wait again too. Its
//   files become DESHECHA (their kept XML removed), so they may be imported
//   again.
// - A cancellation: the invoice's document and every operation that paid it
//   leave the books (an operation the user changed since stays); a
//   cancelled receipt of payments or credit note loses its
//   operations. Its payments become ANULADO and its file CANCELADA; its XML
//   is kept, as the law asks.
//
// Each runs over every file it touches in batches begun together and
// committed in one order, marked first (DESHACIENDO, CANCELANDO), so that
// one cut short is simply run again: what is already gone counts as taken
// out. The same taking out settles an import a program left ESCRIBIENDO:
// when all it wrote is there it is HECHA, otherwise what landed leaves and
// it is FALLIDA. No Qt.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "data/access/context.h"
#include "data/status.h"

namespace fin::einvoices {

struct RemovalCounts {
  int64_t documents = 0;   // documents taken out of the books
  int64_t operations = 0;  // operations taken out of the register
  int64_t kept = 0;        // documents and operations changed since, left as they are
};

// Takes back import `importId` (HECHA or DESHACIENDO). Failures are told to
// the user; on failure the books are as they were.
[[nodiscard]] Status undoInvoiceImport(Context& context, int64_t importId, RemovalCounts& counts);

struct CancellationCounts {
  int64_t cancelled = 0;    // CFDIs of the books now cancelled
  int64_t already = 0;      // cancelled before
  int64_t notImported = 0;  // UUIDs the books do not hold
  RemovalCounts removed;
};

// Cancels every CFDI of `uuids` (upper case) the books hold.
[[nodiscard]] Status cancelInvoices(Context& context, const std::unordered_set<std::string>& uuids,
                                    CancellationCounts& counts);

// Finishes what a program that ended half-way left: imports ESCRIBIENDO
// (HECHA or FALLIDA) and DESHACIENDO (taken back), files CANCELANDO
// (cancelled). Cheap when there is nothing to settle.
[[nodiscard]] Status settleUnfinishedInvoiceWork(Context& context);

}  // namespace fin::einvoices
