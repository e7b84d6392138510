// SPDX-License-Identifier: GPL-3.0-or-later
// The days of credit a CFDI's payment terms grant, when they say so clearly.
#include "invoices/payment_terms.h"

#include <gtest/gtest.h>

namespace fin::invoices {
namespace {

TEST(CreditDays, ReadsTheTermsThatSayOneNumberOfDays) {
  struct Case {
    const char* terms;
    std::optional<int> days;
  } cases[] = {
      {"30 días", 30},
      {"Crédito 45 dias", 45},
      {"CRÉDITO 45 DÍAS", 45},
      {"CONTADO", 0},
      {"De contado", 0},
      {"Pago inmediato", 0},
      {"Net 30", 30},
      {"NETO 60 D", 60},
      {"15d", 15},
      {"30", 30},
      {"Plazo: 90 días naturales", 90},
      {"0 días", 0},
      {"365 días", 365},
      // Not clear: the caller falls back to the invoice's date.
      {"", std::nullopt},
      {"Crédito", std::nullopt},
      {"Según contrato", std::nullopt},
      {"30/60/90 días", std::nullopt},
      {"50% anticipo, 50% a 30 días", std::nullopt},
      {"30 días hábiles", std::nullopt},
      {"2 meses", std::nullopt},
      {"3 semanas", std::nullopt},
      {"400 días", std::nullopt},
      {"1000000000000 días", std::nullopt},
      {"Contado 30 días", std::nullopt},
      {"Pago en parcialidades", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(creditDays(c.terms), c.days) << c.terms;
}

TEST(DueDate, AddsTheDaysOrKeepsTheDate) {
  const Date issued = Date::fromYmd(2026, 12, 15).value();
  EXPECT_EQ(dueDate(issued, "Crédito 30 días"), Date::fromYmd(2027, 1, 14).value());
  EXPECT_EQ(dueDate(issued, "Según contrato"), issued);
  EXPECT_EQ(dueDate(Date::fromYmd(2028, 2, 1).value(), "28 días"), Date::fromYmd(2028, 2, 29).value());
}

}  // namespace
}  // namespace fin::invoices
