// SPDX-License-Identifier: GPL-3.0-or-later
// Debtors (Deudores) and creditors (Acree): the lists with each name's
// charged, paid and outstanding amounts and their three totals, and the
// forms in which names are added (also from the document forms' drop-downs).
// The two pairs are twins; what tells them apart is declared once, in the
// description each pair is built from.
#pragma once

#include "data/access/context.h"
#include "ui/list_window.h"
#include "ui/record_form.h"

namespace fin::masterdata {

ui::Response UpdateDeudores(Context& context, ui::Request request);
ui::Response BrowseDeudores(Context& context, ui::Request request = ui::Request::None);
ui::Response UpdateAcree(Context& context, ui::Request request);
ui::Response BrowseAcree(Context& context, ui::Request request = ui::Request::None);

ui::FormDecl deudoresForm();
ui::ListDecl deudoresList();
ui::FormDecl acreeForm();
ui::ListDecl acreeList();

}  // namespace fin::masterdata
