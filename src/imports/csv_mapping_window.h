// SPDX-License-Identifier: GPL-3.0-or-later
// "Columnas del archivo": how a CSV statement is read. The first rows are
// shown as a table; the user says which column holds the date, the concept,
// the amount (one signed column, or one of money in and one of money out),
// the reference and the payee. The order of the dates and the decimal mark
// are found from the whole file and shown to be confirmed; when every date
// could be read both ways (no day beyond 12) the user must choose the order,
// unless the account's last CSV import said it.
#pragma once

#include <optional>

#include "data/access/context.h"
#include "statements/csv_layout.h"
#include "statements/csv_statement.h"
#include "ui/window_decl.h"

namespace fin::imports {

// `proposed`: the layout remembered for the account (`remembered`), or the
// one guessed from the file's first rows.
ui::WindowDecl csvMappingWindow(const statements::CsvSample& sample, const statements::CsvSurvey& survey,
                                const statements::CsvLayout& proposed, bool remembered,
                                std::optional<statements::CsvLayout>& chosen);

// Shows the window; the layout the user accepted, or nullopt when cancelled.
std::optional<statements::CsvLayout> ColumnasCsv(Context& context, const statements::CsvSample& sample,
                                                 const statements::CsvSurvey& survey,
                                                 const statements::CsvLayout& proposed, bool remembered);

}  // namespace fin::imports
