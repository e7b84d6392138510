// SPDX-License-Identifier: GPL-3.0-or-later
// The RFC's pattern, its date checked as a real day, and the generic RFCs.
#include "invoices/rfc.h"

#include <gtest/gtest.h>

namespace fin::invoices {
namespace {

TEST(CheckRfc, TellsCompaniesPersonsAndTheGenericRfcs) {
  struct Case {
    const char* rfc;
    RfcKind kind;
  } cases[] = {
      {"MIE150301K2A", RfcKind::Company},
      {"A&B0102039Z1", RfcKind::Company},             // "&" among the letters
      {"\xC3\x91" "AB0102039Z1", RfcKind::Company},    // "Ñ": 12 characters in 13 bytes
      {"GOPJ8002294K9", RfcKind::Person},               // 29 February 1980
      {"MUÑO000229AB1", RfcKind::Person},               // 29 February 2000
      {"XAXX010101000", RfcKind::GeneralPublic},
      {"XEXX010101000", RfcKind::Foreigner},
  };
  for (const Case& c : cases) {
    const RfcCheck check = checkRfc(c.rfc);
    EXPECT_TRUE(check.ok()) << c.rfc << ": " << check.refusal;
    EXPECT_EQ(check.kind, c.kind) << c.rfc;
  }
  EXPECT_EQ(rfcKindName(RfcKind::GeneralPublic), "público en general");
  EXPECT_EQ(rfcKindName(RfcKind::Foreigner), "extranjero");
}

TEST(CheckRfc, RefusesWithTheReason) {
  struct Case {
    const char* rfc;
    const char* refusal;
  } cases[] = {
      {"", "falta el RFC"},
      {"MIE150301K2", "el RFC «MIE150301K2» no tiene 12 caracteres (persona moral) ni 13 (persona física)"},
      {"GOPJ8002294K91", "el RFC «GOPJ8002294K91» no tiene 12 caracteres (persona moral) ni 13 (persona física)"},
      {"mie150301K2A", "el RFC «mie150301K2A» tiene minúsculas"},
      {"M1E150301K2A", "el RFC «M1E150301K2A» debe empezar con 3 letras"},
      {"GOP18002294K9", "el RFC «GOP18002294K9» debe empezar con 4 letras"},
      {"MIE15O301K2A", "el RFC «MIE15O301K2A» no tiene la fecha AAMMDD tras las letras"},
      {"MIE151301K2A", "el RFC «MIE151301K2A» tiene una fecha que no existe"},   // month 13
      {"GOPJ8102294K9", "el RFC «GOPJ8102294K9» tiene una fecha que no existe"},  // 29 February 1981
      {"MIE150431K2A", "el RFC «MIE150431K2A» tiene una fecha que no existe"},   // 31 April
      {"MIE150301K2B", "el RFC «MIE150301K2B» tiene una homoclave que no es válida"},
      {"MIE150301K-1", "el RFC «MIE150301K-1» tiene una homoclave que no es válida"},
      {"XAXX01010100", "el RFC «XAXX01010100» no tiene la fecha AAMMDD tras las letras"},  // 12: read as a company
  };
  for (const Case& c : cases) {
    const RfcCheck check = checkRfc(c.rfc);
    EXPECT_FALSE(check.ok()) << c.rfc;
    EXPECT_EQ(check.refusal, c.refusal);
  }
}

}  // namespace
}  // namespace fin::invoices
