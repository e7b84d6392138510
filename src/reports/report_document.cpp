// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/report_document.h"

namespace fin::reports {
namespace {

DrawnItem::Kind drawnKind(ReportPlan::ItemKind kind) {
  switch (kind) {
    case ReportPlan::ItemKind::Box: return DrawnItem::Kind::Box;
    case ReportPlan::ItemKind::Line: return DrawnItem::Kind::Line;
    default: return DrawnItem::Kind::Text;
  }
}

}  // namespace

std::vector<DrawnItem> ReportDocument::items(int index) const {
  const Page& page = pages_.at(static_cast<size_t>(index));
  std::vector<DrawnItem> out;
  for (const PlacedBand& placed : page.bands) {
    uint32_t value = placed.firstValue;
    for (const ReportPlan::PlannedItem& item : plan_->band(placed.band)->items) {
      DrawnItem d{.kind = drawnKind(item.kind),
                  .band = placed.band,
                  .bandTop = placed.y,
                  .text = std::string(item.text),
                  .x = kPageMargin + item.extent.x,
                  .y = placed.y + item.extent.y,
                  .width = item.extent.width,
                  .height = item.extent.height,
                  .align = item.align,
                  .cut = item.cut};
      if (item.kind == ReportPlan::ItemKind::Field) {
        const uint32_t begin = value == 0 ? 0 : page.valueEnds[value - 1];
        d.text = page.text.substr(begin, page.valueEnds[value] - begin);
        ++value;
      }
      out.push_back(std::move(d));
    }
  }
  return out;
}

std::vector<ReportDocument::BandValues> ReportDocument::bandValues(int index) const {
  const Page& page = pages_.at(static_cast<size_t>(index));
  std::vector<BandValues> out;
  for (const PlacedBand& placed : page.bands) {
    BandValues band{placed.band, {}};
    const int fields = plan_->band(placed.band)->fieldCount;
    for (uint32_t value = placed.firstValue; value < placed.firstValue + static_cast<uint32_t>(fields); ++value) {
      const uint32_t begin = value == 0 ? 0 : page.valueEnds[value - 1];
      band.values.push_back(std::string_view(page.text).substr(begin, page.valueEnds[value] - begin));
    }
    out.push_back(std::move(band));
  }
  return out;
}

size_t ReportDocument::storedBytes() const {
  size_t bytes = pages_.capacity() * sizeof(Page);
  for (const Page& p : pages_)
    bytes += p.bands.capacity() * sizeof(PlacedBand) + p.valueEnds.capacity() * sizeof(uint32_t) + p.text.capacity();
  return bytes;
}

}  // namespace fin::reports
