// SPDX-License-Identifier: GPL-3.0-or-later
#include "scheduled/posting.h"

#include <array>
#include <initializer_list>

#include "data/codecs/cp1252.h"
#include "data/rules/account_naming.h"
#include "data/rules/step_hook.h"
#include "data/rules/transfers.h"
#include "data/schema/tables.h"
#include "schedule/due.h"

namespace fin::scheduled {
namespace {

// Code::Invalid is what postDue lists as the item's problem, holding back that template's later
// occurrences.
Status refused(std::string why) { return Status::error(Code::Invalid, std::move(why)); }
Status alreadyDone() {
  // Code::Changed is what postDue passes over as done by another copy.
  return Status::error(Code::Changed, "La operación programada ya se registró u omitió en esa fecha (0)");
}

Date addDays(Date date, int64_t days) { return Date::fromDayCount(date.dayCount() + days); }

// The tables a posting reads or writes, opened once for it.
std::initializer_list<TableId> postingTables() {
  // The tables each public entry point opens together through one TablesInUse.
  static const std::initializer_list<TableId> tables{
      TableId::Operacio, TableId::Programadas, TableId::Traspasos, TableId::Festivos, TableId::CuenBanc,
      TableId::CateIngr, TableId::CateEgre,    TableId::Deudores,  TableId::Acree,    TableId::cxc,
      TableId::cxp};
  return tables;
}

Status readTemplate(Context& context, int64_t recno, Template& t) {
  Record row(TableId::Programadas);
  Status s = context.file(TableId::Programadas).reader().read(recno, row);
  // A row gone from the file reports Changed, so callers take a removed template as one already
  // dealt with.
  if (s.code() == Code::NotFound) return Status::error(Code::Changed, "La operación programada ya no existe (0)");
  FIN_RETURN_IF_ERROR(s);
  return templateOf(row, recno, t);
}

// Writes `fields` of `values` over the template, in a transaction of the table's own.
Status writeTemplate(Context& context, int64_t recno, std::initializer_list<FieldId> fields, const Record& values) {
  // Only the given fields are written; the row's other fields are not touched.
  std::vector<uint16_t> indices;
  for (FieldId f : fields) indices.push_back(f.index);
  FileAccess& file = context.file(TableId::Programadas);
  // This batch is on the templates' own file, apart from the register's batch that a posting holds
  // as its lock.
  FIN_RETURN_IF_ERROR(file.beginBatch());
  Status s = file.writeFields(recno, indices, values);
  if (s) return file.commitBatch();
  file.rollbackBatch();
  return s;
}

// The day the next occurrence after `last` is posted on, and the day it falls due.
struct NextDates {
  Date next;
  Date dueFrom;
};

NextDates nextDates(const Template& t, Date last, const schedule::HolidayCalendar& holidays) {
  const schedule::RecurrenceReading reading = recurrenceOf(t);
  // With an unreadable rule the next day is null and the due day is the start, so the template
  // stays within dueOccurrences' scan of PRG:VENCE and is listed with its refusal; a null from
  // nextPostingDate means the rule has ended, and both dates are null.
  if (!reading.ok()) return {Date(), t.start};  // looked at again, to be listed with why
  const Date next = schedule::nextPostingDate(*reading.recurrence, t.shift, holidays, last);
  if (next.isNull()) return {};
  // The due day comes noticeDays before the posting day: posting on the 15th with 3 days' notice
  // gives the 12th.
  return {next, addDays(next, -t.noticeDays)};
}

Status setNextDates(Record& values, const NextDates& dates) {
  values.setDate(prg::PROXIMA, dates.next);
  values.setDate(prg::VENCE, dates.dueFrom);
  return Status::ok();
}

// The occurrence `nominal` counted as done: the last posted moves to it and
// its mark is cleared. It comes after the register's commit, which lets the
// lock go: another copy may meanwhile have settled this mark and posted the
// next occurrence, so the last posted only ever moves forward and only this
// occurrence's mark is cleared.
Status finish(Context& context, const Template& t, Date nominal, int64_t posted,
              const schedule::HolidayCalendar& holidays) {
  FileAccess& file = context.file(TableId::Programadas);
  FIN_RETURN_IF_ERROR(file.beginBatch());
  Record stored(TableId::Programadas);
  Status s = file.reader().read(t.recno, stored);
  // forward holds when the stored last posted is empty or earlier than nominal; ours when the
  // stored mark is this occurrence's. Either may hold without the other.
  const bool forward = s && (stored.date(prg::ULTIMA).isNull() || stored.date(prg::ULTIMA) < nominal);
  const bool ours = s && stored.text(prg::ESTADO) == text::kPosting && stored.date(prg::PENDIENTE) == nominal;
  Record values(TableId::Programadas);
  values.clear();
  std::vector<uint16_t> fields;
  if (s && forward) {
    values.setDate(prg::ULTIMA, nominal);
    // A skip or a document passes 0, which keeps the stored PUBLICADA, so the import matcher still
    // sees the last operation a template posted.
    s = values.setInteger(prg::PUBLICADA, posted != 0 ? posted : stored.integer(prg::PUBLICADA));
    if (s) s = setNextDates(values, nextDates(t, nominal, holidays));
    fields = {prg::ULTIMA.index, prg::PUBLICADA.index, prg::PROXIMA.index, prg::VENCE.index};
  }
  // values was cleared, so writing the mark's four fields empties them.
  if (s && ours)
    for (FieldId f : {prg::ESTADO, prg::PENDIENTE, prg::OPERACION, prg::HUELLA}) fields.push_back(f.index);
  // When neither holds, nothing is written and the empty batch is committed.
  if (s && !fields.empty()) s = file.writeFields(t.recno, fields, values);
  if (s) return file.commitBatch();
  file.rollbackBatch();
  return s.code() == Code::NotFound ? Status::ok() : s;  // a template removed meanwhile: nothing to move
}

// The mark is written before the register, with the fingerprint of what will be written;
// settleMarked compares it later to tell whether that write landed. Documents pass 0 as the
// operation.
Status mark(Context& context, const Template& t, Date nominal, int64_t operation, const std::string& print) {
  Record values(TableId::Programadas);
  values.clear();
  FIN_RETURN_IF_ERROR(values.setText(prg::ESTADO, text::kPosting));
  values.setDate(prg::PENDIENTE, nominal);
  FIN_RETURN_IF_ERROR(values.setInteger(prg::OPERACION, operation));
  FIN_RETURN_IF_ERROR(values.setText(prg::HUELLA, print));
  return writeTemplate(context, t.recno, {prg::ESTADO, prg::PENDIENTE, prg::OPERACION, prg::HUELLA}, values);
}

void clearMark(Context& context, const Template& t) {
  Record values(TableId::Programadas);
  values.clear();
  // Should this fail the settling clears it later: nothing was posted.
  (void)writeTemplate(context, t.recno, {prg::ESTADO, prg::PENDIENTE, prg::OPERACION, prg::HUELLA}, values);
}

bool isDocument(Kind kind) { return kind == Kind::Receivable || kind == Kind::Payable; }

struct DocumentFields {
  TableId table;
  FieldId reference, party, date, due, description, amount;
  KeyId byReference;
};

DocumentFields documentFields(Kind kind) {
  if (kind == Kind::Receivable)
    return {TableId::cxc, cxc::REFERENCIA, cxc::DEUDOR, cxc::FECHA, cxc::VENCIMIENTO, cxc::CONCEPTO, cxc::IMPORTE,
            cxc::KEYREFERENCIA};
  return {TableId::cxp, cxp::REFERENCIA, cxp::ACREEDOR, cxp::FECHA, cxp::VENCIMIENTO, cxp::CONCEPTO, cxp::IMPORTE,
          cxp::KEYREFERENCIA};
}

// The reference comes from the template and the nominal day, so markedWasWritten can look the same
// document up by it; the due date is termDays after the posting date.
Status buildDocument(const Template& t, Date nominal, Date date, int64_t amount, Record& doc) {
  const DocumentFields f = documentFields(t.kind);
  doc.clear();
  doc.applyInitialValues();
  FIN_RETURN_IF_ERROR(doc.setText(f.reference, documentReference(t, nominal)));
  FIN_RETURN_IF_ERROR(doc.setText(f.party, t.party));
  doc.setDate(f.date, date);
  doc.setDate(f.due, addDays(date, t.termDays));
  FIN_RETURN_IF_ERROR(doc.setText(f.description, t.description));
  return doc.setDecimal(f.amount, amount);
}

// The income side fills INGRESO, CATING, INGRESOCUENTA and ABONOCXC; the expense side fills the
// EGRESO fields and stores the account as raw Windows-1252 text through accountPrefix.
Status buildOperation(const Template& t, int64_t id, Date date, int64_t amount, Record& op) {
  op.clear();
  op.applyInitialValues();
  FIN_RETURN_IF_ERROR(op.setInteger(ope::ID, id));
  op.setDate(ope::FECHA, date);
  FIN_RETURN_IF_ERROR(op.setText(ope::TIPO, t.income ? "INGRESO" : "EGRESO"));
  if (!t.forma.empty()) FIN_RETURN_IF_ERROR(op.setText(ope::FORMA, t.forma));
  FIN_RETURN_IF_ERROR(op.setText(ope::CONCEPTO, t.description));
  if (t.income) {
    FIN_RETURN_IF_ERROR(op.setDecimal(ope::INGRESO, amount));
    FIN_RETURN_IF_ERROR(op.setText(ope::CATING, t.category));
    FIN_RETURN_IF_ERROR(op.setText(ope::INGRESOCUENTA, t.account));
    return op.setText(ope::ABONOCXC, t.document);
  }
  FIN_RETURN_IF_ERROR(op.setDecimal(ope::EGRESO, amount));
  FIN_RETURN_IF_ERROR(op.setText(ope::CATEGR, t.category));
  FIN_RETURN_IF_ERROR(op.setRawText(ope::CUENTABANCARIAEGRESOS, accountPrefix(*cp1252::fromUtf8(t.account))));
  return op.setText(ope::ABONOCXP, t.document);
}

// Whether what a marked template was writing is there as marked.
Status markedWasWritten(Context& context, const Template& t, bool& written) {
  written = false;
  // No fingerprint means nothing was being written, so written stays false and the caller clears
  // the mark.
  if (t.pendingPrint.empty()) return Status::ok();
  if (isDocument(t.kind)) {
    const DocumentFields f = documentFields(t.kind);
    Record values(f.table), found(f.table);
    values.clear();
    FIN_RETURN_IF_ERROR(values.setText(f.reference, documentReference(t, t.pending)));
    bool there = false;
    // Looks at the first row at or after the reference on its key and stops; it counts only when
    // its reference is the same.
    FIN_RETURN_IF_ERROR(context.file(f.table).reader().scanFromValues(
        f.byReference, Direction::Forward, values, found, [&](const Record& r, int64_t) {
          there = r.text(f.reference) == values.text(f.reference);
          return false;
        }));
    written = there && transfers::fingerprint(found) == t.pendingPrint;
    return Status::ok();
  }
  Record op(TableId::Operacio);
  int64_t recno = 0;
  Status s = transfers::readOperation(context, t.pendingOperation, op, recno);
  // An operation not found by its id was not written.
  if (s.code() == Code::NotFound) return Status::ok();
  FIN_RETURN_IF_ERROR(s);
  written = transfers::fingerprint(op) == t.pendingPrint;
  return Status::ok();
}

Status markedTemplates(Context& context, std::vector<int64_t>& recnos) {
  recnos.clear();
  Record scratch(TableId::Programadas);
  const std::array<uint16_t, 1> fields{prg::ESTADO.index};
  // The record numbers are gathered first and handled afterwards, so settleMarked's writes do not
  // run during the scan.
  return context.file(TableId::Programadas)
      .reader()
      .scan(prg::KEYESTADO, Direction::Forward, nullptr, false, scratch,
            [&](const Record&, int64_t recno) {
              recnos.push_back(recno);
              return true;
            },
            fields);
}

// Under the register's write lock: each mark left resolved.
Status settleMarked(Context& context, const schedule::HolidayCalendar& holidays) {
  std::vector<int64_t> recnos;
  FIN_RETURN_IF_ERROR(markedTemplates(context, recnos));
  for (int64_t recno : recnos) {
    Template t;
    Status s = readTemplate(context, recno, t);
    // Changed here means the template is gone, with no mark left to settle.
    if (s.code() == Code::Changed) continue;  // gone
    if (!s && s.code() != Code::Invalid) return s;
    // A row templateOf cannot read (Invalid) or whose state is no longer posting has its mark
    // cleared.
    if (!s || t.state != text::kPosting) {
      clearMark(context, t);
      continue;
    }
    bool written = false;
    FIN_RETURN_IF_ERROR(markedWasWritten(context, t, written));
    // A landed write is finished with the mark's own occurrence and operation; one that did not
    // land only loses its mark, leaving the occurrence due.
    if (written) FIN_RETURN_IF_ERROR(finish(context, t, t.pending, t.pendingOperation, holidays));
    else clearMark(context, t);
  }
  return Status::ok();
}

// The first occurrence after the last posted one; nullopt when the rule has ended.
std::optional<Date> nextNominal(const Template& t, const schedule::Recurrence& recurrence) {
  // Occurrences are searched from the day after the last posted, or from the start for a template
  // never posted.
  schedule::Recurrence::Cursor cursor = recurrence.occurrencesFrom(t.last.isNull() ? t.start : addDays(t.last, 1));
  return cursor.next();
}

// Writes the occurrence, the register's write lock held by the caller.
Status postUnderLock(Context& context, int64_t recno, Date nominal, const Adjustment& adjustment, bool skip,
                     int64_t& id) {
  schedule::HolidayCalendar holidays;
  FIN_RETURN_IF_ERROR(readHolidays(context, holidays));
  // Settling first completes or clears a mark left by an earlier posting, so the next occurrence
  // below is read from an up-to-date last posted.
  FIN_RETURN_IF_ERROR(settleMarked(context, holidays));
  Template t;
  FIN_RETURN_IF_ERROR(readTemplate(context, recno, t));
  const schedule::RecurrenceReading reading = recurrenceOf(t);
  if (!reading.ok()) return refused(reading.refusal + ".");
  const std::optional<Date> next = nextNominal(t, *reading.recurrence);
  // A nominal day other than the next occurrence, or a rule with none left, means it was already
  // posted or skipped.
  if (!next || *next != nominal) return alreadyDone();
  // A skip moves the last posted on without writing anything to the register.
  if (skip) return finish(context, t, nominal, 0, holidays);

  Catalogues catalogues;
  FIN_RETURN_IF_ERROR(readCatalogues(context, catalogues));
  if (std::string why = problemOf(t, catalogues); !why.empty()) return refused(why);
  // An adjustment's amount or date replaces the template's; the default date is the posting day
  // after the last posted, shifted by the template's rule and the holidays.
  const int64_t amount = adjustment.amount.value_or(t.amount);
  if (amount <= 0) return refused("El importe debe ser mayor que cero.");
  const Date date = adjustment.date.value_or(schedule::nextPostingDate(*reading.recurrence, t.shift, holidays, t.last));
  if (date.isNull()) return refused("Falta la fecha.");

  FileAccess& ops = context.file(TableId::Operacio);
  if (isDocument(t.kind)) {
    const DocumentFields f = documentFields(t.kind);
    FileAccess& docs = context.file(f.table);
    Record doc(f.table);
    FIN_RETURN_IF_ERROR(buildDocument(t, nominal, date, amount, doc));
    // The order is mark, write, finish: an interruption between mark and write is cleared by the
    // next settling; one between write and finish is found by its fingerprint and finished.
    FIN_RETURN_IF_ERROR(mark(context, t, nominal, 0, transfers::fingerprint(doc)));
    reachedStep("programada:marcada");
    docs.buffer() = doc;
    // The document goes straight into its own table; on failure the mark is cleared and the error
    // returned.
    if (Status s = docs.insert(); !s) {
      clearMark(context, t);
      return s;
    }
    reachedStep("programada:escrita");
    return finish(context, t, nominal, 0, holidays);
  }
  if (t.kind == Kind::Transfer) {
    transfers::PairWrite pair(context, {.date = date, .amount = amount, .description = t.description,
                                        .fromAccount = t.account, .toAccount = t.toAccount});
    FIN_RETURN_IF_ERROR(pair.prepare());
    // The mark names the pair's expense half, by id and by fingerprint.
    id = pair.link().expenseId;
    FIN_RETURN_IF_ERROR(mark(context, t, nominal, id, transfers::fingerprint(pair.expense())));
    reachedStep("programada:marcada");
    Status s = pair.mark();
    if (s) s = pair.insert();
    // Committing the register's batch ends the lock taken in postOrSkip, so finish runs after it.
    if (s) s = ops.commitBatch();
    if (!s) {
      // On failure the batch is rolled back if still open, the pair is told it was abandoned and
      // the mark cleared.
      if (ops.inBatch()) ops.rollbackBatch();
      pair.abandoned();
      clearMark(context, t);
      return s;
    }
    reachedStep("programada:escrita");
    pair.settled();
    return finish(context, t, nominal, id, holidays);
  }
  int64_t highest = 0;
  FIN_RETURN_IF_ERROR(transfers::highestOperationId(context, highest));
  // The new id is one above the highest, read under the lock so no other copy takes the same id
  // meanwhile.
  id = highest + 1;
  Record op(TableId::Operacio);
  FIN_RETURN_IF_ERROR(buildOperation(t, id, date, amount, op));
  FIN_RETURN_IF_ERROR(mark(context, t, nominal, id, transfers::fingerprint(op)));
  reachedStep("programada:marcada");
  ops.buffer() = op;
  Status s = ops.insert();
  if (s) s = ops.commitBatch();
  if (!s) {
    if (ops.inBatch()) ops.rollbackBatch();
    clearMark(context, t);
    return s;
  }
  reachedStep("programada:escrita");
  return finish(context, t, nominal, id, holidays);
}

Status postOrSkip(Context& context, int64_t recno, Date nominal, const Adjustment& adjustment, bool skip,
                  int64_t& id) {
  id = 0;
  TablesInUse open(context, postingTables());
  // Unfinished transfers are settled before the lock is taken.
  FIN_RETURN_IF_ERROR(transfers::settleUnfinishedTransfers(context));
  FileAccess& ops = context.file(TableId::Operacio);
  FIN_RETURN_IF_ERROR(ops.beginBatch());  // the posting's lock: one copy posts at a time
  Status s = postUnderLock(context, recno, nominal, adjustment, skip, id);
  if (ops.inBatch()) ops.rollbackBatch();  // what was written is committed; the rest was only the lock
  // A failed posting reports id 0.
  if (!s) id = 0;
  return s;
}

DueItem itemOf(const Template& t) {
  // Copies the template's fields into a due item; the caller sets the occurrence, the problem and
  // first.
  return {.templateRecno = t.recno,
          .templateId = t.id,
          .description = t.description,
          .kind = t.kind,
          .income = t.income,
          .account = t.account,
          .toAccount = t.toAccount,
          .amount = t.amount,
          .estimated = t.estimated,
          .waits = t.waitsForUser()};
}

}  // namespace

Status dueOccurrences(Context& context, Date today, DueList& out) {
  out = DueList{};
  TablesInUse open(context, postingTables());
  // The holiday table is extended through next year before it is read, so occurrences near the
  // year's end can be shifted.
  FIN_RETURN_IF_ERROR(extendHolidays(context, today.year() + 1));
  std::vector<std::pair<int64_t, Record>> rows;
  Record scratch(TableId::Programadas);
  FIN_RETURN_IF_ERROR(context.file(TableId::Programadas)
                          .reader()
                          .scan(prg::KEYVENCE, Direction::Forward, nullptr, false, scratch,
                                [&](const Record& r, int64_t recno) {
                                  // The key is in due-day order, so the scan stops at the first
                                  // template due after today.
                                  if (r.date(prg::VENCE) > today) return false;
                                  // Rows are gathered first and handled after the scan, since
                                  // refreshTemplate writes the same table.
                                  rows.emplace_back(recno, r);
                                  return true;
                                }));
  if (rows.empty()) return Status::ok();
  schedule::HolidayCalendar holidays;
  FIN_RETURN_IF_ERROR(readHolidays(context, holidays));
  Catalogues catalogues;
  FIN_RETURN_IF_ERROR(readCatalogues(context, catalogues));
  std::vector<int64_t> stale;
  for (const auto& [recno, row] : rows) {
    Template t;
    if (Status s = templateOf(row, recno, t); !s) {
      // A row templateOf cannot read is listed once, on today, with the error as its problem.
      DueItem item{.templateRecno = recno, .templateId = row.integer(prg::ID), .description = row.text(prg::DESCRIPCION)};
      item.occurrence = {.nominal = today, .date = today};
      item.problem = s.errorText();
      item.first = true;
      out.items.push_back(item);
      continue;
    }
    const schedule::RecurrenceReading reading = recurrenceOf(t);
    if (!reading.ok()) {
      DueItem item = itemOf(t);
      // An unreadable rule is listed once, on the start day, or on today when there is no start.
      item.occurrence = {.nominal = t.start.isNull() ? today : t.start, .date = t.start.isNull() ? today : t.start};
      item.problem = reading.refusal + ".";
      item.first = true;
      out.items.push_back(item);
      continue;
    }
    const schedule::OccurrenceList list = schedule::dueOccurrences(
        *reading.recurrence, t.shift, holidays, {.lastPosted = t.last, .today = today, .noticeDays = t.noticeDays});
    if (!list.complete) out.complete = false;
    // A template whose due day is reached but with no occurrence due has its next dates recomputed
    // by refreshTemplate, so its stored dates catch up with its rule.
    if (list.occurrences.empty()) stale.push_back(recno);
    // The problem is found once per template and carried by each of its occurrences.
    const std::string problem = problemOf(t, catalogues);
    for (size_t i = 0; i < list.occurrences.size(); ++i) {
      DueItem item = itemOf(t);
      item.occurrence = list.occurrences[i];
      item.problem = problem;
      // first marks the earliest of a template's occurrences.
      item.first = i == 0;
      out.items.push_back(item);
    }
  }
  for (int64_t recno : stale) FIN_RETURN_IF_ERROR(refreshTemplate(context, recno));
  return Status::ok();
}

Status postDue(Context& context, Date today, PostingRun& run) {
  run = PostingRun{};
  TablesInUse open(context, postingTables());
  // Marks left by an interrupted posting are settled before the list is read.
  FIN_RETURN_IF_ERROR(settleUnfinishedPostings(context));
  DueList due;
  FIN_RETURN_IF_ERROR(dueOccurrences(context, today, due));
  int64_t blocked = 0;  // a template whose earlier occurrence could not be posted: its later ones wait
  for (DueItem& item : due.items) {
    // A template's occurrences lie next to each other in the list, so keeping only the last
    // blocked template is enough to hold back the rest of its occurrences.
    if (item.templateRecno == blocked || item.waits || !item.problem.empty()) {
      run.waiting.push_back(item);
      continue;
    }
    int64_t id = 0;
    // Each occurrence takes and lets go of the lock on its own.
    Status s = postOccurrence(context, item.templateRecno, item.occurrence.nominal, {}, id);
    if (s) {
      ++run.posted;
    } else if (s.code() == Code::Invalid) {
      item.problem = s.errorText();
      blocked = item.templateRecno;
      run.waiting.push_back(item);
    } else if (s.code() != Code::Changed) {  // Changed: another copy posted it meanwhile
      return s;
    }
  }
  return Status::ok();
}

Status postOccurrence(Context& context, int64_t templateRecno, Date nominal, const Adjustment& adjustment,
                      int64_t& operationId) {
  return postOrSkip(context, templateRecno, nominal, adjustment, false, operationId);
}

Status skipOccurrence(Context& context, int64_t templateRecno, Date nominal) {
  int64_t none = 0;
  return postOrSkip(context, templateRecno, nominal, {}, true, none);
}

Status settleUnfinishedPostings(Context& context) {
  TablesInUse open(context, postingTables());
  std::vector<int64_t> recnos;
  FIN_RETURN_IF_ERROR(markedTemplates(context, recnos));
  FIN_RETURN_IF_ERROR(transfers::settleUnfinishedTransfers(context));
  if (recnos.empty()) return Status::ok();  // the common case takes no lock
  schedule::HolidayCalendar holidays;
  FIN_RETURN_IF_ERROR(readHolidays(context, holidays));
  FileAccess& ops = context.file(TableId::Operacio);
  // The register's batch is taken here only as the lock.
  FIN_RETURN_IF_ERROR(ops.beginBatch());
  Status s = settleMarked(context, holidays);
  ops.rollbackBatch();  // only the lock: the templates were written in their own file
  return s;
}

Status refreshTemplate(Context& context, int64_t templateRecno) {
  TablesInUse open(context, {TableId::Operacio, TableId::Programadas, TableId::Festivos});
  schedule::HolidayCalendar holidays;
  FIN_RETURN_IF_ERROR(readHolidays(context, holidays));
  FileAccess& ops = context.file(TableId::Operacio);
  FIN_RETURN_IF_ERROR(ops.beginBatch());  // no posting moves the last posted meanwhile
  Template t;
  Status s = readTemplate(context, templateRecno, t);
  if (s) {
    const NextDates dates = nextDates(t, t.last, holidays);
    // The template is written only when the recomputed dates differ from the stored ones.
    if (dates.next != t.next || dates.dueFrom != t.dueFrom) {
      Record values(TableId::Programadas);
      values.clear();
      s = setNextDates(values, dates);
      if (s) s = writeTemplate(context, templateRecno, {prg::PROXIMA, prg::VENCE}, values);
    }
  }
  ops.rollbackBatch();
  return s.code() == Code::Invalid ? Status::ok() : s;  // a row the program cannot read is listed, not refreshed
}

Status refreshAllTemplates(Context& context) {
  TablesInUse open(context, {TableId::Programadas});
  std::vector<int64_t> recnos;
  Record scratch(TableId::Programadas);
  // Only ID is read; the record numbers are gathered, then each template is refreshed under its
  // own lock.
  const std::array<uint16_t, 1> fields{prg::ID.index};
  FIN_RETURN_IF_ERROR(context.file(TableId::Programadas)
                          .reader()
                          .scanInFileOrder(std::nullopt, 0, fields, scratch, [&](const Record&, int64_t recno) {
                            recnos.push_back(recno);
                            return true;
                          }));
  for (int64_t recno : recnos) FIN_RETURN_IF_ERROR(refreshTemplate(context, recno));
  return Status::ok();
}

}  // namespace fin::scheduled
