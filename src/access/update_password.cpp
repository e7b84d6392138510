// SPDX-License-Identifier: GPL-3.0-or-later
#include "access/update_password.h"

#include "access/configuration.h"
#include "access/new_password.h"
#include "ui/window.h"

namespace fin::access {

using namespace fin::ui;

namespace {

constexpr const char* kTitle = "Cambio de contraseña";

void say(Window& w, const char* text, MessageIcon icon) { w.messages().tell(kTitle, text, icon); }

// "&Aceptar": the new password replaces the current one only when that one
// was typed right and the new one twice alike. A new password not confirmed
// leaves the window open, with the focus in its confirmation.
void changePassword(Window& w) {
  w.storeValues();
  if (!newPasswordConfirmed(w, w.local("NUEVA").text(), w.local("CONFIRMACION").text(), kTitle)) {
    w.field("?CONFIRMACION")->focus();
    return;
  }
  Configuration config(w.context());
  if (config.read() && config.passwordMatches(w.local("ANTERIOR").text())) {
    // The success is said only once the record is stored; a failure was shown by the store.
    if (config.changePassword(w.local("NUEVA").text()))
      say(w, "Contraseña modificada con éxito", MessageIcon::Information);
  } else {
    say(w, "Contraseña actual incorrecta", MessageIcon::Exclamation);
  }
  w.finish(Response::Completed);
}

}  // namespace

WindowDecl updatePasswordWindow() {
  return WindowDecl{
      .procedure = "UpdatePassword",
      .title = "Cambio de contraseña",
      .tables = {TableId::configur},
      .locals = {{"ANTERIOR", FieldType::Text, 8}, {"NUEVA", FieldType::Text, 8}, {"CONFIRMACION", FieldType::Text, 8}},
      .parts = {SheetDecl{.pages = {PageDecl{
                              .control = "?TAB:1",
                              .caption = "Contraseña",
                              .parts = {FieldDecl{.field = local("ANTERIOR"), .prompt = "Contraseña actual:",
                                                  .control = "?ANTERIOR", .picture = "@s8", .tip = "Contraseña anterior",
                                                  .password = true},
                                        FieldDecl{.field = local("NUEVA"), .prompt = "Contraseña nueva:",
                                                  .control = "?NUEVA", .picture = "@s8", .tip = "Contraseña nueva",
                                                  .password = true},
                                        FieldDecl{.field = local("CONFIRMACION"), .prompt = "Confirme la contraseña:",
                                                  .control = "?CONFIRMACION", .picture = "@s8",
                                                  .tip = "La contraseña nueva otra vez", .password = true},
                                        StretchDecl{}}}}},
                okCancelRow(changePassword)},
  };
}

Response UpdatePassword(Context& context, Request request) {
  return Window(context, updatePasswordWindow()).run(request);
}

}  // namespace fin::access
