// SPDX-License-Identifier: GPL-3.0-or-later
// The pages of a laid-out report, and the page model the preview, the
// printer, the PDF and the tests all read.
//
// A page keeps only what its bands cannot say again by themselves: which
// band sits at which height, and the text each of its fields showed when it
// was laid out (a few bytes per value, no drawing, no bitmap). items() turns
// a page back into the drawn items by merging those texts into the bands'
// planned items, so drawing a page never reads the tables again.
//
// Pages are numbered from 0 here; the number printed on a page is its index + 1.
// A document is shared (std::shared_ptr<const>) from its first page on: while
// its walk goes on, the layout appends pages to it between two turns of the
// event loop (one thread), and pageCount() counts only the pages already
// finished, which never change again. Once complete() the whole document
// is immutable; a document whose walk failed or was abandoned never becomes
// complete, and is not printed or saved.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "reports/band_plan.h"
#include "reports/paper.h"

namespace fin::reports {

// One thing a page draws, in thousandths of an inch from the page's top-left corner.
struct DrawnItem {
  enum class Kind : uint8_t { Text, Box, Line };
  Kind kind = Kind::Text;
  BandKind band = BandKind::Detail;  // the band it belongs to
  int bandTop = 0;                   // that band's top on the page
  std::string text;                  // UTF-8; literal or a field's formatted value
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  Align align = Align::Left;
  bool cut = false;  // a text field: drawn only within its width
};

class ReportDocument {
 public:
  ReportDocument(std::shared_ptr<const ReportPlan> plan, Paper paper) : plan_(std::move(plan)), paper_(paper) {}

  const ReportPlan& plan() const { return *plan_; }
  // The paper the pages were laid out for.
  const Paper& paper() const { return paper_; }
  // The pages finished so far: all of them once complete().
  int pageCount() const { return finishedPages_; }
  // Whether the walk laid every page out, the totals included.
  bool complete() const { return complete_; }

  // What page `index` draws, band by band in the order they were placed.
  // REQUIRES: 0 <= index < pageCount().
  std::vector<DrawnItem> items(int index) const;

  // The values of the fields of each band placed on page `index`, in the
  // order the bands were placed, each band's in the order of its field
  // items: what the bands printed, for exporting the report's rows. The
  // texts are views into the document. REQUIRES: 0 <= index < pageCount().
  struct BandValues {
    BandKind band;
    std::vector<std::string_view> values;
  };
  std::vector<BandValues> bandValues(int index) const;

  // Bytes the pages hold (for the benchmarks' account of memory).
  size_t storedBytes() const;

 private:
  friend class Paginator;

  struct PlacedBand {
    BandKind band;
    int32_t y;            // the band's top on the page
    uint32_t firstValue;  // index of its first field value in the page's values
  };
  struct Page {
    std::vector<PlacedBand> bands;
    std::vector<uint32_t> valueEnds;  // end of each value in `text`
    std::string text;                 // the field values, one after another
  };

  std::shared_ptr<const ReportPlan> plan_;
  Paper paper_;
  std::vector<Page> pages_;  // the finished pages, then the one being laid out
  int finishedPages_ = 0;
  bool complete_ = false;
};

}  // namespace fin::reports
