// SPDX-License-Identifier: GPL-3.0-or-later
// The separators amounts are written with, the user's way: taken once at
// start from the desktop's number convention (LC_NUMERIC, through QLocale),
// unless kovar.INI says otherwise:
//
//   [Formato]
//   Decimales=punto      1,234.56 (the convention of Mexico, the United States, Central America)
//   Decimales=coma       1.234,56 (Spain, Argentina, Colombia, Chile, ...)
//   Decimales=sistema    the desktop's (the default)
//
// Stored values never change: only what is shown and typed does.
#pragma once

#include <QLocale>

#include "ui/picture.h"

class QSettings;

namespace fin::ui {

// The separators of `locale`: a comma for decimals where it writes one, a point otherwise.
NumberSeparators separatorsOf(const QLocale& locale);

// The separators `settings` ask for, with `system` as the desktop's locale.
NumberSeparators chosenSeparators(QSettings& settings, const QLocale& system = QLocale::system());

// Makes them the program's, for every picture made from now on.
void useNumberConvention(QSettings& settings);

// A locale that writes numbers with the program's separators (for Qt's own
// number texts: chart labels and axes).
QLocale numberLocale();

}  // namespace fin::ui
