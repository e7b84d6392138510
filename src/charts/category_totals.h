// SPDX-License-Identifier: GPL-3.0-or-later
// The totals of a period by category, kept the way the scratch table
// GrafIngresosCateg keys them (GIC:KEYCATEGORIA): names that differ only in
// letter case or trailing spaces share one total, named as first met; a
// blank name is never found again, so each blank one starts a total of its
// own. Totals come back in the order their names were first met, which is
// the order the table would have received them row by row.
//
// Sums are exact hundredths. Not thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace fin::charts {

class CategoryTotals {
 public:
  struct Row {
    std::string name;  // Windows-1252, without trailing spaces
    int64_t total = 0;
  };

  // Adds `amount` to the total of `name` (Windows-1252).
  void add(std::string_view name, int64_t amount);

  const std::vector<Row>& rows() const { return rows_; }

 private:
  std::vector<Row> rows_;
  std::unordered_map<std::string, size_t> rowOfName_;  // folded name -> index in rows_
  std::string folded_;                                 // reused for every lookup
};

}  // namespace fin::charts
