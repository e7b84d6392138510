// SPDX-License-Identifier: GPL-3.0-or-later
#include "scheduled/forecast.h"

#include <algorithm>
#include <array>

#include "data/codecs/collation.h"
#include "data/codecs/cp1252.h"
#include "data/rules/account_naming.h"
#include "data/schema/tables.h"
#include "schedule/due.h"
#include "scheduled/templates.h"

namespace fin::scheduled {
namespace {

// The accounts the forecast follows, as the register names them.
struct Followed {
  std::vector<AccountNaming> accounts;

  bool holds(const std::string& utf8) const {
    const std::optional<std::string> number = cp1252::fromUtf8(utf8);
    if (!number) return false;
    for (const AccountNaming& a : accounts)
      if (collation::compareCp1252(a.number(), *number) == 0) return true;
    return false;
  }
};

Status openingBalance(Context& context, const Followed& followed, int64_t& balance) {
  TablesInUse open(context, {TableId::Operacio});
  const std::array<uint16_t, 5> fields{ope::TIPO.index, ope::INGRESOCUENTA.index, ope::CUENTABANCARIAEGRESOS.index,
                                       ope::INGRESO.index, ope::EGRESO.index};
  Record scratch(TableId::Operacio);
  balance = 0;
  return context.file(TableId::Operacio)
      .reader()
      .scanInFileOrder(std::nullopt, 0, fields, scratch, [&](const Record& r, int64_t) {
        for (const AccountNaming& a : followed.accounts) balance += a.moneyIn(r) - a.moneyOut(r);
        return true;
      });
}

// What one occurrence of `t` adds to the followed balance (0: nothing).
int64_t effectOf(const Template& t, const Followed& followed) {
  switch (t.kind) {
    case Kind::Operation:
      if (!followed.holds(t.account)) return 0;
      return t.income ? t.amount : -t.amount;
    case Kind::Transfer: {
      int64_t effect = 0;
      if (followed.holds(t.account)) effect -= t.amount;
      if (followed.holds(t.toAccount)) effect += t.amount;
      return effect;
    }
    case Kind::Receivable:
    case Kind::Payable:
      // A document moves money only when it is paid, into or out of an account it does not name.
      return 0;
  }
  return 0;
}

Status templateItems(Context& context, const Followed& followed, Date today, Date to,
                     Forecast& out) {
  schedule::HolidayCalendar holidays;
  FIN_RETURN_IF_ERROR(readHolidays(context, holidays));
  TablesInUse open(context, {TableId::Programadas});
  Record row(TableId::Programadas);
  std::vector<Template> templates;
  std::vector<std::string> refused;
  FIN_RETURN_IF_ERROR(context.file(TableId::Programadas)
                          .reader()
                          .scanInFileOrder(std::nullopt, 0, {}, row, [&](const Record& r, int64_t recno) {
                            Template t;
                            if (Status s = templateOf(r, recno, t); !s)
                              out.notes.push_back(r.text(prg::DESCRIPCION) + ": " + s.errorText());
                            else
                              templates.push_back(std::move(t));
                            return true;
                          }));
  for (const Template& t : templates) {
    if (t.description.empty() && t.rule.empty()) continue;  // a number reserved by an open form
    const int64_t effect = effectOf(t, followed);
    if (effect == 0) continue;
    const schedule::RecurrenceReading reading = recurrenceOf(t);
    if (!reading.recurrence) {
      out.notes.push_back(t.description + ": " + reading.refusal);
      continue;
    }
    const schedule::OccurrenceList list = schedule::dueOccurrences(
        *reading.recurrence, t.shift, holidays, {.lastPosted = t.last, .today = to, .noticeDays = 0});
    if (!list.complete) out.notes.push_back(t.description + ": demasiadas ocurrencias; se muestran las primeras.");
    for (const schedule::Occurrence& o : list.occurrences)
      out.items.push_back({.day = std::max(o.date, today), .description = t.description, .amount = effect});
  }
  return Status::ok();
}

// The open documents, on their due dates (those already past count today).
Status documentItems(Context& context, Date today, Date to, Forecast& out) {
  struct Source {
    TableId table;
    FieldId reference, due, amount, paid;
    const char* word;
    int sign;
  };
  const Source sources[] = {
      {TableId::cxc, cxc::REFERENCIA, cxc::VENCIMIENTO, cxc::IMPORTE, cxc::ABONOS, "Cobro ", 1},
      {TableId::cxp, cxp::REFERENCIA, cxp::VENCIMIENTO, cxp::IMPORTE, cxp::ABONOS, "Pago ", -1},
  };
  for (const Source& s : sources) {
    TablesInUse open(context, {s.table});
    Record scratch(s.table);
    const std::array<uint16_t, 4> fields{s.reference.index, s.due.index, s.amount.index, s.paid.index};
    FIN_RETURN_IF_ERROR(context.file(s.table).reader().scanInFileOrder(
        std::nullopt, 0, fields, scratch, [&](const Record& r, int64_t) {
          const int64_t open = r.decimal(s.amount) - r.decimal(s.paid);
          const Date due = r.date(s.due);
          if (open > 0 && !due.isNull() && due <= to)
            out.items.push_back({.day = std::max(due, today),
                                 .description = s.word + r.text(s.reference),
                                 .amount = s.sign * open});
          return true;
        }));
  }
  return Status::ok();
}

}  // namespace

Status makeForecast(Context& context, const std::string& account, Date today, int days, Forecast& out) {
  out = Forecast{.from = today, .to = Date::fromDayCount(today.dayCount() + days)};
  const std::vector<std::string> numbers = accountNumbers(context);
  Followed followed;
  const std::optional<std::string> wanted = cp1252::fromUtf8(account);
  for (const std::string& n : numbers)
    if (account.empty() || (wanted && collation::compareCp1252(n, *wanted) == 0)) followed.accounts.emplace_back(n, numbers);
  if (followed.accounts.empty())
    return Status::error(Code::Invalid, "La cuenta " + account + " no existe.");
  const bool all = account.empty();
  FIN_RETURN_IF_ERROR(openingBalance(context, followed, out.opening));
  FIN_RETURN_IF_ERROR(templateItems(context, followed, today, out.to, out));
  if (all) FIN_RETURN_IF_ERROR(documentItems(context, today, out.to, out));
  std::stable_sort(out.items.begin(), out.items.end(),
                   [](const ForecastItem& a, const ForecastItem& b) { return a.day < b.day; });
  int64_t balance = out.opening;
  size_t next = 0;
  for (int64_t day = today.dayCount(); day <= out.to.dayCount(); ++day) {
    for (; next < out.items.size() && out.items[next].day.dayCount() == day; ++next) {
      balance += out.items[next].amount;
      out.items[next].balance = balance;
    }
    out.daily.push_back(balance);
    if (out.daily.size() == 1 || balance < out.lowest) {
      out.lowest = balance;
      out.lowestDay = Date::fromDayCount(day);
    }
  }
  return Status::ok();
}

}  // namespace fin::scheduled
