// SPDX-License-Identifier: GPL-3.0-or-later
// The operation form: one income or expense of the register, with its date,
// concept, form of payment and, on the income or the expense side, its
// amount, category, bank account, the document it pays and a voucher.
#pragma once

#include "data/access/context.h"
#include "ui/record_form.h"

namespace fin::ledger {

ui::Response UpdateOperacio(Context& context, ui::Request request);

ui::FormDecl operacioForm();

}  // namespace fin::ledger
