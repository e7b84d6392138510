// SPDX-License-Identifier: GPL-3.0-or-later
// Which separators the program writes amounts with: the desktop's number
// convention, unless kovar.INI's [Formato] Decimales says otherwise.
#include "ui/number_convention.h"

#include <gtest/gtest.h>

#include <QSettings>

#include "support/temp_dir.h"

namespace fin::ui {
namespace {

TEST(NumberConvention, TheDesktopsConventionUnlessTheSettingsSayOtherwise) {
  struct Case {
    const char* locale;
    const char* setting;  // nullptr: none written
    NumberSeparators expected;
  } cases[] = {
      {"es_ES", nullptr, kCommaDecimals},  {"es_AR", nullptr, kCommaDecimals}, {"es_CO", nullptr, kCommaDecimals},
      {"es_MX", nullptr, kPointDecimals},  {"en_US", nullptr, kPointDecimals}, {"C", nullptr, kPointDecimals},
      {"es_ES", "punto", kPointDecimals},  {"es_MX", "coma", kCommaDecimals},  {"es_ES", "sistema", kCommaDecimals},
      {"es_MX", "Coma ", kCommaDecimals},  {"es_ES", "otra cosa", kCommaDecimals},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + (c.setting ? c.setting : "-"));
    test::TempDir dir;
    QSettings settings(QString::fromStdString((dir / "kovar.INI").string()), QSettings::IniFormat);
    if (c.setting) settings.setValue("Formato/Decimales", c.setting);
    EXPECT_EQ(chosenSeparators(settings, QLocale(c.locale)), c.expected);
  }
}

TEST(NumberConvention, QtsOwnNumberTextsFollowTheProgramsSeparators) {
  setNumberSeparators(kCommaDecimals);
  const QString comma = numberLocale().toString(1234567.5, 'f', 2);
  setNumberSeparators(kPointDecimals);
  EXPECT_EQ(comma, "1.234.567,50");
  EXPECT_EQ(numberLocale().toString(1234567.5, 'f', 2), "1,234,567.50");
}

}  // namespace
}  // namespace fin::ui
