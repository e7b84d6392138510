// SPDX-License-Identifier: GPL-3.0-or-later
// The user's password is kept only as a salted, memory-hard hash (Argon2id,
// libsodium's crypto_pwhash_str): never in a form it can be read back from.
// The comparison rule of the access window holds: letter case counts,
// trailing spaces do not, an empty password is as good as eight spaces.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace fin {

// The most characters a password has (the entries hold eight).
inline constexpr size_t kPasswordChars = 8;

// The text to store for `typed`; nullopt when the library could not make it
// (out of memory), and then nothing must be stored.
std::optional<std::string> hashPassword(std::string_view typed);

// Whether `typed` is the password whose stored text is `stored`. A stored
// text that is no hash of ours matches nothing.
bool passwordMatches(std::string_view stored, std::string_view typed);

}  // namespace fin
