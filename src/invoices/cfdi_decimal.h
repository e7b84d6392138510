// SPDX-License-Identifier: GPL-3.0-or-later
// The numbers of a CFDI: amounts, exchange rates and equivalences as the
// SAT writes them — plain decimal texts with no sign and no grouping, a point
// and up to six decimals (an EquivalenciaDR up to ten).
//
// CFDI allows more decimals than money has. A number with at most two
// significant decimals ("1160", "1160.5", "1160.500000") is read exactly into
// hundredths. One with more ("1160.123456") is rounded to hundredths, half
// away from zero (1160.125 → 1160.13), and `rounded` says so; the exact value
// stays beside it (`units` at `scale` decimals, and the text as written), so
// that sums and conversions work on the exact value and the caller can show
// what was rounded. Nothing is rounded silently.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fin::invoices {

inline constexpr int kAmountDecimals = 6;        // t_Importe, TipoCambio, TipoCambioP
inline constexpr int kEquivalenceDecimals = 10;  // EquivalenciaDR of Pagos 2.0
inline constexpr int kMaxSignificantDigits = 18; // so that `units` fits an int64_t

struct CfdiDecimal {
  std::string text;       // as written
  int64_t units = 0;      // the exact value is units / 10^scale
  int scale = 0;          // significant decimals (trailing zeros dropped): 0..10
  int64_t cents = 0;      // hundredths; rounded half away from zero when `rounded`
  bool rounded = false;   // true when decimals beyond the second were rounded away

  friend bool operator==(const CfdiDecimal&, const CfdiDecimal&) = default;
};

struct DecimalReading {
  std::optional<CfdiDecimal> value;  // set when read
  std::string refusal;               // "«1,160.00» no es un número"; empty when read
};

// Reads a CFDI number: one or more digits, then optionally a point and one
// to `maxDecimals` digits. Refused, with the text named: an empty text, a
// sign, a comma, a space or a letter, more decimals than `maxDecimals`, and
// more than 18 significant digits.
[[nodiscard]] DecimalReading readCfdiDecimal(std::string_view text, int maxDecimals);

// Rounds the exact value units / 10^scale to hundredths, half away from zero.
// REQUIRES: the result fits an int64_t (always so for a value read above).
[[nodiscard]] int64_t centsOf(__int128 units, int scale);

// An amount of a foreign currency in pesos.
struct MxnAmount {
  int64_t cents = 0;      // pesos in hundredths: amount × rate, rounded half away from zero
  bool rounded = false;   // the exact product had decimals beyond the second
  std::string currency;   // the original currency ("USD")
  CfdiDecimal original;   // the original amount, exact
  CfdiDecimal rate;       // the rate used (pesos per unit of `currency`)
  std::string refusal;    // set when the product does not fit; `cents` is then 0
};

// Converts an exact amount at an exact rate: the product of the two exact
// values, rounded once to hundredths of a peso (half away from zero). The
// rounded cents of the amount are never used, so no rounding is repeated.
[[nodiscard]] MxnAmount convertToMxn(const CfdiDecimal& amount, std::string_view currency, const CfdiDecimal& rate);

}  // namespace fin::invoices
