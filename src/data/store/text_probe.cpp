// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/store/text_probe.h"

namespace fin {

std::optional<TextProbe> textProbeFor(uint16_t field, std::string_view pattern) {
  TextProbe probe{field, {}};
  size_t start = 0;
  for (size_t i = 0; i <= pattern.size(); ++i) {
    if (i < pattern.size() && pattern[i] != '*' && pattern[i] != '?') continue;
    if (i - start >= kShortestProbeRun) probe.runs.emplace_back(pattern.substr(start, i - start));
    start = i + 1;
  }
  if (probe.runs.empty()) return std::nullopt;
  return probe;
}

}  // namespace fin
