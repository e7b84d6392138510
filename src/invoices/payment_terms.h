// SPDX-License-Identifier: GPL-3.0-or-later
// The days of credit a CFDI's CondicionesDePago grants, when its free text
// says them clearly. Read without case or accents, word by word:
//   - one number of days (0 to 365) beside a word of days or credit — "días",
//     "dias", "d", "days", "net", "neto", "crédito", "plazo" — or alone:
//     "30 días", "Crédito 45 dias", "Net 30", "NETO 60 D", "30";
//   - cash, with no number: "CONTADO", "De contado", "Pago inmediato" → 0.
// Anything else gives no days, and the caller falls back to the invoice's
// date: several numbers ("30/60/90 días", "50% anticipo, 50% a 30 días"),
// business days ("30 días hábiles"), months or weeks, a number beyond 365,
// cash together with a number, a text without a number or cash.
#pragma once

#include <optional>
#include <string_view>

#include "data/codecs/date.h"

namespace fin::invoices {

inline constexpr int kMaxCreditDays = 365;

[[nodiscard]] std::optional<int> creditDays(std::string_view paymentTerms);

// The day the invoice falls due: `issued` plus creditDays(paymentTerms), or
// `issued` itself when the terms say no clear number of days.
// REQUIRES: `issued` is not null.
[[nodiscard]] Date dueDate(Date issued, std::string_view paymentTerms);

}  // namespace fin::invoices
