// SPDX-License-Identifier: GPL-3.0-or-later
// "Importar movimientos...": a bank's statement into one of the register's
// bank accounts, step by step. The file (OFX, QFX, QIF or CSV, told by its
// content); the account of the file when an OFX file holds several; the
// register's bank account it goes to (proposed from the OFX account's
// number); for a CSV file its columns (csv_mapping_window.h), for a QIF file
// whose dates could be read both ways their order; then the preview
// (import_preview_window.h), where "Importar" writes. A file that cannot be
// read is refused with message 60 and nothing is written.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "data/access/context.h"
#include "statements/csv_layout.h"
#include "ui/request.h"

namespace fin::imports {

ui::Response ImportarMovimientos(Context& context, ui::Request request = ui::Request::None);

// The same from the file on (the open dialog answered).
ui::Response importFile(Context& context, const std::filesystem::path& file);

// The CSV layout kept for a bank account in kovar.INI ([ImportarCSV]), from
// its last CSV import.
std::optional<statements::CsvLayout> rememberedLayout(const std::filesystem::path& dataDir, const std::string& account);
void rememberLayout(const std::filesystem::path& dataDir, const std::string& account,
                    const statements::CsvLayout& layout);

}  // namespace fin::imports
