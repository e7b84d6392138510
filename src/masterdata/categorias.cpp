// SPDX-License-Identifier: GPL-3.0-or-later
#include "masterdata/categorias.h"

#include "data/schema/tables.h"
#include "masterdata/category_list.h"
#include "reports/report_windows.h"

namespace fin::masterdata {

using namespace fin::ui;

namespace {

// What tells the income categories' form from the expense categories'.
struct CategoryFormKind {
  const char* procedure;
  const char* caption;
  TableId table;
  FieldId description;
  const char* control;       // the description's entry
  bool descriptionRequired;  // false: an empty description may be stored
};

FormDecl categoryForm(const CategoryFormKind& k) {
  return {.procedure = k.procedure,
          .designedCaption = k.caption,
          .table = k.table,
          .fields = {{.field = k.description, .prompt = "&Descripción:", .control = k.control, .picture = "@s30",
                      .tip = "Descripción de la categoría", .required = k.descriptionRequired}}};
}

// What tells the income categories' list from the expense categories'.
struct CategoryListKind {
  const char* procedure;
  const char* title;
  TableId table;
  KeyId key;             // the description's key, the list's order
  std::string format;    // the description and total columns
  FieldId description;   // column 0, edited in place
  FieldId total;         // column 1, summed into "Suma:"
  std::string search;    // the search window's columns
  const char* totalTip;
  ListButton print;      // the list's report
};

ListDecl categoryList(CategoryListKind k) {
  return {.procedure = k.procedure,
          .title = k.title,
          .browse = {.tip = k.title,
                     .table = k.table,
                     .tabs = {{"Por descripción", k.key}},
                     .format = std::move(k.format),
                     .columns = {ValueSource::of(k.description), ValueSource::of(k.total)},
                     .searchColumns = std::move(k.search),
                     .totals = {{"?LOC:SUMA", "Suma:", k.totalTip, ValueSource::of(k.total).term()}}},
          .buttons = {std::move(k.print)}};
}

}  // namespace

FormDecl cateIngrForm() {
  return categoryForm({.procedure = "UpdateCateIngr",
                       .caption = "Form CateIngr",
                       .table = TableId::CateIngr,
                       .description = cin::DESCRIPCION,
                       .control = "?CIN:DESCRIPCION",
                       .descriptionRequired = true});
}

// An empty expense description may be stored; its key leaves it out of the list.
FormDecl cateEgreForm() {
  return categoryForm({.procedure = "UpdateCateEgre",
                       .caption = "Form CateEgre",
                       .table = TableId::CateEgre,
                       .description = ceg::DESCRIPCION,
                       .control = "?CEG:DESCRIPCION",
                       .descriptionRequired = false});
}

Response UpdateCateIngr(Context& context, Request request) { return RecordForm(context, cateIngrForm()).run(request); }
Response UpdateCateEgre(Context& context, Request request) { return RecordForm(context, cateEgreForm()).run(request); }

ListDecl cateIngrList() {
  return categoryList({.procedure = "BrowseCateIngr",
                       .title = "Categorías de ingresos",
                       .table = TableId::CateIngr,
                       .key = cin::KEYDESCRIPCION,
                       .format = "187L(2)|M*~Descripción~@s30@56R(1)|M*~Ingresos~@n-14.2@",
                       .description = cin::DESCRIPCION,
                       .total = cin::TOTALINGRESOS,
                       .search = "Descripción|@s30|cin:Descripcion|Ingresos|@n-14.2|cin:TotalIngresos|",
                       .totalTip = "Total de ingresos",
                       .print = {.control = "?BUTTON6",
                                 .caption = "&Reporte",
                                 .tip = "Impresión del reporte de categorías de ingresos",
                                 .action = [](Context& c) { (void)reports::ReporteCatIngresos(c); }}});
}

ListDecl cateEgreList() {
  return categoryList({.procedure = "BrowseCateEgre",
                       .title = "Categorías de egresos",
                       .table = TableId::CateEgre,
                       .key = ceg::KEYDESCRIPCION,
                       .format = "185L(2)|M*~Descripción~@s30@56R(2)|M*~Egresos~@n-14.2@",
                       .description = ceg::DESCRIPCION,
                       .total = ceg::TOTALEGRESOS,
                       .search = "Descripción|@s30|ceg:Descripcion|Egresos|@n-14.2|ceg:TotalEgresos|",
                       .totalTip = "Suma de egresos",
                       .print = {.control = "?BUTTON6",
                                 .caption = "Im&primir",
                                 .tip = "Impresión del reporte de categorías de egresos",
                                 .action = [](Context& c) { (void)reports::ReporteCatEgresos(c); }}});
}

Response BrowseCateIngr(Context& context, Request request) {
  return CategoryList(context, cateIngrList(), cin::DESCRIPCION).run(request);
}

Response BrowseCateEgre(Context& context, Request request) {
  return CategoryList(context, cateEgreList(), ceg::DESCRIPCION).run(request);
}

}  // namespace fin::masterdata
