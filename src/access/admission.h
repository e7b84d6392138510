// SPDX-License-Identifier: GPL-3.0-or-later
// Access to the books. This folder holds what stands between a start of the
// program and its books: the settings record with the password's hash
// (configuration.h), the access window "Acceso" (login.h), the first-run
// wizard (wizard.h), the password change (update_password.h), the new
// password typed twice (new_password.h) and, here, the decision that runs
// them. It builds on data/, ui/, masterdata/ (the wizard's lists add
// through the tables' own forms) and einvoices/ (the wizard keeps the
// business's RFC); the main window (ledger/) and the start-up
// (app/) call it, and nothing here includes them.
#pragma once

#include "data/access/context.h"

namespace fin::access {

// Whether the books may open in this run, asked by the main window while it
// opens (configur must be open in `context`):
//   - once GLO:ACCESO is 1 (granted earlier in the run): yes, at once;
//   - while the program is not set up (no settings record, or the wizard
//     never finished): the wizard runs and, finished or cancelled, yes;
//   - otherwise the access window runs: yes only when it granted access;
//   - a settings record that cannot be read (already shown): no, for the
//     books stay shut without a valid check.
bool mayOpenBooks(Context& context);

}  // namespace fin::access
