// SPDX-License-Identifier: GPL-3.0-or-later
// A fixture for the report tests: a fresh data directory with a context,
// records added through the store, a report run to its end through the
// event loop, and lookups in the page model.
#pragma once

#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "ui/globals.h"
#include "data/schema/tables.h"
#include "reports/declarations.h"
#include "reports/report_document.h"
#include "reports/report_job.h"
#include "support/gui_fixture.h"
#include "ui/job_runner.h"

namespace fin::test {

struct ReportRun {
  reports::ReportJob::Outcome outcome = reports::ReportJob::Outcome::Running;
  std::shared_ptr<const reports::ReportDocument> doc;
  std::vector<int> progress;  // every percentage reported
};

// A text the test expects on a page: where its box starts, in thousandths of an inch.
struct Placed {
  std::string text;
  int x = 0;
  int y = 0;
  friend bool operator==(const Placed&, const Placed&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const Placed& p) {
  return os << '"' << p.text << "\" at (" << p.x << ", " << p.y << ")";
}

// A band placed on a page: its kind, its top, and its texts with positions
// relative to the band (x from its left edge, y from its top), as declared.
struct BandOnPage {
  reports::BandKind kind = reports::BandKind::Detail;
  int top = 0;
  std::vector<Placed> texts{};
  bool has(const Placed& p) const { return std::find(texts.begin(), texts.end(), p) != texts.end(); }
  friend bool operator==(const BandOnPage&, const BandOnPage&) = default;
};

class ReportFixture : public GuiFixture {
 protected:
  ReportFixture() {
    ui::globals().nombre = "Ana María Pérez";
    ui::globals().fecha = *Date::fromYmd(2026, 3, 15);
  }

  // Adds one record to `table`, filled by `fill`.
  void add(TableId table, const std::function<void(Record&)>& fill) {
    TablesInUse open(ctx, {table});
    FileAccess& f = ctx.file(table);
    f.buffer().clear();
    fill(f.buffer());
    ASSERT_TRUE(f.insert());
  }

  // Adds `n` records to `table` in one batch, record i filled by `fill(record, i)`.
  void addMany(TableId table, int n, const std::function<void(Record&, int)>& fill) {
    TablesInUse open(ctx, {table});
    FileAccess& f = ctx.file(table);
    ASSERT_TRUE(f.beginBatch());
    for (int i = 0; i < n; ++i) {
      f.buffer().clear();
      fill(f.buffer(), i);
      ASSERT_TRUE(f.insert());
    }
    ASSERT_TRUE(f.commitBatch());
  }

  // How a report's window runs it: through a runner, at the walk's pace.
  static ui::JobDisplay walkPace() {
    return {.slice = reports::ReportJob::kSlice, .period = reports::ReportJob::kTick};
  }

  // Runs the report to its end through the event loop (at most 60 s).
  ReportRun run(reports::Report report, reports::ReportRange range = {}, reports::Paper paper = reports::kLetter) {
    auto job = std::make_shared<reports::ReportJob>(ctx, reports::declOf(report), range, paper);
    ui::JobRunner runner;
    ReportRun out;
    QEventLoop loop;
    QObject::connect(&runner, &ui::JobRunner::stepped, [&](const Step& s) { out.progress.push_back(static_cast<int>(s.position)); });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    runner.start(job, walkPace(), [&](ui::JobRunner::End) { loop.quit(); });
    loop.exec();
    out.outcome = job->outcome();
    out.doc = job->document();
    return out;
  }

  // The bands a page holds, in the order placed, with their texts.
  static std::vector<BandOnPage> bands(const reports::ReportDocument& doc, int page) {
    std::vector<BandOnPage> out;
    for (const reports::DrawnItem& item : doc.items(page)) {
      if (out.empty() || out.back().kind != item.band || out.back().top != item.bandTop)
        out.push_back({.kind = item.band, .top = item.bandTop});
      if (item.kind == reports::DrawnItem::Kind::Text)
        out.back().texts.push_back({item.text, item.x - reports::kPageMargin, item.y - item.bandTop});
    }
    return out;
  }

  // The bands of one kind over the whole document.
  static std::vector<BandOnPage> bandsOfKind(const reports::ReportDocument& doc, reports::BandKind kind) {
    std::vector<BandOnPage> out;
    for (int p = 0; p < doc.pageCount(); ++p)
      for (BandOnPage& b : bands(doc, p))
        if (b.kind == kind) out.push_back(std::move(b));
    return out;
  }

  // The texts of each band of one kind, in order (what a row shows).
  static std::vector<std::vector<std::string>> rows(const reports::ReportDocument& doc,
                                                    reports::BandKind kind = reports::BandKind::Detail) {
    std::vector<std::vector<std::string>> out;
    for (const BandOnPage& b : bandsOfKind(doc, kind)) {
      out.emplace_back();
      for (const Placed& t : b.texts) out.back().push_back(t.text);
    }
    return out;
  }

  // How many times `text` is drawn over the whole document.
  static int occurrences(const reports::ReportDocument& doc, const std::string& text) {
    int n = 0;
    for (int p = 0; p < doc.pageCount(); ++p)
      for (const reports::DrawnItem& item : doc.items(p))
        n += item.kind == reports::DrawnItem::Kind::Text && item.text == text;
    return n;
  }

  static Date day(int y, int m, int d) { return *Date::fromYmd(y, m, d); }
};

// Amounts written as the reports print them, for the expected sums: "-1,234.56".
inline std::string money(int64_t hundredths) {
  const bool negative = hundredths < 0;
  uint64_t v = negative ? static_cast<uint64_t>(-hundredths) : static_cast<uint64_t>(hundredths);
  std::string cents = std::to_string(v % 100);
  if (cents.size() < 2) cents.insert(0, "0");
  std::string units = std::to_string(v / 100);
  for (int i = static_cast<int>(units.size()) - 3; i > 0; i -= 3) units.insert(static_cast<size_t>(i), ",");
  return (negative ? "-" : "") + units + "." + cents;
}

}  // namespace fin::test
