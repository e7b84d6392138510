// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/kept/registry.h"

#include "data/kept/kept_sums.h"
#include "data/kept/month_sums.h"
#include "data/kept/text_index.h"

namespace fin {

// The one place that names them, in the order they are created in a file.
KeptStructures keptStructuresFor(const TableDef& def) {
  KeptStructures kept;
  if (text_index::indexes(def)) kept.push_back(std::make_unique<text_index::TextIndex>(def));
  if (kept_sums::kept(def)) kept.push_back(std::make_unique<kept_sums::KeptSums>(def));
  if (kept_sums::kept(def))
    for (const KeptSubset& subset : def.keptSubsets) kept.push_back(std::make_unique<kept_sums::KeptSums>(def, &subset));
  if (month_sums::kept(def)) kept.push_back(std::make_unique<month_sums::MonthSumsKept>(def));
  return kept;
}

}  // namespace fin
