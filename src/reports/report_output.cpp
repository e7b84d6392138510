#include "reports/report_output.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <algorithm>

#include "reports/render.h"

namespace fin::reports {
namespace {

// The PDF's resolution: fine enough that positions in thousandths keep their place.
constexpr int kPdfDotsPerInch = 1200;

Status failure(const QString& spanish) { return Status::error(Code::Failed, spanish.toStdString()); }

QString quotedName(const QString& path) { return QStringLiteral("«%1»").arg(path); }

}  // namespace

Status savePdf(const ReportDocument& doc, const QString& path, const PageProgress& progress) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    return failure(QStringLiteral("No se pudo crear el archivo %1: %2").arg(quotedName(path), file.errorString()));
  QPdfWriter writer(&file);
  writer.setPageSize(QPageSize(QPageSize::Letter));
  writer.setPageMargins(QMarginsF(0, 0, 0, 0));
  writer.setResolution(kPdfDotsPerInch);
  writer.setTitle(QString::fromUtf8(doc.plan().decl().procedure.data(),
                                    static_cast<qsizetype>(doc.plan().decl().procedure.size())));
  writer.setCreator(QStringLiteral("Finanzas personales"));
  QPainter painter;
  if (!painter.begin(&writer)) {
    file.cancelWriting();
    return failure(QStringLiteral("No se pudo escribir el archivo %1.").arg(quotedName(path)));
  }
  for (int i = 0; i < doc.pageCount(); ++i) {
    if (i > 0) writer.newPage();
    paintPage(painter, doc, i, kPdfDotsPerInch);
    if (progress && !progress(i + 1)) {
      painter.end();
      file.cancelWriting();
      return Status::error(Code::Cancelled);
    }
  }
  painter.end();
  if (!file.commit())
    return failure(QStringLiteral("No se pudo guardar el archivo %1: %2").arg(quotedName(path), file.errorString()));
  return Status::ok();
}

void setUpPrinter(QPrinter& printer) {
  printer.setPageSize(QPageSize(QPageSize::Letter));
  printer.setPageOrientation(QPageLayout::Portrait);
  printer.setFullPage(true);
}

Status printPages(const ReportDocument& doc, QPrinter& printer, int first, int last) {
  first = std::max(first, 0);
  last = std::min(last, doc.pageCount() - 1);
  if (first > last) return Status::ok();
  QPainter painter;
  if (!painter.begin(&printer)) return failure(QStringLiteral("No se pudo imprimir el reporte."));
  // Positions are measured from the paper's corner, whatever margins the printer keeps.
  const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
  const QRectF page = printer.pageRect(QPrinter::DevicePixel);
  painter.translate(paper.left() - page.left(), paper.top() - page.top());
  for (int i = first; i <= last; ++i) {
    if (i > first && !printer.newPage()) {
      painter.end();
      return failure(QStringLiteral("No se pudo imprimir el reporte."));
    }
    paintPage(painter, doc, i, printer.resolution());
  }
  if (!painter.end()) return failure(QStringLiteral("No se pudo imprimir el reporte."));
  return Status::ok();
}

}  // namespace fin::reports
