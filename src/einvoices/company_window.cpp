// SPDX-License-Identifier: GPL-3.0-or-later
#include "einvoices/company_window.h"

#include "data/schema/tables.h"
#include "einvoices/company.h"
#include "ui/window.h"

namespace fin::einvoices {

using namespace fin::ui;

namespace {

void setLocal(Window& w, const char* name, const std::string& value) {
  (void)w.locals().setText(static_cast<uint16_t>(w.locals().def().findField(name)), value);
}

void load(Window& w) {
  Company company;
  if (!readCompany(w.context(), company)) return;  // told
  setLocal(w, "RFC", company.rfc);
  setLocal(w, "NOMBRE", company.name);
  w.showValues();
}

void store(Window& w) {
  w.storeValues();
  const Company company{.rfc = typedRfc(w.local("RFC").text()), .name = w.local("NOMBRE").text()};
  Status s = storeCompany(w.context(), company);
  if (s.code() == Code::Invalid) {
    MessageArgs args;
    args.message = "El RFC de la empresa no se guardó: " + s.errorText() + ".";
    (void)w.messages().raise(msg::CompanyRfc, args);
    w.field("?EMP:RFC")->focus();
    return;
  }
  if (s) w.finish(Response::Completed);
}

}  // namespace

WindowDecl companyWindow() {
  return WindowDecl{
      .procedure = "DatosEmpresa",
      .title = "Datos de la empresa",
      .tables = {TableId::Empresa},
      .locals = {{"RFC", FieldType::Text, 13}, {"NOMBRE", FieldType::Text, 60}},
      .parts = {TextDecl{.control = "?STRING1",
                         .text = QString::fromUtf8("El RFC decide qué facturas electrónicas (CFDI) son de la empresa:\n"
                                                   "las que emite son ventas, las que recibe son compras.")},
                FieldDecl{.field = local("RFC"), .prompt = "&RFC:", .control = "?EMP:RFC", .picture = "@s13",
                          .tip = QString::fromUtf8("RFC de la empresa: 12 caracteres (persona moral) o 13 (persona física)")},
                FieldDecl{.field = local("NOMBRE"), .prompt = QString::fromUtf8("&Razón social:"),
                          .control = "?EMP:NOMBRE", .picture = "@s60", .tip = "Nombre de la empresa"},
                okCancelRow(store)},
      .opened = load,
  };
}

Response DatosEmpresa(Context& context, Request request) { return Window(context, companyWindow()).run(request); }

}  // namespace fin::einvoices
