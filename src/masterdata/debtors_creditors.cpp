// SPDX-License-Identifier: GPL-3.0-or-later
#include "masterdata/debtors_creditors.h"

#include "data/schema/tables.h"
#include "reports/report_windows.h"

namespace fin::masterdata {

using namespace fin::ui;

namespace {

// The fields of one of the two tables (their layouts are the same).
struct PartyFields {
  FieldId nombre, direccion, telefonos, email, notas, debe, haber;
  KeyId keyNombre;
};

constexpr PartyFields kDeudores{deu::NOMBRE, deu::DIRECCION, deu::TELEFONOS, deu::EMAIL,
                                deu::NOTAS,  deu::DEBE,      deu::HABER,     deu::KEYNOMBRE};
constexpr PartyFields kAcree{acr::NOMBRE, acr::DIRECCION, acr::TELEFONOS, acr::EMAIL,
                             acr::NOTAS,  acr::DEBE,      acr::HABER,     acr::KEYNOMBRE};

// What tells the debtors' pair of windows from the creditors'.
struct Party {
  TableId table;
  TableId documents;  // opened with the list: the documents charged to these names
  PartyFields f;
  QString prefix;  // "DEU": the controls are named after the fields
  std::string searchPrefix;  // "deu:"
  // the form
  std::string formProcedure;
  QString formCaption;
  QString nameTip, addressTip;
  // the list
  std::string listProcedure;
  QString title, listTip;
  int nameWidth;
  QString printTip;
  std::function<void(Context&)> print;
  TextDecl hint;
  std::optional<TextDecl> totalsLabel;
  QString debeTip, haberTip, saldoTip;
  Shading shading;
  Procedure form;
};

FormDecl partyForm(const Party& p) {
  auto control = [&](const char* name) { return "?" + p.prefix + ":" + name; };
  return {.procedure = p.formProcedure,
          .designedCaption = p.formCaption,
          .table = p.table,
          .fields = {
              {.field = p.f.nombre, .prompt = "&Nombre:", .control = control("NOMBRE"), .picture = "@s40",
               .tip = p.nameTip, .required = true},
              {.field = p.f.direccion, .prompt = "&Dirección:", .control = control("DIRECCION"), .tip = p.addressTip,
               .readOnlyInView = false, .kind = FieldKind::Notes},
              {.field = p.f.telefonos, .prompt = "&Teléfonos:", .control = control("TELEFONOS"), .picture = "@s30",
               .tip = "Números telefónicos"},
              {.field = p.f.email, .prompt = "&email:", .control = control("EMAIL"), .picture = "@s60",
               .tip = "Dirección de correo electrónico"},
              {.field = p.f.notas, .prompt = "Notas:", .control = control("NOTAS"), .tip = "Notas o comentarios",
               .readOnlyInView = false, .kind = FieldKind::Notes},
          }};
}

ListDecl partyList(const Party& p) {
  const ValueSource saldo = ValueSource::difference(p.f.debe, p.f.haber);  // LOC:SALDO
  const std::string& s = p.searchPrefix;
  return {
      .procedure = p.listProcedure,
      .title = p.title,
      .tables = {p.table, p.documents},
      .browse = {.tip = p.listTip,
                 .table = p.table,
                 .tabs = {{"Por Nombre", p.f.keyNombre}},
                 .format = std::to_string(p.nameWidth) +
                           "L(2)|M*~Nombre~@s40@56R(1)|M*~Debe~@n-14.2@56R(1)|M*~Haber~@n-14.2@"
                           "56R(1)|M*~Saldo~@n-14.2@",
                 .columns = {ValueSource::of(p.f.nombre), ValueSource::of(p.f.debe), ValueSource::of(p.f.haber), saldo},
                 .searchColumns = "Nombre|@s40|" + s + "Nombre|Debe|@n-14.2|" + s + "Debe|Haber|@n-14.2|" + s +
                                  "Haber|Saldo|@n-14.2|loc:saldo|",
                 .named = {{"loc:saldo", saldo}},
                 .form = p.form,
                 .totals = {{"?LOC:SUMADEBE", "", p.debeTip, ValueSource::of(p.f.debe).term()},
                            {"?LOC:SUMAHABER", "", p.haberTip, ValueSource::of(p.f.haber).term()},
                            {"?LOC:SUMASALDO", "", p.saldoTip, saldo.term()}},
                 .totalsLabel = p.totalsLabel,
                 .shading = p.shading},
      .buttons = {{"?BUTTON6", "Im&primir", p.printTip, p.print}},
      .hint = p.hint,
  };
}

const Party& deudores() {
  static const Party p{
      .table = TableId::Deudores,
      .documents = TableId::cxc,
      .f = kDeudores,
      .prefix = "DEU",
      .searchPrefix = "deu:",
      .formProcedure = "UpdateDeudores",
      .formCaption = "Form Deudores",
      .nameTip = "Nombre del deudor",
      .addressTip = "Domicilio del deudor",
      .listProcedure = "BrowseDeudores",
      .title = "Deudores registrados",
      .listTip = "Deudores registrados",
      .nameWidth = 166,
      .printTip = "Imprime el reporte de deudores",
      .print = [](Context& c) { (void)reports::ReporteDeudores(c); },
      .hint = {"?STRING2", "Control-F: Buscar"},
      .totalsLabel = TextDecl{"?STRING1", "Sumas:"},
      .debeTip = "Suma el debe",
      .haberTip = "Suma el haber",
      .saldoTip = "Suma el saldo",
      .shading = Shading::OddListRows,
      .form = UpdateDeudores,
  };
  return p;
}

const Party& acree() {
  static const Party p{
      .table = TableId::Acree,
      .documents = TableId::cxp,
      .f = kAcree,
      .prefix = "ACR",
      .searchPrefix = "acr:",
      .formProcedure = "UpdateAcree",
      .formCaption = "Form Acree",
      .nameTip = "Nombre del acreedor",
      .addressTip = "Domicilio del acreedor",
      .listProcedure = "BrowseAcree",
      .title = "Acreedores",
      .listTip = "Acreedores registrados",
      .nameWidth = 165,
      .printTip = "",
      .print = [](Context& c) { (void)reports::ReporteAcreedores(c); },
      .hint = {"?STRING1", "Control-F: Buscar"},
      .totalsLabel = std::nullopt,
      .debeTip = "Suma debe",
      .haberTip = "Suma haber",
      .saldoTip = "",
      .shading = Shading::EveryRow,
      .form = UpdateAcree,
  };
  return p;
}

}  // namespace

FormDecl deudoresForm() { return partyForm(deudores()); }
ListDecl deudoresList() { return partyList(deudores()); }
FormDecl acreeForm() { return partyForm(acree()); }
ListDecl acreeList() { return partyList(acree()); }

Response UpdateDeudores(Context& context, Request request) { return RecordForm(context, deudoresForm()).run(request); }
Response BrowseDeudores(Context& context, Request request) { return ListWindow(context, deudoresList()).run(request); }
Response UpdateAcree(Context& context, Request request) { return RecordForm(context, acreeForm()).run(request); }
Response BrowseAcree(Context& context, Request request) { return ListWindow(context, acreeList()).run(request); }

}  // namespace fin::masterdata
