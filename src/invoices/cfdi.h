// SPDX-License-Identifier: GPL-3.0-or-later
// Folder invoices/: what a Mexican electronic invoice says. The readers of
// CFDI files (versions 4.0 and 3.3, with the Pagos 2.0 and 1.0 complements
// and the stamp TimbreFiscalDigital) turn one file's bytes into a `Cfdi`, or
// refuse it with the reason in Spanish; beside them, the RFC's pattern, the
// days of credit of the payment terms, the sources that hand out XML files
// one at a time (files, folders, the SAT's zip downloads) and the list of
// cancelled UUIDs. They know nothing of the register or the windows. They may
// include data/ (dates, Windows-1252, plain decimals) and nothing above it;
// of Qt they use only Qt Core's QXmlStreamReader, inside the .cpp files, so
// no header names Qt.
//
// This header reads one CFDI.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/codecs/date.h"
#include "invoices/cfdi_decimal.h"

namespace fin::invoices {

enum class CfdiVersion : uint8_t { V33, V40 };

// TipoDeComprobante.
enum class CfdiKind : uint8_t {
  Ingreso,   // I: a sale or a purchase, depending on whose RFC issued it
  Egreso,    // E: a credit note
  Pago,      // P: a receipt of payments (the Pagos complement)
  Traslado,  // T: goods moved, no money
  Nomina,    // N: a payslip
};

// MetodoPago.
enum class PaymentMethod : uint8_t {
  Unstated,  // absent (always so in a receipt of payments or a transfer)
  Pue,       // paid in one exhibition, at issue
  Ppd,       // paid later, in one or more payments, each with its receipt
};

// A date-time as the CFDI writes it ("2026-03-15T10:22:01", local time of
// the place of issue, no zone): its date as written, never shifted.
struct CfdiDateTime {
  Date date;
  std::string text;  // as written
};

struct CfdiParty {
  std::string rfc;     // Rfc, as written
  std::string name;    // Nombre (optional in 3.3)
  std::string regime;  // RegimenFiscal (the issuer's)
  std::string use;     // UsoCFDI (the receiver's)
};

// One UUID of CfdiRelacionados, with the relation of its group.
struct RelatedCfdi {
  std::string relation;  // TipoRelacion: "01" a credit note of the related, "04" a substitution, ...
  std::string uuid;      // upper case
};

// A DoctoRelacionado: one invoice a payment pays, in that invoice's currency.
struct PaidDocument {
  std::string uuid;      // IdDocumento, upper case when it is a UUID
  std::string serie;     // Serie (optional)
  std::string folio;     // Folio (optional)
  std::string currency;  // MonedaDR
  // Units of MonedaDR per unit of the payment's currency: EquivalenciaDR
  // (Pagos 2.0) or TipoCambioDR (Pagos 1.0); nullopt when absent.
  std::optional<CfdiDecimal> equivalence;
  int installment = 0;                           // NumParcialidad; 0 when absent
  std::optional<CfdiDecimal> previousBalance;    // ImpSaldoAnt
  std::optional<CfdiDecimal> paid;               // ImpPagado
  std::optional<CfdiDecimal> remainingBalance;   // ImpSaldoInsoluto
};

// A Pago of the Pagos complement.
struct Payment {
  CfdiDateTime date;                       // FechaPago
  std::string form;                        // FormaDePagoP ("03" transfer, ...)
  std::string currency;                    // MonedaP
  std::optional<CfdiDecimal> rate;         // TipoCambioP (pesos per unit), when given
  CfdiDecimal amount;                      // Monto, in MonedaP
  std::vector<PaidDocument> documents;     // its DoctoRelacionado, in file order
};

struct Cfdi {
  CfdiVersion version = CfdiVersion::V40;
  std::string serie;                       // Serie (optional)
  std::string folio;                       // Folio (optional)
  CfdiDateTime issued;                     // Fecha
  CfdiDecimal subtotal;                    // SubTotal
  std::optional<CfdiDecimal> discount;     // Descuento
  CfdiDecimal total;                       // Total
  std::string currency;                    // Moneda: "MXN", "USD", "XXX" (none, in a receipt of payments)
  std::optional<CfdiDecimal> exchangeRate; // TipoCambio: pesos per unit of `currency`
  CfdiKind kind = CfdiKind::Ingreso;       // TipoDeComprobante
  PaymentMethod method = PaymentMethod::Unstated;  // MetodoPago
  std::string paymentForm;                 // FormaPago ("03" transfer, "99" to be defined, ...)
  std::string paymentTerms;                // CondicionesDePago, free text (see payment_terms.h)
  std::string placeOfIssue;                // LugarExpedicion (a postal code)
  CfdiParty issuer;                        // Emisor
  CfdiParty receiver;                      // Receptor
  int64_t conceptCount = 0;                // Conceptos/Concepto
  std::string firstConcept;                // the first Concepto's Descripcion
  std::optional<CfdiDecimal> taxesTransferred;  // Impuestos TotalImpuestosTrasladados
  std::optional<CfdiDecimal> taxesWithheld;     // Impuestos TotalImpuestosRetenidos
  std::vector<RelatedCfdi> related;        // CfdiRelacionados, in file order
  std::string uuid;                        // the stamp's UUID, upper case
  CfdiDateTime stamped;                    // the stamp's FechaTimbrado
  std::vector<Payment> payments;           // the Pagos complement's Pago, in file order
  // What was read but deserves a look, in Spanish; the invoice is read as it
  // was stamped all the same: a Total that is not the sum of the concepts
  // and taxes, an amount rounded to hundredths, an RFC out of pattern.
  std::vector<std::string> warnings;
};

// Caps that keep a hostile file from costing more than a real one could.
inline constexpr size_t kMaxCfdiBytes = 10 << 20;   // a whole file: 10 MiB
inline constexpr int kMaxXmlDepth = 64;              // elements open at once
inline constexpr int kMaxAttributeChars = 1000;      // a kept attribute (Descripcion's own limit)

struct CfdiReading {
  std::optional<Cfdi> cfdi;  // set when read
  std::string refusal;       // why not, in Spanish; empty when read
  bool ok() const { return cfdi.has_value(); }
};

// Reads one CFDI from a whole file's bytes (UTF-8, as the SAT requires; an
// encoding declared in the prolog is honoured). Refused, each with its reason:
//   - more than kMaxCfdiBytes, bytes that are not XML, or XML whose root is not cfdi:Comprobante
//     ("No es un CFDI: ...");
//   - a Comprobante of another version or namespace ("Versión de CFDI
//     desconocida: 2.2"); only 4.0 in http://www.sat.gob.mx/cfd/4 and 3.3
//     in http://www.sat.gob.mx/cfd/3 are read;
//   - no tfd:TimbreFiscalDigital under cfdi:Complemento ("La factura no está
//     timbrada": a draft), or a stamp without a valid UUID;
//   - a file cut short ("El archivo está incompleto ..."), malformed XML
//     (line and column named), a DTD or an entity declaration (never
//     expanded), elements nested deeper than kMaxXmlDepth, a kept attribute
//     longer than kMaxAttributeChars;
//   - a required attribute missing (Version, Fecha, SubTotal, Total, Moneda,
//     TipoDeComprobante, the parties' Rfc, a Pago's FechaPago, MonedaP and
//     Monto, a DoctoRelacionado's IdDocumento), a number, date or code that
//     cannot be read exactly, a foreign currency without TipoCambio.
// Checked and told as a warning, never refused: Total against the sum of the
// concepts' Importe less their Descuento, plus TotalImpuestosTrasladados less
// TotalImpuestosRetenidos (and the local taxes of implocal:ImpuestosLocales),
// each sum rounded once to hundredths.
[[nodiscard]] CfdiReading readCfdi(std::string_view bytes);

// The size of a document's reference in the register (cxc, cxp).
inline constexpr size_t kReferenceChars = 20;

// The reference a document takes: "SERIE-FOLIO" (or the folio alone when
// there is no serie) when it fits kReferenceChars characters and the
// register's Windows-1252; otherwise referenceFromUuid. A serie with no folio
// names no document, so it takes the UUID's reference too. Serie and folio
// are unique only among one issuer's invoices: a caller mixing issuers (the
// payables) checks that a reference is not taken and then uses
// referenceFromUuid.
[[nodiscard]] std::string documentReference(const Cfdi& cfdi);

// The first kReferenceChars characters of the UUID as the stamp writes it in
// upper case, hyphens kept ("1F2E3D4C-5B6A-4789-A"): deterministic, and a
// prefix the user can search for in the SAT's portal. Holds 17 of the UUID's
// hexadecimal digits (64 random bits of a version 4 UUID).
// REQUIRES: `uuid` is a UUID as readCfdi gives it.
[[nodiscard]] std::string referenceFromUuid(std::string_view uuid);

// The invoice's Total in pesos: exact for MXN; converted at TipoCambio
// (convertToMxn) for another currency. The refusal is set for "XXX" (no
// currency, a receipt of payments) and when the product does not fit.
[[nodiscard]] MxnAmount totalInPesos(const Cfdi& cfdi);

// A UUID's 36 characters (8-4-4-4-12 hexadecimal digits) in upper case, or
// nullopt when `text` is not one.
[[nodiscard]] std::optional<std::string> normalisedUuid(std::string_view text);

}  // namespace fin::invoices
