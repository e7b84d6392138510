// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/declarations.h"

#include "reports/report_builders.h"

namespace fin::reports {
namespace {

ReportDecl build(Report report) {
  switch (report) {
    case Report::ReporteAcreedores: return reporteAcreedores();
    case Report::ReporteDeudores: return reporteDeudores();
    case Report::ReporteCuentasBancarias: return reporteCuentasBancarias();
    case Report::ReporteCatIngresos: return reporteCatIngresos();
    case Report::ReporteCatEgresos: return reporteCatEgresos();
    case Report::ReporteCXC: return reporteCXC();
    case Report::ReporteCuentaporpagar: return reporteCuentaporpagar();
    case Report::ReporteOperaciones: return reporteOperaciones();
    case Report::ReporteOperacionesEgresos: return reporteOperacionesEgresos();
  }
  return reporteOperacionesEgresos();  // unreachable: the switch names every report
}

}  // namespace

const ReportDecl& declOf(Report report) {
  static const std::array<ReportDecl, kAllReports.size()> decls = [] {
    std::array<ReportDecl, kAllReports.size()> all{};
    for (size_t i = 0; i < kAllReports.size(); ++i) all[i] = requireSound(build(kAllReports[i]));
    return all;
  }();
  return decls[static_cast<size_t>(report)];
}

}  // namespace fin::reports
