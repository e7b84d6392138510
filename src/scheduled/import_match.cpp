// SPDX-License-Identifier: GPL-3.0-or-later
#include "scheduled/import_match.h"

#include <array>
#include <cstdio>

#include "data/rules/transfers.h"
#include "data/schema/tables.h"

namespace fin::scheduled {
namespace {

// Formats `d` as day/month/year with zero padding, the form the reasons show: day 2, month 3, year
// 2026 gives "02/03/2026".
std::string dayText(Date d) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", d.day(), d.month(), d.year());
  return text;
}

// Days between two dates in either order, from their day counts: counts 100 and 97 give 3 both
// ways, so a register day before or after the line is judged alike.
int64_t distance(Date a, Date b) {
  const int64_t d = a.dayCount() - b.dayCount();
  return d < 0 ? -d : d;
}

}  // namespace

// Must run before match, which answers with no match while context_ is null. It empties both sets,
// so a new statement starts with nothing taken, and reads only PRG:PUBLICADA of every template in
// file order.
Status ImportMatcher::open(Context& context, const std::string& accountCp1252) {
  context_ = &context;
  naming_.emplace(accountCp1252, accountNumbers(context));
  posted_.clear();
  taken_.clear();
  TablesInUse open(context, {TableId::Programadas});
  Record scratch(TableId::Programadas);
  const std::array<uint16_t, 1> fields{prg::PUBLICADA.index};
  return context.file(TableId::Programadas)
      .reader()
      .scanInFileOrder(std::nullopt, 0, fields, scratch, [&](const Record& r, int64_t) {
        // A PUBLICADA of zero or less names no operation and is not kept.
        if (r.integer(prg::PUBLICADA) > 0) posted_.insert(r.integer(prg::PUBLICADA));
        return true;
      });
}

Status ImportMatcher::match(Date day, int64_t cents, std::optional<RegisteredMatch>& out) {
  out.reset();
  // A null day or a zero amount gets no match and ok.
  if (!context_ || day.isNull() || cents == 0) return Status::ok();
  TablesInUse open(*context_, {TableId::Operacio});
  Record from(TableId::Operacio);
  from.clear();
  // The date-key scan starts 5 days before the line's day, the wider of the two windows; the 3-day
  // window for transfer halves is checked per operation below.
  from.setDate(ope::FECHA, Date::fromDayCount(day.dayCount() - kScheduledMatchDays));
  Record scratch(TableId::Operacio);
  const int64_t last = day.dayCount() + kScheduledMatchDays;
  std::optional<RegisteredMatch> best;
  int64_t bestDistance = 0;
  FIN_RETURN_IF_ERROR(context_->file(TableId::Operacio)
                          .reader()
                          .scanFromValues(ope::KEYFECHA, Direction::Forward, from, scratch,
                                          [&](const Record& op, int64_t) {
    const Date opDay = op.date(ope::FECHA);
    // Rows come in date order, so the first one past day plus 5 ends the scan.
    if (opDay.dayCount() > last) return false;
    const int64_t id = op.integer(ope::ID);
    if (taken_.count(id)) return true;
    // The signed amount this operation moves in this account, through the naming built in open;
    // zero, or the opposite way from the line, is skipped.
    const int64_t moved = naming_->moneyIn(op) - naming_->moneyOut(op);
    if (moved == 0 || (moved > 0) != (cents > 0)) return true;
    std::optional<RegisteredMatch> candidate;
    if (transfers::isTransferHalf(op) && moved == cents && distance(opDay, day) <= kTransferMatchDays) {
      candidate = RegisteredMatch{.kind = RegisteredMatch::Kind::TransferHalf, .operationId = id, .day = opDay,
                                  .amount = moved,
                                  .reason = "Ya registrado: la mitad del traspaso «" + op.text(ope::CONCEPTO) +
                                            "» del " + dayText(opDay)};
    } else if (posted_.count(id)) {
      // The 10 % is taken of the operation's amount, not the line's: line -10000 against operation
      // -10800 gives gap 800, size 10800, and 800 × 100 = 80000 ≤ 10800 × 10 = 108000, a match.
      const int64_t gap = moved > cents ? moved - cents : cents - moved;
      const int64_t size = moved < 0 ? -moved : moved;
      if (gap * 100 <= size * kScheduledMatchPercent)
        candidate = RegisteredMatch{.kind = RegisteredMatch::Kind::PostedOccurrence, .operationId = id,
                                    .day = opDay, .amount = moved,
                                    .reason = "Ya registrado: la operación programada «" + op.text(ope::CONCEPTO) +
                                              "» del " + dayText(opDay)};
    }
    // The nearest day wins; on a tie the first in the register's order.
    if (candidate && (!best || distance(opDay, day) < bestDistance)) {
      best = std::move(candidate);
      bestDistance = distance(opDay, day);
    }
    return true;
  }));
  if (best) {
    // Only the chosen operation is taken, so a later line of the statement cannot match it again.
    taken_.insert(best->operationId);
    out = std::move(best);
  }
  return Status::ok();
}

}  // namespace fin::scheduled
