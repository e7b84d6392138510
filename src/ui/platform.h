// SPDX-License-Identifier: GPL-3.0-or-later
// The platform pieces the windows use, each behind a small interface with a
// Qt implementation and a test double: the calendar dialog, opening a web
// address in the user's browser, the printers and their dialog, the save-as
// and open dialogs, and the choice of one item of a list. Tests install their doubles with setPlatform(); the program
// uses the Qt ones.
#pragma once

#include <QPageSize>
#include <QString>
#include <QStringList>
#include <optional>

#include "data/codecs/date.h"

class QPrinter;
class QWidget;

namespace fin::ui {

class DatePicker {
 public:
  virtual ~DatePicker() = default;
  // Shows the calendar titled "Elija una fecha" on `initial` (today when it
  // is no date); the date picked, or nullopt when the user cancelled.
  virtual std::optional<Date> pick(QWidget* parent, Date initial) = 0;
};

class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // Opens the address in the user's browser without waiting; false when it could not be started.
  virtual bool open(const QString& url) = 0;
};

class PrintChooser {
 public:
  virtual ~PrintChooser() = default;
  // Shows the system's print dialog for `printer` (titled `title`, asking for
  // a range of pages when `askPages`); false when the user cancelled.
  virtual bool choose(QWidget* parent, QPrinter& printer, const QString& title, bool askPages) = 0;
  // The paper of the system's default printer; nullopt when there is no
  // default printer or it names no paper.
  virtual std::optional<QPageSize> defaultPaper() = 0;
};

class SaveChooser {
 public:
  virtual ~SaveChooser() = default;
  // Asks where to save a file (a file dialog opened on `proposed`, a path
  // whose folder and name the user may change, offering the file types of
  // `filter`, "Documentos PDF (*.pdf);;Archivos CSV (*.csv)"); nullopt when
  // the user cancelled. A name typed without an extension, or with the
  // extension of another type offered, gets the one of the type chosen, so
  // the caller tells the type by the path.
  virtual std::optional<QString> chooseSavePath(QWidget* parent, const QString& title, const QString& filter,
                                                const QString& proposed) = 0;
};

class OpenChooser {
 public:
  virtual ~OpenChooser() = default;
  // Asks which existing file to open (a file dialog showing `filter`);
  // nullopt when the user cancelled.
  virtual std::optional<QString> chooseOpenPath(QWidget* parent, const QString& title, const QString& filter) = 0;
};

class ItemChooser {
 public:
  virtual ~ItemChooser() = default;
  // Asks the user to pick one of `items` (a list box titled `title` with
  // `label` above it, `current` selected); the index picked, or nullopt when
  // the user cancelled.
  virtual std::optional<int> chooseItem(QWidget* parent, const QString& title, const QString& label,
                                        const QStringList& items, int current) = 0;
};

struct Platform {
  DatePicker* datePicker = nullptr;
  UrlOpener* urlOpener = nullptr;
  PrintChooser* printChooser = nullptr;
  SaveChooser* saveChooser = nullptr;
  OpenChooser* openChooser = nullptr;
  ItemChooser* itemChooser = nullptr;
};

// The services in use (the Qt ones unless a test installed others).
Platform& platform();
// Installs services; a null member keeps the one in use.
void setPlatform(const Platform& services);

// Today's date on this machine.
Date today();

// The user's documents folder (the home folder when there is none), where
// saved files are proposed.
QString documentsFolder();

}  // namespace fin::ui
