// SPDX-License-Identifier: GPL-3.0-or-later
// The layout routine: places bands one below the other on pages, starting a
// page (with its page header) whenever the next band does not fit above the
// bottom margin, keeps the running sums, and formats every field value
// through its picture as its band is placed.
//
// The walk feeds it in reading order: for a grouped report groupHeader(),
// the group's detail() calls and groupFooter(); at the end totals() and
// finish(). A group header is kept on the page of its first detail.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/codecs/date.h"
#include "data/codecs/record.h"
#include "reports/report_document.h"

namespace fin::reports {

// The globals a report prints (GLO:NOMBRE, GLO:FECHA), taken when it starts.
struct PrintGlobals {
  std::string nombre;
  Date fecha;
};

class Paginator {
 public:
  // Lays the pages out on `paper`, as tall as it is in the layout's scale.
  Paginator(std::shared_ptr<const ReportPlan> plan, PrintGlobals globals, Paper paper = kLetter);

  // Prints the detail band of `record` and adds it to the running sums.
  void detail(const Record& record);
  // Starts a group: its sums restart and its header shows `lookup`.
  void groupHeader(const Record& lookup);
  void groupFooter();
  // The totals line, when the report has one.
  void totals();

  int64_t detailsPrinted() const { return details_; }
  // The document being laid out: its finished pages grow as bands are placed.
  std::shared_ptr<const ReportDocument> document() const { return doc_; }
  // The last page finished, the document complete; the paginator is spent afterwards.
  std::shared_ptr<const ReportDocument> finish();

 private:
  // What the fields of a band being placed may show.
  struct Sources {
    const Record* record = nullptr;
    const Record* lookup = nullptr;
  };

  void place(BandKind kind, const Sources& sources, int keepRoomBelow = 0);
  void startPage();
  void storeValues(const ReportPlan::PlannedBand& band, const Sources& sources);
  std::string format(const ReportPlan::PlannedItem& item, const Sources& sources) const;
  void closePage();

  std::shared_ptr<const ReportPlan> plan_;
  PrintGlobals globals_;
  std::shared_ptr<ReportDocument> doc_;
  std::vector<int64_t> sums_;
  int pageBottom_;  // the lowest a band may reach
  int y_ = 0;  // where the next band goes on the current page
  int64_t details_ = 0;
};

}  // namespace fin::reports
