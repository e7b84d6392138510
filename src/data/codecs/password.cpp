// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/codecs/password.h"

#include <sodium.h>

namespace fin {
namespace {

bool ready() {
  static const bool initialised = sodium_init() >= 0;
  return initialised;
}

// Trailing spaces are no part of a password: "abc" and "abc     " are one.
std::string_view significant(std::string_view typed) {
  while (!typed.empty() && typed.back() == ' ') typed.remove_suffix(1);
  return typed;
}

}  // namespace

std::optional<std::string> hashPassword(std::string_view typed) {
  if (!ready()) return std::nullopt;
  const std::string_view password = significant(typed);
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    return std::nullopt;
  return std::string(out);
}

bool passwordMatches(std::string_view stored, std::string_view typed) {
  if (!ready() || stored.empty() || stored.size() >= crypto_pwhash_STRBYTES) return false;
  const std::string hash(stored);  // the library reads a zero-ended text
  const std::string_view password = significant(typed);
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

}  // namespace fin
