// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/paginator.h"

namespace fin::reports {
namespace {

// Right-aligned values are drawn against their box's edge: the picture's padding is not part of the text.
std::string trimmed(std::string s) {
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

}  // namespace

Paginator::Paginator(std::shared_ptr<const ReportPlan> plan, PrintGlobals globals, Paper paper)
    : plan_(std::move(plan)),
      globals_(std::move(globals)),
      doc_(std::make_shared<ReportDocument>(plan_, paper)),
      sums_(plan_->sums().size(), 0),
      pageBottom_(paper.pageHeight() - kPageMargin) {}

void Paginator::detail(const Record& record) {
  for (size_t i = 0; i < sums_.size(); ++i) sums_[i] += ui::numberOf(record, plan_->sums()[i].source);
  place(BandKind::Detail, {.record = &record});
  ++details_;
}

void Paginator::groupHeader(const Record& lookup) {
  for (size_t i = 0; i < sums_.size(); ++i)
    if (plan_->sums()[i].scope == SumScope::Group) sums_[i] = 0;
  place(BandKind::GroupHeader, {.lookup = &lookup}, plan_->band(BandKind::Detail)->height);
}

void Paginator::groupFooter() { place(BandKind::GroupFooter, {}); }

void Paginator::totals() {
  if (plan_->band(BandKind::Totals)) place(BandKind::Totals, {});
}

void Paginator::place(BandKind kind, const Sources& sources, int keepRoomBelow) {
  const ReportPlan::PlannedBand& band = *plan_->band(kind);
  if (doc_->pages_.empty() || y_ + band.height + keepRoomBelow > pageBottom_) startPage();
  ReportDocument::Page& page = doc_->pages_.back();
  page.bands.push_back({.band = kind, .y = y_, .firstValue = static_cast<uint32_t>(page.valueEnds.size())});
  storeValues(band, sources);
  y_ += band.height;
}

void Paginator::startPage() {
  closePage();
  doc_->pages_.emplace_back();
  y_ = kPageMargin;
  ReportDocument::Page& page = doc_->pages_.back();
  page.bands.push_back({.band = BandKind::PageHeader, .y = y_, .firstValue = 0});
  storeValues(*plan_->band(BandKind::PageHeader), {});
  y_ += plan_->band(BandKind::PageHeader)->height;
}

// A finished page gives back what its vectors reserved beyond their contents
// and becomes one of the document's pages.
void Paginator::closePage() {
  if (doc_->pages_.empty()) return;
  ReportDocument::Page& page = doc_->pages_.back();
  page.bands.shrink_to_fit();
  page.valueEnds.shrink_to_fit();
  page.text.shrink_to_fit();
  doc_->finishedPages_ = static_cast<int>(doc_->pages_.size());
}

void Paginator::storeValues(const ReportPlan::PlannedBand& band, const Sources& sources) {
  ReportDocument::Page& page = doc_->pages_.back();
  for (const ReportPlan::PlannedItem& item : band.items) {
    if (item.kind != ReportPlan::ItemKind::Field) continue;
    page.text += showsNumber(item.picture) ? trimmed(format(item, sources)) : format(item, sources);
    page.valueEnds.push_back(static_cast<uint32_t>(page.text.size()));
  }
}

std::string Paginator::format(const ReportPlan::PlannedItem& item, const Sources& sources) const {
  const ui::Picture& picture = item.picture;
  const Value& value = *item.value;
  if (std::holds_alternative<RecordValue>(value)) return ui::formatValue(*sources.record, item.source, picture);
  if (const auto* v = std::get_if<LookupValue>(&value)) return ui::formatField(*sources.lookup, v->field.index, picture);
  if (const auto* v = std::get_if<GlobalValue>(&value))
    return v->which == Global::Nombre ? picture.formatText(globals_.nombre) : picture.formatDate(globals_.fecha);
  if (std::holds_alternative<PageNumber>(value))
    return ui::formatNumber(static_cast<int64_t>(doc_->pages_.size()), 0, picture);
  const auto slot = static_cast<size_t>(item.sum);
  return ui::formatNumber(sums_[slot], plan_->sums()[slot].source.places, picture);
}

std::shared_ptr<const ReportDocument> Paginator::finish() {
  closePage();
  doc_->pages_.shrink_to_fit();
  doc_->complete_ = true;
  return std::move(doc_);
}

}  // namespace fin::reports
