// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/key_progress.h"

#include <algorithm>
#include <cmath>

#include "data/codecs/collation.h"

namespace fin::reports {
namespace {

// Characters read after the shared prefix: 256^6 steps are finer than any walk needs.
constexpr size_t kTextDigits = 6;

uint8_t folded(std::string_view s, size_t i) {
  return i < s.size() ? collation::foldByte(static_cast<uint8_t>(s[i])) : 0;
}

}  // namespace

KeyProgress::KeyProgress(uint16_t field, const Record& first, const Record& last) : field_(field) {
  if (first.def().field(field).isText()) {
    const std::string_view a = first.rawText(field);
    const std::string_view b = last.rawText(field);
    while (sharedPrefix_ < std::min(a.size(), b.size()) && folded(a, sharedPrefix_) == folded(b, sharedPrefix_))
      ++sharedPrefix_;
  }
  low_ = position(first);
  high_ = position(last);
}

void KeyProgress::stopAt(const Record& bound) {
  const auto limit = position(bound);
  if (limit && (!high_ || *limit < *high_)) high_ = limit;
}

std::optional<double> KeyProgress::position(const Record& r) const {
  if (r.isEmpty(field_)) return std::nullopt;
  const FieldDef& f = r.def().field(field_);
  if (f.type == FieldType::Date) return static_cast<double>(r.date(field_).dayCount());
  if (f.isText()) return textPosition(r.rawText(field_));
  return static_cast<double>(r.number(field_));
}

double KeyProgress::textPosition(std::string_view cp1252) const {
  double value = 0;
  double scale = 1;
  for (size_t i = sharedPrefix_; i < sharedPrefix_ + kTextDigits; ++i) {
    scale /= 256;
    value += folded(cp1252, i) * scale;
  }
  return value;
}

int KeyProgress::percent(const Record& current) {
  const auto here = position(current);
  if (!here) return last_;
  if (!low_) low_ = here;
  if (!high_ || *high_ <= *low_) return last_;
  const double done = std::round(100.0 * (*here - *low_) / (*high_ - *low_));
  last_ = std::max(last_, static_cast<int>(std::clamp(done, 0.0, 100.0)));
  return last_;
}

}  // namespace fin::reports
