// SPDX-License-Identifier: GPL-3.0-or-later
// finanzas --importar ARCHIVO --cuenta NÚMERO: a bank's statement into one of
// the register's bank accounts without a window. What the window would ask
// is decided by rule: the OFX account whose number names the bank account
// (or the file's only one), the QIF account named as the bank account, the CSV columns remembered for the account from
// its last import in the program (or, the first time, those the file's
// header names), the date order the file's dates show. Where a rule cannot
// decide (a file with several accounts none of which names it, dates
// that read both ways) nothing is written and the message says to import the
// file from the program once. Only new transactions are written; the
// duplicates and the refused ones are listed.
#pragma once

#include <filesystem>
#include <string>

#include "data/schema/messages.h"

namespace fin::app {

// Returns the process's exit status: 0 when the import was written (even
// with nothing new in it), 1 otherwise, the reason on the standard error.
// Electronic invoices (a folder, a zip of XMLs, an XML of the SAT) are
// imported by importInvoicesOnTerminal (invoice_import_command.h) with `rfc`;
// a bank statement needs `account` (exit status 2 without it).
int importOnTerminal(const std::filesystem::path& dataDir, Messages& messages, const std::filesystem::path& file,
                     const std::string& account, const std::string& rfc = {});

}  // namespace fin::app
