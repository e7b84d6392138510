// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/report_output.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <iterator>

#include "reports/render.h"
#include "ui/platform.h"

namespace fin::reports {
namespace {

// The PDF's resolution: fine enough that positions in thousandths keep their place.
constexpr int kPdfDotsPerInch = 1200;

Status failure(const QString& spanish) { return Status::error(Code::Failed, spanish.toStdString()); }

// Part of a report is never printed or saved as if it were the whole.
Status incomplete() {
  return failure(QStringLiteral("El reporte está incompleto: solo se imprime o se salva un reporte completo."));
}

QString quotedName(const QString& path) { return QStringLiteral("«%1»").arg(path); }

QPageSize pageSizeOf(const Paper& paper) {
  return QPageSize(QSizeF(paper.width / 1000.0, paper.height / 1000.0), QPageSize::Inch);
}

// Where Letter is the usual paper: the territories of the Unicode locale
// data's list and of the C library's locales, with the Dominican Republic
// and Honduras, whose offices use it as their neighbours do.
bool printsOnLetter(QLocale::Territory t) {
  using T = QLocale::Territory;
  static constexpr T kLetter[] = {T::UnitedStates, T::Canada,     T::Mexico,     T::Belize,
                                  T::Guatemala,    T::ElSalvador, T::Honduras,   T::Nicaragua,
                                  T::CostaRica,    T::Panama,     T::PuertoRico, T::DominicanRepublic,
                                  T::Colombia,     T::Venezuela,  T::Chile,      T::Bolivia,
                                  T::Philippines};
  return std::find(std::begin(kLetter), std::end(kLetter), t) != std::end(kLetter);
}

}  // namespace

Paper paperFor(const std::optional<QPageSize>& printerPaper, const QLocale& locale) {
  if (printerPaper && printerPaper->isValid()) {
    // In millimetres: exact for the sizes defined in them (A4) and in inches alike.
    const QSizeF mm = printerPaper->size(QPageSize::Millimeter);
    auto thousandths = [](double millimetres) { return static_cast<int>(std::lround(millimetres / 25.4 * 1000)); };
    return {.width = thousandths(std::min(mm.width(), mm.height())),
            .height = thousandths(std::max(mm.width(), mm.height()))};
  }
  return printsOnLetter(locale.territory()) ? kLetter : kA4;
}

QLocale paperLocale() {
  for (const char* variable : {"LC_ALL", "LC_PAPER", "LANG"})
    if (const QByteArray name = qgetenv(variable); !name.isEmpty()) return QLocale(QString::fromLocal8Bit(name));
  return QLocale::system();
}

Paper userPaper() { return paperFor(ui::platform().printChooser->defaultPaper(), paperLocale()); }

Status savePdf(const ReportDocument& doc, const QString& path, const PageProgress& progress) {
  if (!doc.complete()) return incomplete();
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    return failure(QStringLiteral("No se pudo crear el archivo %1: %2").arg(quotedName(path), file.errorString()));
  QPdfWriter writer(&file);
  writer.setPageSize(pageSizeOf(doc.paper()));
  writer.setPageMargins(QMarginsF(0, 0, 0, 0));
  writer.setResolution(kPdfDotsPerInch);
  writer.setTitle(qtText(doc.plan().decl().title));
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

void setUpPrinter(QPrinter& printer, const Paper& paper) {
  printer.setPageSize(pageSizeOf(paper));
  printer.setPageOrientation(QPageLayout::Portrait);
  printer.setFullPage(true);
}

Status printPages(const ReportDocument& doc, QPrinter& printer, int first, int last) {
  if (!doc.complete()) return incomplete();
  first = std::max(first, 0);
  last = std::min(last, doc.pageCount() - 1);
  if (first > last) return Status::ok();
  QPainter painter;
  if (!painter.begin(&printer)) return failure(QStringLiteral("No se pudo imprimir el reporte."));
  // Positions are measured from the paper's corner, whatever margins the printer keeps.
  const QRectF sheet = printer.paperRect(QPrinter::DevicePixel);
  const QRectF page = printer.pageRect(QPrinter::DevicePixel);
  painter.translate(sheet.left() - page.left(), sheet.top() - page.top());
  const double dotsPerInch = printer.resolution();
  const double fit = std::min({1.0, sheet.width() / (doc.paper().width / 1000.0 * dotsPerInch),
                               sheet.height() / (doc.paper().height / 1000.0 * dotsPerInch)});
  for (int i = first; i <= last; ++i) {
    if (i > first && !printer.newPage()) {
      painter.end();
      return failure(QStringLiteral("No se pudo imprimir el reporte."));
    }
    paintPage(painter, doc, i, dotsPerInch * fit);
  }
  if (!painter.end()) return failure(QStringLiteral("No se pudo imprimir el reporte."));
  return Status::ok();
}

}  // namespace fin::reports
