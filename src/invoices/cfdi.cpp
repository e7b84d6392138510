// SPDX-License-Identifier: GPL-3.0-or-later
#include "invoices/cfdi.h"

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>
#include <algorithm>

#include "data/codecs/cp1252.h"
#include "data/codecs/decimal.h"
#include "invoices/rfc.h"

namespace fin::invoices {
namespace {

constexpr QLatin1StringView kCfd4("http://www.sat.gob.mx/cfd/4");
constexpr QLatin1StringView kCfd3("http://www.sat.gob.mx/cfd/3");
constexpr QLatin1StringView kCfdFamily("http://www.sat.gob.mx/cfd/");
constexpr QLatin1StringView kStampNs("http://www.sat.gob.mx/TimbreFiscalDigital");
constexpr QLatin1StringView kPagos20Ns("http://www.sat.gob.mx/Pagos20");
constexpr QLatin1StringView kPagos10Ns("http://www.sat.gob.mx/Pagos");
constexpr QLatin1StringView kLocalTaxesNs("http://www.sat.gob.mx/implocal");

constexpr int kMicros = 6;  // the scale the concepts' sums are kept at (t_Importe's decimals)

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string utf8(QStringView text) { return text.toUtf8().toStdString(); }

std::string plain(int64_t cents) { return decimal::toPlainText(cents, 2); }

__int128 atMicros(const CfdiDecimal& value) {
  __int128 units = value.units;
  for (int scale = value.scale; scale < kMicros; ++scale) units *= 10;
  return units;
}

// "2026-03-15T10:22:01" (seconds may carry a fraction): the date as written;
// nullopt for any other shape or a day or time that does not exist.
std::optional<Date> dateOfDateTime(std::string_view text) {
  static constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:dd";
  if (text.size() < kShape.size()) return std::nullopt;
  for (size_t i = 0; i < kShape.size(); ++i)
    if (kShape[i] == 'd' ? !isDigit(text[i]) : text[i] != kShape[i]) return std::nullopt;
  const std::string_view fraction = text.substr(kShape.size());
  if (!fraction.empty()) {
    if (fraction.size() < 2 || fraction[0] != '.') return std::nullopt;
    for (char c : fraction.substr(1))
      if (!isDigit(c)) return std::nullopt;
  }
  const auto number = [&](size_t from, size_t count) {
    int value = 0;
    for (size_t i = from; i < from + count; ++i) value = value * 10 + (text[i] - '0');
    return value;
  };
  if (number(11, 2) > 23 || number(14, 2) > 59 || number(17, 2) > 59) return std::nullopt;
  return Date::fromYmd(number(0, 4), number(5, 2), number(8, 2));
}

enum class Node : uint8_t { Root, Conceptos, Relacionados, Complemento, Pagos, Pago, Other };

// One pass of QXmlStreamReader over the file. Every element is met once, its
// place known by the kind of element it sits in; the first refusal stops the
// pass.
class CfdiParser {
 public:
  explicit CfdiParser(std::string_view bytes)
      : xml_(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()))) {}

  CfdiReading read() {
    while (!xml_.atEnd() && refusal_.empty()) step(xml_.readNext());
    if (refusal_.empty() && xml_.hasError()) refusal_ = xmlErrorText();
    if (refusal_.empty()) finish();
    if (!refusal_.empty()) return {.cfdi = std::nullopt, .refusal = refusal_};
    return {.cfdi = std::move(cfdi_), .refusal = {}};
  }

 private:
  void fail(std::string reason) {
    if (refusal_.empty()) refusal_ = std::move(reason);
  }

  void step(QXmlStreamReader::TokenType token) {
    switch (token) {
      case QXmlStreamReader::DTD:
        fail("El archivo declara un DTD o entidades, que un CFDI nunca lleva: no se lee");
        break;
      case QXmlStreamReader::EntityReference:
        fail("El archivo usa una entidad «&" + utf8(xml_.name()) + ";» que un CFDI nunca lleva: no se lee");
        break;
      case QXmlStreamReader::StartElement:
        startElement();
        break;
      case QXmlStreamReader::EndElement:
        open_.pop_back();
        break;
      default:
        break;
    }
  }

  std::string position() const {
    return "la línea " + std::to_string(xml_.lineNumber()) + ", columna " + std::to_string(xml_.columnNumber());
  }

  std::string xmlErrorText() const {
    if (!rootSeen_) {
      const bool empty = xml_.error() == QXmlStreamReader::PrematureEndOfDocumentError;
      return empty ? "No es un CFDI: el archivo no tiene ningún elemento XML"
                   : "No es un CFDI: el archivo no es XML (error en " + position() + ")";
    }
    if (xml_.error() == QXmlStreamReader::PrematureEndOfDocumentError)
      return "El archivo está incompleto: termina en la línea " + std::to_string(xml_.lineNumber()) +
             " antes de cerrar el comprobante";
    return "El XML del archivo está mal formado en " + position();
  }

  // ---- Attributes ----

  // The attribute's text as UTF-8, empty when absent; a kept text longer
  // than kMaxAttributeChars is refused.
  std::string text(const QXmlStreamAttributes& attributes, QLatin1StringView name, std::string_view where) {
    const QStringView value = attributes.value(name);
    if (value.size() > kMaxAttributeChars) {
      fail("El atributo " + std::string(name.data(), name.size()) + " " + std::string(where) + " tiene más de " +
           std::to_string(kMaxAttributeChars) + " caracteres");
      return {};
    }
    return utf8(value);
  }

  std::string required(const QXmlStreamAttributes& attributes, QLatin1StringView name, std::string_view where) {
    if (!attributes.hasAttribute(name)) {
      fail("Falta el atributo " + std::string(name.data(), name.size()) + " " + std::string(where));
      return {};
    }
    return text(attributes, name, where);
  }

  std::optional<CfdiDecimal> number(const QXmlStreamAttributes& attributes, QLatin1StringView name,
                                    std::string_view where, bool isRequired, int maxDecimals = kAmountDecimals) {
    if (!isRequired && !attributes.hasAttribute(name)) return std::nullopt;
    const std::string written = required(attributes, name, where);
    if (!refusal_.empty()) return std::nullopt;
    DecimalReading reading = readCfdiDecimal(written, maxDecimals);
    if (!reading.value)
      fail("El atributo " + std::string(name.data(), name.size()) + " " + std::string(where) + " no se puede leer: " +
           reading.refusal);
    return std::move(reading.value);
  }

  CfdiDecimal requiredNumber(const QXmlStreamAttributes& attributes, QLatin1StringView name, std::string_view where) {
    return number(attributes, name, where, true).value_or(CfdiDecimal{});
  }

  CfdiDateTime dateTime(const QXmlStreamAttributes& attributes, QLatin1StringView name, std::string_view where) {
    CfdiDateTime out{.date = Date(), .text = required(attributes, name, where)};
    if (!refusal_.empty()) return out;
    const std::optional<Date> date = dateOfDateTime(out.text);
    if (!date)
      fail("El atributo " + std::string(name.data(), name.size()) + " " + std::string(where) + " «" + out.text +
           "» no es una fecha y hora AAAA-MM-DDThh:mm:ss que exista");
    out.date = date.value_or(Date());
    return out;
  }

  // A currency other than pesos (and other than "XXX", none) must give its rate.
  void requireRate(const std::string& currency, const std::optional<CfdiDecimal>& rate, std::string_view rateName,
                   std::string_view where) {
    if (currency != "MXN" && currency != "XXX" && !rate)
      fail("La moneda " + currency + " " + std::string(where) + " no tiene " + std::string(rateName));
  }

  // "El ImpPagado 5800.004 del documento 1 del pago 1 se redondea a 5800.00".
  void noteRounded(const std::optional<CfdiDecimal>& value, std::string_view name, std::string_view where = {}) {
    if (!value || !value->rounded) return;
    std::string warning = "El " + std::string(name) + " " + value->text;
    if (!where.empty()) warning += " " + std::string(where);
    cfdi_.warnings.push_back(warning + " se redondea a " + plain(value->cents));
  }

  // ---- Elements ----

  bool inCfdiNamespace() const { return xml_.namespaceUri() == rootNamespace_; }
  bool named(QLatin1StringView name) const { return xml_.name() == name; }

  void startElement() {
    if (static_cast<int>(open_.size()) >= kMaxXmlDepth) {
      fail("El archivo anida más de " + std::to_string(kMaxXmlDepth) + " elementos (en " + position() +
           "): no se lee");
      return;
    }
    if (open_.empty()) {
      startRoot();
      open_.push_back(Node::Root);
      return;
    }
    open_.push_back(childNode(open_.back()));
  }

  Node childNode(Node parent) {
    switch (parent) {
      case Node::Root: return rootChild();
      case Node::Conceptos:
        if (inCfdiNamespace() && named(QLatin1StringView("Concepto"))) readConcept();
        return Node::Other;
      case Node::Relacionados:
        if (inCfdiNamespace() && named(QLatin1StringView("CfdiRelacionado"))) readRelated();
        return Node::Other;
      case Node::Complemento: return complementChild();
      case Node::Pagos:
        if (xml_.namespaceUri() == paymentsNamespace_ && named(QLatin1StringView("Pago"))) {
          readPayment();
          return Node::Pago;
        }
        return Node::Other;
      case Node::Pago:
        if (xml_.namespaceUri() == paymentsNamespace_ && named(QLatin1StringView("DoctoRelacionado")))
          readPaidDocument();
        return Node::Other;
      case Node::Other: return Node::Other;
    }
    return Node::Other;
  }

  void startRoot() {
    rootSeen_ = true;
    const QStringView ns = xml_.namespaceUri();
    if (!named(QLatin1StringView("Comprobante")) || !ns.startsWith(kCfdFamily)) {
      fail("No es un CFDI: su elemento raíz es «" + utf8(xml_.qualifiedName()) + "»");
      return;
    }
    const QXmlStreamAttributes attributes = xml_.attributes();
    // CFD 2.x and CFDI 3.2 wrote "version" in lower case.
    std::string version = text(attributes, QLatin1StringView("Version"), "del comprobante");
    if (version.empty()) version = text(attributes, QLatin1StringView("version"), "del comprobante");
    if (ns == kCfd4 && version == "4.0") {
      cfdi_.version = CfdiVersion::V40;
    } else if (ns == kCfd3 && version == "3.3") {
      cfdi_.version = CfdiVersion::V33;
    } else if (version == "4.0" || version == "3.3") {
      fail("Versión de CFDI desconocida: " + version + " con el espacio de nombres " + utf8(ns));
      return;
    } else {
      fail("Versión de CFDI desconocida: " + (version.empty() ? utf8(ns) : version));
      return;
    }
    rootNamespace_ = ns.toString();
    readComprobante(attributes);
  }

  void readComprobante(const QXmlStreamAttributes& a) {
    constexpr std::string_view where = "del comprobante";
    cfdi_.serie = text(a, QLatin1StringView("Serie"), where);
    cfdi_.folio = text(a, QLatin1StringView("Folio"), where);
    cfdi_.issued = dateTime(a, QLatin1StringView("Fecha"), where);
    cfdi_.subtotal = requiredNumber(a, QLatin1StringView("SubTotal"), where);
    cfdi_.discount = number(a, QLatin1StringView("Descuento"), where, false);
    cfdi_.total = requiredNumber(a, QLatin1StringView("Total"), where);
    cfdi_.currency = required(a, QLatin1StringView("Moneda"), where);
    cfdi_.exchangeRate = number(a, QLatin1StringView("TipoCambio"), where, false);
    cfdi_.paymentForm = text(a, QLatin1StringView("FormaPago"), where);
    cfdi_.paymentTerms = text(a, QLatin1StringView("CondicionesDePago"), where);
    cfdi_.placeOfIssue = text(a, QLatin1StringView("LugarExpedicion"), where);
    readKind(required(a, QLatin1StringView("TipoDeComprobante"), where));
    readMethod(text(a, QLatin1StringView("MetodoPago"), where));
    requireRate(cfdi_.currency, cfdi_.exchangeRate, "TipoCambio", where);
    noteRounded(cfdi_.total, "Total");
    noteRounded(cfdi_.discount, "Descuento");
  }

  void readKind(const std::string& code) {
    static constexpr std::pair<std::string_view, CfdiKind> kKinds[] = {
        {"I", CfdiKind::Ingreso}, {"E", CfdiKind::Egreso},  {"P", CfdiKind::Pago},
        {"T", CfdiKind::Traslado}, {"N", CfdiKind::Nomina}};
    for (const auto& [letter, kind] : kKinds)
      if (code == letter) {
        cfdi_.kind = kind;
        return;
      }
    fail("El TipoDeComprobante «" + code + "» no es I, E, P, T ni N");
  }

  void readMethod(const std::string& code) {
    if (code.empty()) cfdi_.method = PaymentMethod::Unstated;
    else if (code == "PUE") cfdi_.method = PaymentMethod::Pue;
    else if (code == "PPD") cfdi_.method = PaymentMethod::Ppd;
    else fail("El MetodoPago «" + code + "» no es PUE ni PPD");
  }

  Node rootChild() {
    if (!inCfdiNamespace()) return Node::Other;
    if (named(QLatin1StringView("Emisor"))) {
      readParty(cfdi_.issuer, "del emisor");
    } else if (named(QLatin1StringView("Receptor"))) {
      readParty(cfdi_.receiver, "del receptor");
    } else if (named(QLatin1StringView("Conceptos"))) {
      return Node::Conceptos;
    } else if (named(QLatin1StringView("Impuestos"))) {
      const QXmlStreamAttributes a = xml_.attributes();
      cfdi_.taxesTransferred = number(a, QLatin1StringView("TotalImpuestosTrasladados"), "de los impuestos", false);
      cfdi_.taxesWithheld = number(a, QLatin1StringView("TotalImpuestosRetenidos"), "de los impuestos", false);
    } else if (named(QLatin1StringView("CfdiRelacionados"))) {
      relation_ = required(xml_.attributes(), QLatin1StringView("TipoRelacion"), "de los CFDI relacionados");
      return Node::Relacionados;
    } else if (named(QLatin1StringView("Complemento"))) {
      return Node::Complemento;
    }
    return Node::Other;
  }

  void readParty(CfdiParty& party, std::string_view where) {
    const QXmlStreamAttributes a = xml_.attributes();
    party.rfc = required(a, QLatin1StringView("Rfc"), where);
    party.name = text(a, QLatin1StringView("Nombre"), where);
    party.regime = text(a, QLatin1StringView("RegimenFiscal"), where);
    party.use = text(a, QLatin1StringView("UsoCFDI"), where);
    const RfcCheck check = checkRfc(party.rfc);
    if (refusal_.empty() && !check.ok()) cfdi_.warnings.push_back("RFC " + std::string(where) + ": " + check.refusal);
  }

  void readConcept() {
    const QXmlStreamAttributes a = xml_.attributes();
    ++cfdi_.conceptCount;
    const std::string where = "del concepto " + std::to_string(cfdi_.conceptCount);
    const std::string description = text(a, QLatin1StringView("Descripcion"), where);
    if (cfdi_.conceptCount == 1) cfdi_.firstConcept = description;
    conceptAmounts_ += atMicros(requiredNumber(a, QLatin1StringView("Importe"), where));
    if (const auto discount = number(a, QLatin1StringView("Descuento"), where, false))
      conceptDiscounts_ += atMicros(*discount);
  }

  void readRelated() {
    const std::string written = required(xml_.attributes(), QLatin1StringView("UUID"), "del CFDI relacionado");
    if (!refusal_.empty()) return;
    const std::optional<std::string> uuid = normalisedUuid(written);
    if (!uuid) fail("El UUID relacionado «" + written + "» no es un UUID");
    cfdi_.related.push_back({.relation = relation_, .uuid = uuid.value_or(std::string())});
  }

  Node complementChild() {
    const QStringView ns = xml_.namespaceUri();
    if (ns == kStampNs && named(QLatin1StringView("TimbreFiscalDigital"))) {
      readStamp();
    } else if ((ns == kPagos20Ns || ns == kPagos10Ns) && named(QLatin1StringView("Pagos"))) {
      paymentsNamespace_ = ns.toString();
      return Node::Pagos;
    } else if (ns == kLocalTaxesNs && named(QLatin1StringView("ImpuestosLocales"))) {
      const QXmlStreamAttributes a = xml_.attributes();
      localTransferred_ = number(a, QLatin1StringView("TotaldeTraslados"), "de los impuestos locales", false);
      localWithheld_ = number(a, QLatin1StringView("TotaldeRetenciones"), "de los impuestos locales", false);
    }
    return Node::Other;
  }

  void readStamp() {
    if (!cfdi_.uuid.empty()) {
      fail("La factura tiene más de un timbre fiscal");
      return;
    }
    const QXmlStreamAttributes a = xml_.attributes();
    const std::string written = required(a, QLatin1StringView("UUID"), "del timbre");
    cfdi_.stamped = dateTime(a, QLatin1StringView("FechaTimbrado"), "del timbre");
    if (!refusal_.empty()) return;
    const std::optional<std::string> uuid = normalisedUuid(written);
    if (!uuid) fail("El UUID del timbre «" + written + "» no es un UUID");
    cfdi_.uuid = uuid.value_or(std::string());
  }

  void readPayment() {
    const QXmlStreamAttributes a = xml_.attributes();
    const std::string where = "del pago " + std::to_string(cfdi_.payments.size() + 1);
    Payment payment;
    payment.date = dateTime(a, QLatin1StringView("FechaPago"), where);
    payment.form = text(a, QLatin1StringView("FormaDePagoP"), where);
    payment.currency = required(a, QLatin1StringView("MonedaP"), where);
    payment.rate = number(a, QLatin1StringView("TipoCambioP"), where, false);
    payment.amount = requiredNumber(a, QLatin1StringView("Monto"), where);
    requireRate(payment.currency, payment.rate, "TipoCambioP", where);
    noteRounded(payment.amount, "Monto", where);
    cfdi_.payments.push_back(std::move(payment));
  }

  void readPaidDocument() {
    const QXmlStreamAttributes a = xml_.attributes();
    Payment& payment = cfdi_.payments.back();
    const std::string where = "del documento " + std::to_string(payment.documents.size() + 1) + " del pago " +
                              std::to_string(cfdi_.payments.size());
    PaidDocument document;
    const std::string id = required(a, QLatin1StringView("IdDocumento"), where);
    document.uuid = normalisedUuid(id).value_or(id);
    document.serie = text(a, QLatin1StringView("Serie"), where);
    document.folio = text(a, QLatin1StringView("Folio"), where);
    document.currency = text(a, QLatin1StringView("MonedaDR"), where);
    const bool v20 = paymentsNamespace_ == kPagos20Ns;
    document.equivalence = v20 ? number(a, QLatin1StringView("EquivalenciaDR"), where, false, kEquivalenceDecimals)
                               : number(a, QLatin1StringView("TipoCambioDR"), where, false);
    document.installment = installment(text(a, QLatin1StringView("NumParcialidad"), where), where);
    document.previousBalance = number(a, QLatin1StringView("ImpSaldoAnt"), where, false);
    document.paid = number(a, QLatin1StringView("ImpPagado"), where, false);
    document.remainingBalance = number(a, QLatin1StringView("ImpSaldoInsoluto"), where, false);
    noteRounded(document.paid, "ImpPagado", where);
    noteRounded(document.remainingBalance, "ImpSaldoInsoluto", where);
    payment.documents.push_back(std::move(document));
  }

  // NumParcialidad: 1 to 999; 0 when absent.
  int installment(const std::string& written, std::string_view where) {
    if (written.empty()) return 0;
    const bool digits = written.size() <= 3 && std::all_of(written.begin(), written.end(), isDigit);
    const int value = digits ? std::stoi(written) : 0;
    if (value < 1)
      fail("La NumParcialidad «" + written + "» " + std::string(where) + " no es un número de 1 a 999");
    return value;
  }

  // ---- After the last element ----

  void finish() {
    if (cfdi_.uuid.empty()) {
      fail("La factura no está timbrada: no tiene el timbre fiscal digital (TimbreFiscalDigital)");
      return;
    }
    checkTotal();
  }

  void checkTotal() {
    const auto cents = [](const std::optional<CfdiDecimal>& value) { return value ? value->cents : 0; };
    const int64_t expected = centsOf(conceptAmounts_, kMicros) - centsOf(conceptDiscounts_, kMicros) +
                             cents(cfdi_.taxesTransferred) - cents(cfdi_.taxesWithheld) +
                             cents(localTransferred_) - cents(localWithheld_);
    if (expected != cfdi_.total.cents)
      cfdi_.warnings.push_back("El Total " + plain(cfdi_.total.cents) +
                               " no es la suma de los conceptos menos sus descuentos más los impuestos: " +
                               plain(expected));
  }

  QXmlStreamReader xml_;
  Cfdi cfdi_;
  std::string refusal_;
  std::vector<Node> open_;
  bool rootSeen_ = false;
  QString rootNamespace_;
  QString paymentsNamespace_;
  std::string relation_;
  __int128 conceptAmounts_ = 0;    // at kMicros decimals
  __int128 conceptDiscounts_ = 0;  // at kMicros decimals
  std::optional<CfdiDecimal> localTransferred_;
  std::optional<CfdiDecimal> localWithheld_;
};

bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

CfdiReading readCfdi(std::string_view bytes) {
  if (bytes.size() > kMaxCfdiBytes)
    return {.cfdi = std::nullopt,
            .refusal = "El archivo tiene más de " + std::to_string(kMaxCfdiBytes >> 20) +
                       " MiB, más de lo que un CFDI puede tener: no se lee"};
  return CfdiParser(bytes).read();
}

std::optional<std::string> normalisedUuid(std::string_view text) {
  static constexpr std::string_view kShape = "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx";
  if (text.size() != kShape.size()) return std::nullopt;
  std::string out(text);
  for (size_t i = 0; i < kShape.size(); ++i) {
    if (kShape[i] == '-' ? text[i] != '-' : !isHex(text[i])) return std::nullopt;
    out[i] = upper(text[i]);
  }
  return out;
}

std::string referenceFromUuid(std::string_view uuid) { return std::string(uuid.substr(0, kReferenceChars)); }

std::string documentReference(const Cfdi& cfdi) {
  if (!cfdi.folio.empty()) {
    const std::string reference = cfdi.serie.empty() ? cfdi.folio : cfdi.serie + "-" + cfdi.folio;
    const std::optional<std::string> stored = cp1252::fromUtf8(reference);
    if (stored && stored->size() <= kReferenceChars) return reference;
  }
  return referenceFromUuid(cfdi.uuid);
}

MxnAmount totalInPesos(const Cfdi& cfdi) {
  if (cfdi.currency == "MXN") {
    const CfdiDecimal one{.text = "1", .units = 1, .scale = 0, .cents = 100, .rounded = false};
    return {.cents = cfdi.total.cents, .rounded = cfdi.total.rounded, .currency = cfdi.currency,
            .original = cfdi.total, .rate = one, .refusal = {}};
  }
  if (!cfdi.exchangeRate)
    return {.cents = 0, .rounded = false, .currency = cfdi.currency, .original = cfdi.total, .rate = {},
            .refusal = "la moneda " + cfdi.currency + " no tiene tipo de cambio"};
  return convertToMxn(cfdi.total, cfdi.currency, *cfdi.exchangeRate);
}

}  // namespace fin::invoices
