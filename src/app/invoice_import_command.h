// SPDX-License-Identifier: GPL-3.0-or-later
// finanzas --importar ARCHIVO|CARPETA|ZIP [--rfc RFC]: electronic invoices
// (CFDI) into the books without a window, as "Importar facturas (CFDI)..."
// would with every new file ticked. The files are judged by the books' own
// RFC; `--rfc` gives it when the books have none yet (and it is kept as
// theirs), and must be theirs otherwise. It prints, a line each, what every
// file went to, and what was refused and why.
#pragma once

#include <filesystem>
#include <string>

#include "data/schema/messages.h"

namespace fin::app {

// The process's exit status: 0 when the import was written (even when
// everything in it was imported already), 1 when nothing could be imported
// (every file refused, no file at all, or the write failed), the reason on
// the standard error.
int importInvoicesOnTerminal(const std::filesystem::path& dataDir, Messages& messages,
                             const std::filesystem::path& path, const std::string& rfc);

}  // namespace fin::app
