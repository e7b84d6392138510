// SPDX-License-Identifier: GPL-3.0-or-later
// The builders of the nine report declarations (listings.cpp and
// operation_reports.cpp); declOf() calls each once and checks the result.
#pragma once

#include "reports/report_decl.h"

namespace fin::reports {

ReportDecl reporteAcreedores();
ReportDecl reporteDeudores();
ReportDecl reporteCuentasBancarias();
ReportDecl reporteCatIngresos();
ReportDecl reporteCatEgresos();
ReportDecl reporteCXC();
ReportDecl reporteCuentaporpagar();
ReportDecl reporteOperaciones();
ReportDecl reporteOperacionesEgresos();

}  // namespace fin::reports
