// SPDX-License-Identifier: GPL-3.0-or-later
// Bank accounts: the list "Cuentas bancarias" with its three totals and the
// account form with its bank and account-type drop-downs.
#pragma once

#include "data/access/context.h"
#include "ui/list_window.h"
#include "ui/record_form.h"

namespace fin::masterdata {

ui::Response UpdateCuenBanc(Context& context, ui::Request request);
ui::Response BrowseCuenBanc(Context& context, ui::Request request = ui::Request::None);
// After the rebuild of the account amounts: `notice` says once what it could not count.
ui::Response BrowseCuenBanc(Context& context, ui::Request request, QString notice);

ui::FormDecl cuenBancForm();
ui::ListDecl cuenBancList();

}  // namespace fin::masterdata
