// SPDX-License-Identifier: GPL-3.0-or-later
// The register of one bank account: its incomes in and its expenses out,
// by date, with the balance after each movement, opened from the bank
// accounts list ("Movimientos"). It is the main list's machinery over the
// operations that name the account (data/rules/account_naming.h): page by page,
// search and filter, totals under their columns. It only shows; the
// operations are changed in the main window.
#pragma once

#include <string>

#include "data/access/context.h"
#include "ui/list_window.h"

namespace fin::masterdata {

// `number`: the account's number as stored (Windows-1252); `allNumbers`:
// every account's, to tell whether an expense can name this one.
ui::ListDecl accountRegisterList(const std::string& number, const std::vector<std::string>& allNumbers);

// Opens the register of the account whose number is `number` (UTF-8).
ui::Response BrowseMovimientosCuenta(Context& context, const std::string& number);

}  // namespace fin::masterdata
