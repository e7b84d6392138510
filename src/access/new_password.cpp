// SPDX-License-Identifier: GPL-3.0-or-later
#include "access/new_password.h"

namespace fin::access {

namespace {

// Passwords compare without their trailing spaces, as they are stored.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

bool newPasswordMatches(ui::Window& w, std::string_view password, std::string_view confirmation, const char* title) {
  if (trimmed(password) == trimmed(confirmation)) return true;
  w.messages().tell(title, "La contraseña y su confirmación no coinciden.\nEscríbalas de nuevo; no se ha guardado nada.",
                    MessageIcon::Exclamation);
  return false;
}

bool newPasswordConfirmed(ui::Window& w, std::string_view password, std::string_view confirmation,
                          const char* title) {
  if (!newPasswordMatches(w, password, confirmation, title)) return false;
  if (!trimmed(password).empty()) return true;
  return w.messages().question(title,
                               "¿Dejar el programa sin contraseña?\n"
                               "Cualquiera que lo abra podrá ver y cambiar sus datos.",
                               kYes | kNo, kNo) == kYes;
}

}  // namespace fin::access
