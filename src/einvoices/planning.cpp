// SPDX-License-Identifier: GPL-3.0-or-later
#include "einvoices/planning.h"

#include <algorithm>
#include <limits>

#include "data/codecs/collation.h"
#include "data/codecs/cp1252.h"
#include "data/codecs/decimal.h"
#include "data/schema/tables.h"
#include "einvoices/company.h"
#include "invoices/payment_terms.h"

namespace fin::einvoices {

namespace {

// The widest concept a document or an operation is given here: documentConcept and
// operationConcept both cut their text to it.
constexpr size_t kConceptChars = 40;
// A folio whose Windows-1252 form takes more than this many bytes is left out of the document's
// nofactura.
constexpr size_t kNoFacturaChars = 10;

// Hundredths as plain text with two decimals, for remarks and refusals: 123456 becomes "1234.56".
std::string pesos(int64_t cents) { return decimal::toPlainText(cents, 2); }

// `utf8` cut to `width` characters of the register (Windows-1252), as UTF-8;
// a character the register cannot hold becomes "?" (these texts only describe).
std::string cutText(std::string_view utf8, size_t width) {
  // fromUtf8Marked does both the cut to `width` and the "?" marking, so the width counts register
  // characters, not UTF-8 bytes.
  std::string bytes = cp1252::fromUtf8Marked(utf8, width);
  // Trailing spaces are dropped; on an all-space text find_last_not_of gives npos, npos + 1 wraps
  // to 0 and the whole text is erased.
  bytes.erase(bytes.find_last_not_of(' ') + 1);
  return cp1252::toUtf8(bytes);
}

// A reference as the unique key compares it.
std::string folded(const Books& books, std::string_view reference) {
  // The books' code leads the key, so one reference in receivables and in payables gives two keys;
  // each byte goes through foldByte, so references that fold alike are taken as one.
  std::string key = std::string(books.code) + "|";
  for (unsigned char c : cp1252::fromUtf8Marked(reference, 64)) key += static_cast<char>(collation::foldByte(c));
  key.erase(key.find_last_not_of(' ') + 1);
  return key;
}

// "SERIE-FOLIO" ("P" and "38" give "P-38"), the folio alone when there is no serie, and the UUID's
// reference when there is no folio.
std::string serieFolio(const invoices::Cfdi& cfdi) {
  if (cfdi.folio.empty()) return invoices::referenceFromUuid(cfdi.uuid);
  return cfdi.serie.empty() ? cfdi.folio : cfdi.serie + "-" + cfdi.folio;
}

// The concept of an invoice's document: its first concept, and how many there are.
std::string documentConcept(const invoices::Cfdi& cfdi) {
  // A count of 0 or 1 adds nothing; with 3 concepts the suffix " (3 conceptos)" is 14 characters,
  // so the first concept is cut to 26 and the whole stays within 40.
  if (cfdi.conceptCount <= 1) return cutText(cfdi.firstConcept, kConceptChars);
  const std::string count = " (" + std::to_string(cfdi.conceptCount) + " conceptos)";
  return cutText(cfdi.firstConcept, kConceptChars - count.size()) + count;
}

// 10 to the power n; any n of 0 or less gives 1.
__int128 power(int n) {
  __int128 p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

// n / d rounded half away from zero, for n >= 0 and d > 0.
__int128 roundedQuotient(__int128 n, __int128 d) {
  // The remainder decides: 7/2 gives q 3, remainder 1, 2 >= 2, so 4; 4/3 gives q 1, remainder 1, 2
  // < 3, so 1.
  const __int128 q = n / d;
  return 2 * (n % d) >= d ? q + 1 : q;
}

// A side with no currency is taken to be in the other's currency.
bool sameCurrency(std::string_view a, std::string_view b) { return a.empty() || b.empty() || a == b; }

}  // namespace

// Compared as exact strings: an empty or unknown FormaPago falls through to DEPOSITO.
std::string formOfPayment(std::string_view satForm) {
  if (satForm == "01") return "EFECTIVO";
  if (satForm == "02") return "CHEQUE";
  if (satForm == "04" || satForm == "28" || satForm == "29") return "TC";
  return "DEPOSITO";
}

int64_t paidCents(const invoices::Payment& payment, const invoices::PaidDocument& document, std::string& refusal) {
  // Cleared first, so the caller can tell success by an empty refusal even when it reuses the
  // string.
  refusal.clear();
  std::optional<invoices::CfdiDecimal> paid = document.paid;
  const bool sameAsPayment = sameCurrency(document.currency, payment.currency);
  // Monto only stands in for a missing ImpPagado when the Pago pays this one document in its own
  // currency; otherwise it might cover other documents.
  if (!paid && payment.documents.size() == 1 && sameAsPayment) paid = payment.amount;
  if (!paid) {
    refusal = "el pago del documento " + document.uuid + " no dice su importe (ImpPagado)";
    return 0;
  }
  // An exact 1 (scale 0), used for the equivalence and the rate when either is not needed.
  invoices::CfdiDecimal one{.text = "1", .units = 1, .scale = 0, .cents = 100, .rounded = false};
  const invoices::CfdiDecimal equivalence = sameAsPayment ? one : document.equivalence.value_or(one);
  if (!sameAsPayment && !document.equivalence) {
    refusal = "el pago del documento " + document.uuid + " en " + document.currency +
              " no dice su equivalencia con " + payment.currency;
    return 0;
  }
  // A zero equivalence would be the divisor below, so it is refused before the division.
  if (equivalence.units <= 0) {
    refusal = "la equivalencia " + equivalence.text + " del pago del documento " + document.uuid + " es cero";
    return 0;
  }
  // A payment in MXN, or one without TipoCambioP, is converted at 1.
  const invoices::CfdiDecimal rate = payment.currency == "MXN" ? one : payment.rate.value_or(one);
  // pesos = paid / equivalence × rate, in hundredths: one quotient of exact integers.
  const __int128 numerator = static_cast<__int128>(paid->units) * rate.units;  // < 10^36
  // The result in hundredths is paid.units·10^-paid.scale × rate.units·10^-rate.scale ÷
  // (equivalence.units·10^-equivalence.scale) × 100, so one power of ten is left over. Example:
  // ImpPagado 100.00 (10000, scale 2) at 17.5 (175, scale 1) with equivalence 1 gives shift -1,
  // top 1750000, bottom 10, 175000 hundredths.
  const int shift = equivalence.scale + 2 - paid->scale - rate.scale;
  __int128 top = numerator;
  __int128 bottom = equivalence.units;
  if (shift >= 0) {
    // The bound is checked before multiplying, so an overflowing product is refused rather than
    // wrapped.
    const __int128 limit = std::numeric_limits<__int128>::max() / power(shift);
    if (top > limit) {
      refusal = "el pago del documento " + document.uuid + " no cabe en un importe en pesos";
      return 0;
    }
    top *= power(shift);
  } else {
    bottom *= power(-shift);  // equivalence.units < 10^18 and -shift <= 14
  }
  // Rounded here and only here, so no step before it loses a digit.
  const __int128 cents = roundedQuotient(top, bottom);
  if (cents > kLargestAmount) {
    refusal = "el pago del documento " + document.uuid + " pasa de 9999999.99 pesos";
    return 0;
  }
  return static_cast<int64_t>(cents);
}

// Each invoice but the last takes as much as remains, up to its amount; the last takes whatever is
// left, even beyond its own amount. Example: 1000 over {600, 300} gives {600, 400}; 500 over them
// gives {500, 0}. No amounts gives no shares, one amount the whole total.
std::vector<int64_t> splitOver(int64_t total, const std::vector<int64_t>& amounts) {
  std::vector<int64_t> shares(amounts.size(), 0);
  int64_t left = total;
  for (size_t i = 0; i + 1 < amounts.size(); ++i) {
    // The clamp keeps each share between 0 and what remains, so neither a negative amount nor a
    // negative remainder gives a negative share.
    shares[i] = std::clamp<int64_t>(std::min(left, amounts[i]), 0, std::max<int64_t>(left, 0));
    left -= shares[i];
  }
  if (!shares.empty()) shares.back() = left;
  return shares;
}

// A note reads "Nota de crédito <label> a <reference>"; a payment reads "Cobro" for income books
// and "Pago" otherwise, then the reference, then ", <label>" only when there is a label.
std::string operationConcept(const Books& books, std::string_view kind, std::string_view reference,
                             std::string_view label) {
  std::string text;
  if (kind == part_kind::kNote) text = "Nota de crédito " + std::string(label) + " a " + std::string(reference);
  else text = std::string(books.income ? "Cobro " : "Pago ") + std::string(reference) +
              (label.empty() ? "" : ", " + std::string(label));
  return cutText(text, kConceptChars);
}

Status documentOf(const PlannedCfdi& planned, Record& document) {
  const Books& books = *planned.books;
  // Clearing and then applying the initial values means a field not set below takes the table's
  // initial value, not one left from the record's last use.
  document.clear();
  document.applyInitialValues();
  // The first setter that fails returns its status, leaving the record partly filled; the date
  // setters return nothing.
  FIN_RETURN_IF_ERROR(document.setText(books.referencia, planned.reference));
  FIN_RETURN_IF_ERROR(document.setText(books.party, planned.party.name));
  document.setDate(books.fecha, planned.date);
  document.setDate(books.vencimiento, planned.due);
  FIN_RETURN_IF_ERROR(document.setText(books.nofactura, planned.nofactura));
  FIN_RETURN_IF_ERROR(document.setText(books.concepto, planned.conceptText));
  FIN_RETURN_IF_ERROR(document.setDecimal(books.importe, planned.amount));
  return document.setText(books.notas, planned.notes);
}

Status operationOf(const Books& books, int64_t id, Date date, int64_t amount, std::string_view form,
                   std::string_view conceptText, std::string_view reference, Record& op) {
  // As in documentOf, the record starts from the table's initial values.
  op.clear();
  op.applyInitialValues();
  FIN_RETURN_IF_ERROR(op.setInteger(ope::ID, id));
  op.setDate(ope::FECHA, date);
  // books.income picks all three together: the kind, the amount column and the document column, so
  // an income always credits a receivable.
  FIN_RETURN_IF_ERROR(op.setText(ope::TIPO, books.income ? "INGRESO" : "EGRESO"));
  FIN_RETURN_IF_ERROR(op.setText(ope::FORMA, form));
  FIN_RETURN_IF_ERROR(op.setText(ope::CONCEPTO, conceptText));
  FIN_RETURN_IF_ERROR(op.setDecimal(books.income ? ope::INGRESO : ope::EGRESO, amount));
  return op.setText(books.income ? ope::ABONOCXC : ope::ABONOCXP, reference);
}

Planner::Planner(Context& context, std::string companyRfc)
    : context_(context), companyRfc_(std::move(companyRfc)), parties_(context) {}

// Invoices planned in this import are looked at first, then the written FacturasCfdi row; neither
// is an ok status with `found` false.
Status Planner::target(std::string_view uuid, Target& out, bool& found) {
  found = false;
  if (auto planned = batchInvoices_.find(std::string(uuid)); planned != batchInvoices_.end()) {
    out = planned->second;
    found = true;
    return Status::ok();
  }
  Record row(TableId::FacturasCfdi);
  int64_t recno = 0;
  Status s = findWrittenRow(context_, uuid, row, recno);
  if (s.code() == Code::NotFound) return Status::ok();
  FIN_RETURN_IF_ERROR(s);
  // The first letter of TIPO, or '?' when it is empty, which settleParts refuses as not an
  // invoice.
  const std::string kind = row.text(fac::TIPO);
  out = {.books = booksOf(row.text(fac::TABLA)),
         .kind = kind.empty() ? '?' : kind[0],
         .reference = row.text(fac::REFERENCIA),
         .amount = row.decimal(fac::IMPORTE),
         .cancelled = row.text(fac::ESTADO) != row::kWritten};
  // When the document is gone (NotFound) the amount stays FacturasCfdi's IMPORTE; any other error
  // is returned.
  if (out.kind == 'I' && out.books && !out.cancelled) {  // the document as it stands now
    Record document(out.books->documents);
    int64_t at = 0;
    Status d = findDocument(context_, *out.books, out.reference, document, at);
    if (d) out.amount = document.decimal(out.books->importe);
    else if (d.code() != Code::NotFound) return d;
  }
  found = true;
  return Status::ok();
}

// A UUID seen earlier in these files wins over the books, and its message names that earlier row;
// a written row names its import and whether it is cancelled.
Status Planner::duplicateOf(const invoices::Cfdi& cfdi, PlannedCfdi& out) {
  if (auto earlier = seen_.find(cfdi.uuid); earlier != seen_.end()) {
    out.duplicate = "el mismo CFDI viene antes en estos archivos (fila " + std::to_string(earlier->second) + ")";
    return Status::ok();
  }
  Record row(TableId::FacturasCfdi);
  int64_t recno = 0;
  Status s = findWrittenRow(context_, cfdi.uuid, row, recno);
  if (s.code() == Code::NotFound) return Status::ok();
  FIN_RETURN_IF_ERROR(s);
  const bool cancelled = row.text(fac::ESTADO) != row::kWritten;
  out.duplicate = std::string(cancelled ? "ya se importó y está cancelado" : "ya se importó") + " (importación " +
                  std::to_string(row.integer(fac::IMPORTACION)) + ")";
  return Status::ok();
}

Status Planner::plan(const invoices::Cfdi& cfdi, PlannedCfdi& out) {
  // Everything in `out` is reset except the row the caller set.
  const int64_t row = out.row;
  out = PlannedCfdi{};
  out.row = row;
  out.uuid = cfdi.uuid;
  out.date = cfdi.issued.date;
  out.currency = cfdi.currency;
  out.remarks = cfdi.warnings;
  // Indexed by the enum's value, so this order has to follow CfdiKind's.
  const char kinds[] = {'I', 'E', 'P', 'T', 'N'};
  out.kind = kinds[static_cast<int>(cfdi.kind)];
  // Both RFCs go through typedRfc before being compared with the business's RFC.
  const std::string issuer = typedRfc(cfdi.issuer.rfc);
  const std::string receiver = typedRfc(cfdi.receiver.rfc);
  const bool issued = issuer == companyRfc_;
  const bool received = receiver == companyRfc_;
  if (!issued && !received) {
    out.refusal = "esta factura no es de la empresa RFC " + companyRfc_ + " (la emite " + issuer +
                  " y la recibe " + receiver + ")";
  } else if (issued && received) {
    out.refusal = "la empresa RFC " + companyRfc_ + " la emite y la recibe";
  } else if (cfdi.kind == invoices::CfdiKind::Traslado) {
    out.refusal = "un CFDI de traslado no es una venta ni una compra";
  } else if (cfdi.kind == invoices::CfdiKind::Nomina) {
    out.refusal = "un recibo de nómina no es una venta ni una compra";
  }
  // These refusals come before the duplicate check, so a refused CFDI is never entered in seen_.
  if (!out.refusal.empty()) return Status::ok();
  // Issued by the business means receivables and the receiver is the party; received means
  // payables and the issuer is.
  out.books = issued ? &receivables() : &payables();
  const invoices::CfdiParty& party = issued ? cfdi.receiver : cfdi.issuer;
  out.partyRfc = issued ? receiver : issuer;
  FIN_RETURN_IF_ERROR(duplicateOf(cfdi, out));
  // Entered even when it turns out to be a duplicate; emplace keeps the first row, so every later
  // copy names that row.
  seen_.emplace(cfdi.uuid, row);
  if (!out.duplicate.empty()) return Status::ok();
  FIN_RETURN_IF_ERROR(parties_.find(*out.books, out.partyRfc, party.name, out.party));
  if (!out.party.refusal.empty()) {
    // Only an invoice needs a name it can keep, since only it makes a document.
    if (cfdi.kind == invoices::CfdiKind::Ingreso) {
      out.refusal = out.party.refusal;
      return Status::ok();
    }
    out.party = PartyChoice{};  // a receipt or a note only names it
    out.party.name = cutText(party.name, kPartyNameChars);
  }
  switch (cfdi.kind) {
    case invoices::CfdiKind::Ingreso: FIN_RETURN_IF_ERROR(planInvoice(cfdi, out)); break;
    case invoices::CfdiKind::Pago: FIN_RETURN_IF_ERROR(planPayments(cfdi, out)); break;
    default: FIN_RETURN_IF_ERROR(planNote(cfdi, out)); break;
  }
  // Only an invoice's document names its party; receipts and notes make none.
  if (!out.fresh() || out.kind != 'I') return Status::ok();
  // Put first among the remarks, for example "Cliente nuevo" when partyWord holds that word.
  if (!out.party.exists) out.remarks.insert(out.remarks.begin(), std::string(out.books->partyWord) + " nuevo");
  // Told only for a fresh invoice, so a later invoice of the same party in this import finds it
  // and is not made twice.
  parties_.made(*out.books, out.partyRfc, party.name, out.party);
  return Status::ok();
}

namespace {

// The Total in pesos, as a document or a note keeps it; false with the refusal set when it cannot be.
bool totalOf(const invoices::Cfdi& cfdi, PlannedCfdi& out) {
  // The original Total and TipoCambio are kept even when the total is refused, so the refusal can
  // be shown with them.
  const invoices::MxnAmount total = invoices::totalInPesos(cfdi);
  out.original = cfdi.total.text;
  out.rate = cfdi.exchangeRate ? cfdi.exchangeRate->text : std::string();
  if (!total.refusal.empty()) {
    out.refusal = total.refusal;
    return false;
  }
  if (total.cents == 0) {
    out.refusal = "su total es cero";
    return false;
  }
  if (total.cents > kLargestAmount) {
    out.refusal = "su total de " + pesos(total.cents) + " pesos pasa de 9999999.99";
    return false;
  }
  out.amount = total.cents;
  if (cfdi.currency != "MXN") {
    std::string remark = cfdi.currency + " " + cfdi.total.text + " a " + total.rate.text + " = " + pesos(total.cents);
    if (total.rounded) remark += " (redondeado)";
    out.remarks.push_back(remark);
  }
  return true;
}

}  // namespace

// At most two references are tried: documentReference, then the UUID's. A reference counts as
// taken if an invoice planned fresh already uses it (same folded key) or a document of these books
// has it.
Status Planner::chooseReference(const invoices::Cfdi& cfdi, PlannedCfdi& out) {
  const Books& books = *out.books;
  std::string reference = invoices::documentReference(cfdi);
  for (int attempt = 0; attempt < 2; ++attempt) {
    bool taken = takenReferences_.count(folded(books, reference)) > 0;
    if (!taken) {
      Record document(books.documents);
      int64_t recno = 0;
      Status s = findDocument(context_, books, reference, document, recno);
      if (s) {
        taken = true;
        // The same invoice typed by hand: its party and amount agree.
        if (collation::compareUtf8(document.text(books.party), out.party.name) == 0 &&
            document.decimal(books.importe) == out.amount) {
          out.duplicate = "ya está en " + std::string(books.title) + " como " + reference + ", capturada a mano";
          return Status::ok();
        }
      } else if (s.code() != Code::NotFound) {
        return s;
      }
    }
    if (!taken) {
      out.reference = reference;
      return Status::ok();
    }
    const std::string fallback = invoices::referenceFromUuid(cfdi.uuid);
    // When the first reference was already the UUID's there is nothing else to try, so it is
    // refused.
    if (fallback == reference) break;
    out.remarks.push_back("la referencia " + reference + " ya existe: se usa " + fallback);
    reference = fallback;
  }
  out.refusal = "la referencia " + reference + " ya existe en " + std::string(books.title);
  return Status::ok();
}

Status Planner::planInvoice(const invoices::Cfdi& cfdi, PlannedCfdi& out) {
  // totalOf has already set the refusal when it returns false.
  if (!totalOf(cfdi, out)) return Status::ok();
  FIN_RETURN_IF_ERROR(chooseReference(cfdi, out));
  if (!out.fresh()) return Status::ok();
  out.due = invoices::dueDate(cfdi.issued.date, cfdi.paymentTerms);
  // A folio that does not convert to Windows-1252 or is longer than 10 bytes leaves nofactura
  // empty.
  const std::optional<std::string> folio = cp1252::fromUtf8(cfdi.folio);
  if (folio && folio->size() <= kNoFacturaChars) out.nofactura = cfdi.folio;
  out.conceptText = documentConcept(cfdi);
  std::string notes = "CFDI " + cfdi.uuid;
  if (cfdi.currency != "MXN") notes += ", " + cfdi.currency + " " + out.original + " a " + out.rate;
  // The notes are cut to the width of the notes field.
  out.notes = cutText(notes, fieldDef(out.books->notas).size);
  if (cfdi.method == invoices::PaymentMethod::Pue) {
    out.method = "PUE";
    // A PUE invoice pays itself at issue: one part of its whole amount that applies at once.
    out.parts.push_back({.kind = part_kind::kAtIssue, .order = 1, .document = cfdi.uuid, .date = cfdi.issued.date,
                         .cents = out.amount, .form = formOfPayment(cfdi.paymentForm), .label = {}, .applies = true});
  } else {
    out.method = cfdi.method == invoices::PaymentMethod::Ppd ? "PPD" : "";
    if (out.method.empty()) out.remarks.push_back("no dice su método de pago: queda por cobrar o pagar");
  }
  // Recorded only once the invoice is fresh, so target() and chooseReference see it for later
  // CFDIs of this import.
  batchInvoices_[cfdi.uuid] = {.books = out.books, .kind = 'I', .reference = out.reference, .amount = out.amount,
                               .cancelled = false};
  takenReferences_.insert(folded(*out.books, out.reference));
  return Status::ok();
}

// Any one document that cannot be paid refuses the whole receipt; parts are numbered from 1 across
// all its Pagos.
Status Planner::planPayments(const invoices::Cfdi& cfdi, PlannedCfdi& out) {
  out.original = cfdi.total.text;
  const std::string label = "recibo " + serieFolio(cfdi);
  int order = 0;
  for (const invoices::Payment& payment : cfdi.payments) {
    for (const invoices::PaidDocument& document : payment.documents) {
      std::string refusal;
      const int64_t cents = paidCents(payment, document, refusal);
      if (!refusal.empty()) {
        out.refusal = refusal;
        return Status::ok();
      }
      // The amount is worked out before the UUID is checked, so an amount refusal takes
      // precedence.
      if (!invoices::normalisedUuid(document.uuid)) {
        out.refusal = "el pago es de «" + document.uuid + "», que no es el UUID de una factura";
        return Status::ok();
      }
      out.parts.push_back({.kind = part_kind::kPayment, .order = ++order, .document = document.uuid,
                           .date = payment.date.date, .cents = cents, .form = formOfPayment(payment.form),
                           .label = label, .applies = false});
      // Summed as it goes and checked against kLargestAmount once, at the end.
      out.amount += cents;
    }
  }
  if (out.parts.empty()) out.refusal = "el recibo de pagos no paga ningún documento";
  else if (out.amount > kLargestAmount) out.refusal = "sus pagos pasan de 9999999.99 pesos";
  return Status::ok();
}

// Only relations 01, 03 and 07 count; an invoice related twice gets one part. Shares stay 0 until
// settleParts knows the invoices' amounts.
Status Planner::planNote(const invoices::Cfdi& cfdi, PlannedCfdi& out) {
  if (!totalOf(cfdi, out)) return Status::ok();
  const std::string label = serieFolio(cfdi);
  int order = 0;
  for (const invoices::RelatedCfdi& related : cfdi.related) {
    if (related.relation != "01" && related.relation != "03" && related.relation != "07") continue;
    const bool again = std::any_of(out.parts.begin(), out.parts.end(),
                                   [&](const PlannedPart& p) { return p.document == related.uuid; });
    if (again) continue;
    out.parts.push_back({.kind = part_kind::kNote, .order = ++order, .document = related.uuid,
                         .date = cfdi.issued.date, .cents = 0, .form = "NOTACRED", .label = label, .applies = false});
  }
  if (out.parts.empty())
    out.refusal = "la nota de crédito no relaciona ninguna factura (TipoRelacion 01, 03 o 07)";
  return Status::ok();
}

Status Planner::settleParts(PlannedCfdi& planned) {
  // Refused and duplicate CFDIs and invoices have nothing to settle; an invoice's only part
  // already applies.
  if (!planned.fresh() || planned.kind == 'I') return Status::ok();
  std::vector<int64_t> amounts;
  int waiting = 0;
  for (PlannedPart& part : planned.parts) {
    Target found;
    bool known = false;
    FIN_RETURN_IF_ERROR(target(part.document, found, known));
    part.applies = known;
    if (!known) {
      ++waiting;
      continue;
    }
    // The UUID's first 8 characters and an ellipsis, for messages about a CFDI with no reference.
    const std::string which = part.document.substr(0, 8) + "…";
    if (found.kind != 'I') {
      planned.refusal = "paga el CFDI " + which + ", que no es una factura";
    } else if (found.cancelled) {
      planned.refusal = "paga la factura " + found.reference + ", que está cancelada";
    } else if (found.books != planned.books) {
      planned.refusal = "paga la factura " + found.reference + ", que está en " + std::string(found.books->title);
    }
    // One bad part refuses the whole CFDI and drops all its parts.
    if (!planned.refusal.empty()) {
      planned.parts.clear();
      return Status::ok();
    }
    // Pushed only for known parts, so when none wait `amounts` lines up with `parts` index by
    // index.
    amounts.push_back(found.amount);
  }
  if (planned.kind == 'E') {
    // A note applies whole or not at all: its shares need every invoice's amount.
    if (waiting > 0) {
      for (PlannedPart& part : planned.parts) part.applies = false;
      planned.remarks.push_back("espera sus facturas");
      return Status::ok();
    }
    const std::vector<int64_t> shares = splitOver(planned.amount, amounts);
    for (size_t i = 0; i < planned.parts.size(); ++i) planned.parts[i].cents = shares[i];
    return Status::ok();
  }
  // Payments apply one by one: waiting ones only add a remark, such as "2 pagos esperan su
  // factura".
  if (waiting > 0)
    planned.remarks.push_back(std::to_string(waiting) + (waiting == 1 ? " pago espera su factura"
                                                                      : " pagos esperan su factura"));
  return Status::ok();
}

}  // namespace fin::einvoices
