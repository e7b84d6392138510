// SPDX-License-Identifier: GPL-3.0-or-later
// What a program that ended half-way through an import or its undoing left,
// settled. It stands above both the log (import_log.h) and the undo
// (import_undo.h), which it finishes, so that neither includes the other.
#pragma once

#include "data/access/context.h"
#include "data/status.h"

namespace fin::imports {

// Imports left ESCRIBIENDO become HECHA when their operations are in the
// register and FALLIDA (their rows naming no operation) when none is;
// imports left DESHACIENDO are taken back again. Runs under the register's
// write lock, so it never meets a write in progress (taken only when there
// is something to settle). Errors are told to the user.
Status settleUnfinishedImports(Context& context);

}  // namespace fin::imports
