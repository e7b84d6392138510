// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/report_job.h"

#include "ui/globals.h"
#include "data/codecs/collation.h"
#include "data/kept/kept_sums.h"
#include "data/store/store_file.h"
#include "reports/render.h"

namespace fin::reports {
namespace {

// Rows read between two looks at the clock.
constexpr int kRowsPerLook = 256;

uint16_t firstKeyField(KeyId key) { return keyDef(key).components.front().field; }

}  // namespace

ReportJob::ReportJob(Context& context, const ReportDecl& decl, ReportRange range, Paper paper)
    : PhasedJob(FirstSlice::StartsAndWorks),
      context_(context),
      decl_(decl),
      range_(range),
      paper_(paper),
      fields_(fieldsRead(decl)),
      scratch_(decl.table) {}

ReportJob::~ReportJob() {
  cursor_.reset();
  if (tables_) context_.file(decl_.table).quickScan(quickScanBefore_);
}

ReportJob::Outcome ReportJob::outcome() const {
  switch (phase()) {
    case Phase::Done: return noRecords_ ? Outcome::NoRecords : Outcome::Ready;
    case Phase::Failed: return Outcome::Failed;
    case Phase::Cancelled: return Outcome::Cancelled;
    case Phase::NotStarted:
    case Phase::Working: break;
  }
  return Outcome::Running;
}

Status ReportJob::begin() {
  open();
  return prepare();
}

// The tables, the cursor of the walk and the pages' layout.
void ReportJob::open() {
  std::vector<TableId> tables{decl_.table};
  if (decl_.group) tables.push_back(decl_.group->lookupKey.table);
  tables_ = std::make_unique<TablesInUse>(context_, tables);
  FileAccess& file = context_.file(decl_.table);
  quickScanBefore_ = file.quickScanOn();
  file.quickScan(true);
  cursor_ = file.reader().cursor(decl_.key, fields_);
  if (walkIsPositioned()) {
    Record from(decl_.table);
    from.setDate(*decl_.prints.dateInRange, range_.initial);
    cursor_->startAt(from);
  }
  auto plan = std::make_shared<const ReportPlan>(decl_, reportTextWidth);
  paginator_ = std::make_unique<Paginator>(
      std::move(plan), PrintGlobals{.nombre = ui::globals().nombre, .fecha = ui::globals().fecha}, paper_);
}

void ReportJob::abandon() {
  document_.reset();
  closeWalk();
}

// Cancelled as the last slice ended: no preview either.
bool ReportJob::dropResult() {
  if (!document_) return false;  // no records: no pages to let go
  document_.reset();
  return true;
}

// The access object has shown the failure; the pages are let go.
Status ReportJob::failed(Status why) {
  failure_ = why;
  document_.reset();
  closeWalk();
  return why;
}

bool ReportJob::walkIsPositioned() const {
  return decl_.prints.dateInRange && decl_.prints.dateInRange->index == firstKeyField(decl_.key);
}

// The records at both ends of the walk, for the progress estimate: the first
// of the key or, for a walk over a range of the key's dates, the first on or
// after the initial date; and the last of the key. Only the key's first field
// is read.
Status ReportJob::readEnds(Record& first, Record& last, bool& empty) {
  empty = true;
  auto takeOne = [&empty](Record& into) {
    return [&into, &empty](const Record& row, int64_t) {
      into = row;
      empty = false;
      return false;
    };
  };
  const uint16_t keyField[] = {firstKeyField(decl_.key)};
  TableReader reader = context_.file(decl_.table).reader();
  Record scratch(decl_.table);
  if (walkIsPositioned()) {
    Record from(decl_.table);
    from.setDate(*decl_.prints.dateInRange, range_.initial);
    FIN_RETURN_IF_ERROR(reader.scanFromValues(decl_.key, Direction::Forward, from, scratch, takeOne(first), keyField));
  } else {
    FIN_RETURN_IF_ERROR(reader.scan(decl_.key, Direction::Forward, nullptr, false, scratch, takeOne(first), keyField));
  }
  if (empty) return Status::ok();
  return reader.scan(decl_.key, Direction::Backward, nullptr, false, scratch, takeOne(last), keyField);
}

Status ReportJob::prepare() {
  Record first(decl_.table);
  Record last(decl_.table);
  bool empty = true;
  FIN_RETURN_IF_ERROR(readEnds(first, last, empty));
  if (empty) {
    stopped_ = true;
    return Status::ok();
  }
  progress_.emplace(firstKeyField(decl_.key), first, last);
  if (walkIsPositioned()) {
    Record bound(decl_.table);
    bound.setDate(*decl_.prints.dateInRange, range_.final);
    progress_->stopAt(bound);
  }
  return Status::ok();
}

// Rows into the pages until the slice's time is spent; the slice that
// finishes page 1 ends there, so that the page is shown at once.
Status ReportJob::work(Deadline until, Next& next) {
  const bool firstPageDue = !document_;
  bool more = !stopped_;
  if (more) FIN_RETURN_IF_ERROR(readUntil(until, more));
  if (!more)
    next = Next::Finish;
  else if (firstPageDue && document_)
    next = Next::NextSlice;
  else
    next = Next::More;
  return Status::ok();
}

// Reads the walk's next rows into the pages until `until`, or until page 1
// has just been finished (it can be shown now); `more` is false once the
// walk has ended.
Status ReportJob::readUntil(Deadline until, bool& more) {
  const bool firstPageDue = !document_;
  int rows = 0;
  auto visit = [&](const Record& row, int64_t) {
    consume(row);
    if (stopped_) return false;
    if (firstPageDue && paginator_->document()->pageCount() > 0) return false;
    return ++rows % kRowsPerLook != 0 || std::chrono::steady_clock::now() < until;
  };
  bool ended = false;
  FIN_RETURN_IF_ERROR(context_.file(decl_.table).reader().scan(*cursor_, scratch_, visit, ended));
  if (!document_ && paginator_->document()->pageCount() > 0) document_ = paginator_->document();
  more = !ended && !stopped_;
  return Status::ok();
}

void ReportJob::consume(const Record& record) {
  if (walkIsPositioned() && record.date(*decl_.prints.dateInRange) > range_.final) {
    stopped_ = true;  // the key holds nothing more of the range
    return;
  }
  percent_ = progress_->percent(record);
  if (decl_.group) {
    const std::string_view value = record.rawText(decl_.group->by.index);
    if (!group_ || collation::compareCp1252(*group_, value) != 0) {
      if (groupPrinted_) paginator_->groupFooter();
      group_ = std::string(value);
      groupPrinted_ = false;
    }
  }
  if (printable(record)) printDetail(record);
}

bool ReportJob::printable(const Record& record) const {
  if (const auto& date = decl_.prints.dateInRange) {
    const Date d = record.date(*date);
    if (d < range_.initial || d > range_.final) return false;
  }
  if (decl_.prints.leavesOut && kept_sums::inSubset(*decl_.prints.leavesOut, record)) return false;
  if (const auto& amount = decl_.prints.nonZero) return record.decimal(*amount) != 0;
  return true;
}

void ReportJob::printDetail(const Record& record) {
  if (decl_.group && !groupPrinted_) {
    paginator_->groupHeader(lookupRecord(record));
    groupPrinted_ = true;
  }
  paginator_->detail(record);
}

// The record the group header shows: the one whose key's first field equals
// the group's value; when there is none, a record holding just that value.
// A failed lookup has been shown by the access object and is printed like a
// missing one: the header only names the group.
Record ReportJob::lookupRecord(const Record& record) {
  const KeyId key = decl_.group->lookupKey;
  const uint16_t field = firstKeyField(key);
  const std::string_view value = record.rawText(decl_.group->by.index);
  Record wanted(key.table);
  if (!wanted.setRawText(field, value)) return wanted;  // too long to be held there, so not there either
  Record found = wanted;
  Record scratch(key.table);
  bool hit = false;
  auto take = [&](const Record& row, int64_t) {
    hit = collation::compareCp1252(row.rawText(field), value) == 0;
    if (hit) found = row;
    return false;
  };
  (void)context_.file(key.table).reader().scanFromValues(key, Direction::Forward, wanted, scratch, take);
  return hit ? found : wanted;
}

// The last group's footer and the totals: the document is complete. A
// report that printed no detail band ends without pages.
Status ReportJob::finish() {
  if (groupPrinted_) paginator_->groupFooter();
  noRecords_ = paginator_->detailsPrinted() == 0;
  if (noRecords_) {
    document_.reset();
  } else {
    paginator_->totals();
    percent_ = 100;
    document_ = paginator_->finish();
  }
  closeWalk();
  return Status::ok();
}

// The walk's reading and layout are let go; the cursor goes before its table closes.
void ReportJob::closeWalk() {
  cursor_.reset();
  if (tables_) context_.file(decl_.table).quickScan(quickScanBefore_);
  tables_.reset();
  paginator_.reset();
}

}  // namespace fin::reports
