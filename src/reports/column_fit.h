// SPDX-License-Identifier: GPL-3.0-or-later
// Whether a report's columns hold what they print. Each item of a band may
// print a widest text: a literal its own text, a number or a date the
// largest value of its picture, a text field the widest of its known values.
// At a face size, those texts must fit the box a cut text is elided to, and
// the texts, rules and box edges that share a line must stay kColumnGap
// apart. A free text (a name, a concept) takes its whole box, to which it is
// elided.
//
// Widths come from a TextWidth, so that the program measures with the
// face's metrics and tests may measure as they like.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "reports/band_plan.h"

namespace fin::reports {

// The widest text `item` can print at `size`; nullopt for a free text, a
// box or a rule. Numbers and dates are written with the widest digit.
std::optional<std::string> widestText(const ReportPlan::PlannedItem& item, int size, const TextWidth& measure);

// Every place where the plan's widest texts do not fit at `size`, one
// sentence each naming the report, the band and the texts; empty when all fit.
std::vector<std::string> clashes(const ReportPlan& plan, int size, const TextWidth& measure);

// The largest size from kFontSize down to kSmallestFontSize at which
// nothing clashes; kSmallestFontSize when something clashes at every size
// (the widest texts are then elided or run into their neighbours).
int fittedFontSize(const ReportPlan& plan, const TextWidth& measure);

}  // namespace fin::reports
