// SPDX-License-Identifier: GPL-3.0-or-later
#include "imports/import_preview.h"

#include <system_error>

#include "data/codecs/cp1252.h"
#include "data/codecs/decimal.h"
#include "data/schema/messages.h"
#include "data/schema/tables.h"
#include "imports/bank_text.h"
#include "imports/import_log.h"
#include "imports/unfinished_imports.h"
#include "imports/transaction_key.h"

namespace fin::imports {
namespace {

constexpr int64_t kLargestAmount = 999999999;  // 9,999,999.99, what OPE:INGRESO and OPE:EGRESO hold

// A text of the file as the register keeps it, cut to `width`; nullopt when
// Windows-1252 cannot hold it, with `bad` the first character it cannot.
std::optional<std::string> registerText(std::string_view utf8, size_t width, std::string& bad) {
  std::optional<std::string> bytes = cp1252::fromUtf8(utf8);
  if (!bytes) {
    size_t pos = 0;
    while (pos < utf8.size()) {
      const size_t at = pos;
      std::optional<char32_t> c = cp1252::nextCodePoint(utf8, pos);
      if (!c || !cp1252::fromUnicode(*c)) {
        bad = c ? std::string(utf8.substr(at, pos - at)) : std::string("(UTF-8 mal formado)");
        break;
      }
    }
    return std::nullopt;
  }
  std::string text = bytes->substr(0, width);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// A reason as MIM:MOTIVO keeps it: what Windows-1252 cannot hold becomes "?".
std::string reasonText(std::string_view utf8) { return cp1252::fromUtf8Marked(utf8, fieldDef(mim::MOTIVO).size); }

// How it was paid, as the file says; DEPOSITO when it does not (the
// preview then proposes the account's usual form, addRow()).
const char* formOfPayment(const statements::Transaction& t) {
  if (t.cents > 0) return "DEPOSITO";
  switch (t.kind) {
    case statements::PaymentKind::Check: return "CHEQUE";
    case statements::PaymentKind::Cash: return "EFECTIVO";
    case statements::PaymentKind::Card: return "TC";
    case statements::PaymentKind::Unstated: break;
  }
  return "DEPOSITO";
}

std::string amountText(int64_t cents) {
  return decimal::toPlainText(cents < 0 ? -cents : cents, 2);
}

}  // namespace

Status transactionRow(const statements::Transaction& t, const std::string& accountCp1252, Record& row,
                      std::string& refusal) {
  row.clear();
  refusal = t.refusal;
  FIN_RETURN_IF_ERROR(row.setInteger(mim::FILA, t.ordinal));
  FIN_RETURN_IF_ERROR(row.setRawText(mim::CUENTA, accountCp1252));
  row.setDate(mim::FECHA, t.date);
  FIN_RETURN_IF_ERROR(row.setText(mim::TIPO, t.cents > 0 ? "INGRESO" : "EGRESO"));
  FIN_RETURN_IF_ERROR(row.setText(mim::FORMA, formOfPayment(t)));
  const auto keep = [&](FieldId field, std::string_view value, const char* what) {
    std::string bad;
    std::optional<std::string> text = registerText(value, fieldDef(field).size, bad);
    if (!text) {
      if (refusal.empty()) refusal = std::string(what) + " tiene un carácter que el registro no guarda: «" + bad + "»";
      return row.setRawText(field, cp1252::fromUtf8Marked(value, fieldDef(field).size));
    }
    return row.setRawText(field, *text);
  };
  FIN_RETURN_IF_ERROR(keep(mim::CONCEPTO, t.conceptText.empty() ? t.payee : t.conceptText, "El concepto"));
  FIN_RETURN_IF_ERROR(keep(mim::BENEFICIARIO, t.payee, "El beneficiario"));
  FIN_RETURN_IF_ERROR(keep(mim::REFERENCIA, t.reference, "La referencia"));
  const int64_t magnitude = t.cents < 0 ? -t.cents : t.cents;
  if (magnitude <= kLargestAmount) FIN_RETURN_IF_ERROR(row.setDecimal(mim::IMPORTE, magnitude));
  if (!refusal.empty()) return Status::ok();
  if (t.date.isNull()) refusal = "La operación no tiene fecha";
  else if (t.cents == 0) refusal = "El importe es cero";
  else if (magnitude > kLargestAmount) refusal = "El importe " + amountText(t.cents) + " pasa de 9999999.99";
  return Status::ok();
}

PreviewBuilder::PreviewBuilder(ImportSession& session, statements::TransactionReader& reader)
    : PhasedJob(FirstSlice::StartsOnly), session_(session), reader_(reader), row_(TableId::MovImportados) {}

PreviewBuilder::~PreviewBuilder() {
  if (phase() == Phase::Working) rollBack();
}

PhasedJob::Progress PreviewBuilder::progress() const {
  return {.position = reader_.bytesRead(), .bound = reader_.totalBytes()};
}

Status PreviewBuilder::work(Deadline, Next& next) {
  constexpr size_t kRowsPerStep = 256;
  bool atEnd = false;
  FIN_RETURN_IF_ERROR(readSome(kRowsPerStep, atEnd));
  next = atEnd ? Next::Finish : Next::More;
  return Status::ok();
}

Status PreviewBuilder::failed(Status why) {
  fail(why.reported() ? std::string() : why.errorText());
  return why;
}

void PreviewBuilder::abandon() { rollBack(); }

void PreviewBuilder::rollBack() {
  FileAccess& rows = session_.context().file(TableId::MovImportados);
  if (rows.inBatch()) rows.rollbackBatch();
  session_.giveUp();
}

// Tells the user why nothing was imported (a store failure was told already).
void PreviewBuilder::fail(const std::string& why) {
  rollBack();
  if (why.empty()) {
    if (failure_.empty()) failure_ = "no se pudo leer o escribir el registro";
    return;
  }
  failure_ = why;
  MessageArgs args;
  args.file = session_.source().file.filename().string();
  args.message = why;
  (void)session_.context().messages().raise(msg::NotImported, args);
}

Status PreviewBuilder::begin() {
  Context& context = session_.context();
  std::error_code error;
  size_ = std::filesystem::file_size(session_.source().file, error);
  modified_ = std::filesystem::last_write_time(session_.source().file, error);
  if (error) modified_.reset();
  std::optional<std::string> account = cp1252::fromUtf8(session_.source().account);
  if (!account || account->size() > fieldDef(mim::CUENTA).size)
    return Status::error(Code::Invalid, "la cuenta " + session_.source().account + " no es un número de cuenta");
  accountCp1252_ = *account;
  FIN_RETURN_IF_ERROR(settleUnfinishedImports(context));
  FIN_RETURN_IF_ERROR(guess_.learn(context));
  FIN_RETURN_IF_ERROR(registered_.open(context, accountCp1252_));
  FileAccess& log = context.file(TableId::Importaciones);
  FIN_RETURN_IF_ERROR(log.prime());
  session_.reserved(log.buffer().integer(imp::ID));
  FileAccess& rows = context.file(TableId::MovImportados);
  FIN_RETURN_IF_ERROR(rows.beginBatch());
  // Rows an earlier holder of this number left (its program ended mid-preview).
  return removeRowsOfImport(context, session_.importId());
}

Status PreviewBuilder::readSome(size_t count, bool& atEnd) {
  statements::Transaction t;
  for (size_t i = 0; i < count; ++i) {
    if (!reader_.next(t)) {
      atEnd = true;
      if (!reader_.failure().empty()) return Status::error(Code::Invalid, reader_.failure());
      return Status::ok();
    }
    FIN_RETURN_IF_ERROR(addRow(t));
  }
  return Status::ok();
}

Status PreviewBuilder::finish() {
  std::error_code error;
  const auto modified = std::filesystem::last_write_time(session_.source().file, error);
  if (std::filesystem::file_size(session_.source().file, error) != size_ || error || modified != modified_)
    return Status::error(Code::Changed, "el archivo cambió mientras se leía; vuelva a importarlo cuando esté completo");
  return session_.context().file(TableId::MovImportados).commitBatch();
}

Status PreviewBuilder::addRow(const statements::Transaction& t) {
  std::string refusal;
  FIN_RETURN_IF_ERROR(transactionRow(t, accountCp1252_, row_, refusal));
  FIN_RETURN_IF_ERROR(row_.setInteger(mim::IMPORTACION, session_.importId()));
  std::string key;
  bool repeatedId = false;
  FIN_RETURN_IF_ERROR(keyOf(t, key, repeatedId));
  FIN_RETURN_IF_ERROR(row_.setText(mim::CLAVE, key));
  bool duplicate = false;
  if (refusal.empty()) FIN_RETURN_IF_ERROR(isDuplicate(key, duplicate));
  // A line the register holds already: a transfer's other half, an occurrence a template posted.
  std::optional<scheduled::RegisteredMatch> registered;
  if (refusal.empty() && !duplicate) FIN_RETURN_IF_ERROR(registered_.match(t.date, t.cents, registered));
  if (registered) {
    duplicate = true;
    FIN_RETURN_IF_ERROR(row_.setRawText(mim::MOTIVO, reasonText(registered->reason)));
  }
  ImportCounts& counts = session_.counts();
  ++counts.rows;
  std::string_view state = row::kFresh;
  if (!refusal.empty()) {
    state = row::kRefused;
    ++counts.refused;
    FIN_RETURN_IF_ERROR(row_.setRawText(mim::MOTIVO, reasonText(refusal)));
  } else if (duplicate) {
    state = row::kDuplicate;
    ++counts.duplicates;
  } else {
    ++counts.fresh;
    if (repeatedId)
      FIN_RETURN_IF_ERROR(
          row_.setText(mim::MOTIVO, "FITID repetido en el archivo con otros datos: se importa como movimiento aparte"));
  }
  FIN_RETURN_IF_ERROR(row_.setText(mim::ESTADO, state));
  FIN_RETURN_IF_ERROR(setTicked(row_, state == row::kFresh));
  // An expense whose file does not say how it was paid: as the user pays
  // this account's expenses most often.
  if (t.cents < 0 && t.kind == statements::PaymentKind::Unstated)
    if (const std::string usual = guess_.proposeForm(accountCp1252_); !usual.empty())
      FIN_RETURN_IF_ERROR(row_.setRawText(mim::FORMA, usual));
  if (refusal.empty())
    FIN_RETURN_IF_ERROR(row_.setRawText(
        mim::CATEGORIA,
        guess_.propose(t.cents > 0, row_.rawText(mim::BENEFICIARIO), row_.rawText(mim::CONCEPTO))));
  keepWholeText(t);
  FileAccess& rows = session_.context().file(TableId::MovImportados);
  rows.buffer() = row_;
  return rows.insert();
}

// What the bank said beyond the row's concept (cut to its 40 characters, or
// without the payee) is kept by the session until the write stores it.
void PreviewBuilder::keepWholeText(const statements::Transaction& t) {
  std::string whole = bankTextOf(t);
  std::string_view said = row_.rawText(mim::CONCEPTO);
  said = said.substr(0, said.find_last_not_of(' ') + 1);
  if (whole != cp1252::toUtf8(said)) session_.keepBankText(t.ordinal, std::move(whole));
}

// The bank's identity, or the content's with its occurrence in this file.
// Every row of this import is the builder's own (start() removes what an
// earlier holder of the number left), so what this file held so far is
// counted in memory: one look-up a row, whatever the file's size.
Status PreviewBuilder::keyOf(const statements::Transaction& t, std::string& key, bool& repeatedId) {
  repeatedId = false;
  key = bankKey(t);
  if (!key.empty()) {
    const auto [first, isFirst] = bankIds_.try_emplace(key, contentOf(t));
    // The same identity with other values is another transaction, not a copy.
    if (!isFirst && first->second != contentOf(t)) {
      key = repeatedBankKey(t);
      repeatedId = true;
    }
    return Status::ok();
  }
  const std::string stem = contentKeyStem(t);
  key = withOccurrence(stem, ++occurrences_[stem]);
  return Status::ok();
}

// Imported before into this account (its row names the operation written),
// or met already in this file.
Status PreviewBuilder::isDuplicate(const std::string& key, bool& duplicate) {
  Record values(TableId::MovImportados);
  values.clear();
  FIN_RETURN_IF_ERROR(values.setText(mim::CLAVE, key));
  Record scratch(TableId::MovImportados);
  const std::array<uint16_t, 4> fields{mim::CLAVE.index, mim::IMPORTACION.index, mim::CUENTA.index,
                                       mim::OPERACION.index};
  duplicate = false;
  return session_.context().file(TableId::MovImportados).reader().scanFromValues(
      mim::KEYCLAVE, Direction::Forward, values, scratch,
      [&](const Record& row, int64_t) {
        std::string_view clave = row.rawText(mim::CLAVE);
        clave = clave.substr(0, clave.find_last_not_of(' ') + 1);
        if (!namesEqual(clave, key)) return false;
        if (clave != key) return true;  // equal but for letter case: another bank transaction
        const bool sameImport = row.integer(mim::IMPORTACION) == session_.importId();
        const std::string_view account = row.rawText(mim::CUENTA);
        const bool imported = row.integer(mim::OPERACION) != 0 &&
                              namesEqual(account.substr(0, account.find_last_not_of(' ') + 1), accountCp1252_);
        duplicate = sameImport || imported;
        return !duplicate;
      },
      fields);
}

}  // namespace fin::imports
