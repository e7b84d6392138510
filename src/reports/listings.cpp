// SPDX-License-Identifier: GPL-3.0-or-later
// The seven listings: one detail band per record of a table in the order of
// one key, under a page header, most of them closed by a line of sums.
//
// Where a position below has no y of its own in the layout the listings were
// drawn to, the text is centred in its row (y 41 in a row 250 high) or, in
// a page header, set on its top line beside the user's name.
#include "data/schema/tables.h"
#include "reports/report_builders.h"

namespace fin::reports {
namespace {

// GLO:NOMBRE near the top centre of every page header.
FieldItem userName(int y) {
  return {.value = GlobalValue{Global::Nombre}, .picture = "@s60", .x = 1813, .y = y, .width = 4374,
          .align = Align::Center};
}

FieldItem pageNumber(std::string_view picture, int x, int y = 0) {
  return {.value = PageNumber{}, .picture = picture, .x = x, .y = y};
}

// The debtors' and creditors' listings: names with debit, credit and balance in ruled columns.
struct NameListing {
  std::string_view procedure;
  TableId table;
  KeyId key;
  FieldId nombre, debe, haber;
  std::string_view title;
  int titleX, titleY;
  int ruleRight;                      // the right edge of the box and the rows
  std::array<int, 3> headerDividers;  // the box's inner lines
  std::vector<int> rowLines;          // the rows' vertical lines
  bool rowBottomLine;
  std::array<int, 4> headingX;        // "Nombre", "Debe", "Haber", "Saldo"
  std::array<int, 3> amountX;         // Debe, Haber, LOC:SALDO
  bool sums;
};

ReportDecl nameListing(const NameListing& l) {
  constexpr int kBoxTop = 354;
  constexpr int kRow = 250;
  constexpr int kRowText = 42;
  Band header{.height = 604,
              .items = {userName(0), TextItem{.text = l.title, .x = l.titleX, .y = l.titleY},
                        pageNumber("@p<<#p", 7625),
                        BoxItem{.x = 0, .y = kBoxTop, .width = l.ruleRight, .height = kRow}}};
  for (int x : l.headerDividers) header.items.push_back(LineItem{.x = x, .y = kBoxTop, .height = kRow});
  const std::array<std::string_view, 4> headings{"Nombre", "Debe", "Haber", "Saldo"};
  for (size_t i = 0; i < headings.size(); ++i)
    header.items.push_back(TextItem{.text = headings[i], .x = l.headingX[i], .y = kBoxTop + kRowText});

  const Value saldo = recordDifference(l.debe, l.haber);  // LOC:SALDO
  Band detail{.height = kRow,
              .items = {FieldItem{.value = recordField(l.nombre), .picture = "@s40", .x = 50, .y = kRowText,
                                  .heading = headings[0]},
                        FieldItem{.value = recordField(l.debe), .picture = "@n-14.2", .x = l.amountX[0], .y = kRowText,
                                  .heading = headings[1]},
                        FieldItem{.value = recordField(l.haber), .picture = "@n-14.2", .x = l.amountX[1], .y = kRowText,
                                  .heading = headings[2]},
                        FieldItem{.value = saldo, .picture = "@n-14.2", .x = l.amountX[2], .y = kRowText,
                                  .heading = headings[3]}}};
  for (int x : l.rowLines) detail.items.push_back(LineItem{.x = x, .y = 0, .height = kRow});
  if (l.rowBottomLine) detail.items.push_back(LineItem{.x = 0, .y = kRow, .width = l.ruleRight});

  std::optional<Band> totals;
  if (l.sums)
    totals = Band{.height = 438,
                  .items = {TextItem{.text = "Sumas:", .x = 4125, .y = kRowText},
                            FieldItem{.value = sumOf(l.debe), .picture = "@n-14.2", .x = l.amountX[0], .y = kRowText},
                            FieldItem{.value = sumOf(l.haber), .picture = "@n-14.2", .x = l.amountX[1], .y = kRowText},
                            FieldItem{.value = RunningSum{.of = {.field = l.debe, .minus = l.haber}},
                                      .picture = "@n-14.2", .x = l.amountX[2], .y = kRowText}}};
  return {.procedure = l.procedure, .title = l.title, .table = l.table, .key = l.key, .pageHeader = std::move(header),
          .detail = std::move(detail), .totals = std::move(totals)};
}

// The two category listings: a description and its total in a ruled column.
struct CategoryListing {
  std::string_view procedure;
  TableId table;
  KeyId key;
  FieldId descripcion, total;
  std::string_view title, totalHeading;
};

ReportDecl categoryListing(const CategoryListing& l) {
  constexpr int kBoxTop = 698;
  // The box reaches the bottom of the header (302 high, not 313), so that it
  // closes on the first row instead of reaching 11 into it.
  constexpr int kBoxHeight = 1000 - kBoxTop;
  constexpr int kHeadingY = kBoxTop + (kBoxHeight - kTextHeight) / 2;
  constexpr int kRowText = 42;
  return {
      .procedure = l.procedure,
      .title = l.title,
      .table = l.table,
      .key = l.key,
      .pageHeader = {.height = 1000,
                     .items = {userName(0), pageNumber("@p<<#p", 6950), TextItem{.text = l.title, .x = 3440, .y = 344},
                               BoxItem{.x = 2385, .y = kBoxTop, .width = 3229, .height = kBoxHeight},
                               LineItem{.x = 4490, .y = kBoxTop, .height = kBoxHeight},
                               TextItem{.text = "Descripción", .x = 2510, .y = kHeadingY},
                               TextItem{.text = l.totalHeading, .x = 4800, .y = kHeadingY}}},
      .detail = {.height = 250,
                 .items = {LineItem{.x = 2385, .y = 0, .height = 250}, LineItem{.x = 4490, .y = 0, .height = 250},
                           LineItem{.x = 5604, .y = 0, .height = 250}, LineItem{.x = 2385, .y = 250, .width = 3229},
                           FieldItem{.value = recordField(l.descripcion), .picture = "@s30", .x = 2510, .y = kRowText,
                                     .heading = "Descripción"},
                           FieldItem{.value = recordField(l.total), .picture = "@n-14.2", .x = 4656, .y = kRowText,
                                     .heading = l.totalHeading}}},
      .totals = Band{.height = 385,
                     .items = {TextItem{.text = "Suma:", .x = 4094, .y = kRowText},
                               FieldItem{.value = sumOf(l.total), .picture = "@n-14.2", .x = 4656, .y = kRowText}}},
  };
}

// The receivable and payable documents: two rows per document.
struct DocumentListing {
  std::string_view procedure;
  TableId table;
  KeyId key;
  std::string_view title, partyHeading;
  FieldId referencia, party, fecha, vencimiento, nofactura, concepto, importe, abonos;
};

ReportDecl documentListing(const DocumentListing& l) {
  constexpr int kRowOne = 21;
  constexpr int kRowTwo = 208;
  constexpr int kSumsText = 57;  // centred in the totals line, 281 high
  const RecordValue saldo{.field = l.importe, .minus = l.abonos};  // SALDO
  return {
      .procedure = l.procedure,
      .title = l.title,
      .table = l.table,
      .key = l.key,
      .pageHeader = {.height = 771,
                     .items = {userName(0), pageNumber("@N3", 7708), TextItem{.text = l.title, .x = 3540, .y = 188},
                               TextItem{.text = "Fecha", .x = 104, .y = 396},
                               TextItem{.text = l.partyHeading, .x = 1469, .y = 396},
                               TextItem{.text = "Fecha", .x = 3510, .y = 396},
                               TextItem{.text = "Referencia", .x = 104, .y = 583},
                               TextItem{.text = "Concepto", .x = 1469, .y = 583},
                               TextItem{.text = "No. Factura", .x = 3510, .y = 583},
                               TextItem{.text = "Vencimiento", .x = 4385, .y = 583},
                               TextItem{.text = "Importe", .x = 5760, .y = 583},
                               TextItem{.text = "Abonos", .x = 6688, .y = 583},
                               TextItem{.text = "Saldo", .x = 7677, .y = 583},
                               LineItem{.x = 104, .y = 750, .width = 7917}}},
      .detail = {.height = 479,
                 .items = {FieldItem{.value = recordField(l.fecha), .picture = "@d6", .x = 104, .y = kRowOne,
                                     .heading = "Fecha"},
                           FieldItem{.value = recordField(l.party), .picture = "@s30", .x = 1469, .y = kRowOne,
                                     .heading = l.partyHeading},
                           // The date again, under the second "Fecha": exported once.
                           FieldItem{.value = recordField(l.fecha), .picture = "@d6", .x = 3510, .y = kRowOne},
                           FieldItem{.value = recordField(l.vencimiento), .picture = "@d6", .x = 4375, .y = kRowOne,
                                     .heading = "Vencimiento"},
                           FieldItem{.value = recordField(l.importe), .picture = "@n12.2", .x = 5417, .y = kRowOne,
                                     .heading = "Importe"},
                           FieldItem{.value = recordField(l.abonos), .picture = "@n-14.2", .x = 6250, .y = kRowOne,
                                     .heading = "Abonos"},
                           FieldItem{.value = saldo, .picture = "@n-14.2", .x = 7146, .y = kRowOne, .heading = "Saldo"},
                           FieldItem{.value = recordField(l.referencia), .picture = "@s20", .x = 104, .y = kRowTwo,
                                     .heading = "Referencia"},
                           FieldItem{.value = recordField(l.concepto), .picture = "@s40", .x = 1469, .y = kRowTwo,
                                     .width = 1927, .heading = "Concepto"},
                           FieldItem{.value = recordField(l.nofactura), .picture = "@s10", .x = 3510, .y = 188,
                                     .heading = "No. Factura"},
                           LineItem{.x = 104, .y = 417, .width = 7917}}},
      .totals = Band{.height = 281,
                     .items = {TextItem{.text = "Sumas:", .x = 4969, .y = kSumsText},
                               FieldItem{.value = sumOf(l.importe), .picture = "@n12.2", .x = 5417, .y = kSumsText},
                               FieldItem{.value = sumOf(l.abonos), .picture = "@n-14.2", .x = 6250, .y = kSumsText},
                               FieldItem{.value = RunningSum{.of = saldo}, .picture = "@n-14.2", .x = 7146,
                                         .y = kSumsText}}},
  };
}

}  // namespace

ReportDecl reporteAcreedores() {
  return nameListing({.procedure = "ReporteAcreedores", .table = TableId::Acree, .key = acr::KEYNOMBRE,
                      .nombre = acr::NOMBRE, .debe = acr::DEBE, .haber = acr::HABER, .title = "Reporte de acreedores",
                      .titleX = 3438, .titleY = 167, .ruleRight = 7990, .headerDividers = {4531, 5708, 6875},
                      .rowLines = {0, 4531, 5708, 6875, 7990}, .rowBottomLine = true,
                      .headingX = {50, 5281, 6448, 7583}, .amountX = {4719, 5917, 7031}, .sums = true});
}

ReportDecl reporteDeudores() {
  return nameListing({.procedure = "ReporteDeudores", .table = TableId::Deudores, .key = deu::KEYNOMBRE,
                      .nombre = deu::NOMBRE, .debe = deu::DEBE, .haber = deu::HABER, .title = "Reporte de deudores",
                      .titleX = 3479, .titleY = 188, .ruleRight = 8000, .headerDividers = {4125, 5333, 6875},
                      .rowLines = {0, 4125, 5333, 8000}, .rowBottomLine = false,
                      .headingX = {50, 4979, 6281, 7635}, .amountX = {4417, 5750, 7083}, .sums = false});
}

ReportDecl reporteCuentasBancarias() {
  constexpr std::string_view kTitle = "Cuentas bancarias";
  constexpr int kRowText = 16;  // centred in a row 198 high
  constexpr int kSumsText = 83;
  return {
      .procedure = "ReporteCuentasBancarias",
      .title = kTitle,
      .table = TableId::CuenBanc,
      .key = cba::KEYNUMERO,
      .pageHeader = {.height = 771,
                     .items = {userName(0), pageNumber("@N3", 7688),
                               TextItem{.text = kTitle, .x = 3542, .y = 313},
                               TextItem{.text = "Número", .x = 104, .y = 542}, TextItem{.text = "Banco", .x = 1198, .y = 542},
                               TextItem{.text = "Cuenta", .x = 3229, .y = 542}, TextItem{.text = "Debe", .x = 5802, .y = 542},
                               TextItem{.text = "Haber", .x = 6688, .y = 542}, TextItem{.text = "Saldo", .x = 7656, .y = 542},
                               LineItem{.x = 104, .y = 729, .width = 7917}}},
      .detail = {.height = 198,
                 .items = {FieldItem{.value = recordField(cba::NUMERO), .picture = "@s15", .x = 104, .y = kRowText,
                                     .heading = "Número"},
                           FieldItem{.value = recordField(cba::BANCO), .picture = "@s30", .x = 1198, .y = kRowText,
                                     .heading = "Banco"},
                           FieldItem{.value = recordField(cba::TIPO), .picture = "@s30", .x = 3229, .y = kRowText,
                                     .heading = "Cuenta"},
                           FieldItem{.value = recordField(cba::DEBE), .picture = "@n-14.2", .x = 5260, .y = kRowText,
                                     .heading = "Debe"},
                           FieldItem{.value = recordField(cba::HABER), .picture = "@n-14.2", .x = 6177, .y = kRowText,
                                     .heading = "Haber"},
                           FieldItem{.value = recordDifference(cba::DEBE, cba::HABER), .picture = "@n-14.2", .x = 7125,
                                     .y = kRowText, .heading = "Saldo"}}},
      .totals = Band{.height = 344,
                     .items = {LineItem{.x = 5104, .y = 21, .width = 2917},
                               TextItem{.text = "Sumas:", .x = 4708, .y = kSumsText},
                               FieldItem{.value = sumOf(cba::DEBE), .picture = "@n-14.2", .x = 5260, .y = kSumsText},
                               FieldItem{.value = sumOf(cba::HABER), .picture = "@n-14.2", .x = 6177, .y = kSumsText},
                               FieldItem{.value = RunningSum{.of = {.field = cba::DEBE, .minus = cba::HABER}},
                                         .picture = "@n-14.2", .x = 7125, .y = kSumsText}}},
  };
}


ReportDecl reporteCatIngresos() {
  return categoryListing({.procedure = "ReporteCatIngresos", .table = TableId::CateIngr, .key = cin::KEYDESCRIPCION,
                          .descripcion = cin::DESCRIPCION, .total = cin::TOTALINGRESOS,
                          .title = "Categorías de ingresos", .totalHeading = "Total Ingresos"});
}

ReportDecl reporteCatEgresos() {
  return categoryListing({.procedure = "ReporteCatEgresos", .table = TableId::CateEgre, .key = ceg::KEYDESCRIPCION,
                          .descripcion = ceg::DESCRIPCION, .total = ceg::TOTALEGRESOS,
                          .title = "Categorías de egresos", .totalHeading = "Total Egresos"});
}

ReportDecl reporteCXC() {
  return documentListing({.procedure = "ReporteCXC", .table = TableId::cxc, .key = cxc::KEYFECHA,
                          .title = "Cuentas por cobrar", .partyHeading = "Deudor", .referencia = cxc::REFERENCIA,
                          .party = cxc::DEUDOR, .fecha = cxc::FECHA, .vencimiento = cxc::VENCIMIENTO,
                          .nofactura = cxc::NOFACTURA, .concepto = cxc::CONCEPTO, .importe = cxc::IMPORTE,
                          .abonos = cxc::ABONOS});
}

ReportDecl reporteCuentaporpagar() {
  return documentListing({.procedure = "ReporteCuentaporpagar", .table = TableId::cxp, .key = cxp::KEYFECHA,
                          .title = "Cuentas por pagar", .partyHeading = "Acreedor", .referencia = cxp::REFERENCIA,
                          .party = cxp::ACREEDOR, .fecha = cxp::FECHA, .vencimiento = cxp::VENCIMIENTO,
                          .nofactura = cxp::NOFACTURA, .concepto = cxp::CONCEPTO, .importe = cxp::IMPORTE,
                          .abonos = cxp::ABONOS});
}

}  // namespace fin::reports
