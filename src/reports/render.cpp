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

// A text field shows what fits in its width, whole characters only.
QString cutToWidth(const QString& text, double width, const QFontMetricsF& metrics) {
  if (metrics.horizontalAdvance(text) <= width) return text;
  QString shown = text;
  while (!shown.isEmpty() && metrics.horizontalAdvance(shown) > width) shown.chop(1);
  return shown;
}

void drawText(QPainter& painter, const DrawnItem& item, const QFontMetricsF& metrics) {
  if (item.text.empty()) return;
  QString text = QString::fromUtf8(item.text.data(), static_cast<qsizetype>(item.text.size()));
  if (item.cut) text = cutToWidth(text, item.width, metrics);
  const QRectF box(item.x, item.y, item.width, item.height);
  painter.drawText(box, alignmentFlags(item.align) | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip, text);
}

}  // namespace

QFont reportFont() {
  QFont font;
  // The layouts were drawn for Arial's widths; Liberation Sans has the same.
  font.setFamilies({"Liberation Sans", "Arial", "Helvetica", "DejaVu Sans"});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(static_cast<int>(kFontPoints * 1000 / 72));  // the painter draws in thousandths of an inch
  return font;
}

void paintPage(QPainter& painter, const ReportDocument& doc, int index, double dotsPerInch) {
  painter.save();
  painter.scale(dotsPerInch / 1000.0, dotsPerInch / 1000.0);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const QFont font = reportFont();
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
