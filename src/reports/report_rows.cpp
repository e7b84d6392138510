// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/report_rows.h"

namespace fin::reports {

ReportRows::ReportRows(const ReportDocument& doc)
    : doc_(doc),
      groupColumns_(columnsOf(doc.plan(), BandKind::GroupHeader)),
      detailColumns_(columnsOf(doc.plan(), BandKind::Detail)) {}

std::vector<ReportRows::Column> ReportRows::columnsOf(const ReportPlan& plan, BandKind kind) {
  std::vector<Column> columns;
  const ReportPlan::PlannedBand* band = plan.band(kind);
  if (!band) return columns;
  size_t value = 0;
  for (const ReportPlan::PlannedItem& item : band->items) {
    if (item.kind != ReportPlan::ItemKind::Field) continue;
    if (item.exported) columns.push_back({value, &item});
    ++value;
  }
  return columns;
}

std::vector<std::string> ReportRows::titles() const {
  std::vector<std::string> out;
  for (const auto* columns : {&groupColumns_, &detailColumns_})
    for (const Column& c : *columns) out.emplace_back(c.item->heading);
  return out;
}

Status ReportRows::start(int64_t& rows) {
  rows = 0;
  for (int page = 0; page < doc_.pageCount(); ++page)
    for (const ReportDocument::BandValues& band : doc_.bandValues(page)) rows += band.band == BandKind::Detail;
  page_ = 0;
  bands_.clear();
  nextBand_ = 0;
  return Status::ok();
}

void ReportRows::writeCells(ui::CsvWriter& out, const std::vector<Column>& columns,
                            const std::vector<std::string_view>& values) {
  for (const Column& c : columns) {
    const std::string_view shown = c.value < values.size() ? values[c.value] : std::string_view();
    if (c.item->picture.kind() == ui::Picture::Kind::Number)
      out.shownNumber(shown, c.item->picture.separators());
    else
      out.text(shown);
  }
}

Status ReportRows::write(ui::CsvWriter& out, int max, bool& done) {
  int written = 0;
  while (written < max) {
    if (nextBand_ == bands_.size()) {
      if (page_ == doc_.pageCount()) break;
      bands_ = doc_.bandValues(page_++);
      nextBand_ = 0;
      continue;
    }
    const ReportDocument::BandValues& band = bands_[nextBand_++];
    if (band.band == BandKind::GroupHeader) group_ = band.values;
    if (band.band != BandKind::Detail) continue;
    writeCells(out, groupColumns_, group_);
    writeCells(out, detailColumns_, band.values);
    out.endRow();
    ++written;
  }
  done = nextBand_ == bands_.size() && page_ == doc_.pageCount();
  return Status::ok();
}

}  // namespace fin::reports
