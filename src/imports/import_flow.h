// SPDX-License-Identifier: GPL-3.0-or-later
// "Importar movimientos...": a bank's statement into one of the register's
// bank accounts, step by step. The file (OFX, QFX, QIF, CSV, Norma 43,
// camt.053 or an Excel book, told by its content); the account of the file
// when it holds several; the register's bank account it goes to (proposed
// from the file account's number); for a CSV file or a book its columns
// (csv_mapping_window.h), for a QIF file whose dates could be read both ways
// their order; what the file's reading found amiss (message 70); then the
// preview (import_preview_window.h), where "Importar" writes. A file that
// cannot be read is refused with message 60 and nothing is written.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "data/access/context.h"
#include "statements/csv_layout.h"
#include "statements/transaction.h"
#include "ui/request.h"

namespace fin::imports {

ui::Response ImportarMovimientos(Context& context, ui::Request request = ui::Request::None);

// The same from the file on (the open dialog answered).
ui::Response importFile(Context& context, const std::filesystem::path& file);

// The columns kept for a bank account in kovar.INI, from its last import
// of a file of the format: [ImportarCSV] for CSV files, [ImportarExcel] for
// spreadsheets (whose columns need no separator or preamble).
std::optional<statements::CsvLayout> rememberedLayout(const std::filesystem::path& dataDir, const std::string& account,
                                                      statements::Format format);
void rememberLayout(const std::filesystem::path& dataDir, const std::string& account, statements::Format format,
                    const statements::CsvLayout& layout);

}  // namespace fin::imports
