// SPDX-License-Identifier: GPL-3.0-or-later
// The forecast of the balances: today's balance, then the templates'
// occurrences (a transfer moves money between the two accounts and nothing
// in their sum; one already due counts today) and, for all accounts, the
// open documents on their due dates; the lowest point and its first day.
#include <gtest/gtest.h>

#include "scheduled/forecast.h"
#include "scheduled_fixture.h"

namespace fin {
namespace {

using test::addTemplate;
using test::ymd;

class Forecasting : public test::ScheduledBooks {
 protected:
  void SetUp() override {
    test::addMovement(ctx, {.date = ymd(2026, 11, 2), .income = true, .amount = 2000000, .account = "1111-CHEQUES",
                            .category = "Sueldo"});
    addTemplate(ctx, {.description = "Renta", .amount = 850000, .category = "Renta",
                      .rule = "FREQ=MONTHLY;BYMONTHDAY=1", .start = ymd(2027, 1, 1)});
    addTemplate(ctx, {.description = "Ahorro", .kind = "TRASPASO", .amount = 5000, .toAccount = "2222-AHORRO",
                      .rule = "FREQ=MONTHLY;BYMONTHDAY=5", .start = ymd(2026, 12, 1)});
  }
  scheduled::Forecast forecast(const std::string& account) {
    scheduled::Forecast f;
    EXPECT_TRUE(scheduled::makeForecast(ctx, account, ymd(2026, 12, 14), scheduled::kForecastDays, f));
    return f;
  }
};

TEST_F(Forecasting, AnAccountFollowsItsTemplatesDayByDay) {
  const scheduled::Forecast f = forecast("1111-CHEQUES");
  EXPECT_EQ(f.opening, 2000000);
  ASSERT_EQ(f.daily.size(), 91u) << "today and the 90 days after";
  // The transfer of 5 December was never posted: it counts today.
  ASSERT_FALSE(f.items.empty());
  EXPECT_EQ(f.items.front().day, ymd(2026, 12, 14));
  EXPECT_EQ(f.items.front().amount, -5000);
  EXPECT_EQ(f.daily.front(), 1995000);
  // Rent on 1 January, February and March; the transfer on the 5th of each.
  int rents = 0, transfers = 0;
  for (const auto& item : f.items) (item.description == "Renta" ? rents : transfers) += 1;
  EXPECT_EQ(rents, 3);
  EXPECT_EQ(transfers, 4);
  EXPECT_EQ(f.daily.back(), 2000000 - 3 * 850000 - 4 * 5000);
  EXPECT_EQ(f.lowest, f.daily.back());
  EXPECT_EQ(f.lowestDay, ymd(2027, 3, 5)) << "the first day of the lowest balance";
}

TEST_F(Forecasting, AllAccountsTogetherSeeNoTransferButTheOpenDocuments) {
  {
    TablesInUse open(ctx, {TableId::cxc});
    FileAccess& f = ctx.file(TableId::cxc);
    f.buffer().clear();
    ASSERT_TRUE(f.buffer().setText(cxc::REFERENCIA, "FC-1"));
    f.buffer().setDate(cxc::VENCIMIENTO, ymd(2027, 1, 10));
    ASSERT_TRUE(f.buffer().setDecimal(cxc::IMPORTE, 300000));
    ASSERT_TRUE(f.buffer().setDecimal(cxc::ABONOS, 100000));
    ASSERT_TRUE(f.insert());
  }
  const scheduled::Forecast f = forecast("");
  EXPECT_EQ(f.opening, 2000000);
  EXPECT_EQ(f.daily.back(), 2000000 - 3 * 850000 + 200000) << "transfers net to nothing; the document's open part";
  bool document = false;
  for (const auto& item : f.items) document |= item.description == "Cobro FC-1" && item.day == ymd(2027, 1, 10);
  EXPECT_TRUE(document);

  scheduled::Forecast none;
  const Status s = scheduled::makeForecast(ctx, "9999", ymd(2026, 12, 14), 90, none);
  EXPECT_EQ(s.code(), Code::Invalid) << "an account that does not exist is refused";
}

}  // namespace
}  // namespace fin
