// SPDX-License-Identifier: GPL-3.0-or-later
// The rows of a laid-out report, for exporting it to a spreadsheet from the
// preview ("&Salvar como" a CSV file): one row per detail band printed, with
// the values it printed of the fields it exports (exportedFields() in
// report_decl.h), led in a grouped report by those of its group's header,
// each column titled by its field's heading. The values are read from the
// pages, so the file holds exactly what the preview shows: numbers lose
// their thousands separators and padding, dates and texts stay as printed.
// No table is read.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "reports/report_document.h"
#include "ui/export_rows.h"

namespace fin::reports {

class ReportRows final : public ui::ExportRows {
 public:
  // REQUIRES: `doc` outlives the rows.
  explicit ReportRows(const ReportDocument& doc);

  std::vector<std::string> titles() const override;
  Status start(int64_t& rows) override;
  Status write(ui::CsvWriter& out, int max, bool& done) override;

 private:
  // A column: the place of its value among its band's values, and the planned field.
  struct Column {
    size_t value;
    const ReportPlan::PlannedItem* item;
  };
  static std::vector<Column> columnsOf(const ReportPlan& plan, BandKind kind);
  static void writeCells(ui::CsvWriter& out, const std::vector<Column>& columns,
                         const std::vector<std::string_view>& values);

  const ReportDocument& doc_;
  std::vector<Column> groupColumns_;
  std::vector<Column> detailColumns_;
  // Where the writing stands: the page, its bands' values and the next band.
  int page_ = 0;
  std::vector<ReportDocument::BandValues> bands_;
  size_t nextBand_ = 0;
  std::vector<std::string_view> group_;  // the values of the last group header
};

}  // namespace fin::reports
