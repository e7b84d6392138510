// SPDX-License-Identifier: GPL-3.0-or-later
// Folder masterdata/: the catalogues and the bank accounts, with their lists
// and forms. It may include data/, ui/, charts/ and reports/ (its lists
// print).
//
// Income and expense categories: the lists edited in place, with their
// "Suma:" totals, and the forms that the operation form and the first-run
// wizard use to add them.
#pragma once

#include "data/access/context.h"
#include "ui/list_window.h"
#include "ui/record_form.h"

namespace fin::masterdata {

ui::Response UpdateCateIngr(Context& context, ui::Request request);
ui::Response UpdateCateEgre(Context& context, ui::Request request);
ui::Response BrowseCateIngr(Context& context, ui::Request request = ui::Request::None);
ui::Response BrowseCateEgre(Context& context, ui::Request request = ui::Request::None);

ui::FormDecl cateIngrForm();
ui::FormDecl cateEgreForm();
ui::ListDecl cateIngrList();
ui::ListDecl cateEgreList();

}  // namespace fin::masterdata
