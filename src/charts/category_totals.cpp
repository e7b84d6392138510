// SPDX-License-Identifier: GPL-3.0-or-later
#include "charts/category_totals.h"

#include "data/codecs/collation.h"

namespace fin::charts {

void CategoryTotals::add(std::string_view name, int64_t amount) {
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  if (name.empty()) {
    rows_.push_back({.name = {}, .total = amount});
    return;
  }
  folded_.clear();
  for (char c : name) folded_.push_back(static_cast<char>(collation::foldByte(static_cast<uint8_t>(c))));
  auto [it, added] = rowOfName_.try_emplace(folded_, rows_.size());
  if (added) {
    rows_.push_back({.name = std::string(name), .total = amount});
    return;
  }
  // A period's operations are far fewer than it takes to overflow 64 bits
  // (each amount is below 10^9 hundredths), so the sum is exact.
  rows_[it->second].total += amount;
}

}  // namespace fin::charts
