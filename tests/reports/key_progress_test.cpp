// SPDX-License-Identifier: GPL-3.0-or-later
// The progress estimate from the key: dates by day count, texts as base-256
// fractions after their shared characters, blanks first, never backwards.
#include <gtest/gtest.h>

#include "data/schema/tables.h"
#include "reports/key_progress.h"

namespace fin::reports {
namespace {

Record dated(std::optional<Date> d) {
  Record r(TableId::cxc);
  if (d) r.setDate(cxc::FECHA, *d);
  return r;
}

Record named(const std::string& name) {
  Record r(TableId::Acree);
  EXPECT_TRUE(r.setText(acr::NOMBRE, name));
  return r;
}

Date day(int y, int m, int d) { return *Date::fromYmd(y, m, d); }

TEST(KeyProgress, DatesCountDaysBetweenTheEnds) {
  KeyProgress p(cxc::FECHA.index, dated(day(2026, 1, 1)), dated(day(2026, 1, 11)));
  EXPECT_EQ(p.percent(dated(day(2026, 1, 1))), 0);
  EXPECT_EQ(p.percent(dated(day(2026, 1, 4))), 30);
  EXPECT_EQ(p.percent(dated(day(2026, 1, 11))), 100);
}

TEST(KeyProgress, BlankDatesComeFirstAndTheFirstDateBecomesTheLowEnd) {
  KeyProgress p(cxc::FECHA.index, dated(std::nullopt), dated(day(2026, 2, 10)));
  EXPECT_EQ(p.percent(dated(std::nullopt)), 0);
  EXPECT_EQ(p.percent(dated(day(2026, 2, 1))), 0);
  EXPECT_EQ(p.percent(dated(day(2026, 2, 4))), 33);
}

TEST(KeyProgress, AWalkThatStopsEarlyReachesAllAtItsBound) {
  KeyProgress p(cxc::FECHA.index, dated(day(2026, 1, 1)), dated(day(2030, 1, 1)));
  p.stopAt(dated(day(2026, 1, 21)));
  EXPECT_EQ(p.percent(dated(day(2026, 1, 11))), 50);
  EXPECT_EQ(p.percent(dated(day(2026, 1, 21))), 100);
}

TEST(KeyProgress, TextsAreFractionsAfterTheirSharedCharactersUnderTheCaseRule) {
  KeyProgress p(acr::NOMBRE.index, named("Banco A"), named("Banco Z"));
  EXPECT_EQ(p.percent(named("banco a")), 0);
  EXPECT_EQ(p.percent(named("Banco M")), 48);  // ('M' - 'A') / ('Z' - 'A') = 12 / 25
  EXPECT_EQ(p.percent(named("BANCO Z")), 100);
}

TEST(KeyProgress, NeverGoesBackNorBeyondItsEnds) {
  KeyProgress p(acr::NOMBRE.index, named("B"), named("D"));
  EXPECT_EQ(p.percent(named("C")), 50);
  EXPECT_EQ(p.percent(named("B")), 50);
  EXPECT_EQ(p.percent(named("ZZZ")), 100);
}

}  // namespace
}  // namespace fin::reports
