// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the unsigned numbers written inside pictures and list formats
// ("@n-14.2", "160L(2)"). Plain C++, shared by both codecs.
#pragma once

#include <cstddef>
#include <string_view>

namespace fin::ui {

// Reads the decimal digits at `pos`, at most `maxDigits` of them, into `out`
// and moves `pos` past them. False when there is no digit at `pos`.
inline bool readDigits(std::string_view s, size_t& pos, int& out, size_t maxDigits) {
  const size_t start = pos;
  out = 0;
  while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9' && pos - start < maxDigits) out = out * 10 + (s[pos++] - '0');
  return pos > start;
}

}  // namespace fin::ui
