// SPDX-License-Identifier: GPL-3.0-or-later
// The calendar and save-as dialogs of the platform layer.
#include "ui/platform.h"

#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>

#include "support/modal.h"
#include "support/qt_print.h"
#include "support/temp_dir.h"

namespace fin::ui {
namespace {

TEST(Calendar, IsTitledElijaUnaFechaAndReturnsThePickedDate) {
  QString title;
  QDate shown;
  test::whenModal([&](QWidget* w) {
    title = w->windowTitle();
    auto* calendar = w->findChild<QCalendarWidget*>();
    shown = calendar->selectedDate();
    calendar->setSelectedDate(QDate(2026, 7, 4));
    for (auto* b : w->findChildren<QPushButton*>())
      if (b->text() == "&Aceptar") b->click();
  });
  auto picked = platform().datePicker->pick(nullptr, *Date::fromYmd(2026, 3, 1));
  EXPECT_EQ(title, "Elija una fecha");
  EXPECT_EQ(shown, QDate(2026, 3, 1));
  EXPECT_EQ(picked, Date::fromYmd(2026, 7, 4));

  test::whenModal([&](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
  EXPECT_EQ(platform().datePicker->pick(nullptr, Date()), std::nullopt) << "cancelled: no date";
}

// The type chosen in the dialog names the extension the caller reads.
TEST(SaveDialog, TheTypeChosenGivesTheNameItsExtension) {
  const QString types = "Documentos PDF (*.pdf);;Archivos CSV (*.csv)";
  struct Case {
    const char* typed;
    const char* type;
    const char* saved;
  } cases[] = {
      {"reporte", "Archivos CSV (*.csv)", "reporte.csv"},
      {"reporte.pdf", "Archivos CSV (*.csv)", "reporte.csv"},  // the name proposed for the other type
      {"reporte.csv", "Documentos PDF (*.pdf)", "reporte.pdf"},
      {"reporte.csv", "Archivos CSV (*.csv)", "reporte.csv"},
      {"notas.txt", "Archivos CSV (*.csv)", "notas.txt"},  // an extension of the user's own stays
  };
  test::TempDir dir;
  const QString folder = QString::fromStdString(dir.path().string());
  for (const Case& c : cases) {
    test::whenModal([&](QWidget* w) {
      auto* dialog = qobject_cast<QFileDialog*>(w);
      ASSERT_NE(dialog, nullptr);
      dialog->selectNameFilter(c.type);
      auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");  // where the user types the name
      ASSERT_NE(name, nullptr);
      name->setText(c.typed);
      QMetaObject::invokeMethod(dialog, "accept");  // as "Guardar" does
    });
    const auto path = platform().saveChooser->chooseSavePath(nullptr, "Salvar como", types, folder + "/x.pdf");
    EXPECT_EQ(path, folder + "/" + c.saved) << c.typed << " as " << c.type;
  }
}

}  // namespace
}  // namespace fin::ui
