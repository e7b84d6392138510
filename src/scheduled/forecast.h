// SPDX-License-Identifier: GPL-3.0-or-later
// The forecast ("Previsión"): an account's balance, or all accounts'
// together, day by day over the coming days, from today's balance, the
// occurrences the templates will post (those due and not yet posted count
// today) and the open receivable and payable documents on their due dates
// (only in the forecast of all accounts: a document names no account). The
// lowest balance and its first day are marked.
//
// Today's balance is what the account's register shows: its incomes in
// less its expenses out (data/rules/account_naming.h), read in one pass over
// the register. No Qt.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/access/context.h"
#include "data/codecs/date.h"
#include "data/status.h"

namespace fin::scheduled {

inline constexpr int kForecastDays = 90;

// One movement foreseen.
struct ForecastItem {
  Date day{};
  std::string description{};  // UTF-8: the template's, or "Cobro FC-12" / "Pago FP-3"
  int64_t amount = 0;         // hundredths, signed: what it adds to the balance
  int64_t balance = 0;        // the balance after it
};

struct Forecast {
  Date from{};                 // today
  Date to{};                   // today + days
  int64_t opening = 0;         // today's balance before what is foreseen
  std::vector<ForecastItem> items{};  // by day, then as the templates and documents come
  std::vector<int64_t> daily{};       // the balance at the end of each day, from `from` to `to`
  Date lowestDay{};            // the first day of the lowest end-of-day balance (today's counts what is due)
  int64_t lowest = 0;
  std::vector<std::string> notes{};   // templates left out, with why (UTF-8)
};

// The forecast of `account` (a CBA:NUMERO in UTF-8), or of every account
// when it is empty, for `days` days after `today`. A template that cannot be
// read or expanded is left out with a note. REQUIRES: `today` not null, days >= 0.
[[nodiscard]] Status makeForecast(Context& context, const std::string& account, Date today, int days,
                                  Forecast& out);

}  // namespace fin::scheduled
