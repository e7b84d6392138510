// SPDX-License-Identifier: GPL-3.0-or-later
// The progress of a walk estimated from its key: where the current record's
// value of the key's first field lies between the values at the walk's two
// ends. Dates count days; numbers are themselves; texts are read, after the
// characters the two ends share, as a fraction in base 256 of their first
// characters under the keys' case rule.
//
// Blank values (no date, an empty text) sort first and say nothing about the
// rest: the estimate stays at 0 while the walk passes them, and the first
// value that is not blank becomes the low end.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "data/codecs/record.h"

namespace fin::reports {

class KeyProgress {
 public:
  // A walk over `field` from the record `first` to the record `last`.
  KeyProgress(uint16_t field, const Record& first, const Record& last);

  // The walk stops at the value `bound` holds in the field, before `last`.
  void stopAt(const Record& bound);

  // The percentage done (0-100) with `current` the record just read; it never goes back.
  int percent(const Record& current);

 private:
  std::optional<double> position(const Record& r) const;
  double textPosition(std::string_view cp1252) const;

  uint16_t field_;
  size_t sharedPrefix_ = 0;
  std::optional<double> low_;
  std::optional<double> high_;
  int last_ = 0;
};

}  // namespace fin::reports
