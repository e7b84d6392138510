// SPDX-License-Identifier: GPL-3.0-or-later
// "Deshacer": an import taken back. The operations it wrote leave the
// register in one transaction, except those changed since (their fingerprint
// differs) and those already gone; the import is then DESHECHA and its
// transactions no longer count as imported, so the same file may be imported
// again.
#pragma once

#include <cstdint>

#include "data/access/context.h"
#include "data/status.h"

namespace fin::imports {

struct UndoCounts {
  int64_t removed = 0;  // operations taken out of the register
  int64_t kept = 0;     // operations changed since the import, left as they are
};

// Takes back import `importId` (HECHA or DESHACIENDO). Failures are told to
// the user; on failure the register is as it was.
Status undoImport(Context& context, int64_t importId, UndoCounts& counts);

}  // namespace fin::imports
