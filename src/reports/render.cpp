// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/render.h"

#include <QFontMetricsF>
#include <QPen>
#include <QString>

namespace fin::reports {
namespace {

// Lines and box edges: about half a point.
constexpr int kLineWidth = 8;

int alignmentFlags(Align a) {
  switch (a) {
    case Align::Right: return Qt::AlignRight;
    case Align::Center: return Qt::AlignHCenter;
    case Align::Left: break;
  }
  return Qt::AlignLeft;
}

void drawText(QPainter& painter, const DrawnItem& item, const QFontMetricsF& metrics) {
  if (item.text.empty()) return;
  const QRectF box(item.x, item.y, item.width, item.height);
  painter.drawText(box, alignmentFlags(item.align) | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip,
                   shownText(item, metrics));
}

}  // namespace

QFont reportFont(int size) {
  QFont font;
  // The layouts were drawn for Arial's widths; Liberation Sans has the same.
  font.setFamilies({"Liberation Sans", "Arial", "Helvetica", "DejaVu Sans"});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(size);
  return font;
}

double reportTextWidth(std::string_view utf8, int size) {
  const QFontMetricsF metrics(reportFont(size));
  return metrics.horizontalAdvance(qtText(utf8));
}

QString shownText(const DrawnItem& item, const QFontMetricsF& metrics) {
  const QString text = qtText(item.text);
  if (!item.cut || metrics.horizontalAdvance(text) <= item.width) return text;
  return metrics.elidedText(text, Qt::ElideRight, item.width);
}

void paintPage(QPainter& painter, const ReportDocument& doc, int index, double dotsPerInch) {
  painter.save();
  const double scale = dotsPerInch / 1000.0 * doc.paper().scale();
  painter.scale(scale, scale);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const QFont font = reportFont(doc.plan().fontSize());
  painter.setFont(font);
  painter.setPen(QPen(Qt::black, kLineWidth));
  painter.setBrush(Qt::NoBrush);
  const QFontMetricsF metrics(font);
  for (const DrawnItem& item : doc.items(index)) {
    switch (item.kind) {
      case DrawnItem::Kind::Text: drawText(painter, item, metrics); break;
      case DrawnItem::Kind::Box: painter.drawRect(QRectF(item.x, item.y, item.width, item.height)); break;
      case DrawnItem::Kind::Line:
        painter.drawLine(QPointF(item.x, item.y), QPointF(item.x + item.width, item.y + item.height));
        break;
    }
  }
  painter.restore();
}

}  // namespace fin::reports
