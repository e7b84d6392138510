// SPDX-License-Identifier: GPL-3.0-or-later
#include "invoices/cfdi_decimal.h"

#include <limits>

namespace fin::invoices {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string quoted(std::string_view text) { return "«" + std::string(text) + "»"; }

__int128 powerOfTen(int exponent) {
  __int128 power = 1;
  for (int i = 0; i < exponent; ++i) power *= 10;
  return power;
}

DecimalReading refused(std::string reason) { return {.value = std::nullopt, .refusal = std::move(reason)}; }

}  // namespace

int64_t centsOf(__int128 units, int scale) {
  if (scale <= 2) return static_cast<int64_t>(units * powerOfTen(2 - scale));
  const __int128 divisor = powerOfTen(scale - 2);
  __int128 quotient = units / divisor;
  const __int128 remainder = units % divisor;
  const __int128 magnitude = remainder < 0 ? -remainder : remainder;
  if (2 * magnitude >= divisor) quotient += units < 0 ? -1 : 1;
  return static_cast<int64_t>(quotient);
}

DecimalReading readCfdiDecimal(std::string_view text, int maxDecimals) {
  if (text.empty()) return refused("falta el número");
  const size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view decimals = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  const bool digitsOnly = [&] {
    for (char c : whole) if (!isDigit(c)) return false;
    for (char c : decimals) if (!isDigit(c)) return false;
    return true;
  }();
  if (!digitsOnly || whole.empty() || (point != std::string_view::npos && decimals.empty()))
    return refused(quoted(text) + " no es un número");
  if (decimals.size() > static_cast<size_t>(maxDecimals))
    return refused(quoted(text) + " tiene más de " + std::to_string(maxDecimals) + " decimales");

  const std::string_view significantWhole = whole.substr(std::min(whole.find_first_not_of('0'), whole.size()));
  const size_t lastNonZero = decimals.find_last_not_of('0');
  const std::string_view significantDecimals =
      lastNonZero == std::string_view::npos ? std::string_view() : decimals.substr(0, lastNonZero + 1);
  if (significantWhole.size() + significantDecimals.size() > static_cast<size_t>(kMaxSignificantDigits))
    return refused(quoted(text) + " tiene más de " + std::to_string(kMaxSignificantDigits) + " cifras");

  CfdiDecimal value{.text = std::string(text), .scale = static_cast<int>(significantDecimals.size())};
  for (char c : significantWhole) value.units = value.units * 10 + (c - '0');
  for (char c : significantDecimals) value.units = value.units * 10 + (c - '0');
  value.cents = centsOf(value.units, value.scale);
  value.rounded = value.scale > 2;
  return {.value = std::move(value), .refusal = {}};
}

MxnAmount convertToMxn(const CfdiDecimal& amount, std::string_view currency, const CfdiDecimal& rate) {
  MxnAmount out{.cents = 0, .rounded = false, .currency = std::string(currency), .original = amount, .rate = rate,
                .refusal = {}};
  // Both factors are below 10^18, so the product (below 10^36) fits 128 bits.
  const __int128 product = static_cast<__int128>(amount.units) * rate.units;
  const int scale = amount.scale + rate.scale;
  const __int128 limit = static_cast<__int128>(std::numeric_limits<int64_t>::max());
  const __int128 wholeHundredths = scale <= 2 ? product * powerOfTen(2 - scale) : product / powerOfTen(scale - 2);
  if (wholeHundredths >= limit) {
    out.refusal = "el importe " + amount.text + " " + out.currency + " al tipo de cambio " + rate.text +
                  " no cabe en un importe en pesos";
    return out;
  }
  out.cents = centsOf(product, scale);
  out.rounded = scale > 2 && product % powerOfTen(scale - 2) != 0;
  return out;
}

}  // namespace fin::invoices
