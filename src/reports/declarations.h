// SPDX-License-Identifier: GPL-3.0-or-later
// The nine printed reports of the program, as declarations the engine runs.
#pragma once

#include <array>
#include <cstdint>

#include "reports/report_decl.h"

namespace fin::reports {

enum class Report : uint8_t {
  ReporteAcreedores,
  ReporteDeudores,
  ReporteCuentasBancarias,
  ReporteCatIngresos,
  ReporteCatEgresos,
  ReporteCXC,
  ReporteCuentaporpagar,
  ReporteOperaciones,         // takes a range of dates
  ReporteOperacionesEgresos,  // takes a range of dates
};

inline constexpr std::array<Report, 9> kAllReports{
    Report::ReporteAcreedores, Report::ReporteDeudores,   Report::ReporteCuentasBancarias,
    Report::ReporteCatIngresos, Report::ReporteCatEgresos, Report::ReporteCXC,
    Report::ReporteCuentaporpagar, Report::ReporteOperaciones, Report::ReporteOperacionesEgresos};

// The report's declaration, built and checked at the first call (a faulty
// one ends the program there); valid for the whole run.
const ReportDecl& declOf(Report report);

}  // namespace fin::reports
