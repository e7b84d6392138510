// SPDX-License-Identifier: GPL-3.0-or-later
// The paper a report is laid out for, and how its pages sit on it.
//
// The layouts are drawn for a page 8.5 inches wide (kPageWidth). On paper
// at least that wide a page keeps its size, from the paper's top-left
// corner. On narrower paper (A4 is 8.27 inches) the whole page — margins,
// texts and rules alike — is scaled down to the paper's width, so that what
// fits a Letter page fits it too, margins in the same proportion, and the
// page runs down the paper's whole height in that scale (an A4 page holds a
// few more rows than a Letter one).
#pragma once

#include <algorithm>
#include <cmath>

#include "reports/report_decl.h"

namespace fin::reports {

struct Paper {
  int width = 8500;  // portrait, in thousandths of an inch
  int height = 11000;

  // Thousandths of an inch on the paper for one of the layout's.
  double scale() const { return std::min(1.0, static_cast<double>(width) / kPageWidth); }
  // The page in the layout's thousandths of an inch.
  int pageWidth() const { return static_cast<int>(std::lround(width / scale())); }
  int pageHeight() const { return static_cast<int>(std::lround(height / scale())); }

  friend bool operator==(const Paper&, const Paper&) = default;
};

inline constexpr Paper kLetter{.width = 8500, .height = 11000};
inline constexpr Paper kA4{.width = 8268, .height = 11693};  // 210 x 297 mm

}  // namespace fin::reports
