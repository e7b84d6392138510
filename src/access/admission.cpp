// SPDX-License-Identifier: GPL-3.0-or-later
#include "access/admission.h"

#include "access/configuration.h"
#include "access/login.h"
#include "access/wizard.h"
#include "ui/globals.h"

namespace fin::access {

bool mayOpenBooks(Context& context) {
  if (ui::globals().acceso != 0) return true;  // access is decided once a run
  Configuration config(context);
  const Status read = config.read();
  if (!read && read.code() != Code::NotFound) return false;  // shown; the books stay shut without a valid check
  if (!read || !config.started()) {
    (void)Wizard(context);  // finished or cancelled, the main window opens
    return true;
  }
  (void)Login(context);
  return ui::globals().acceso != 0;
}

}  // namespace fin::access
