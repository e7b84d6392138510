// SPDX-License-Identifier: GPL-3.0-or-later
// What one CFDI becomes in the books, decided the same way by the preview
// and by the write:
//
//   an invoice (I) whose issuer is the business: a receivable of its
//   receiver; whose receiver is the business: a payable of its issuer;
//     reference  "SERIE-FOLIO" when it fits the 20 characters, else the
//                UUID's (referenceFromUuid); a reference the side's books
//                hold already is the same invoice typed by hand when the
//                party and amount agree (a duplicate), else the UUID's is
//                taken (serie and folio are unique only per issuer)
//     date       Fecha as written; due date from CondicionesDePago, else Fecha
//     amount     Total, converted to pesos at TipoCambio for another currency
//     concept    the first Concepto's Descripcion, with the count of concepts
//     PUE        also its payment: one operation of that amount on its date
//     PPD        an open document (so too one that says no method)
//   a receipt of payments (P): each DoctoRelacionado of each Pago becomes one
//     operation paying the invoice whose UUID is its IdDocumento, dated
//     FechaPago, of ImpPagado in pesos; a payment for an invoice not in the
//     books waits for it;
//   a credit note (E): what it takes off the invoices it relates (TipoRelacion
//     01, 03 or 07), as payments would: its whole total when it relates one,
//     split in order up to each invoice's amount (the rest on the last) when
//     it relates several; it waits until every one of them is in the books.
// Refused, each with its reason: another business's CFDI, one the business
// both issued and received, a transfer (T) or payslip (N), a total of zero or
// beyond 9,999,999.99 pesos, a name the register cannot hold, a payment of a
// document of the other side, of a cancelled invoice or of a CFDI that is
// not an invoice. A CFDI whose UUID is in the books already, or came earlier
// in the same files, is a duplicate.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "data/access/context.h"
#include "data/codecs/date.h"
#include "data/status.h"
#include "einvoices/invoice_log.h"
#include "einvoices/parties.h"
#include "invoices/cfdi.h"

namespace fin::einvoices {

inline constexpr int64_t kLargestAmount = 999999999;  // 9,999,999.99: what a document and an operation hold

// One payment a CFDI makes (a PagosCfdi row).
struct PlannedPart {
  std::string_view kind;    // part_kind::kAtIssue, kPayment or kNote
  int order = 0;            // its place in the CFDI, from 1
  std::string document;     // the paid invoice's UUID
  Date date;
  int64_t cents = 0;        // pesos; a credit note's share is known once its invoices are
  std::string form;         // how it was paid, as OPE:FORMA keeps it
  std::string label;        // the paying CFDI as the concept names it: "recibo P-38", "nota NC-7"; empty for PUE
  bool applies = false;     // its invoice is in the books or in this import: it becomes an operation now
};

struct PlannedCfdi {
  int64_t row = 0;          // its place among the files (FAC:FILA)
  std::string uuid;
  char kind = 'I';
  Date date;
  std::string refusal;      // RECHAZADA, with the reason
  std::string duplicate;    // DUPLICADA, with the reason
  const Books* books = nullptr;
  std::string partyRfc;
  PartyChoice party;
  int64_t amount = 0;       // pesos: the invoice's or the note's total, the sum of a receipt's payments
  std::string currency, original, rate;  // the CFDI's currency, its Total as written and TipoCambio
  std::string method;       // "PUE", "PPD" or empty
  // an invoice's document
  std::string reference;
  Date due;
  std::string nofactura, conceptText, notes;
  std::vector<PlannedPart> parts;
  std::vector<std::string> remarks;  // what deserves a look, in Spanish (FAC:AVISO)

  bool fresh() const { return refusal.empty() && duplicate.empty(); }
};

// A document a payment may pay.
struct Target {
  const Books* books = nullptr;
  char kind = 'I';          // of the CFDI that brought it
  std::string reference;    // its document's reference
  int64_t amount = 0;       // its document's amount
  bool cancelled = false;
};

// How OPE:FORMA says a CFDI's FormaPago: 01 EFECTIVO, 02 CHEQUE, 04, 28
// and 29 (cards) TC, anything else DEPOSITO (transfers, wallets, ...).
[[nodiscard]] std::string formOfPayment(std::string_view satForm);

// The pesos of a DoctoRelacionado: ImpPagado (Monto when the Pago pays one
// document and says no ImpPagado) in the invoice's currency, divided by
// EquivalenciaDR into the payment's currency (1 when both are one), then
// at TipoCambioP into pesos, rounded once half away from zero. `refusal`
// is set (and 0 returned) when it cannot be worked out or passes 9,999,999.99.
[[nodiscard]] int64_t paidCents(const invoices::Payment& payment, const invoices::PaidDocument& document,
                                std::string& refusal);

// A credit note's total split over its invoices' amounts, in order.
[[nodiscard]] std::vector<int64_t> splitOver(int64_t total, const std::vector<int64_t>& amounts);

// The concept of a payment's operation, cut to 40 characters:
// "Cobro B-2045", "Pago 778, recibo P-38", "Nota de crédito NC-7 a B-2045".
[[nodiscard]] std::string operationConcept(const Books& books, std::string_view kind, std::string_view reference,
                                           std::string_view label);

// The document an invoice planned fresh becomes (REQUIRES: planned.books and planned.reference).
[[nodiscard]] Status documentOf(const PlannedCfdi& planned, Record& document);

// The operation numbered `id` that pays `amount` pesos of the document
// `reference` of `books` on `date`: an income naming it in OPE:ABONOCXC
// (receivables) or an expense naming it in OPE:ABONOCXP (payables).
[[nodiscard]] Status operationOf(const Books& books, int64_t id, Date date, int64_t amount, std::string_view form,
                                 std::string_view conceptText, std::string_view reference, Record& operation);

class Planner {
 public:
  // REQUIRES: the books' tables, RfcTerceros, FacturasCfdi and PagosCfdi are open.
  Planner(Context& context, std::string companyRfc);

  // Decides what `cfdi` becomes (`out.row` set by the caller). Its parts
  // are settled later (settleParts), once every file of the import is known.
  [[nodiscard]] Status plan(const invoices::Cfdi& cfdi, PlannedCfdi& out);
  // Which parts apply now, and a credit note's shares: a payment applies
  // when its invoice is in the books or among the invoices planned fresh; a
  // part whose document is of the other side, cancelled or not an invoice
  // refuses its CFDI.
  [[nodiscard]] Status settleParts(PlannedCfdi& planned);

  // The invoice `uuid` in the books or planned fresh; `found` false when neither.
  [[nodiscard]] Status target(std::string_view uuid, Target& out, bool& found);
  PartyFinder& parties() { return parties_; }

 private:
  Status planInvoice(const invoices::Cfdi& cfdi, PlannedCfdi& out);
  Status planPayments(const invoices::Cfdi& cfdi, PlannedCfdi& out);
  Status planNote(const invoices::Cfdi& cfdi, PlannedCfdi& out);
  Status chooseReference(const invoices::Cfdi& cfdi, PlannedCfdi& out);
  Status duplicateOf(const invoices::Cfdi& cfdi, PlannedCfdi& out);

  Context& context_;
  std::string companyRfc_;
  PartyFinder parties_;
  std::map<std::string, int64_t> seen_;               // UUIDs planned so far, with their rows
  std::map<std::string, Target> batchInvoices_;       // invoices planned fresh, by UUID
  std::set<std::string> takenReferences_;             // "CXC|folded reference" of those invoices
};

}  // namespace fin::einvoices
