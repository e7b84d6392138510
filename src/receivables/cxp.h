// SPDX-License-Identifier: GPL-3.0-or-later
// Payables: the list "Cuentas por pagar" and the document form, the
// documents owed to creditors.
#pragma once

#include "data/access/context.h"
#include "ui/list_window.h"
#include "ui/record_form.h"

namespace fin::receivables {

ui::Response Updatecxp(Context& context, ui::Request request);
ui::Response Browsecxp(Context& context, ui::Request request = ui::Request::None);

ui::FormDecl cxpForm();
ui::ListDecl cxpList();

}  // namespace fin::receivables
