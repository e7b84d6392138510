// SPDX-License-Identifier: GPL-3.0-or-later
// A report declaration made ready for layout: its bands by kind, every
// picture read once, every item's box and alignment resolved, and the
// running sums numbered, so that laying out a band and drawing it again
// need no more decisions.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "reports/report_decl.h"
#include "ui/picture.h"

namespace fin::reports {

enum class BandKind : uint8_t { PageHeader, GroupHeader, Detail, GroupFooter, Totals };
inline constexpr std::array<BandKind, 5> kBandKinds{BandKind::PageHeader, BandKind::GroupHeader, BandKind::Detail,
                                                    BandKind::GroupFooter, BandKind::Totals};
std::string_view bandName(BandKind kind);
// The declared band of that kind; nullptr when the report has none.
const Band* bandOf(const ReportDecl& decl, BandKind kind);

// How wide `utf8` is drawn in the reports' face of `size` (thousandths of an
// inch), in thousandths of an inch: what the face's metrics say.
using TextWidth = std::function<double(std::string_view utf8, int size)>;

// A number or pattern picture: its values are right-aligned unless declared otherwise.
bool showsNumber(const ui::Picture& p);

// An item's box within its band. A line's box is its length along one axis.
struct Extent {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};
Extent extentOf(const Item& item);

class ReportPlan {
 public:
  enum class ItemKind : uint8_t { Text, Field, Box, Line };

  struct PlannedItem {
    ItemKind kind = ItemKind::Text;
    Extent extent;
    Align align = Align::Left;
    bool cut = false;                 // a text field is cut at its width
    std::string_view text;            // a literal's text
    const Value* value = nullptr;     // a field's value (owned by the declaration)
    ui::Picture picture;              // a field's picture
    ui::ValueSource source;           // a record value's field or local
    int sum = -1;                     // a running sum's slot
    std::span<const std::string_view> values;  // a text field's known values
    bool exported = false;            // a field of the report's rows (exportedFields())
    std::string_view heading;         // its column's title
  };

  struct PlannedSum {
    ui::ValueSource source;
    SumScope scope = SumScope::Report;
  };

  struct PlannedBand {
    int height = 0;
    std::vector<PlannedItem> items;
    int fieldCount = 0;  // values a placed band of this kind stores
  };

  // With `measure`, the face is sized to the report's columns
  // (fittedFontSize); without, it keeps kFontSize.
  // REQUIRES: problems(decl) is empty; `decl` outlives the plan.
  explicit ReportPlan(const ReportDecl& decl, const TextWidth& measure = {});

  const ReportDecl& decl() const { return decl_; }
  // The face's size the report is drawn in, in thousandths of an inch.
  int fontSize() const { return fontSize_; }
  // The planned band of that kind; nullptr when the report has none.
  const PlannedBand* band(BandKind kind) const;
  // The running sums, by slot.
  const std::vector<PlannedSum>& sums() const { return sums_; }

 private:
  const ReportDecl& decl_;
  std::array<PlannedBand, kBandKinds.size()> bands_;
  std::array<bool, kBandKinds.size()> present_{};
  std::vector<PlannedSum> sums_;
  int fontSize_ = kFontSize;
};

}  // namespace fin::reports
