// SPDX-License-Identifier: GPL-3.0-or-later
// Folder einvoices/: Mexican electronic invoices (CFDI) brought into the
// books. A sale becomes a receivable of its debtor, a purchase a payable of
// its creditor, an invoice paid at issue also its payment, a receipt of
// payments one operation per invoice it pays, a credit note what it takes
// off the invoices it names; the engine (a preview of what the files would
// add, the write of what the user kept, taking an import back, cancelling
// an invoice) needs no Qt, and the windows that show it stand beside it. It
// may include the folders up to recalc/ and invoices/; it stands beside
// imports/ and includes neither it nor anything above.
//
// The log of invoice imports: ImportFacturas (one record per import) and
// FacturasCfdi (one per file an import saw, written or not; a written one is
// where the CFDI's UUID lives, beside the document it became), with
// PagosCfdi (one per payment an invoice, a receipt of payments or a credit
// note makes: applied to its invoice's document, or waiting for it).
//
// An import goes through these states (IFA:ESTADO):
//   (blank)       its preview is open: the record only reserves the number
//   ESCRIBIENDO   its documents, parties and operations are being written
//   HECHA         written
//   FALLIDA       the write failed; what had landed was taken out again
//   DESHACIENDO   it is being taken back
//   DESHECHA      taken back ("Deshacer")
// and each of its files (FAC:ESTADO): NUEVA, DUPLICADA or RECHAZADA in the
// preview; ESCRITA once written; DESHECHA when taken back; CANCELANDO and
// CANCELADA when the invoice was cancelled after its import.
//
// The books are files of their own (cxc, cxp, Deudores, Acree, RfcTerceros,
// Operacio), so no transaction spans them and the log. The write therefore
// marks the import ESCRIBIENDO first, holds every file it writes in a batch
// of its own, commits the log's rows (which name every record it writes,
// each with its fingerprint) before the books, and marks the import HECHA
// last. A program that ends in between leaves ESCRIBIENDO behind, and the
// settling (invoice_removal.h) finds out whether everything landed (HECHA)
// or takes out what did (FALLIDA). Taking an import back and cancelling an
// invoice are marked the same way (DESHACIENDO, CANCELANDO) and simply run
// again when found unfinished.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/access/context.h"
#include "data/codecs/record.h"
#include "data/status.h"

namespace fin::einvoices {

namespace state {
inline constexpr std::string_view kWriting = "ESCRIBIENDO";
inline constexpr std::string_view kDone = "HECHA";
inline constexpr std::string_view kFailed = "FALLIDA";
inline constexpr std::string_view kUndoing = "DESHACIENDO";
inline constexpr std::string_view kUndone = "DESHECHA";
}  // namespace state

// What became of one file (FAC:ESTADO).
namespace row {
inline constexpr std::string_view kFresh = "NUEVA";
inline constexpr std::string_view kDuplicate = "DUPLICADA";
inline constexpr std::string_view kRefused = "RECHAZADA";
inline constexpr std::string_view kWritten = "ESCRITA";
inline constexpr std::string_view kUndone = "DESHECHA";
inline constexpr std::string_view kCancelling = "CANCELANDO";
inline constexpr std::string_view kCancelled = "CANCELADA";
}  // namespace row

// What became of one payment (PCF:ESTADO).
namespace part {
inline constexpr std::string_view kWaiting = "ESPERA";    // its invoice is not in the books yet
inline constexpr std::string_view kApplied = "APLICADO";  // PCF:OPERACION names its operation
inline constexpr std::string_view kVoid = "ANULADO";      // its invoice or its own CFDI was cancelled
}  // namespace part

// What makes a payment (PCF:CLASE).
namespace part_kind {
inline constexpr std::string_view kAtIssue = "PUE";   // an invoice paid in one exhibition
inline constexpr std::string_view kPayment = "PAGO";  // a Pago of a receipt of payments
inline constexpr std::string_view kNote = "NOTA";     // a credit note
}  // namespace part_kind

// One side of the books an invoice goes to: receivables (a sale: its
// receiver is the debtor, its payments incomes) or payables (a purchase: its
// issuer is the creditor, its payments expenses).
struct Books {
  std::string_view code;       // "CXC" or "CXP", as FAC:TABLA and PCF:TABLA keep it
  std::string_view partyKind;  // "DEUDOR" or "ACREEDOR", as RFT:PARTE keeps it
  std::string_view title;      // "Cuentas por cobrar"
  std::string_view partyWord;  // "deudor"
  TableId documents;           // cxc
  TableId parties;             // Deudores
  FieldId referencia, party, fecha, vencimiento, nofactura, concepto, importe, abonos, notas;
  KeyId keyReferencia, keyParty;
  FieldId partyName;
  KeyId partyKey;
  bool income;  // its payments are incomes (OPE:INGRESO, OPE:ABONOCXC)
};

const Books& receivables();
const Books& payables();
// The side a FAC:TABLA or PCF:TABLA names; nullptr for any other text.
const Books* booksOf(std::string_view code);

// A text field of a record as UTF-8 without trailing spaces.
inline std::string textOf(const Record& r, FieldId f) { return r.text(f); }

bool isTicked(const Record& row);
Status setTicked(Record& row, bool ticked);

// 16 hexadecimal digits of a 64-bit FNV-1a hash of `bytes`.
std::string hashHex(std::string_view bytes);
// What a document was written as: every field but the collected amount
// (CXC:ABONOS, CXP:ABONOS), which the recalculation rewrites.
std::string documentFingerprint(const Record& document);
// An operation as stored: any change of any field changes it.
std::string operationFingerprint(const Record& operation);

using Rows = std::vector<std::pair<Record, int64_t>>;  // records with their record numbers

// The records of `table` whose first component of `key` equals `value` (a
// number's digits or a text, compared as the key compares), in key order.
Status recordsWhere(Context& context, KeyId key, FieldId field, std::string_view value, Rows& out);
Status recordsWhere(Context& context, KeyId key, FieldId field, int64_t value, Rows& out);

// The files of import `importId`, in file order.
Status rowsOfImport(Context& context, int64_t importId, Rows& out);
// The import numbered `importId`: its record and record number.
Status readImport(Context& context, int64_t importId, Record& out, int64_t& recno);
// The file that brought the CFDI `uuid` into the books (ESCRITA,
// CANCELANDO or CANCELADA); NotFound when it was never written or was taken back.
Status findWrittenRow(Context& context, std::string_view uuid, Record& out, int64_t& recno);
// The document of `books` whose reference is `reference`; NotFound when none.
Status findDocument(Context& context, const Books& books, std::string_view reference, Record& out, int64_t& recno);
// The operation numbered `id`; NotFound when none.
Status findOperation(Context& context, int64_t id, Record& out, int64_t& recno);

// The payments waiting for their invoice (PCF:ESTADO ESPERA), in file order.
Status waitingParts(Context& context, Rows& out);

// Write batches over several tables, begun in the order given and committed
// in it, one table at a time, so that what lands first is known; whatever
// is still open when the object ends is rolled back.
class Batches {
 public:
  Batches(Context& context, std::vector<TableId> order) : context_(context), order_(std::move(order)) {}
  ~Batches() { rollBack(); }
  Batches(const Batches&) = delete;
  Batches& operator=(const Batches&) = delete;

  // Begins a batch on each table not in one yet; on failure rolls back those it began.
  [[nodiscard]] Status begin();
  // Commits the next table's batch; `done` is true once none is left.
  [[nodiscard]] Status commitNext(bool& done);
  [[nodiscard]] Status commitAll();
  void rollBack();

 private:
  Context& context_;
  std::vector<TableId> order_;
  size_t committed_ = 0;
  std::vector<TableId> begun_;
};

// Writes `fields` of `values` over record `recno`, inside the caller's batch
// of the table or in a batch of its own when none is open.
Status writeFields(Context& context, TableId table, int64_t recno, const Record& values,
                   std::initializer_list<FieldId> fields);

}  // namespace fin::einvoices
