// SPDX-License-Identifier: GPL-3.0-or-later
// What a search by a part of a text can ask of an index of texts: the runs
// of at least three literal characters between the pattern's wildcards,
// each of which a matching text holds somewhere. A structure kept beside a
// table that indexes the field (data/kept/text_index.h) answers it with
// candidate records; the caller still matches each one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fin {

struct TextProbe {
  uint16_t field = 0;
  std::vector<std::string> runs;  // Windows-1252
};

// The probe of a wildcard pattern ('*' and '?') on a field; nullopt when no
// run is long enough to be looked for.
std::optional<TextProbe> textProbeFor(uint16_t field, std::string_view pattern);

// The shortest run an index of trigrams can look for.
inline constexpr size_t kShortestProbeRun = 3;

}  // namespace fin
