// SPDX-License-Identifier: GPL-3.0-or-later
// One CFDI's bytes read into a Cfdi: sales, payments, purchases, credit
// notes, foreign currency, version 3.3, and every refusal.
#include "invoices/cfdi.h"

#include <gtest/gtest.h>

#include "invoice_fixture.h"
#include "invoices/payment_terms.h"

namespace fin::invoices {
namespace {

using test::fixtureBytes;
using test::readFixture;

Date ymd(int y, int m, int d) { return Date::fromYmd(y, m, d).value(); }

// `text` with its one `from` replaced by `to`; fails the test when `from` is not there.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

constexpr std::string_view kPpdSale = "7C9E6679-7425-40DE-944B-E07FC1F90AE7";

TEST(ReadCfdi, ReadsAPaidSaleAsStamped) {
  const Cfdi cfdi = readFixture("venta_pue.xml");
  EXPECT_EQ(cfdi.version, CfdiVersion::V40);
  EXPECT_EQ(cfdi.serie, "A");
  EXPECT_EQ(cfdi.folio, "101");
  // The date as written, late in the evening: never moved to another day.
  EXPECT_EQ(cfdi.issued.date, ymd(2026, 3, 15));
  EXPECT_EQ(cfdi.issued.text, "2026-03-15T23:59:59");
  EXPECT_EQ(cfdi.subtotal.cents, 125050);
  ASSERT_TRUE(cfdi.discount);
  EXPECT_EQ(cfdi.discount->cents, 5050);
  EXPECT_EQ(cfdi.total.cents, 139200);
  EXPECT_FALSE(cfdi.total.rounded);
  EXPECT_EQ(cfdi.currency, "MXN");
  EXPECT_FALSE(cfdi.exchangeRate);
  EXPECT_EQ(cfdi.kind, CfdiKind::Ingreso);
  EXPECT_EQ(cfdi.method, PaymentMethod::Pue);
  EXPECT_EQ(cfdi.paymentForm, "03");
  EXPECT_EQ(cfdi.paymentTerms, "CONTADO");
  EXPECT_EQ(cfdi.placeOfIssue, "06600");
  EXPECT_EQ(cfdi.issuer.rfc, "MIE150301K2A");
  EXPECT_EQ(cfdi.issuer.name, "MI EMPRESA DE PRUEBA");
  EXPECT_EQ(cfdi.issuer.regime, "601");
  EXPECT_EQ(cfdi.receiver.rfc, "CLI990731Q85");
  EXPECT_EQ(cfdi.receiver.name, "CLIENTE UNO");
  EXPECT_EQ(cfdi.receiver.use, "G03");
  EXPECT_EQ(cfdi.conceptCount, 2);
  EXPECT_EQ(cfdi.firstConcept, "Servicio de consultoría & soporte, marzo");
  ASSERT_TRUE(cfdi.taxesTransferred);
  EXPECT_EQ(cfdi.taxesTransferred->cents, 19200);
  EXPECT_FALSE(cfdi.taxesWithheld);
  EXPECT_TRUE(cfdi.related.empty());
  EXPECT_TRUE(cfdi.payments.empty());
  // The stamp writes it in lower case; it is given in upper case.
  EXPECT_EQ(cfdi.uuid, "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
  EXPECT_EQ(cfdi.stamped.date, ymd(2026, 3, 16));
  EXPECT_TRUE(cfdi.warnings.empty()) << cfdi.warnings.front();
  EXPECT_EQ(documentReference(cfdi), "A-101");
  EXPECT_EQ(dueDate(cfdi.issued.date, cfdi.paymentTerms), ymd(2026, 3, 15));
}

TEST(ReadCfdi, ReadsADeferredSaleAndTheTwoPaymentsThatSettleIt) {
  const Cfdi sale = readFixture("venta_ppd.xml");
  EXPECT_EQ(sale.method, PaymentMethod::Ppd);
  EXPECT_EQ(sale.paymentForm, "99");
  EXPECT_EQ(sale.uuid, kPpdSale);
  EXPECT_EQ(sale.total.cents, 1160000);
  EXPECT_EQ(dueDate(sale.issued.date, sale.paymentTerms), ymd(2026, 5, 1));  // "Crédito 30 días"

  struct Case {
    const char* file;
    Date paidOn;
    int installment;
    int64_t before, paid, after;
  } cases[] = {
      {"pago_1.xml", ymd(2026, 4, 20), 1, 1160000, 580000, 580000},
      // Declares its namespaces on the root and writes the paid UUID in lower case.
      {"pago_2.xml", ymd(2026, 5, 1), 2, 580000, 580000, 0},
  };
  int64_t paidInAll = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Cfdi receipt = readFixture(c.file);
    EXPECT_EQ(receipt.kind, CfdiKind::Pago);
    EXPECT_EQ(receipt.currency, "XXX");
    EXPECT_EQ(receipt.total.cents, 0);
    EXPECT_EQ(receipt.method, PaymentMethod::Unstated);
    EXPECT_TRUE(receipt.warnings.empty());
    ASSERT_EQ(receipt.payments.size(), 1u);
    const Payment& payment = receipt.payments[0];
    EXPECT_EQ(payment.date.date, c.paidOn);
    EXPECT_EQ(payment.currency, "MXN");
    ASSERT_TRUE(payment.rate);
    EXPECT_EQ(payment.rate->text, "1");
    EXPECT_EQ(payment.amount.cents, c.paid);
    ASSERT_EQ(payment.documents.size(), 1u);
    const PaidDocument& document = payment.documents[0];
    EXPECT_EQ(document.uuid, kPpdSale);
    EXPECT_EQ(document.serie, "B");
    EXPECT_EQ(document.folio, "2045");
    EXPECT_EQ(document.currency, "MXN");
    ASSERT_TRUE(document.equivalence);
    EXPECT_EQ(document.equivalence->units, 1);
    EXPECT_EQ(document.installment, c.installment);
    ASSERT_TRUE(document.previousBalance && document.paid && document.remainingBalance);
    EXPECT_EQ(document.previousBalance->cents, c.before);
    EXPECT_EQ(document.paid->cents, c.paid);
    EXPECT_EQ(document.remainingBalance->cents, c.after);
    paidInAll += document.paid->cents;
  }
  EXPECT_EQ(paidInAll, sale.total.cents);
}

TEST(ReadCfdi, ReadsAPurchaseWithWithheldTaxesAndDiscountedConcepts) {
  const Cfdi cfdi = readFixture("compra.xml");
  EXPECT_EQ(cfdi.issuer.rfc, "GOPJ8002294K9");  // a person
  EXPECT_EQ(cfdi.issuer.name, "JUANA GÓMEZ PÉREZ");
  EXPECT_EQ(cfdi.receiver.rfc, "MIE150301K2A");
  EXPECT_EQ(cfdi.conceptCount, 2);
  EXPECT_EQ(cfdi.firstConcept, "Honorarios por asesoría fiscal");
  ASSERT_TRUE(cfdi.taxesWithheld);
  EXPECT_EQ(cfdi.taxesWithheld->cents, 103333);
  EXPECT_EQ(cfdi.total.cents, 476667);
  // 5500.00 − 500.00 + 800.00 − 1033.33 = 4766.67: no warning.
  EXPECT_TRUE(cfdi.warnings.empty()) << cfdi.warnings.front();
  EXPECT_TRUE(cfdi.serie.empty());
  EXPECT_EQ(documentReference(cfdi), "778");
  EXPECT_EQ(dueDate(cfdi.issued.date, cfdi.paymentTerms), ymd(2026, 3, 15));  // "Net 15" from 28 February
}

TEST(ReadCfdi, ReadsACreditNoteWithItsRelatedInvoices) {
  const Cfdi cfdi = readFixture("nota_credito.xml");
  EXPECT_EQ(cfdi.kind, CfdiKind::Egreso);
  EXPECT_EQ(cfdi.total.cents, 58000);
  const std::vector<RelatedCfdi> expected = {
      {.relation = "01", .uuid = std::string(kPpdSale)},
      {.relation = "03", .uuid = "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"},
      {.relation = "03", .uuid = "A1B2C3D4-E5F6-4789-8ABC-DEF012345678"},
  };
  ASSERT_EQ(cfdi.related.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(cfdi.related[i].relation, expected[i].relation) << i;
    EXPECT_EQ(cfdi.related[i].uuid, expected[i].uuid) << i;
  }
  EXPECT_EQ(documentReference(cfdi), "NC-7");
}

TEST(ReadCfdi, ConvertsAForeignCurrencyTotalAtItsExactRate) {
  const Cfdi cfdi = readFixture("venta_usd.xml");
  EXPECT_EQ(cfdi.currency, "USD");
  ASSERT_TRUE(cfdi.exchangeRate);
  EXPECT_EQ(cfdi.exchangeRate->units, 17123456);
  EXPECT_EQ(cfdi.exchangeRate->scale, 6);
  const MxnAmount pesos = totalInPesos(cfdi);
  ASSERT_TRUE(pesos.refusal.empty()) << pesos.refusal;
  // 2320.00 × 17.123456 = 39726.41792, rounded once.
  EXPECT_EQ(pesos.cents, 3972642);
  EXPECT_TRUE(pesos.rounded);
  EXPECT_EQ(pesos.currency, "USD");
  EXPECT_EQ(pesos.original.cents, 232000);
  EXPECT_EQ(pesos.rate.text, "17.123456");
  // "EXPORTACION-USD-000123456" is longer than a reference: the UUID's first 20 characters.
  EXPECT_EQ(documentReference(cfdi), "F0E1D2C3-B4A5-4968-8");
  EXPECT_EQ(dueDate(cfdi.issued.date, cfdi.paymentTerms), ymd(2026, 8, 29));  // "60 dias"
}

TEST(ReadCfdi, ReadsVersion33WithLocalTaxesAndAnAddenda) {
  const Cfdi cfdi = readFixture("factura_33.xml");
  EXPECT_EQ(cfdi.version, CfdiVersion::V33);
  EXPECT_EQ(cfdi.issued.date, ymd(2021, 11, 30));
  EXPECT_EQ(cfdi.total.cents, 119000);
  EXPECT_EQ(cfdi.receiver.use, "G03");
  EXPECT_EQ(cfdi.firstConcept, "Hospedaje una noche");
  EXPECT_EQ(cfdi.uuid, "3F2504E0-4F89-41D3-9A0C-0305E82C3301");
  // 1000.00 + 160.00 of IVA + 30.00 of a local tax: the Total adds up.
  EXPECT_TRUE(cfdi.warnings.empty()) << cfdi.warnings.front();
  EXPECT_EQ(documentReference(cfdi), "H-5521");
}

TEST(ReadCfdi, ReadsAVersion33ReceiptOfAForeignPayment) {
  const Cfdi cfdi = readFixture("pago_33.xml");
  EXPECT_EQ(cfdi.version, CfdiVersion::V33);
  EXPECT_EQ(cfdi.kind, CfdiKind::Pago);
  EXPECT_TRUE(cfdi.warnings.empty()) << cfdi.warnings.front();  // XEXX010101000 is the foreigner's RFC
  ASSERT_EQ(cfdi.payments.size(), 1u);
  const Payment& payment = cfdi.payments[0];
  EXPECT_EQ(payment.currency, "USD");
  EXPECT_EQ(payment.amount.cents, 10000);
  ASSERT_TRUE(payment.rate);
  const MxnAmount pesos = convertToMxn(payment.amount, payment.currency, *payment.rate);
  EXPECT_EQ(pesos.cents, 205000);
  EXPECT_FALSE(pesos.rounded);
  ASSERT_EQ(payment.documents.size(), 1u);
  const PaidDocument& document = payment.documents[0];
  EXPECT_EQ(document.currency, "MXN");
  ASSERT_TRUE(document.equivalence);  // TipoCambioDR of Pagos 1.0
  EXPECT_EQ(document.equivalence->text, "20.50");
  EXPECT_EQ(document.paid->cents, 205000);
  EXPECT_EQ(document.remainingBalance->cents, 95000);
}

TEST(ReadCfdi, TheSameFileReadTwiceGivesTheSameUuid) {
  const std::string bytes = fixtureBytes("venta_ppd.xml");
  const CfdiReading first = readCfdi(bytes);
  const CfdiReading second = readCfdi(bytes);
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_EQ(first.cfdi->uuid, second.cfdi->uuid);
  EXPECT_EQ(documentReference(*first.cfdi), documentReference(*second.cfdi));
}

TEST(ReadCfdi, WarnsOfWhatDeservesALookAndReadsTheInvoiceAsStamped) {
  const std::string sale = fixtureBytes("venta_pue.xml");
  struct Case {
    const char* what;
    std::string bytes;
    int64_t total;
    std::vector<std::string> warnings;
  } cases[] = {
      {"a Total that is not the sum", fixtureBytes("total_descuadrado.xml"), 140000,
       {"El Total 1400.00 no es la suma de los conceptos menos sus descuentos más los impuestos: 1392.00"}},
      {"a Total of three decimals", replaced(sale, "Total=\"1392.00\"", "Total=\"1392.004\""), 139200,
       {"El Total 1392.004 se redondea a 1392.00"}},
      {"a Total rounded up and then off by a cent", replaced(sale, "Total=\"1392.00\"", "Total=\"1392.005\""), 139201,
       {"El Total 1392.005 se redondea a 1392.01",
        "El Total 1392.01 no es la suma de los conceptos menos sus descuentos más los impuestos: 1392.00"}},
      // 1000.004 + 250.504 = 1250.508, rounded once to 1250.51 (each alone would give 1250.50).
      {"concepts of three decimals summed before rounding",
       replaced(replaced(replaced(sale, "Importe=\"1000.00\" ObjetoImp", "Importe=\"1000.004\" ObjetoImp"),
                         "Importe=\"250.50\"", "Importe=\"250.504\""),
                "Total=\"1392.00\"", "Total=\"1392.01\""),
       139201, {}},
      {"a paid amount of three decimals",
       replaced(fixtureBytes("pago_1.xml"), "ImpPagado=\"5800.00\"", "ImpPagado=\"5800.004\""), 0,
       {"El ImpPagado 5800.004 del documento 1 del pago 1 se redondea a 5800.00"}},
      {"an issuer's RFC out of pattern", replaced(sale, "Rfc=\"MIE150301K2A\"", "Rfc=\"MIE151301K2A\""), 139200,
       {"RFC del emisor: el RFC «MIE151301K2A» tiene una fecha que no existe"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CfdiReading reading = readCfdi(c.bytes);
    ASSERT_TRUE(reading.ok()) << reading.refusal;
    EXPECT_EQ(reading.cfdi->total.cents, c.total);
    EXPECT_EQ(reading.cfdi->warnings, c.warnings);
  }
}

std::string nested(int depth) {
  std::string open, close;
  for (int i = 0; i < depth; ++i) {
    open += "<n>";
    close += "</n>";
  }
  return "<cfdi:Addenda>" + open + close + "</cfdi:Addenda>";
}

TEST(ReadCfdi, RefusesWhatItCannotReadAsAStampedCfdiWithItsReason) {
  const std::string sale = fixtureBytes("venta_pue.xml");
  const std::string closing = "</cfdi:Comprobante>";
  struct Case {
    const char* what;
    std::string bytes;
    std::string refusal;  // how the reason begins
  } cases[] = {
      {"another SAT document", fixtureBytes("no_cfdi.xml"), "No es un CFDI: su elemento raíz es «retenciones:Retenciones»"},
      {"a PDF", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /Type /Catalog >>\nendobj\n", "No es un CFDI: el archivo no es XML"},
      {"an empty file", "", "No es un CFDI: el archivo no tiene ningún elemento XML"},
      {"CFD 2.2", fixtureBytes("version_22.xml"), "Versión de CFDI desconocida: 2.2"},
      {"version 3.3 in the namespace of 4.0", replaced(sale, "Version=\"4.0\"", "Version=\"3.3\""),
       "Versión de CFDI desconocida: 3.3 con el espacio de nombres http://www.sat.gob.mx/cfd/4"},
      {"a draft", fixtureBytes("sin_timbre.xml"), "La factura no está timbrada"},
      {"a file cut short", sale.substr(0, sale.size() / 2), "El archivo está incompleto: termina en la línea"},
      {"a file cut before its last tag", sale.substr(0, sale.size() - 5), "El archivo está incompleto"},
      {"entities declared in a DTD", fixtureBytes("entidades.xml"), "El archivo declara un DTD o entidades"},
      {"an entity never declared", replaced(sale, "CLIENTE UNO", "CLIENTE&nbsp;UNO"), "El XML del archivo está mal formado en la línea 4"},
      {"nesting beyond the cap", replaced(sale, closing, nested(kMaxXmlDepth) + closing),
       "El archivo anida más de 64 elementos"},
      {"a byte order mark before the prolog", "\xEF\xBB\xBF" + sale, ""},
      {"nesting just within the cap", replaced(sale, closing, nested(kMaxXmlDepth - 3) + closing), ""},
      {"a huge attribute", replaced(sale, "Cable de red", std::string(kMaxAttributeChars + 1, 'x')),
       "El atributo Descripcion del concepto 2 tiene más de 1000 caracteres"},
      {"more than a CFDI can weigh", sale + std::string(kMaxCfdiBytes, ' '), "El archivo tiene más de 10 MiB"},
      {"something after the comprobante", sale + "<otro/>", "El XML del archivo está mal formado"},
      {"no Total", replaced(sale, "Total=\"1392.00\"", ""), "Falta el atributo Total del comprobante"},
      {"a Total with a thousands comma", replaced(sale, "Total=\"1392.00\"", "Total=\"1,392.00\""),
       "El atributo Total del comprobante no se puede leer: «1,392.00» no es un número"},
      {"a negative Total", replaced(sale, "Total=\"1392.00\"", "Total=\"-1392.00\""),
       "El atributo Total del comprobante no se puede leer: «-1392.00» no es un número"},
      {"a day that does not exist", replaced(sale, "2026-03-15T23:59:59", "2026-02-30T10:00:00"),
       "El atributo Fecha del comprobante «2026-02-30T10:00:00» no es una fecha y hora"},
      {"a date with a zone", replaced(sale, "2026-03-15T23:59:59", "2026-03-15T23:59:59-06:00"),
       "El atributo Fecha del comprobante «2026-03-15T23:59:59-06:00» no es una fecha y hora"},
      {"a foreign currency without its rate", replaced(sale, "Moneda=\"MXN\"", "Moneda=\"USD\""),
       "La moneda USD del comprobante no tiene TipoCambio"},
      {"an unknown kind", replaced(sale, "TipoDeComprobante=\"I\"", "TipoDeComprobante=\"X\""),
       "El TipoDeComprobante «X» no es I, E, P, T ni N"},
      {"an unknown payment method", replaced(sale, "MetodoPago=\"PUE\"", "MetodoPago=\"PAGO\""),
       "El MetodoPago «PAGO» no es PUE ni PPD"},
      {"a stamp whose UUID is not one", replaced(sale, "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d", "0a1b2c3d"),
       "El UUID del timbre «0a1b2c3d» no es un UUID"},
      {"two stamps", replaced(sale, "</cfdi:Complemento>",
                              "<tfd:TimbreFiscalDigital xmlns:tfd=\"http://www.sat.gob.mx/TimbreFiscalDigital\" "
                              "UUID=\"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4E\" FechaTimbrado=\"2026-03-16T00:00:05\"/>"
                              "</cfdi:Complemento>"),
       "La factura tiene más de un timbre fiscal"},
      {"a stamp outside the complement",
       replaced(replaced(sale, "<cfdi:Complemento>", ""), "</cfdi:Complemento>", ""), "La factura no está timbrada"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CfdiReading reading = readCfdi(c.bytes);
    if (c.refusal.empty()) {
      EXPECT_TRUE(reading.ok()) << reading.refusal;
      continue;
    }
    EXPECT_FALSE(reading.ok());
    EXPECT_EQ(reading.refusal.substr(0, c.refusal.size()), c.refusal) << reading.refusal;
  }
}

// Cut at every byte, a receipt is refused until its closing tag is whole:
// no prefix is ever taken for a whole invoice.
TEST(ReadCfdi, RefusesTheFileCutAtEveryByteBeforeItsEnd) {
  const std::string receipt = fixtureBytes("pago_1.xml");
  const size_t whole = receipt.rfind("</cfdi:Comprobante>") + std::string_view("</cfdi:Comprobante>").size();
  for (size_t cut = 0; cut < whole; ++cut) {
    const CfdiReading reading = readCfdi(std::string_view(receipt).substr(0, cut));
    ASSERT_FALSE(reading.ok()) << "cut at " << cut;
    ASSERT_FALSE(reading.refusal.empty()) << "cut at " << cut;
  }
  EXPECT_TRUE(readCfdi(std::string_view(receipt).substr(0, whole)).ok());
}

TEST(ReadCfdi, RefusesAPaymentThatCannotBeRead) {
  const std::string receipt = fixtureBytes("pago_1.xml");
  struct Case {
    const char* what;
    std::string bytes;
    std::string refusal;
  } cases[] = {
      {"no Monto", replaced(receipt, "Monto=\"5800.00\"", ""), "Falta el atributo Monto del pago 1"},
      {"no IdDocumento", replaced(receipt, "IdDocumento=\"7C9E6679-7425-40DE-944B-E07FC1F90AE7\"", ""),
       "Falta el atributo IdDocumento del documento 1 del pago 1"},
      {"an installment of letters", replaced(receipt, "NumParcialidad=\"1\"", "NumParcialidad=\"uno\""),
       "La NumParcialidad «uno» del documento 1 del pago 1 no es un número de 1 a 999"},
      {"a paid amount of seven decimals", replaced(receipt, "ImpPagado=\"5800.00\"", "ImpPagado=\"5800.0000001\""),
       "El atributo ImpPagado del documento 1 del pago 1 no se puede leer: «5800.0000001» tiene más de 6 decimales"},
      {"a payment in dollars without its rate", replaced(replaced(receipt, "MonedaP=\"MXN\"", "MonedaP=\"USD\""),
                                                          "TipoCambioP=\"1\"", ""),
       "La moneda USD del pago 1 no tiene TipoCambioP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CfdiReading reading = readCfdi(c.bytes);
    EXPECT_FALSE(reading.ok());
    EXPECT_EQ(reading.refusal, c.refusal);
  }
}

TEST(DocumentReference, TakesSerieAndFolioWhenTheyFitElseTheUuid) {
  Cfdi cfdi;
  cfdi.uuid = "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";
  struct Case {
    const char* serie;
    const char* folio;
    const char* reference;
  } cases[] = {
      {"A", "101", "A-101"},
      {"", "101", "101"},
      {"FACTURAS", "12345678901", "FACTURAS-12345678901"},   // 20 exactly
      {"FACTURAS", "123456789012", "0A1B2C3D-4E5F-4A6B-8"},  // 21
      {"A", "", "0A1B2C3D-4E5F-4A6B-8"},                      // a serie names no document
      {"", "", "0A1B2C3D-4E5F-4A6B-8"},
      {"Ñ", "1", "Ñ-1"},                                     // three characters in Windows-1252
      {"日本", "1", "0A1B2C3D-4E5F-4A6B-8"},                  // not in Windows-1252
  };
  for (const Case& c : cases) {
    cfdi.serie = c.serie;
    cfdi.folio = c.folio;
    EXPECT_EQ(documentReference(cfdi), c.reference) << c.serie << " " << c.folio;
  }
}

TEST(NormalisedUuid, GivesUpperCaseAndRefusesOtherShapes) {
  EXPECT_EQ(normalisedUuid("7c9e6679-7425-40de-944b-e07fc1f90ae7"), "7C9E6679-7425-40DE-944B-E07FC1F90AE7");
  EXPECT_EQ(normalisedUuid("7C9E6679-7425-40DE-944B-E07FC1F90AE7"), "7C9E6679-7425-40DE-944B-E07FC1F90AE7");
  for (const char* text : {"", "7c9e6679742540de944be07fc1f90ae7", "7c9e6679-7425-40de-944b-e07fc1f90ae",
                           "7c9e6679-7425-40de-944b-e07fc1f90ae7 ", "7g9e6679-7425-40de-944b-e07fc1f90ae7",
                           "7c9e667-97425-40de-944b-e07fc1f90ae7"})
    EXPECT_FALSE(normalisedUuid(text)) << text;
}

}  // namespace
}  // namespace fin::invoices
