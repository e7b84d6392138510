// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/number_convention.h"

#include <QSettings>

namespace fin::ui {

NumberSeparators separatorsOf(const QLocale& locale) {
  return locale.decimalPoint() == QStringLiteral(",") ? kCommaDecimals : kPointDecimals;
}

NumberSeparators chosenSeparators(QSettings& settings, const QLocale& system) {
  const QString chosen = settings.value("Formato/Decimales", "sistema").toString().trimmed().toLower();
  if (chosen == "punto") return kPointDecimals;
  if (chosen == "coma") return kCommaDecimals;
  return separatorsOf(system);  // "sistema", or a value the program does not know
}

void useNumberConvention(QSettings& settings) { setNumberSeparators(chosenSeparators(settings)); }

// Only the digits and separators of these locales are used. Spain's own data
// leave a four-digit number ungrouped (1234,56), which the program's
// pictures group (1.234,56); Germany's group as the pictures do.
QLocale numberLocale() {
  return numberSeparators() == kCommaDecimals ? QLocale(QLocale::German, QLocale::Germany)
                                              : QLocale(QLocale::Spanish, QLocale::Mexico);
}

}  // namespace fin::ui
