// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/platform.h"

#include <QCalendarWidget>
#include <QDate>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QInputDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>

#include "ui/icons.h"

namespace fin::ui {
namespace {

class CalendarDialog : public DatePicker {
 public:
  std::optional<Date> pick(QWidget* parent, Date initial) override {
    QDialog dialog(parent);
    dialog.setObjectName("calendar");
    dialog.setWindowTitle(QString::fromUtf8("Elija una fecha"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* calendar = new QCalendarWidget(&dialog);
    calendar->setObjectName("?CALENDAR:WIDGET");
    calendar->setLocale(QLocale(QLocale::Spanish, QLocale::Mexico));
    calendar->setFirstDayOfWeek(Qt::Monday);
    const Date start = initial.isNull() ? today() : initial;
    calendar->setSelectedDate(QDate(start.year(), start.month(), start.day()));
    layout->addWidget(calendar);
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* ok = buttons->addButton(QString::fromUtf8("&Aceptar"), QDialogButtonBox::AcceptRole);
    ok->setIcon(icon(Icon::Ok));
    QPushButton* cancel = buttons->addButton(QString::fromUtf8("&Cancelar"), QDialogButtonBox::RejectRole);
    cancel->setIcon(icon(Icon::Cancel));
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(calendar, &QCalendarWidget::activated, &dialog, &QDialog::accept);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QDate d = calendar->selectedDate();
    return Date::fromYmd(d.year(), d.month(), d.day());
  }
};

class DesktopBrowser : public UrlOpener {
 public:
  bool open(const QString& url) override { return QDesktopServices::openUrl(QUrl(url)); }
};

class SystemPrintDialog : public PrintChooser {
 public:
  bool choose(QWidget* parent, QPrinter& printer, const QString& title, bool askPages) override {
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(title);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    if (askPages) printer.setPrintRange(QPrinter::PageRange);
    return dialog.exec() == QDialog::Accepted;
  }
  std::optional<QPageSize> defaultPaper() override {
    const QPrinterInfo printer = QPrinterInfo::defaultPrinter();
    if (printer.isNull() || !printer.defaultPageSize().isValid()) return std::nullopt;
    return printer.defaultPageSize();
  }
};

// The extension of each type a filter offers: "Archivos CSV (*.csv)" -> ".csv".
QStringList offeredExtensions(const QString& filter) {
  QStringList extensions;
  for (const QRegularExpressionMatch& m : QRegularExpression(R"(\(\*(\.\w+))").globalMatch(filter))
    extensions << m.captured(1).toLower();
  return extensions;
}

class SaveDialog : public SaveChooser {
 public:
  std::optional<QString> chooseSavePath(QWidget* parent, const QString& title, const QString& filter,
                                        const QString& proposed) override {
    QString chosenType;
    QString path = QFileDialog::getSaveFileName(parent, title, proposed, filter, &chosenType);
    if (path.isEmpty()) return std::nullopt;
    // The type chosen names the extension: a name typed without one, or
    // still with the extension of another type offered, gets the chosen's.
    const QStringList chosen = offeredExtensions(chosenType);
    if (chosen.isEmpty()) return path;
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix.isEmpty())
      path += chosen.front();
    else if (offeredExtensions(filter).contains("." + suffix) && !chosen.contains("." + suffix))
      path = path.left(path.size() - suffix.size() - 1) + chosen.front();
    return path;
  }
};

class OpenDialog : public OpenChooser {
 public:
  std::optional<QString> chooseOpenPath(QWidget* parent, const QString& title, const QString& filter) override {
    const QString path = QFileDialog::getOpenFileName(parent, title, QString(), filter);
    if (path.isEmpty()) return std::nullopt;
    return path;
  }
};

class ListChoice : public ItemChooser {
 public:
  std::optional<int> chooseItem(QWidget* parent, const QString& title, const QString& label, const QStringList& items,
                                int current) override {
    bool ok = false;
    const QString picked = QInputDialog::getItem(parent, title, label, items, current, false, &ok);
    if (!ok) return std::nullopt;
    return static_cast<int>(items.indexOf(picked));
  }
};

Platform& services() {
  static CalendarDialog calendar;
  static DesktopBrowser browser;
  static SystemPrintDialog print;
  static SaveDialog save;
  static OpenDialog open;
  static ListChoice choice;
  static Platform p{&calendar, &browser, &print, &save, &open, &choice};
  return p;
}

}  // namespace

Platform& platform() { return services(); }

void setPlatform(const Platform& s) {
  if (s.datePicker) services().datePicker = s.datePicker;
  if (s.urlOpener) services().urlOpener = s.urlOpener;
  if (s.printChooser) services().printChooser = s.printChooser;
  if (s.saveChooser) services().saveChooser = s.saveChooser;
  if (s.openChooser) services().openChooser = s.openChooser;
  if (s.itemChooser) services().itemChooser = s.itemChooser;
}

QString documentsFolder() {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return folder.isEmpty() || !QDir(folder).exists() ? QDir::homePath() : folder;
}

Date today() {
  const QDate d = QDate::currentDate();
  // The clock's day is a real day, of a year the stored form holds (1 to
  // 65535), so it always converts; a clock that could not be read would give
  // an invalid QDate, and then no date is the truth.
  return Date::fromYmd(d.year(), d.month(), d.day()).value_or(Date());
}

}  // namespace fin::ui
