// SPDX-License-Identifier: GPL-3.0-or-later
// The two reports of the operations register over a range of dates: every
// operation by date with its income or expense, and the expenses grouped by
// category with a subtotal per category and a grand total.
#include "data/schema/tables.h"
#include "reports/report_builders.h"

namespace fin::reports {
namespace {

constexpr int kHeaderHeight = 1115;
constexpr int kHeadingsY = 833;
constexpr int kDetailHeight = 229;
constexpr int kDetailText = 31;

// What both page headers share: the user's name, the column headings from
// "Fecha" to "Concepto" and the rule below them.
std::vector<Item> headerItems() {
  return {FieldItem{.value = GlobalValue{Global::Nombre}, .picture = "@s60", .x = 1813, .y = 21, .width = 4374,
                    .align = Align::Center},
          TextItem{.text = "Fecha", .x = 260, .y = kHeadingsY},
          TextItem{.text = "Tipo", .x = 760, .y = kHeadingsY},
          TextItem{.text = "Forma", .x = 1281, .y = kHeadingsY},
          TextItem{.text = "Concepto", .x = 1875, .y = kHeadingsY},
          LineItem{.x = 104, .y = 1042, .width = 7917}};
}

// What both detail bands share: the operation's date, type, form of payment and concept.
std::vector<Item> detailItems() {
  return {FieldItem{.value = recordField(ope::FECHA), .picture = "@d6", .x = 115, .y = kDetailText, .heading = "Fecha"},
          FieldItem{.value = recordField(ope::TIPO), .picture = "@s7", .x = 760, .y = kDetailText,
                    .values = ope::kTipos, .heading = "Tipo"},
          FieldItem{.value = recordField(ope::FORMA), .picture = "@s8", .x = 1281, .y = kDetailText,
                    .values = ope::kFormas, .heading = "Forma"},
          FieldItem{.value = recordField(ope::CONCEPTO), .picture = "@s40", .x = 1875, .y = kDetailText,
                    .width = 2500, .heading = "Concepto"}};
}

Band band(int height, std::vector<Item> items, std::initializer_list<Item> more) {
  items.insert(items.end(), more);
  return {.height = height, .items = std::move(items)};
}

}  // namespace

ReportDecl reporteOperaciones() {
  constexpr std::string_view kTitle = "Reporte de operaciones";
  return {
      .procedure = "ReporteOperaciones",
      .title = kTitle,
      .table = TableId::Operacio,
      .key = ope::KEYFECHA,
      .pageHeader = band(kHeaderHeight, headerItems(),
                         {FieldItem{.value = PageNumber{}, .picture = "@N3", .x = 7563, .y = 21},
                          TextItem{.text = kTitle, .x = 3406, .y = 292},
                          FieldItem{.value = GlobalValue{Global::Fecha}, .picture = "@d6", .x = 7083, .y = 292},
                          TextItem{.text = "Ingresos", .x = 6729, .y = kHeadingsY},
                          TextItem{.text = "Egresos", .x = 7531, .y = kHeadingsY}}),
      .detail = band(kDetailHeight, detailItems(),
                     {FieldItem{.value = recordField(ope::INGRESO), .picture = "@n12.2b", .x = 6438, .y = kDetailText,
                                .align = Align::Right, .heading = "Ingresos"},
                      FieldItem{.value = recordField(ope::EGRESO), .picture = "@n12.2b", .x = 7219, .y = kDetailText,
                                .align = Align::Right, .heading = "Egresos"}}),
      .totals = Band{.height = 448,
                     .items = {LineItem{.x = 6385, .y = 104, .width = 1594},
                               TextItem{.text = "Sin traspasos ni saldos iniciales", .x = 115, .y = 146},
                               TextItem{.text = "Sumas:", .x = 5979, .y = 146},
                               FieldItem{.value = sumOf(ope::INGRESO), .picture = "@n12.2", .x = 6438, .y = 146},
                               FieldItem{.value = sumOf(ope::EGRESO), .picture = "@n12.2", .x = 7219, .y = 146}}},
      .prints = {.dateInRange = ope::FECHA, .leavesOut = &tableDef(TableId::Operacio).keptSubsets[0]},
  };
}

ReportDecl reporteOperacionesEgresos() {
  constexpr std::string_view kTitle = "Reporte de egresos";
  return {
      .procedure = "ReporteOperacionesEgresos",
      .title = kTitle,
      .table = TableId::Operacio,
      .key = ope::KEYCATEGR,
      .pageHeader = band(kHeaderHeight, headerItems(),
                         {FieldItem{.value = PageNumber{}, .picture = "@N3", .x = 7708, .y = 63},
                          TextItem{.text = kTitle, .x = 3500, .y = 292},
                          FieldItem{.value = GlobalValue{Global::Fecha}, .picture = "@d6", .x = 7333, .y = 292},
                          TextItem{.text = "Egresos", .x = 7531, .y = kHeadingsY}}),
      .detail = band(kDetailHeight, detailItems(),
                     {FieldItem{.value = recordField(ope::EGRESO), .picture = "@n12.2", .x = 7219, .y = kDetailText,
                                .align = Align::Right, .heading = "Egresos"}}),
      .totals = Band{.height = 385,
                     .items = {LineItem{.x = 6917, .y = 63, .width = 1042},
                               TextItem{.text = "Sin traspasos ni saldos iniciales", .x = 115, .y = 146},
                               TextItem{.text = "TOTAL:", .x = 6469, .y = 146},
                               FieldItem{.value = sumOf(ope::EGRESO), .picture = "@n12.2", .x = 7219, .y = 146}}},
      .group = GroupDecl{
          .by = ope::CATEGR,
          .lookupKey = ceg::KEYDESCRIPCION,
          .header = {.height = 292,
                     .items = {FieldItem{.value = LookupValue{ceg::DESCRIPCION}, .picture = "@s30", .x = 115, .y = 63,
                                         .width = 3438, .heading = "Categoría"}}},
          .footer = {.height = 333,
                     .items = {LineItem{.x = 6917, .y = 42, .width = 1042},
                               TextItem{.text = "Sub total por categoría:", .x = 5688, .y = 104},
                               FieldItem{.value = sumOf(ope::EGRESO, SumScope::Group), .picture = "@n12.2", .x = 7219,
                                         .y = 104}}}},
      .prints = {.dateInRange = ope::FECHA,
                 .nonZero = ope::EGRESO,
                 .leavesOut = &tableDef(TableId::Operacio).keptSubsets[0]},
  };
}

}  // namespace fin::reports
