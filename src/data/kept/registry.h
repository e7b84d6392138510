// SPDX-License-Identifier: GPL-3.0-or-later
// Folder data/kept/: the structures a table's file keeps beside the table —
// the text index (text_index.h), the kept sums (kept_sums.h) and the sums
// by month (month_sums.h) — each an
// implementation of the store's KeptStructure (data/store/kept_structure.h),
// registered once, in registry.cpp, which defines keptStructuresFor(); and
// the daily check that compares each with its table. It may include
// data/schema, data/codecs, data/store and its own folder.
#pragma once

#include "data/store/kept_structure.h"
