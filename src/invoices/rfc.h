// SPDX-License-Identifier: GPL-3.0-or-later
// The RFC (Registro Federal de Contribuyentes) as the SAT shapes it:
//   a company: 12 characters — 3 letters (A–Z, Ñ, &), the date YYMMDD, a
//              3-character homoclave;
//   a person:  13 characters — 4 letters, the date, the homoclave.
// The homoclave is two letters or digits and a check character (a digit or
// "A"); the check character's arithmetic is not verified. The date must be a
// real day in 19YY or 20YY (000229 is read as 2000). Upper case only, as the
// SAT writes it; the caller upper-cases what a user typed.
// The generic RFCs are told apart: XAXX010101000 "público en general" and
// XEXX010101000 "extranjero".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fin::invoices {

enum class RfcKind : uint8_t {
  Company,         // persona moral, 12 characters
  Person,          // persona física, 13 characters
  GeneralPublic,   // XAXX010101000, público en general
  Foreigner,       // XEXX010101000, extranjero
};

inline constexpr std::string_view kRfcGeneralPublic = "XAXX010101000";
inline constexpr std::string_view kRfcForeigner = "XEXX010101000";

struct RfcCheck {
  std::optional<RfcKind> kind;  // set when the RFC is well formed
  std::string refusal;          // why not, in Spanish: "el RFC «ABC991332XY1» tiene una fecha que no existe"
  bool ok() const { return kind.has_value(); }
};

[[nodiscard]] RfcCheck checkRfc(std::string_view rfc);

// "persona moral", "persona física", "público en general", "extranjero".
[[nodiscard]] std::string_view rfcKindName(RfcKind kind);

}  // namespace fin::invoices
