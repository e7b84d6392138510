// SPDX-License-Identifier: GPL-3.0-or-later
// The windows of the printed reports: the progress window "Imprimiendo..."
// while a report's records are read, the preview "Vista previa" from which
// it is printed or saved as PDF, and the two windows that ask for the range
// of dates of the operation reports. Each listing is a procedure of the
// program (ReporteCXC, ...) that runs one report through them.
#pragma once

#include "data/access/context.h"
#include "reports/declarations.h"
#include "reports/report_job.h"
#include "ui/window_decl.h"

namespace fin::reports {

// Runs `report` as a procedure of its own name (one at a time): the progress
// window while its records are read ("Cancelar" abandons it), then the
// preview until the user closes it — or message 25 when it prints nothing.
// Returns completed when the preview was shown.
ui::Response runReport(Context& context, Report report, ReportRange range = {});

ui::Response ReporteAcreedores(Context& context, ui::Request request = ui::Request::None);
ui::Response ReporteDeudores(Context& context, ui::Request request = ui::Request::None);
ui::Response ReporteCuentasBancarias(Context& context, ui::Request request = ui::Request::None);
ui::Response ReporteCatIngresos(Context& context, ui::Request request = ui::Request::None);
ui::Response ReporteCatEgresos(Context& context, ui::Request request = ui::Request::None);
ui::Response ReporteCXC(Context& context, ui::Request request = ui::Request::None);
ui::Response ReporteCuentaporpagar(Context& context, ui::Request request = ui::Request::None);
// The range windows "Reporte de operaciones" and "Reporte de egresos".
ui::Response FiltroReporteOperaciones(Context& context, ui::Request request = ui::Request::None);
ui::Response FiltroReporteEgresos(Context& context, ui::Request request = ui::Request::None);

// The declarations, for the checks that walk every window.
ui::WindowDecl progressWindowDecl();
ui::WindowDecl previewWindowDecl();
ui::WindowDecl filtroOperacionesWindow();
ui::WindowDecl filtroEgresosWindow();

}  // namespace fin::reports
