// SPDX-License-Identifier: GPL-3.0-or-later
#include "invoices/rfc.h"

#include <vector>

#include "data/codecs/date.h"

namespace fin::invoices {
namespace {

constexpr std::string_view kEnye = "\xC3\x91";  // "Ñ" in UTF-8

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isLower(char c) { return (c >= 'a' && c <= 'z'); }

// The RFC cut into characters (Ñ is two bytes of UTF-8 but one character).
std::vector<std::string_view> charactersOf(std::string_view rfc) {
  std::vector<std::string_view> characters;
  for (size_t pos = 0; pos < rfc.size();) {
    const size_t width = rfc.substr(pos, 2) == kEnye ? 2 : 1;
    characters.push_back(rfc.substr(pos, width));
    pos += width;
  }
  return characters;
}

bool isRfcLetter(std::string_view character) {
  return character == kEnye || character == "&" || (character.size() == 1 && isUpper(character[0]));
}

bool isDigitCharacter(std::string_view character) { return character.size() == 1 && isDigit(character[0]); }

bool isHomoclaveCharacter(std::string_view character) {
  return character.size() == 1 && (isUpper(character[0]) || isDigit(character[0]));
}

int twoDigits(std::string_view a, std::string_view b) { return (a[0] - '0') * 10 + (b[0] - '0'); }

// YYMMDD names a real day in 19YY or in 20YY.
bool isRealDate(int yy, int mm, int dd) {
  return Date::fromYmd(1900 + yy, mm, dd).has_value() || Date::fromYmd(2000 + yy, mm, dd).has_value();
}

RfcCheck refused(std::string_view rfc, std::string_view why) {
  return {.kind = std::nullopt, .refusal = "el RFC «" + std::string(rfc) + "» " + std::string(why)};
}

}  // namespace

RfcCheck checkRfc(std::string_view rfc) {
  if (rfc.empty()) return {.kind = std::nullopt, .refusal = "falta el RFC"};
  if (rfc == kRfcGeneralPublic) return {.kind = RfcKind::GeneralPublic, .refusal = {}};
  if (rfc == kRfcForeigner) return {.kind = RfcKind::Foreigner, .refusal = {}};
  for (char c : rfc)
    if (isLower(c)) return refused(rfc, "tiene minúsculas");
  const std::vector<std::string_view> characters = charactersOf(rfc);
  const size_t letters = characters.size() == 12 ? 3 : characters.size() == 13 ? 4 : 0;
  if (letters == 0) return refused(rfc, "no tiene 12 caracteres (persona moral) ni 13 (persona física)");
  for (size_t i = 0; i < letters; ++i)
    if (!isRfcLetter(characters[i]))
      return refused(rfc, "debe empezar con " + std::to_string(letters) + " letras");
  for (size_t i = letters; i < letters + 6; ++i)
    if (!isDigitCharacter(characters[i])) return refused(rfc, "no tiene la fecha AAMMDD tras las letras");
  const auto digit = [&](size_t i) { return characters[letters + i]; };
  if (!isRealDate(twoDigits(digit(0), digit(1)), twoDigits(digit(2), digit(3)), twoDigits(digit(4), digit(5))))
    return refused(rfc, "tiene una fecha que no existe");
  const size_t homoclave = letters + 6;
  if (!isHomoclaveCharacter(characters[homoclave]) || !isHomoclaveCharacter(characters[homoclave + 1]) ||
      !(isDigitCharacter(characters[homoclave + 2]) || characters[homoclave + 2] == "A"))
    return refused(rfc, "tiene una homoclave que no es válida");
  return {.kind = letters == 3 ? RfcKind::Company : RfcKind::Person, .refusal = {}};
}

std::string_view rfcKindName(RfcKind kind) {
  switch (kind) {
    case RfcKind::Company: return "persona moral";
    case RfcKind::Person: return "persona física";
    case RfcKind::GeneralPublic: return "público en general";
    case RfcKind::Foreigner: return "extranjero";
  }
  return {};
}

}  // namespace fin::invoices
