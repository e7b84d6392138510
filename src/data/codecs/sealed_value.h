// SPDX-License-Identifier: GPL-3.0-or-later
// The values of a protected table (configur, Lineas) are kept enciphered
// under a key derived from the table's built-in owner password, so that a
// plain SQLite tool opening the file reads none of them: each value is
// stored as the text of a random nonce and its authenticated ciphertext
// (libsodium's secretbox). A value enciphered under another key, or damaged,
// does not open: it is never taken for an empty one.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace fin {

class Sealer {
 public:
  // `ownerPassword` is the table's built-in password; `table` its disk name,
  // so that two tables never share a key.
  Sealer(std::string_view ownerPassword, std::string_view table);

  // The stored text of `plain` (any bytes).
  std::string seal(std::string_view plain) const;
  // The plain bytes of a stored text; nullopt when it does not open.
  std::optional<std::string> open(std::string_view sealed) const;

 private:
  std::array<unsigned char, 32> key_{};
};

}  // namespace fin
