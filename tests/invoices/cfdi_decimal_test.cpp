// SPDX-License-Identifier: GPL-3.0-or-later
// CFDI numbers read exactly, rounded to hundredths only beyond two
// significant decimals, and converted to pesos at an exact rate.
#include "invoices/cfdi_decimal.h"

#include <gtest/gtest.h>

namespace fin::invoices {
namespace {

CfdiDecimal number(const char* text, int maxDecimals = kAmountDecimals) {
  DecimalReading reading = readCfdiDecimal(text, maxDecimals);
  EXPECT_TRUE(reading.value) << text << ": " << reading.refusal;
  return reading.value.value_or(CfdiDecimal{});
}

TEST(ReadCfdiDecimal, ReadsExactlyAndRoundsOnlyBeyondTwoSignificantDecimals) {
  struct Case {
    const char* text;
    int64_t units;
    int scale;
    int64_t cents;
    bool rounded;
  } cases[] = {
      {"0", 0, 0, 0, false},
      {"1160", 1160, 0, 116000, false},
      {"1160.5", 11605, 1, 116050, false},
      {"1160.50", 11605, 1, 116050, false},
      {"1160.500000", 11605, 1, 116050, false},  // six decimals, two significant: exact
      {"0001160.00", 1160, 0, 116000, false},
      {"1160.123456", 1160123456, 6, 116012, true},
      {"1160.125", 1160125, 3, 116013, true},    // half away from zero
      {"1160.124999", 1160124999, 6, 116012, true},
      {"0.005", 5, 3, 1, true},
      {"0.004999", 4999, 6, 0, true},
      {"999999999999.999999", 999999999999999999, 6, 100000000000000, true},
      {"9999999999999999.99", 999999999999999999, 2, 999999999999999999, false},
  };
  for (const Case& c : cases) {
    const CfdiDecimal value = number(c.text);
    EXPECT_EQ(value.text, c.text);
    EXPECT_EQ(value.units, c.units) << c.text;
    EXPECT_EQ(value.scale, c.scale) << c.text;
    EXPECT_EQ(value.cents, c.cents) << c.text;
    EXPECT_EQ(value.rounded, c.rounded) << c.text;
  }
  const CfdiDecimal equivalence = number("0.0487804878", kEquivalenceDecimals);
  EXPECT_EQ(equivalence.units, 487804878);
  EXPECT_EQ(equivalence.scale, 10);
}

TEST(ReadCfdiDecimal, RefusesWhatIsNotAPlainCfdiNumber) {
  struct Case {
    const char* text;
    int maxDecimals;
    const char* refusal;
  } cases[] = {
      {"", 6, "falta el número"},
      {"1,160.00", 6, "«1,160.00» no es un número"},
      {"-1", 6, "«-1» no es un número"},
      {"+1", 6, "«+1» no es un número"},
      {" 1", 6, "« 1» no es un número"},
      {"1.", 6, "«1.» no es un número"},
      {".5", 6, "«.5» no es un número"},
      {"1.2.3", 6, "«1.2.3» no es un número"},
      {"1e3", 6, "«1e3» no es un número"},
      {"1.1234567", 6, "«1.1234567» tiene más de 6 decimales"},
      {"1.12345678901", 10, "«1.12345678901» tiene más de 10 decimales"},
      {"1000000000000000000", 6, "«1000000000000000000» tiene más de 18 cifras"},
      {"99999999999999.123456", 6, "«99999999999999.123456» tiene más de 18 cifras"},
  };
  for (const Case& c : cases) {
    const DecimalReading reading = readCfdiDecimal(c.text, c.maxDecimals);
    EXPECT_FALSE(reading.value) << c.text;
    EXPECT_EQ(reading.refusal, c.refusal);
  }
}

TEST(ConvertToMxn, MultipliesTheExactValuesAndRoundsOnce) {
  struct Case {
    const char* amount;
    const char* rate;
    int64_t cents;
    bool rounded;
  } cases[] = {
      {"100.00", "20.50", 205000, false},
      {"2320.00", "17.123456", 3972642, true},    // 39726.41792
      {"0.005", "1", 1, true},                    // the amount's own rounding is not repeated
      {"10.004", "10.5", 10504, true},             // 105.042; the rounded 10.00 × 10.5 would give 105.00
      {"1.00", "0.125", 13, true},                 // 0.125, half away from zero
      {"1.00", "0.124999", 12, true},
      {"3", "18", 5400, false},
  };
  for (const Case& c : cases) {
    const MxnAmount pesos = convertToMxn(number(c.amount), "USD", number(c.rate));
    EXPECT_TRUE(pesos.refusal.empty()) << pesos.refusal;
    EXPECT_EQ(pesos.cents, c.cents) << c.amount << " × " << c.rate;
    EXPECT_EQ(pesos.rounded, c.rounded) << c.amount << " × " << c.rate;
    EXPECT_EQ(pesos.currency, "USD");
    EXPECT_EQ(pesos.original.text, c.amount);
    EXPECT_EQ(pesos.rate.text, c.rate);
  }
}

TEST(ConvertToMxn, RefusesAProductBeyondWhatHundredthsHold) {
  const MxnAmount pesos = convertToMxn(number("999999999999.99"), "USD", number("99999999.99"));
  EXPECT_EQ(pesos.cents, 0);
  EXPECT_EQ(pesos.refusal, "el importe 999999999999.99 USD al tipo de cambio 99999999.99 no cabe en un importe en pesos");
}

}  // namespace
}  // namespace fin::invoices
