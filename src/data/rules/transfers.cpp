// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/rules/transfers.h"

#include <array>
#include <cstdio>
#include <vector>

#include "data/codecs/collation.h"
#include "data/codecs/cp1252.h"
#include "data/rules/account_naming.h"
#include "data/rules/step_hook.h"
#include "data/schema/messages.h"
#include "data/schema/tables.h"

namespace fin::transfers {
namespace {

std::string_view trimmed(std::string_view text) { return text.substr(0, text.find_last_not_of(' ') + 1); }

Status refused(std::string why) { return Status::error(Code::Invalid, std::move(why)); }

// "1,234.56", for the reasons a refusal gives.
std::string amountText(int64_t hundredths) {
  const bool negative = hundredths < 0;
  const uint64_t units = negative ? 0 - static_cast<uint64_t>(hundredths) : static_cast<uint64_t>(hundredths);
  std::string whole = std::to_string(units / 100);
  for (int at = static_cast<int>(whole.size()) - 3; at > 0; at -= 3) whole.insert(static_cast<size_t>(at), ",");
  char cents[4];
  std::snprintf(cents, sizeof cents, ".%02u", static_cast<unsigned>(units % 100));
  return (negative ? "-" : "") + whole + cents;
}

// The first record of `key` whose field equals `value`: its record and number.
Status findByNumber(FileAccess& file, KeyId key, FieldId field, int64_t value, Record& out, int64_t& recno) {
  Record from(file.def());
  from.clear();
  FIN_RETURN_IF_ERROR(from.setNumber(field.index, value));
  bool found = false;
  FIN_RETURN_IF_ERROR(file.reader().scanFromValues(key, Direction::Forward, from, out, [&](const Record& r, int64_t n) {
    found = r.number(field.index) == value;
    recno = n;
    return false;
  }));
  return found ? Status::ok() : Status::error(Code::NotFound);
}

Status highestOf(FileAccess& file, KeyId key, FieldId field, int64_t& highest) {
  highest = 0;
  Record scratch(file.def());
  const std::array<uint16_t, 1> fields{field.index};
  return file.reader().scan(key, Direction::Backward, nullptr, false, scratch,
                            [&](const Record& r, int64_t) {
                              highest = r.number(field.index);
                              return false;
                            },
                            fields);
}

// --- the link's record ---

Status insertLink(Context& context, Link& link, std::string_view state, const Record& expense, const Record& income) {
  FileAccess& links = context.file(TableId::Traspasos);
  FIN_RETURN_IF_ERROR(highestOf(links, tra::KEYID, tra::ID, link.id));
  ++link.id;
  Record& r = links.buffer();
  r.clear();
  FIN_RETURN_IF_ERROR(r.setInteger(tra::ID, link.id));
  FIN_RETURN_IF_ERROR(r.setInteger(tra::EGRESO, link.expenseId));
  FIN_RETURN_IF_ERROR(r.setInteger(tra::INGRESO, link.incomeId));
  FIN_RETURN_IF_ERROR(r.setText(tra::ESTADO, state));
  FIN_RETURN_IF_ERROR(r.setText(tra::HUELLAEGRESO, fingerprint(expense)));
  FIN_RETURN_IF_ERROR(r.setText(tra::HUELLAINGRESO, fingerprint(income)));
  FIN_RETURN_IF_ERROR(links.insert());
  link.recno = links.currentRecno();
  return Status::ok();
}

// The link's state and the fingerprints the settling compares, in a transaction of their own.
Status setLinkState(Context& context, int64_t recno, std::string_view state, std::string_view expenseFingerprint,
                    std::string_view incomeFingerprint) {
  FileAccess& links = context.file(TableId::Traspasos);
  Record values(TableId::Traspasos);
  values.clear();
  FIN_RETURN_IF_ERROR(values.setText(tra::ESTADO, state));
  FIN_RETURN_IF_ERROR(values.setText(tra::HUELLAEGRESO, expenseFingerprint));
  FIN_RETURN_IF_ERROR(values.setText(tra::HUELLAINGRESO, incomeFingerprint));
  const std::array<uint16_t, 3> fields{tra::ESTADO.index, tra::HUELLAEGRESO.index, tra::HUELLAINGRESO.index};
  FIN_RETURN_IF_ERROR(links.beginBatch());
  Status s = links.writeFields(recno, fields, values);
  if (s) return links.commitBatch();
  links.rollbackBatch();
  return s;
}

// Removes the link numbered `recno`; one already gone is no failure.
Status removeLink(Context& context, int64_t recno) {
  FileAccess& links = context.file(TableId::Traspasos);
  Status s = links.fetchRecno(recno);
  if (s.code() == Code::NotFound) return Status::ok();
  FIN_RETURN_IF_ERROR(s);
  return context.relation(TableId::Traspasos).remove();
}

// Whether any link, settled or marked, names the operation.
Status anyLinkNames(Context& context, int64_t operationId, bool& named) {
  named = false;
  FileAccess& links = context.file(TableId::Traspasos);
  Record scratch(TableId::Traspasos);
  int64_t recno = 0;
  for (auto [key, field] : {std::pair{tra::KEYEGRESO, tra::EGRESO}, std::pair{tra::KEYINGRESO, tra::INGRESO}}) {
    Status s = findByNumber(links, key, field, operationId, scratch, recno);
    if (s) named = true;
    else if (s.code() != Code::NotFound) return s;
  }
  return Status::ok();
}

// --- settling ---

struct Marked {
  int64_t recno;
  Record link;
};

Status markedLinks(Context& context, std::vector<Marked>& found) {
  found.clear();
  Record scratch(TableId::Traspasos);
  return context.file(TableId::Traspasos)
      .reader()
      .scan(tra::KEYESTADO, Direction::Forward, nullptr, false, scratch, [&](const Record& r, int64_t recno) {
        found.push_back({recno, r});
        return true;
      });
}

// Whether operation `id` is there as `print` says it was written; its record number when it is.
Status holds(Context& context, int64_t id, std::string_view print, bool& there, int64_t& recno) {
  there = false;
  Record op(TableId::Operacio);
  Status s = readOperation(context, id, op, recno);
  if (s.code() == Code::NotFound) return Status::ok();
  FIN_RETURN_IF_ERROR(s);
  there = !print.empty() && fingerprint(op) == print;
  return Status::ok();
}

// Inside the register's batch: what one marked link needs. `keep`: the link
// stays, settled; otherwise it goes (after the register commits).
Status settleOne(Context& context, const Marked& m, bool& keep) {
  const std::string state = m.link.text(tra::ESTADO);
  const std::array<std::pair<FieldId, FieldId>, 2> halves{std::pair{tra::EGRESO, tra::HUELLAEGRESO},
                                                          std::pair{tra::INGRESO, tra::HUELLAINGRESO}};
  if (state == state::kWriting) {
    keep = false;
    for (auto [id, print] : halves) {
      bool there = false;
      int64_t recno = 0;
      FIN_RETURN_IF_ERROR(holds(context, m.link.integer(id), m.link.text(print), there, recno));
      keep = keep || there;  // the pair was stored in one transaction: one half found, both were
    }
    return Status::ok();
  }
  // A deletion begun: each half still as it was when marked goes.
  keep = false;
  for (auto [id, print] : halves) {
    bool there = false;
    int64_t recno = 0;
    FIN_RETURN_IF_ERROR(holds(context, m.link.integer(id), m.link.text(print), there, recno));
    if (!there) continue;
    FIN_RETURN_IF_ERROR(context.file(TableId::Operacio).fetchRecno(recno));
    FIN_RETURN_IF_ERROR(context.relation(TableId::Operacio).remove());
  }
  return Status::ok();
}

Status readBoth(Context& context, const Link& link, Record& expense, int64_t& expenseRecno, Record& income,
                int64_t& incomeRecno) {
  FIN_RETURN_IF_ERROR(readOperation(context, link.expenseId, expense, expenseRecno));
  return readOperation(context, link.incomeId, income, incomeRecno);
}

Status changedByAnother(Context& context) {
  (void)context.messages().raise(msg::TransferChanged);
  return Status::error(Code::Changed, "El traspaso fue modificado por otro usuario (0)").markReported();
}

// Puts `values` into the two halves, keeping what the form does not show.
Status rewrite(const TransferValues& values, Record& expense, Record& income) {
  Record e(TableId::Operacio), i(TableId::Operacio);
  FIN_RETURN_IF_ERROR(buildPair(values, expense.integer(ope::ID), income.integer(ope::ID), e, i));
  const std::array<FieldId, 4> kept{ope::BENEFICIARIO, ope::COMPROBANTEGASTOS, ope::COMPROBANTEINGRESOS,
                                    ope::ABONOCXP};
  for (FieldId f : kept) FIN_RETURN_IF_ERROR(e.setRawText(f, expense.rawText(f)));
  for (FieldId f : {ope::BENEFICIARIO, ope::COMPROBANTEINGRESOS, ope::ABONOCXC})
    FIN_RETURN_IF_ERROR(i.setRawText(f, income.rawText(f)));
  expense = e;
  income = i;
  return Status::ok();
}

Status store(Context& context, int64_t recno, const Record& record) {
  FileAccess& ops = context.file(TableId::Operacio);
  FIN_RETURN_IF_ERROR(ops.fetchRecno(recno));
  ops.buffer() = record;
  return context.relation(TableId::Operacio).update();
}

bool isExpense(const Record& op) { return op.decimal(ope::EGRESO) != 0 && op.decimal(ope::INGRESO) == 0; }
bool isIncome(const Record& op) { return op.decimal(ope::INGRESO) != 0 && op.decimal(ope::EGRESO) == 0; }

}  // namespace

bool isTransferHalf(const Record& operation) { return trimmed(operation.rawText(ope::FORMA)) == ope::kTransferForm; }
bool isOpeningBalance(const Record& operation) { return trimmed(operation.rawText(ope::FORMA)) == ope::kOpeningForm; }
bool neitherIncomeNorExpense(const Record& operation) {
  return isTransferHalf(operation) || isOpeningBalance(operation);
}

std::string fingerprint(const Record& record) {
  uint64_t hash = 1469598103934665603ULL;  // FNV-1a
  auto add = [&](uint8_t byte) {
    hash ^= byte;
    hash *= 1099511628211ULL;
  };
  for (uint8_t b : record.bytes()) add(b);
  for (const std::string& memo : record.memos()) {
    for (char c : memo) add(static_cast<uint8_t>(c));
    add(0);
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

Status checkValues(Context& context, const TransferValues& values) {
  if (values.date.isNull()) return refused("Escriba la fecha del traspaso.");
  if (values.amount <= 0) return refused("El importe del traspaso debe ser mayor que cero.");
  const std::optional<std::string> from = cp1252::fromUtf8(values.fromAccount);
  const std::optional<std::string> to = cp1252::fromUtf8(values.toAccount);
  if (!from || trimmed(*from).empty()) return refused("Elija la cuenta de origen.");
  if (!to || trimmed(*to).empty()) return refused("Elija la cuenta de destino.");
  if (collation::compareCp1252(*from, *to) == 0)
    return refused("El traspaso es a la misma cuenta: elija otra cuenta de destino.");
  const std::vector<std::string> numbers = accountNumbers(context);
  auto exists = [&](const std::string& number) {
    for (const std::string& n : numbers)
      if (collation::compareCp1252(n, number) == 0) return true;
    return false;
  };
  for (const std::string* account : {&*from, &*to})
    if (!exists(*account)) return refused("La cuenta " + cp1252::toUtf8(trimmed(*account)) + " no existe.");
  if (AccountNaming(*from, numbers).prefixShared())
    return refused("Otra cuenta empieza con los mismos 10 caracteres que la cuenta de origen " +
                   cp1252::toUtf8(trimmed(*from)) + ": el egreso no la distinguiría.");
  return Status::ok();
}

Status buildPair(const TransferValues& values, int64_t expenseId, int64_t incomeId, Record& expense, Record& income) {
  const std::optional<std::string> from = cp1252::fromUtf8(values.fromAccount);
  if (!from) return refused("La cuenta de origen tiene caracteres que el registro no guarda.");
  for (Record* r : {&expense, &income}) {
    r->clear();
    r->applyInitialValues();
    r->setDate(ope::FECHA, values.date);
    FIN_RETURN_IF_ERROR(r->setText(ope::FORMA, ope::kTransferForm));
    FIN_RETURN_IF_ERROR(r->setText(ope::CONCEPTO, values.description));
  }
  FIN_RETURN_IF_ERROR(expense.setInteger(ope::ID, expenseId));
  FIN_RETURN_IF_ERROR(expense.setText(ope::TIPO, "EGRESO"));
  FIN_RETURN_IF_ERROR(expense.setDecimal(ope::EGRESO, values.amount));
  FIN_RETURN_IF_ERROR(expense.setRawText(ope::CUENTABANCARIAEGRESOS, accountPrefix(*from)));
  FIN_RETURN_IF_ERROR(income.setInteger(ope::ID, incomeId));
  FIN_RETURN_IF_ERROR(income.setText(ope::TIPO, "INGRESO"));
  FIN_RETURN_IF_ERROR(income.setDecimal(ope::INGRESO, values.amount));
  return income.setText(ope::INGRESOCUENTA, values.toAccount);
}

TransferValues valuesOf(const Record& expense, const Record& income, const std::vector<std::string>& accountNumbers) {
  std::string from = expense.text(ope::CUENTABANCARIAEGRESOS);
  for (const std::string& number : accountNumbers) {
    const AccountNaming naming(number, accountNumbers);
    if (naming.namesExpense(expense)) from = cp1252::toUtf8(trimmed(number));
  }
  return {.date = expense.date(ope::FECHA),
          .amount = expense.decimal(ope::EGRESO),
          .description = expense.text(ope::CONCEPTO),
          .fromAccount = from,
          .toAccount = income.text(ope::INGRESOCUENTA)};
}

Status readOperation(Context& context, int64_t id, Record& out, int64_t& recno) {
  TablesInUse open(context, {TableId::Operacio});
  return findByNumber(context.file(TableId::Operacio), ope::KEYID, ope::ID, id, out, recno);
}

Status highestOperationId(Context& context, int64_t& highest) {
  TablesInUse open(context, {TableId::Operacio});
  return highestOf(context.file(TableId::Operacio), ope::KEYID, ope::ID, highest);
}

Status findLinkOf(Context& context, int64_t operationId, std::optional<Link>& link) {
  link.reset();
  TablesInUse open(context, {TableId::Traspasos});
  FileAccess& links = context.file(TableId::Traspasos);
  Record r(TableId::Traspasos);
  int64_t recno = 0;
  for (auto [key, field] : {std::pair{tra::KEYEGRESO, tra::EGRESO}, std::pair{tra::KEYINGRESO, tra::INGRESO}}) {
    Status s = findByNumber(links, key, field, operationId, r, recno);
    if (s.code() == Code::NotFound) continue;
    FIN_RETURN_IF_ERROR(s);
    if (!r.text(tra::ESTADO).empty()) return Status::ok();  // not settled yet
    link = Link{.recno = recno, .id = r.integer(tra::ID), .expenseId = r.integer(tra::EGRESO),
                .incomeId = r.integer(tra::INGRESO)};
    return Status::ok();
  }
  return Status::ok();
}

Status settleUnfinishedTransfers(Context& context) {
  TablesInUse open(context, {TableId::Operacio, TableId::Traspasos});
  std::vector<Marked> found;
  FIN_RETURN_IF_ERROR(markedLinks(context, found));
  if (found.empty()) return Status::ok();  // the common case takes no lock
  FileAccess& ops = context.file(TableId::Operacio);
  FIN_RETURN_IF_ERROR(ops.beginBatch());
  // Again under the lock: another copy may have settled them meanwhile.
  Status s = markedLinks(context, found);
  std::vector<bool> keep(found.size(), false);
  for (size_t i = 0; s && i < found.size(); ++i) {
    bool kept = false;
    s = settleOne(context, found[i], kept);
    keep[i] = kept;
  }
  if (s) s = ops.commitBatch();
  else ops.rollbackBatch();
  FIN_RETURN_IF_ERROR(s);
  // The register holds what it should; the links follow it.
  for (size_t i = 0; i < found.size(); ++i) {
    FIN_RETURN_IF_ERROR(keep[i] ? setLinkState(context, found[i].recno, "", "", "") : removeLink(context, found[i].recno));
  }
  return Status::ok();
}

PairWrite::PairWrite(Context& context, const TransferValues& values)
    : context_(context), values_(values), expense_(TableId::Operacio), income_(TableId::Operacio) {}

Status PairWrite::prepare() {
  int64_t highest = 0;
  FIN_RETURN_IF_ERROR(highestOperationId(context_, highest));
  FIN_RETURN_IF_ERROR(buildPair(values_, highest + 1, highest + 2, expense_, income_));
  link_.expenseId = highest + 1;
  link_.incomeId = highest + 2;
  prepared_ = true;
  return Status::ok();
}

Status PairWrite::mark() {
  if (!prepared_) FIN_RETURN_IF_ERROR(prepare());
  FIN_RETURN_IF_ERROR(insertLink(context_, link_, state::kWriting, expense_, income_));
  reachedStep("traspaso:marcado");
  return Status::ok();
}

Status PairWrite::insert() {
  FileAccess& ops = context_.file(TableId::Operacio);
  for (const Record* r : {&expense_, &income_}) {
    ops.buffer() = *r;
    FIN_RETURN_IF_ERROR(ops.insert());
  }
  return Status::ok();
}

void PairWrite::settled() {
  (void)setLinkState(context_, link_.recno, "", "", "");  // else the settling finds the pair and clears it
}

void PairWrite::abandoned() {
  if (link_.recno != 0) (void)removeLink(context_, link_.recno);  // else the settling finds no pair and removes it
}

Status writeTransfer(Context& context, const TransferValues& values, Link& link) {
  TablesInUse open(context, {TableId::Operacio, TableId::Traspasos, TableId::CuenBanc});
  FIN_RETURN_IF_ERROR(checkValues(context, values));
  FIN_RETURN_IF_ERROR(settleUnfinishedTransfers(context));
  FileAccess& ops = context.file(TableId::Operacio);
  FIN_RETURN_IF_ERROR(ops.beginBatch());
  PairWrite write(context, values);
  Status s = write.mark();
  if (s) s = write.insert();
  if (s) s = ops.commitBatch();  // rolls back on failure
  if (s) reachedStep("traspaso:escrito");
  if (!s) {
    if (ops.inBatch()) ops.rollbackBatch();
    write.abandoned();
    return s;
  }
  write.settled();
  link = write.link();
  return Status::ok();
}

Status changeTransfer(Context& context, const Link& link, const Record& expenseAsRead, const Record& incomeAsRead,
                      const TransferValues& values) {
  TablesInUse open(context, {TableId::Operacio, TableId::Traspasos, TableId::CuenBanc});
  FIN_RETURN_IF_ERROR(checkValues(context, values));
  FIN_RETURN_IF_ERROR(settleUnfinishedTransfers(context));
  FileAccess& ops = context.file(TableId::Operacio);
  FIN_RETURN_IF_ERROR(ops.beginBatch());
  Record expense(TableId::Operacio), income(TableId::Operacio);
  int64_t expenseRecno = 0, incomeRecno = 0;
  Status s = readBoth(context, link, expense, expenseRecno, income, incomeRecno);
  if (s.code() == Code::NotFound || (s && (!(expense == expenseAsRead) || !(income == incomeAsRead)))) {
    ops.rollbackBatch();
    return changedByAnother(context);
  }
  if (s) s = rewrite(values, expense, income);
  if (s) s = store(context, expenseRecno, expense);
  if (s) s = store(context, incomeRecno, income);
  if (s) return ops.commitBatch();
  ops.rollbackBatch();
  return s;
}

Status deleteTransfer(Context& context, const Link& link) {
  TablesInUse open(context, {TableId::Operacio, TableId::Traspasos});
  FIN_RETURN_IF_ERROR(settleUnfinishedTransfers(context));
  FileAccess& ops = context.file(TableId::Operacio);
  FIN_RETURN_IF_ERROR(ops.beginBatch());
  Record expense(TableId::Operacio), income(TableId::Operacio);
  int64_t recnos[2] = {0, 0};
  std::string prints[2];
  Status s;
  for (int half = 0; s && half < 2; ++half) {
    Record& r = half == 0 ? expense : income;
    s = readOperation(context, half == 0 ? link.expenseId : link.incomeId, r, recnos[half]);
    if (s) prints[half] = fingerprint(r);
    if (s.code() == Code::NotFound) {
      recnos[half] = 0;
      s = Status::ok();
    }
  }
  if (s) s = setLinkState(context, link.recno, state::kDeleting, prints[0], prints[1]);
  const bool marked = s.isOk();
  if (s) reachedStep("traspaso:borrando");
  for (int half = 0; s && half < 2; ++half) {
    if (recnos[half] == 0) continue;
    s = ops.fetchRecno(recnos[half]);
    if (s) s = context.relation(TableId::Operacio).remove();
  }
  if (s) s = ops.commitBatch();
  if (s) reachedStep("traspaso:borrado");
  if (!s) {
    if (ops.inBatch()) ops.rollbackBatch();
    if (marked) (void)setLinkState(context, link.recno, "", "", "");  // nothing was deleted: the pair stays linked
    return s;
  }
  (void)removeLink(context, link.recno);  // else the settling removes it: the pair is gone
  return Status::ok();
}

std::string whyNotAPair(const Record& a, const Record& b) {
  if (isOpeningBalance(a) || isOpeningBalance(b)) return "Un saldo inicial no es parte de un traspaso.";
  const Record* expense = isExpense(a) ? &a : isExpense(b) ? &b : nullptr;
  const Record* income = isIncome(a) ? &a : isIncome(b) ? &b : nullptr;
  if (!expense || !income || expense == income)
    return "Un traspaso une un egreso de una cuenta con un ingreso en otra: elija un egreso y un ingreso.";
  if (expense->decimal(ope::EGRESO) != income->decimal(ope::INGRESO))
    return "Los importes difieren (" + amountText(expense->decimal(ope::EGRESO)) + " y " +
           amountText(income->decimal(ope::INGRESO)) + "): un traspaso sale y llega por el mismo importe.";
  const std::string_view from = trimmed(expense->rawText(ope::CUENTABANCARIAEGRESOS));
  const std::string_view to = trimmed(income->rawText(ope::INGRESOCUENTA));
  if (from.empty()) return "El egreso no dice de qué cuenta sale.";
  if (to.empty()) return "El ingreso no dice a qué cuenta llega.";
  if (collation::compareCp1252(accountPrefix(to), from) == 0) return "Las dos operaciones son de la misma cuenta.";
  return {};
}

Status linkAsTransfer(Context& context, int64_t firstId, int64_t secondId, Link& link) {
  TablesInUse open(context, {TableId::Operacio, TableId::Traspasos});
  FIN_RETURN_IF_ERROR(settleUnfinishedTransfers(context));
  FileAccess& ops = context.file(TableId::Operacio);
  FIN_RETURN_IF_ERROR(ops.beginBatch());
  Record first(TableId::Operacio), second(TableId::Operacio);
  int64_t firstRecno = 0, secondRecno = 0;
  auto fail = [&](Status why) {
    if (ops.inBatch()) ops.rollbackBatch();
    return why;
  };
  for (auto [id, record, recno] : {std::tuple{firstId, &first, &firstRecno}, std::tuple{secondId, &second, &secondRecno}}) {
    Status s = readOperation(context, id, *record, *recno);
    if (s.code() == Code::NotFound) return fail(refused("La operación " + std::to_string(id) + " ya no existe."));
    if (!s) return fail(s);
    bool named = false;
    if (Status n = anyLinkNames(context, id, named); !n) return fail(n);
    if (named) return fail(refused("La operación " + std::to_string(id) + " ya es parte de un traspaso."));
  }
  if (firstId == secondId) return fail(refused("Elija dos operaciones distintas."));
  if (std::string why = whyNotAPair(first, second); !why.empty()) return fail(refused(why));
  const bool firstIsExpense = isExpense(first);
  Record expense = firstIsExpense ? first : second;
  Record income = firstIsExpense ? second : first;
  const int64_t expenseRecno = firstIsExpense ? firstRecno : secondRecno;
  const int64_t incomeRecno = firstIsExpense ? secondRecno : firstRecno;
  for (Record* r : {&expense, &income})
    if (Status s = r->setText(ope::FORMA, ope::kTransferForm); !s) return fail(s);
  link = Link{.expenseId = expense.integer(ope::ID), .incomeId = income.integer(ope::ID)};
  if (Status s = insertLink(context, link, state::kWriting, expense, income); !s) return fail(s);
  reachedStep("enlace:marcado");
  Status s = store(context, expenseRecno, expense);
  if (s) s = store(context, incomeRecno, income);
  if (s) s = ops.commitBatch();
  if (s) reachedStep("enlace:escrito");
  if (!s) {
    if (ops.inBatch()) ops.rollbackBatch();
    (void)removeLink(context, link.recno);  // else the settling finds neither changed and removes it
    return s;
  }
  (void)setLinkState(context, link.recno, "", "", "");  // else the settling finds the pair and clears it
  return Status::ok();
}

}  // namespace fin::transfers
