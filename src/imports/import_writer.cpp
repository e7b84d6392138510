// SPDX-License-Identifier: GPL-3.0-or-later
#include "imports/import_writer.h"

#include <array>

#include "data/codecs/cp1252.h"
#include "data/schema/tables.h"
#include "imports/bank_text.h"
#include "imports/import_log.h"
#include "imports/unfinished_imports.h"
#include "statements/statement_file.h"

namespace fin::imports {
namespace {

std::string_view trimmed(std::string_view cp1252) { return cp1252.substr(0, cp1252.find_last_not_of(' ') + 1); }

Status highestOperation(Context& context, int64_t& highest) {
  highest = 0;
  Record scratch(TableId::Operacio);
  const std::array<uint16_t, 1> fields{ope::ID.index};
  return context.file(TableId::Operacio)
      .reader()
      .scan(ope::KEYID, Direction::Backward, nullptr, false, scratch,
            [&](const Record& r, int64_t) {
              highest = r.integer(ope::ID);
              return false;
            },
            fields);
}

}  // namespace

Status operationOf(const Record& row, int64_t id, Record& op) {
  op.clear();
  op.applyInitialValues();
  const bool income = trimmed(row.rawText(mim::TIPO)) == "INGRESO";
  FIN_RETURN_IF_ERROR(op.setInteger(ope::ID, id));
  op.setDate(ope::FECHA, row.date(mim::FECHA));
  FIN_RETURN_IF_ERROR(op.setRawText(ope::TIPO, trimmed(row.rawText(mim::TIPO))));
  FIN_RETURN_IF_ERROR(op.setRawText(ope::FORMA, trimmed(row.rawText(mim::FORMA))));
  FIN_RETURN_IF_ERROR(op.setRawText(ope::CONCEPTO, trimmed(row.rawText(mim::CONCEPTO))));
  FIN_RETURN_IF_ERROR(op.setRawText(ope::BENEFICIARIO, trimmed(row.rawText(mim::BENEFICIARIO))));
  const std::string_view account = trimmed(row.rawText(mim::CUENTA));
  const std::string_view reference = trimmed(row.rawText(mim::REFERENCIA));
  const std::string_view category = trimmed(row.rawText(mim::CATEGORIA));
  if (income) {
    FIN_RETURN_IF_ERROR(op.setDecimal(ope::INGRESO, row.decimal(mim::IMPORTE)));
    FIN_RETURN_IF_ERROR(op.setRawText(ope::CATING, category));
    FIN_RETURN_IF_ERROR(op.setRawText(ope::INGRESOCUENTA, account));
    FIN_RETURN_IF_ERROR(op.setRawText(ope::COMPROBANTEINGRESOS, reference));
  } else {
    FIN_RETURN_IF_ERROR(op.setDecimal(ope::EGRESO, row.decimal(mim::IMPORTE)));
    FIN_RETURN_IF_ERROR(op.setRawText(ope::CATEGR, category));
    FIN_RETURN_IF_ERROR(op.setRawText(ope::CUENTABANCARIAEGRESOS,
                                      trimmed(account.substr(0, fieldDef(ope::CUENTABANCARIAEGRESOS).size))));
    FIN_RETURN_IF_ERROR(op.setRawText(ope::COMPROBANTEGASTOS, reference));
  }
  return Status::ok();
}

ImportWriter::ImportWriter(ImportSession& session) : PhasedJob(FirstSlice::StartsOnly), session_(session) {}

ImportWriter::~ImportWriter() {
  if (phase() == Phase::Working) rollBack();
}

PhasedJob::Progress ImportWriter::progress() const {
  return {.position = session_.counts().written, .bound = ticked_};
}

Status ImportWriter::work(Deadline, Next& next) {
  constexpr size_t kRowsPerStep = 256;
  bool atEnd = false;
  FIN_RETURN_IF_ERROR(writeSome(kRowsPerStep, atEnd));
  next = atEnd ? Next::Finish : Next::More;
  return Status::ok();
}

Status ImportWriter::failed(Status why) {
  rollBack();
  return why;
}

void ImportWriter::abandon() { rollBack(); }

// Undoes what is open; the log then says what is true (FALLIDA: nothing was written).
void ImportWriter::rollBack() {
  Context& context = session_.context();
  for (TableId t : {TableId::MovImportados, TableId::TextosBanco, TableId::Operacio})
    if (context.file(t).inBatch()) context.file(t).rollbackBatch();
  if (marked_) (void)settleUnfinishedImports(context);
  session_.counts().written = 0;
}

Status ImportWriter::begin() {
  Context& context = session_.context();
  FIN_RETURN_IF_ERROR(settleUnfinishedImports(context));
  // The register's write lock first: no one else takes numbers until the commit.
  FIN_RETURN_IF_ERROR(context.file(TableId::Operacio).beginBatch());
  FIN_RETURN_IF_ERROR(highestOperation(context, highestId_));
  ticked_ = 0;
  int64_t after = 0;
  for (;;) {  // how many rows are ticked, for the progress bar
    const int64_t before = after;
    FIN_RETURN_IF_ERROR(visitRows(context, session_.importId(), after, 4096, [&](const Record& row, int64_t) {
      if (isTicked(row) && trimmed(row.rawText(mim::ESTADO)) != row::kRefused) ++ticked_;
      return Status::ok();
    }));
    if (after == before) break;
  }
  FIN_RETURN_IF_ERROR(markLog(state::kWriting));
  marked_ = true;
  session_.logged();
  FIN_RETURN_IF_ERROR(context.file(TableId::MovImportados).beginBatch());
  FIN_RETURN_IF_ERROR(context.file(TableId::TextosBanco).beginBatch());
  return forgetBankTextsBeyond(context, highestId_);
}

// The import's record, written over its reservation the first time.
Status ImportWriter::markLog(std::string_view state) {
  Context& context = session_.context();
  FileAccess& log = context.file(TableId::Importaciones);
  const ImportSource& source = session_.source();
  const ImportCounts& counts = session_.counts();
  if (!marked_) {
    Record& r = log.buffer();
    FIN_RETURN_IF_ERROR(r.setInteger(imp::ID, session_.importId()));
    r.setDate(imp::FECHA, source.day);
    FIN_RETURN_IF_ERROR(r.setRawText(imp::ARCHIVO, cp1252::fromUtf8Marked(source.file.filename().string(), fieldDef(imp::ARCHIVO).size)));
    FIN_RETURN_IF_ERROR(r.setText(imp::FORMATO, statements::formatCode(source.format)));
    FIN_RETURN_IF_ERROR(r.setText(imp::CUENTA, source.account));
    FIN_RETURN_IF_ERROR(r.setInteger(imp::FILAS, counts.rows));
    FIN_RETURN_IF_ERROR(r.setInteger(imp::NUEVAS, counts.fresh));
    FIN_RETURN_IF_ERROR(r.setInteger(imp::DUPLICADAS, counts.duplicates));
    FIN_RETURN_IF_ERROR(r.setInteger(imp::RECHAZADAS, counts.refused));
    FIN_RETURN_IF_ERROR(r.setText(imp::ESTADO, state));
    return log.insert();
  }
  Record values(TableId::Importaciones);
  values.clear();
  FIN_RETURN_IF_ERROR(values.setText(imp::ESTADO, state));
  FIN_RETURN_IF_ERROR(values.setInteger(imp::ESCRITAS, counts.written));
  const std::array<uint16_t, 2> fields{imp::ESTADO.index, imp::ESCRITAS.index};
  Record stored(TableId::Importaciones);
  int64_t recno = 0;
  FIN_RETURN_IF_ERROR(readImport(context, session_.importId(), stored, recno));
  FIN_RETURN_IF_ERROR(log.beginBatch());
  Status s = log.writeFields(recno, fields, values);
  if (s) return log.commitBatch();
  log.rollbackBatch();
  return s;
}

Status ImportWriter::writeSome(size_t count, bool& atEnd) {
  Context& context = session_.context();
  FileAccess& operations = context.file(TableId::Operacio);
  FileAccess& rows = context.file(TableId::MovImportados);
  Record op(TableId::Operacio);
  Record written(TableId::MovImportados);
  written.clear();
  const std::array<uint16_t, 2> fields{mim::OPERACION.index, mim::HUELLA.index};
  const int64_t before = afterRecno_;
  FIN_RETURN_IF_ERROR(visitRows(context, session_.importId(), afterRecno_, count, [&](const Record& row, int64_t recno) {
    if (!isTicked(row) || trimmed(row.rawText(mim::ESTADO)) == row::kRefused) return Status::ok();
    FIN_RETURN_IF_ERROR(operationOf(row, ++highestId_, op));
    FIN_RETURN_IF_ERROR(written.setInteger(mim::OPERACION, highestId_));
    FIN_RETURN_IF_ERROR(written.setText(mim::HUELLA, fingerprint(op)));
    FIN_RETURN_IF_ERROR(rows.writeFields(recno, fields, written));
    operations.buffer() = op;
    FIN_RETURN_IF_ERROR(operations.insert());
    FIN_RETURN_IF_ERROR(keepText(row));
    ++session_.counts().written;
    return Status::ok();
  }));
  atEnd = afterRecno_ == before;
  return Status::ok();
}

// The bank's whole text of the operation just written: what the preview
// kept, else the row's concept, which then held it all.
Status ImportWriter::keepText(const Record& row) {
  const std::string* whole = session_.bankText(row.integer(mim::FILA));
  const std::string text = whole ? *whole : cp1252::toUtf8(trimmed(row.rawText(mim::CONCEPTO)));
  if (text.empty()) return Status::ok();
  return keepBankText(session_.context(), highestId_, session_.importId(), text);
}

// The rows and the texts first, then the register: a program that ends
// between them leaves rows naming operations that are not there, which the
// settling of the log finds out (import_log.h), and texts of numbers no
// operation has, which the next write removes before it takes them.
Status ImportWriter::finish() {
  Context& context = session_.context();
  FIN_RETURN_IF_ERROR(context.file(TableId::MovImportados).commitBatch());
  FIN_RETURN_IF_ERROR(context.file(TableId::TextosBanco).commitBatch());
  FIN_RETURN_IF_ERROR(context.file(TableId::Operacio).commitBatch());
  // The operations are in: should this last mark fail, the next settling makes it HECHA.
  (void)markLog(state::kDone);
  return Status::ok();
}

}  // namespace fin::imports
