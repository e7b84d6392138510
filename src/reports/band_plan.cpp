// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/band_plan.h"

#include <algorithm>

#include "data/codecs/cp1252.h"
#include "reports/column_fit.h"

namespace fin::reports {
namespace {

int characters(std::string_view utf8) {
  int n = 0;
  for (size_t pos = 0; pos < utf8.size(); ++n)
    if (!cp1252::nextCodePoint(utf8, pos)) ++pos;  // a malformed byte counts as one character
  return n;
}

int fieldWidth(const FieldItem& f, const ui::Picture& p) { return f.width > 0 ? f.width : p.width() * kCharWidth; }

// How far a text field without a width of its own may run: to kColumnGap
// short of the next item that starts right of it on its line (a field, a
// text, a box or a vertical rule), or to the page's edge, so that a long
// text never runs into the next column.
int reachOf(const ReportPlan::PlannedItem& text, const std::vector<ReportPlan::PlannedItem>& band) {
  const Extent& t = text.extent;
  int edge = kBandReach;
  for (const ReportPlan::PlannedItem& other : band) {
    const Extent& o = other.extent;
    const bool horizontalRule = other.kind == ReportPlan::ItemKind::Line && o.height == 0;
    const bool onTheLine = o.y < t.y + t.height && o.y + std::max(o.height, 1) > t.y;
    if (o.x > t.x && onTheLine && !horizontalRule) edge = std::min(edge, o.x - kColumnGap);
  }
  return edge - t.x;
}

}  // namespace

bool showsNumber(const ui::Picture& p) {
  return p.kind() == ui::Picture::Kind::Number || p.kind() == ui::Picture::Kind::Pattern;
}

std::string_view bandName(BandKind kind) {
  switch (kind) {
    case BandKind::PageHeader: return "page header";
    case BandKind::GroupHeader: return "group header";
    case BandKind::Detail: return "detail";
    case BandKind::GroupFooter: return "group footer";
    case BandKind::Totals: return "totals";
  }
  return "band";
}

const Band* bandOf(const ReportDecl& decl, BandKind kind) {
  switch (kind) {
    case BandKind::PageHeader: return &decl.pageHeader;
    case BandKind::GroupHeader: return decl.group ? &decl.group->header : nullptr;
    case BandKind::Detail: return &decl.detail;
    case BandKind::GroupFooter: return decl.group ? &decl.group->footer : nullptr;
    case BandKind::Totals: return decl.totals ? &*decl.totals : nullptr;
  }
  return nullptr;
}

Extent extentOf(const Item& item) {
  if (const auto* t = std::get_if<TextItem>(&item))
    return {.x = t->x, .y = t->y, .width = characters(t->text) * kCharWidth, .height = kTextHeight};
  if (const auto* f = std::get_if<FieldItem>(&item)) {
    const auto picture = ui::Picture::parse(f->picture);
    int width = picture ? fieldWidth(*f, *picture) : f->width;
    if (picture && picture->isText() && f->width == 0) width = std::min(width, kBandReach - f->x);  // cut at the edge
    return {.x = f->x, .y = f->y, .width = width, .height = kTextHeight};
  }
  if (const auto* b = std::get_if<BoxItem>(&item)) return {.x = b->x, .y = b->y, .width = b->width, .height = b->height};
  const auto& l = std::get<LineItem>(item);
  return {.x = l.x, .y = l.y, .width = l.width, .height = l.height};
}

ReportPlan::ReportPlan(const ReportDecl& decl, const TextWidth& measure) : decl_(decl) {
  for (BandKind kind : kBandKinds) {
    const Band* declared = bandOf(decl, kind);
    if (!declared) continue;
    const auto slot = static_cast<size_t>(kind);
    present_[slot] = true;
    PlannedBand& band = bands_[slot];
    band.height = declared->height;
    const bool rows = kind == BandKind::Detail || kind == BandKind::GroupHeader;
    const std::vector<const FieldItem*> exported = rows ? exportedFields(*declared) : std::vector<const FieldItem*>{};
    for (const Item& item : declared->items) {
      PlannedItem planned;
      planned.extent = extentOf(item);
      if (const auto* t = std::get_if<TextItem>(&item)) {
        planned.kind = ItemKind::Text;
        planned.text = t->text;
      } else if (const auto* f = std::get_if<FieldItem>(&item)) {
        planned.kind = ItemKind::Field;
        planned.value = &f->value;
        planned.picture = *ui::Picture::parse(f->picture);
        planned.align = f->align.value_or(showsNumber(planned.picture) ? Align::Right : Align::Left);
        planned.cut = planned.picture.kind() == ui::Picture::Kind::Text;
        planned.values = f->values;
        planned.exported = std::find(exported.begin(), exported.end(), f) != exported.end();
        planned.heading = f->heading;
        if (const auto* v = std::get_if<RecordValue>(&f->value)) planned.source = v->source();
        if (const auto* sum = std::get_if<RunningSum>(&f->value)) {
          planned.sum = static_cast<int>(sums_.size());
          sums_.push_back({.source = sum->of.source(), .scope = sum->scope});
        }
        ++band.fieldCount;
      } else {
        planned.kind = std::holds_alternative<BoxItem>(item) ? ItemKind::Box : ItemKind::Line;
      }
      band.items.push_back(std::move(planned));
    }
    for (size_t i = 0; i < band.items.size(); ++i) {
      const auto* f = std::get_if<FieldItem>(&declared->items[i]);
      if (f && f->width == 0 && band.items[i].cut) band.items[i].extent.width = reachOf(band.items[i], band.items);
    }
  }
  if (measure) fontSize_ = fittedFontSize(*this, measure);
}

const ReportPlan::PlannedBand* ReportPlan::band(BandKind kind) const {
  const auto slot = static_cast<size_t>(kind);
  return present_[slot] ? &bands_[slot] : nullptr;
}

}  // namespace fin::reports
