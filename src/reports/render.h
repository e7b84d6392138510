// SPDX-License-Identifier: GPL-3.0-or-later
// The one routine that draws a report's page: the preview, the printer and
// the PDF all call it, each with its own painter.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QString>
#include <string_view>

#include "reports/report_document.h"

namespace fin::reports {

// A text of the reports (UTF-8, as declarations and pages keep them) for Qt.
inline QString qtText(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// The reports' face: a sans-serif of `size` thousandths of an inch (the
// painter draws in thousandths of an inch).
QFont reportFont(int size = kFontSize);

// How wide the face of `size` draws `utf8`, from its metrics: the measure
// a report's plan sizes its face by.
double reportTextWidth(std::string_view utf8, int size);

// The characters a text item shows: its text, elided ("…") when it is a
// cut text wider than its box.
QString shownText(const DrawnItem& item, const QFontMetricsF& metrics);

// Draws page `index` of `doc` with its top-left corner at the painter's
// origin, on a device of `dotsPerInch` of paper, in the face the document's
// plan chose; the page takes the document's paper as paper.h says. The
// painter's state is restored afterwards.
// REQUIRES: 0 <= index < doc.pageCount().
void paintPage(QPainter& painter, const ReportDocument& doc, int index, double dotsPerInch);

}  // namespace fin::reports
