// SPDX-License-Identifier: GPL-3.0-or-later
// Folder budgets/: the windows of the budgets — the year's plan edited in a
// grid ("Presupuesto"), the budget against the register's operations with
// its chart ("Presupuesto contra real") and the balance of every account by
// month ("Evolución del saldo") — over the rules of data/rules/budget.h. It
// may include data/, ui/, charts/ and reports/.
//
// Each window is a declaration on the window frame around a widget of its
// own; the working date's month (or year) is what each shows first.
#pragma once

#include <string>

#include "data/access/context.h"
#include "data/rules/budget.h"
#include "ui/list_window.h"
#include "ui/window_decl.h"

namespace fin::budgets {

// "Presupuesto": the categories by the twelve months of a year, edited in
// place, with row and column totals; "Copiar del año anterior", "Rellenar
// con lo real de AAAA" and "Guardar" (the whole year in one transaction).
ui::Response Presupuesto(Context& context, ui::Request request = ui::Request::None);
ui::WindowDecl presupuestoWindow();

// "Presupuesto contra real": a month, a range of months or the year, per
// category: budget, actual, difference and % used with a bar, rows off
// budget marked, the totals and the result; a chart of the budget and the
// actual month by month, of one category or of all.
ui::Response PresupuestoContraReal(Context& context, ui::Request request = ui::Request::None);
ui::WindowDecl presupuestoContraRealWindow();

// The register's operations that make a line's actual, as the main list
// shows them: those of `category` (UTF-8, letter case aside) dated from
// `first` to `last`, with their sum. "Presupuesto contra real" opens it
// from a row (a double click or "Operaciones").
ui::ListDecl categoryOperationsList(budget::Kind kind, const std::string& category, Date first, Date last);

// "Evolución del saldo": the balance of each bank account and of all of them
// at the end of every month of a range, as a table and a line chart.
ui::Response EvolucionSaldo(Context& context, ui::Request request = ui::Request::None);
ui::WindowDecl evolucionSaldoWindow();

}  // namespace fin::budgets
