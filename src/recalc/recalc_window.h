// SPDX-License-Identifier: GPL-3.0-or-later
// The window "Cálculo de saldos" that every recalculation runs in: a text and
// a progress bar, no buttons. It rebuilds the amounts as soon as it opens, a
// slice at a time so that it keeps drawing, then gives way to the list
// window of the rebuilt table; the procedure returns when that list closes.
// The list opens whether or not the rebuild succeeded (if it failed, the
// user was told and the amounts are as they were).
#pragma once

#include "data/access/context.h"
#include "recalc/recalculation.h"
#include "ui/window_decl.h"

namespace fin::recalc {

ui::WindowDecl recalculationWindow(Recalculation which, ui::Procedure listWindow);

// Runs `which` in its window, then `listWindow`; returns the list's response.
ui::Response recalculate(Context& context, Recalculation which, ui::Procedure listWindow);

// Each table's amounts rebuilt, then its list: the category totals, the
// amounts paid on receivables and payables, the debtors' and creditors' totals.
ui::Response CalcCatIng(Context& context, ui::Request request = ui::Request::None);
ui::Response CalcCatEgr(Context& context, ui::Request request = ui::Request::None);
ui::Response CalcCXC(Context& context, ui::Request request = ui::Request::None);
ui::Response CalcCXP(Context& context, ui::Request request = ui::Request::None);
ui::Response CalcDeudores(Context& context, ui::Request request = ui::Request::None);
ui::Response CalcAcreedores(Context& context, ui::Request request = ui::Request::None);
// The bank accounts' money in and out, then their list, which says once how
// many operations could not be counted; or then their printed listing.
ui::Response CalcCuentas(Context& context, ui::Request request = ui::Request::None);
ui::Response CalcCuentasReporte(Context& context, ui::Request request = ui::Request::None);

ui::WindowDecl calcCatIngWindow();
ui::WindowDecl calcCatEgrWindow();
ui::WindowDecl calcCXCWindow();
ui::WindowDecl calcCXPWindow();
ui::WindowDecl calcDeudoresWindow();
ui::WindowDecl calcAcreedoresWindow();
ui::WindowDecl calcCuentasWindow();

}  // namespace fin::recalc
