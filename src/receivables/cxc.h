// SPDX-License-Identifier: GPL-3.0-or-later
// Receivables: the list "Cuentas por cobrar" and the document form, the
// documents that debtors owe.
#pragma once

#include "data/access/context.h"
#include "ui/list_window.h"
#include "ui/record_form.h"

namespace fin::receivables {

ui::Response Updatecxc(Context& context, ui::Request request);
ui::Response Browsecxc(Context& context, ui::Request request = ui::Request::None);

ui::FormDecl cxcForm();
ui::ListDecl cxcList();

}  // namespace fin::receivables
