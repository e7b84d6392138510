// The one routine that draws a report's page: the preview, the printer and
// the PDF all call it, each with its own painter.
#pragma once

#include <QFont>
#include <QPainter>

#include "reports/report_document.h"

namespace fin::reports {

// The reports' face: an 8-point sans-serif, sized in thousandths of an inch.
QFont reportFont();

// Draws page `index` of `doc` with its top-left corner at the painter's
// origin, on a device of `dotsPerInch`. The painter's state is restored
// afterwards. REQUIRES: 0 <= index < doc.pageCount().
void paintPage(QPainter& painter, const ReportDocument& doc, int index, double dotsPerInch);

}  // namespace fin::reports
