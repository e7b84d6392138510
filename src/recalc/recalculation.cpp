// SPDX-License-Identifier: GPL-3.0-or-later
#include "recalc/recalculation.h"

#include "data/kept/kept_sums.h"

#include <algorithm>
#include <array>

#include "data/rules/account_naming.h"
#include "data/codecs/collation.h"
#include "data/codecs/cp1252.h"

namespace fin::recalc {

// The operations' naming field adds its amount to the target it names
// (receivables, payables, categories, bank accounts), or, through the
// document it names, to the document's owner (debtors, creditors), whose
// charged total is the sum of their documents' amounts. A bank account's
// second amount comes from a second naming field of the register, which
// holds only the first characters of the account's number.
struct Rebuild::Plan {
  std::string_view procedure;
  TableId target;
  FieldId name;                     // the target's unique name
  FieldId fromOperations;           // rebuilt from the register
  std::optional<FieldId> second{};  // the second amount: from the documents or from the prefix naming
  std::optional<TableId> documents{};
  FieldId documentReference{};
  FieldId documentOwner{};
  FieldId documentAmount{};
  FieldId operationName;
  FieldId operationAmount;
  std::optional<FieldId> prefixName{};  // names the target whose name begins with it (as wide as this field)
  FieldId prefixAmount{};
  // The category totals are of income and expense: transfers and opening
  // balances (the register's kept subset "traspasos") are left out.
  bool leavesOutTransfers = false;
};

namespace {

const Rebuild::Plan kPlans[] = {
    {.procedure = "CalcCXC", .target = TableId::cxc, .name = cxc::REFERENCIA, .fromOperations = cxc::ABONOS,
     .operationName = ope::ABONOCXC, .operationAmount = ope::INGRESO},
    {.procedure = "CalcCXP", .target = TableId::cxp, .name = cxp::REFERENCIA, .fromOperations = cxp::ABONOS,
     .operationName = ope::ABONOCXP, .operationAmount = ope::EGRESO},
    {.procedure = "CalcCatIng", .target = TableId::CateIngr, .name = cin::DESCRIPCION,
     .fromOperations = cin::TOTALINGRESOS, .operationName = ope::CATING, .operationAmount = ope::INGRESO,
     .leavesOutTransfers = true},
    {.procedure = "CalcCatEgr", .target = TableId::CateEgre, .name = ceg::DESCRIPCION,
     .fromOperations = ceg::TOTALEGRESOS, .operationName = ope::CATEGR, .operationAmount = ope::EGRESO,
     .leavesOutTransfers = true},
    {.procedure = "CalcDeudores", .target = TableId::Deudores, .name = deu::NOMBRE, .fromOperations = deu::HABER,
     .second = deu::DEBE, .documents = TableId::cxc, .documentReference = cxc::REFERENCIA,
     .documentOwner = cxc::DEUDOR, .documentAmount = cxc::IMPORTE, .operationName = ope::ABONOCXC,
     .operationAmount = ope::INGRESO},
    {.procedure = "CalcAcreedores", .target = TableId::Acree, .name = acr::NOMBRE, .fromOperations = acr::HABER,
     .second = acr::DEBE, .documents = TableId::cxp, .documentReference = cxp::REFERENCIA,
     .documentOwner = cxp::ACREEDOR, .documentAmount = cxp::IMPORTE, .operationName = ope::ABONOCXP,
     .operationAmount = ope::EGRESO},
    {.procedure = "CalcCuentas", .target = TableId::CuenBanc, .name = cba::NUMERO, .fromOperations = cba::DEBE,
     .second = cba::HABER, .operationName = ope::INGRESOCUENTA, .operationAmount = ope::INGRESO,
     .prefixName = ope::CUENTABANCARIAEGRESOS, .prefixAmount = ope::EGRESO},
};

const Rebuild::Plan& planOf(Recalculation which) { return kPlans[static_cast<size_t>(which)]; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The largest magnitude a decimal field of `digits` digits holds.
int64_t largestOf(const FieldDef& field) {
  int64_t largest = 1;
  for (uint16_t i = 0; i < field.size; ++i) largest *= 10;
  return largest - 1;
}

}  // namespace

std::string_view procedureName(Recalculation which) { return planOf(which).procedure; }

std::vector<TableId> tablesOf(Recalculation which) {
  const Rebuild::Plan& plan = planOf(which);
  std::vector<TableId> tables{plan.target};
  if (plan.documents) tables.push_back(*plan.documents);
  tables.push_back(TableId::Operacio);
  return tables;
}

Rebuild::Rebuild(Context& context, Recalculation which)
    : PhasedJob(FirstSlice::StartsOnly), context_(context), which_(which), plan_(planOf(which)) {}

Rebuild::~Rebuild() {
  FileAccess& target = context_.file(plan_.target);
  if (phase() != Phase::Done && target.inBatch()) target.rollbackBatch();
  restoreQuickScans();
}

Rebuild::Pass Rebuild::pass() const {
  switch (phase()) {
    case Phase::NotStarted: return Pass::NotStarted;
    case Phase::Working: return pass_;
    case Phase::Done: return Pass::Done;
    case Phase::Failed: return Pass::Failed;
    case Phase::Cancelled: break;
  }
  return Pass::Cancelled;
}

PhasedJob::Progress Rebuild::progress() const { return {.position = std::min(done_, bound_), .bound = bound_}; }

void Rebuild::restoreQuickScans() {
  for (auto [table, was] : quickScans_) context_.file(table).quickScan(was);
  quickScans_.clear();
}

void Rebuild::abandon() {
  FileAccess& target = context_.file(plan_.target);
  if (target.inBatch()) target.rollbackBatch();
  restoreQuickScans();
  tables_.reset();
  targets_.clear();
}

const std::string* Rebuild::fold(std::string_view cp1252) {
  cp1252 = trimmed(cp1252);
  if (cp1252.empty()) return nullptr;
  folded_.clear();
  for (char c : cp1252) folded_.push_back(static_cast<char>(collation::foldByte(static_cast<uint8_t>(c))));
  return &folded_;
}

// Rolls back and tells the user that nothing was stored and why.
Status Rebuild::failed(Status why) {
  FileAccess& target = context_.file(plan_.target);
  if (target.inBatch()) target.rollbackBatch();
  MessageArgs args;
  args.file = std::string(target.name());
  args.message = why.detail().empty() ? "error (" + why.errorText() + ")" : why.detail();
  (void)context_.messages().raise(msg::AmountsNotRebuilt, args);  // information: nothing to answer
  return why.withMessage(msg::AmountsNotRebuilt).markReported();
}

Status Rebuild::start() { return startNow(); }

Status Rebuild::begin() {
  tables_.emplace(context_, tablesOf(which_));
  // Long forward reads: a larger page cache while they last.
  for (TableId table : tablesOf(which_)) {
    quickScans_.emplace_back(table, context_.file(table).quickScanOn());
    context_.file(table).quickScan(true);
  }
  FileAccess& target = context_.file(plan_.target);
  FIN_RETURN_IF_ERROR(target.beginBatch());
  FIN_RETURN_IF_ERROR(target.reader().countAll(bound_));
  enter(Pass::Reset);
  return Status::ok();
}

void Rebuild::enter(Pass pass) {
  pass_ = pass;
  after_ = 0;
}

Status Rebuild::run() {
  FIN_RETURN_IF_ERROR(start());
  while (!finished()) FIN_RETURN_IF_ERROR(step(100000));
  return Status::ok();
}

Status Rebuild::step(size_t rows) {
  return workNow([&](Next& next) { return stepRows(rows, next); });
}

// A slice's unit: a step of a few records; a new pass waits for the next
// slice, so that a window shows each pass's bar from its start.
Status Rebuild::work(Deadline, Next& next) {
  // Small enough that one step stays far below a slice (a write is the slowest row).
  constexpr size_t kRowsPerStep = 512;
  const Pass before = pass_;
  FIN_RETURN_IF_ERROR(stepRows(kRowsPerStep, next));
  if (next == Next::More && pass_ != before) next = Next::NextSlice;
  return Status::ok();
}

Status Rebuild::stepRows(size_t rows, Next& next) {
  switch (pass_) {
    case Pass::Reset: return resetSlice(rows);
    case Pass::Documents: return documentsSlice(rows);
    case Pass::Operations: return operationsSlice(rows);
    case Pass::Store: return storeSlice(rows, next);
    case Pass::NotStarted:
    case Pass::Done:
    case Pass::Failed:
    case Pass::Cancelled: break;
  }
  return Status::ok();
}

// Reset pass: every target record, its name and its amounts as stored.
Status Rebuild::resetSlice(size_t rows) {
  const std::optional<FieldId>& second = plan_.second;
  std::array<uint16_t, 3> fields{plan_.name.index, plan_.fromOperations.index,
                                 second ? second->index : plan_.fromOperations.index};
  Record scratch(plan_.target);
  size_t seen = 0;
  Status s = context_.file(plan_.target).reader().scanInFileOrder(
      std::nullopt, after_, fields, scratch, [&](const Record& row, int64_t recno) {
        if (recno <= after_) return true;  // read again after a repair
        after_ = recno;
        Target t{.recno = recno, .name = std::string(trimmed(row.rawText(plan_.name)))};
        t.stored[0] = row.decimal(plan_.fromOperations);
        if (second) t.stored[1] = row.decimal(*second);
        if (const std::string* key = fold(t.name)) {
          targetOfName_.try_emplace(*key, static_cast<uint32_t>(targets_.size()));
          if (plan_.prefixName) notePrefix(*key, static_cast<uint32_t>(targets_.size()));
        }
        targets_.push_back(std::move(t));
        ++done_;
        return ++seen < rows;
      });
  FIN_RETURN_IF_ERROR(s);
  if (seen < rows) {
    if (plan_.documents) {
      enter(Pass::Documents);
    } else {
      enter(Pass::Operations);
      FIN_RETURN_IF_ERROR(context_.file(TableId::Operacio).reader().countAll(bound_));
      done_ = 0;
    }
  }
  return Status::ok();
}

// Documents pass (debtors, creditors): each document's amount to its owner's
// charged total, and its reference remembered for the operations pass.
Status Rebuild::documentsSlice(size_t rows) {
  std::array<uint16_t, 3> fields{plan_.documentReference.index, plan_.documentOwner.index,
                                 plan_.documentAmount.index};
  Record scratch(*plan_.documents);
  size_t seen = 0;
  Status s = context_.file(*plan_.documents)
                 .reader().scanInFileOrder(std::nullopt, after_, fields, scratch, [&](const Record& row, int64_t recno) {
                   if (recno <= after_) return true;
                   after_ = recno;
                   const std::string* owner = fold(row.rawText(plan_.documentOwner));
                   auto found = owner ? targetOfName_.find(*owner) : targetOfName_.end();
                   if (found != targetOfName_.end()) {
                     targets_[found->second].rebuilt[1] += row.decimal(plan_.documentAmount);
                     if (const std::string* reference = fold(row.rawText(plan_.documentReference)))
                       ownerOfDocument_.try_emplace(*reference, found->second);
                   }
                   return ++seen < rows;
                 });
  FIN_RETURN_IF_ERROR(s);
  if (seen < rows) {
    enter(Pass::Operations);
    FIN_RETURN_IF_ERROR(context_.file(TableId::Operacio).reader().countAll(bound_));
    done_ = 0;
  }
  return Status::ok();
}

// The first characters of an account's folded number name it, unless
// another account's number begins with the same characters (data/rules/account_naming.h).
void Rebuild::notePrefix(const std::string& folded, uint32_t target) {
  auto [at, added] = targetOfPrefix_.try_emplace(accountPrefix(folded), target);
  if (!added && at->second != target) at->second = kAmbiguous;
}

// Operations pass: the dated operations (the view of OPE:KEYFECHA; file
// order, since a sum does not depend on it), each amount to the target its
// naming field names, directly or through a document; for bank accounts
// also the expense to the account its prefix names.
Status Rebuild::operationsSlice(size_t rows) {
  const KeptSubset* apart = plan_.leavesOutTransfers ? &tableDef(TableId::Operacio).keptSubsets[0] : nullptr;
  std::vector<uint16_t> read{plan_.operationName.index, plan_.operationAmount.index};
  if (plan_.prefixName) read.insert(read.end(), {plan_.prefixName->index, plan_.prefixAmount.index});
  if (apart) read.push_back(apart->field);
  const auto& targetOf = plan_.documents ? ownerOfDocument_ : targetOfName_;
  Record scratch(TableId::Operacio);
  size_t seen = 0;
  Status s = context_.file(TableId::Operacio)
                 .reader().scanInFileOrder(ope::KEYFECHA, after_, read, scratch, [&](const Record& row, int64_t recno) {
                   if (recno <= after_) return true;
                   after_ = recno;
                   ++done_;
                   if (apart && kept_sums::inSubset(*apart, row)) return ++seen < rows;
                   bool namesNothing = false;
                   if (const std::string* name = fold(row.rawText(plan_.operationName))) {
                     if (auto found = targetOf.find(*name); found != targetOf.end())
                       targets_[found->second].rebuilt[0] += row.decimal(plan_.operationAmount);
                     else
                       namesNothing = true;
                   }
                   if (plan_.prefixName) {
                     if (const std::string* prefix = fold(row.rawText(*plan_.prefixName))) {
                       auto found = targetOfPrefix_.find(*prefix);
                       if (found == targetOfPrefix_.end())
                         namesNothing = true;
                       else if (found->second == kAmbiguous)
                         ++unmatched_.ambiguous;
                       else
                         targets_[found->second].rebuilt[1] += row.decimal(plan_.prefixAmount);
                     }
                   }
                   if (namesNothing) ++unmatched_.namingNothing;
                   return ++seen < rows;
                 });
  FIN_RETURN_IF_ERROR(s);
  if (seen < rows) {
    FIN_RETURN_IF_ERROR(checkRanges());
    enter(Pass::Store);
  }
  return Status::ok();
}

// Every total must fit its field before anything is written.
Status Rebuild::checkRanges() {
  const TableDef& def = tableDef(plan_.target);
  for (const Target& t : targets_) {
    for (int i = 0; i < (plan_.second ? 2 : 1); ++i) {
      const FieldId field = i == 0 ? plan_.fromOperations : *plan_.second;
      const int64_t largest = largestOf(def.field(field.index));
      if (t.rebuilt[i] >= -largest && t.rebuilt[i] <= largest) continue;
      return Status::error(Code::Invalid, "fuera de rango (0)")
          .withDetail("el total " + def.qualifiedName(field.index) + " de «" + cp1252::toUtf8(t.name) +
                      "» excede los " + std::to_string(def.field(field.index).size) + " dígitos del campo");
    }
  }
  return Status::ok();
}

// Store pass: the records whose amounts changed; the commit follows the last.
Status Rebuild::storeSlice(size_t rows, Next& next) {
  FileAccess& target = context_.file(plan_.target);
  std::array<uint16_t, 2> fields{plan_.fromOperations.index,
                                 plan_.second ? plan_.second->index : plan_.fromOperations.index};
  const std::span<const uint16_t> written(fields.data(), plan_.second ? 2 : 1);
  Record values(plan_.target);
  size_t seen = 0;
  auto at = static_cast<size_t>(after_);
  for (; at < targets_.size() && seen < rows; ++at, ++seen) {
    const Target& t = targets_[at];
    if (t.rebuilt[0] == t.stored[0] && t.rebuilt[1] == t.stored[1]) continue;
    Status s = values.setDecimal(plan_.fromOperations, t.rebuilt[0]);
    if (s && plan_.second) s = values.setDecimal(*plan_.second, t.rebuilt[1]);
    if (s) s = target.writeFields(t.recno, written, values);
    FIN_RETURN_IF_ERROR(s);
    ++written_;
  }
  after_ = static_cast<int64_t>(at);
  if (at == targets_.size()) next = Next::Finish;
  return Status::ok();
}

Status Rebuild::finish() {
  FileAccess& target = context_.file(plan_.target);
  FIN_RETURN_IF_ERROR(target.commitBatch());
  // The amounts are stored; a checkpoint that fails now (reported by the
  // file layer) leaves them in the write-ahead log, where they are safe.
  (void)target.flush();
  return Status::ok();
}

}  // namespace fin::recalc
