#include "masterdata/categorias.h"

#include "data/tables.h"
#include "masterdata/category_list.h"
#include "reports/report_windows.h"

namespace fin::masterdata {

using namespace fin::ui;

namespace {

FormDecl categoryForm(const char* procedure, const char* caption, TableId table, FieldId description,
                      const char* control, bool required) {
  return {.procedure = procedure,
          .designedCaption = caption,
          .table = table,
          .fields = {{.field = description, .prompt = "&Descripción:", .control = control, .picture = "@s30",
                      .tip = "Descripción de la categoría", .required = required}}};
}

ListDecl categoryList(const char* procedure, const char* title, TableId table, KeyId key, std::string format,
                      FieldId description, FieldId total, std::string search, const char* totalTip,
                      ListButton print) {
  return {.procedure = procedure,
          .title = title,
          .browse = {.tip = title,
                     .table = table,
                     .tabs = {{"Por descripción", key}},
                     .format = std::move(format),
                     .columns = {ValueSource::of(description), ValueSource::of(total)},
                     .searchColumns = std::move(search),
                     .totals = {{"?LOC:SUMA", "Suma:", totalTip, ValueSource::of(total).term()}}},
          .buttons = {std::move(print)}};
}

}  // namespace

FormDecl cateIngrForm() {
  return categoryForm("UpdateCateIngr", "Form CateIngr", TableId::CateIngr, cin::DESCRIPCION, "?CIN:DESCRIPCION", true);
}

// An empty expense description may be stored; its key leaves it out of the list.
FormDecl cateEgreForm() {
  return categoryForm("UpdateCateEgre", "Form CateEgre", TableId::CateEgre, ceg::DESCRIPCION, "?CEG:DESCRIPCION",
                      false);
}

Response UpdateCateIngr(Context& context, Request request) { return RecordForm(context, cateIngrForm()).run(request); }
Response UpdateCateEgre(Context& context, Request request) { return RecordForm(context, cateEgreForm()).run(request); }

ListDecl cateIngrList() {
  return categoryList("BrowseCateIngr", "Categorías de ingresos", TableId::CateIngr, cin::KEYDESCRIPCION,
                      "187L(2)|M*~Descripción~@s30@56R(1)|M*~Ingresos~@n-14.2@", cin::DESCRIPCION,
                      cin::TOTALINGRESOS, "Descripción|@s30|cin:Descripcion|Ingresos|@n-14.2|cin:TotalIngresos|",
                      "Total de ingresos",
                      {"?BUTTON6", "&Reporte", "Impresión del reporte de categorías de ingresos",
                       [](Context& c) { (void)reports::ReporteCatIngresos(c); }});
}

ListDecl cateEgreList() {
  return categoryList("BrowseCateEgre", "Categorías de egresos", TableId::CateEgre, ceg::KEYDESCRIPCION,
                      "185L(2)|M*~Descripción~@s30@56R(2)|M*~Egresos~@n-14.2@", ceg::DESCRIPCION, ceg::TOTALEGRESOS,
                      "Descripción|@s30|ceg:Descripcion|Egresos|@n-14.2|ceg:TotalEgresos|", "Suma de egresos",
                      {"?BUTTON6", "Im&primir", "Impresión del reporte de categorías de egresos",
                       [](Context& c) { (void)reports::ReporteCatEgresos(c); }});
}

Response BrowseCateIngr(Context& context, Request request) {
  return CategoryList(context, cateIngrList(), cin::DESCRIPCION).run(request);
}

Response BrowseCateEgre(Context& context, Request request) {
  return CategoryList(context, cateEgreList(), ceg::DESCRIPCION).run(request);
}

}  // namespace fin::masterdata
