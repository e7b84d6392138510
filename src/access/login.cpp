// SPDX-License-Identifier: GPL-3.0-or-later
#include "access/login.h"

#include "access/configuration.h"
#include "ui/globals.h"
#include "ui/platform.h"
#include "ui/window.h"

namespace fin::access {

using namespace fin::ui;

namespace {

// The working date is today's on every start; the user may change it here.
void startOnToday(Window& w) {
  globals().fecha = today();
  w.showValues();
}

// "&Aceptar": one attempt. A wrong password is said once; the program then ends.
void checkPassword(Window& w) {
  w.storeValues();
  Configuration config(w.context());
  globals().acceso = config.read() && config.passwordMatches(w.local("PASSWORD").text()) ? 1 : 0;
  if (globals().acceso == 0) {
    w.messages().tell("Acceso", "Contraseña incorrecta", MessageIcon::Exclamation);
    w.finish(Response::Cancelled);
    return;
  }
  globals().nombre = config.name();
  w.finish(Response::Completed);
}

}  // namespace

WindowDecl loginWindow() {
  return WindowDecl{
      .procedure = "Login",
      .title = "Acceso",
      .tables = {TableId::configur},
      .locals = {{"PASSWORD", FieldType::Text, 8}},
      .parts = {SheetDecl{.pages = {PageDecl{
                              .control = "?TAB:1",
                              .caption = "Validación de usuario",
                              .parts = {FieldDecl{.field = local("PASSWORD"), .prompt = "&Contraseña:",
                                                  .control = "?PASSWORD", .picture = "@s8",
                                                  .tip = "Contraseña del usuario", .masked = true, .password = true},
                                        FieldDecl{.field = glo::FECHA(), .prompt = "&Fecha:", .control = "?GLO:FECHA",
                                                  .picture = "@d6", .calendar = "?CALENDAR"},
                                        StretchDecl{}}}}},
                okCancelRow(checkPassword)},
      .opened = startOnToday,
  };
}

Response Login(Context& context, Request request) { return Window(context, loginWindow()).run(request); }

}  // namespace fin::access
