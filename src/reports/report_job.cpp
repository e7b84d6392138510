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
    : context_(context), decl_(decl), range_(range), paper_(paper), fields_(fieldsRead(decl)), scratch_(decl.table) {}

ReportJob::~ReportJob() {
  cursor_.reset();
  if (tables_) context_.file(decl_.table).quickScan(quickScanBefore_);
}

void ReportJob::begin() {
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

void ReportJob::cancel() {
  if (outcome_ == Outcome::Running) end(Outcome::Cancelled);
  if (outcome_ != Outcome::Ready) return;
  document_.reset();  // pressed as the last slice ended: no preview either
  outcome_ = Outcome::Cancelled;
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

Step ReportJob::step() const {
  Step s{.position = percent_, .bound = 100};
  if (outcome_ == Outcome::Ready || outcome_ == Outcome::NoRecords) s.state = Step::State::Done;
  if (outcome_ == Outcome::Failed || outcome_ == Outcome::Cancelled) s.state = Step::State::Failed;
  return s;
}

Step ReportJob::stepFor(Budget budget) {
  if (outcome_ != Outcome::Running) return step();
  const auto until = std::chrono::steady_clock::now() + budget;
  Status s;
  if (!prepared_) {
    prepared_ = true;
    begin();
    s = prepare();
  }
  bool more = !stopped_;
  if (s && more) s = readUntil(until, more);
  if (!s) {
    failure_ = s;
    end(Outcome::Failed);
  } else if (!more) {
    complete();
  }
  return step();
}

// Reads the walk's next rows into the pages until `until`, or until page 1
// has just been finished (it can be shown now); `more` is false once the
// walk has ended.
Status ReportJob::readUntil(std::chrono::steady_clock::time_point until, bool& more) {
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

void ReportJob::complete() {
  if (groupPrinted_) paginator_->groupFooter();
  if (paginator_->detailsPrinted() == 0) {
    end(Outcome::NoRecords);
    return;
  }
  paginator_->totals();
  percent_ = 100;
  document_ = paginator_->finish();
  end(Outcome::Ready);
}

// Every end but Ready lets the pages go; the cursor goes before its table closes.
void ReportJob::end(Outcome outcome) {
  outcome_ = outcome;
  if (outcome != Outcome::Ready) document_.reset();
  cursor_.reset();
  if (tables_) context_.file(decl_.table).quickScan(quickScanBefore_);
  tables_.reset();
  paginator_.reset();
}

}  // namespace fin::reports
