// SPDX-License-Identifier: GPL-3.0-or-later
#include "imports/import_undo.h"

#include <array>
#include <vector>

#include "data/schema/tables.h"
#include "imports/bank_text.h"
#include "imports/import_log.h"

namespace fin::imports {
namespace {

Status setState(Context& context, int64_t recno, std::string_view state, std::optional<int64_t> undone = {}) {
  Record values(TableId::Importaciones);
  values.clear();
  FIN_RETURN_IF_ERROR(values.setText(imp::ESTADO, state));
  std::vector<uint16_t> fields{imp::ESTADO.index};
  if (undone) {
    FIN_RETURN_IF_ERROR(values.setInteger(imp::DESHECHAS, *undone));
    fields.push_back(imp::DESHECHAS.index);
  }
  FileAccess& log = context.file(TableId::Importaciones);
  FIN_RETURN_IF_ERROR(log.beginBatch());
  Status s = log.writeFields(recno, fields, values);
  if (s) return log.commitBatch();
  log.rollbackBatch();
  return s;
}

// Inside the register's batch: removes the import's operations that are as
// it wrote them, and gives the rows whose operation is no longer there and
// those operations' numbers.
Status removeOperations(Context& context, int64_t importId, UndoCounts& counts, std::vector<int64_t>& rowsGone,
                        std::vector<int64_t>& idsGone) {
  FileAccess& operations = context.file(TableId::Operacio);
  Record op(TableId::Operacio);
  int64_t after = 0;
  for (;;) {
    const int64_t before = after;
    FIN_RETURN_IF_ERROR(visitRows(context, importId, after, 1000, [&](const Record& row, int64_t rowRecno) {
      const int64_t id = row.integer(mim::OPERACION);
      if (id == 0) return Status::ok();
      int64_t recno = 0;
      Status s = readOperation(context, id, op, recno);
      if (s.code() == Code::NotFound) {  // removed already (by an undo cut short, or by hand)
        rowsGone.push_back(rowRecno);
        idsGone.push_back(id);
        ++counts.removed;
        return Status::ok();
      }
      FIN_RETURN_IF_ERROR(s);
      if (fingerprint(op) != row.text(mim::HUELLA)) {
        ++counts.kept;
        return Status::ok();
      }
      FIN_RETURN_IF_ERROR(operations.fetchRecno(recno));
      FIN_RETURN_IF_ERROR(context.relation(TableId::Operacio).remove());
      rowsGone.push_back(rowRecno);
      idsGone.push_back(id);
      ++counts.removed;
      return Status::ok();
    }));
    if (after == before) return Status::ok();
  }
}

// The rows whose operation left the register name none any more.
Status clearRows(Context& context, const std::vector<int64_t>& rowsGone) {
  FileAccess& rows = context.file(TableId::MovImportados);
  Record cleared(TableId::MovImportados);
  cleared.clear();
  const std::array<uint16_t, 2> fields{mim::OPERACION.index, mim::HUELLA.index};
  FIN_RETURN_IF_ERROR(rows.beginBatch());
  Status s;
  for (int64_t recno : rowsGone)
    if (s) s = rows.writeFields(recno, fields, cleared);
  if (s) return rows.commitBatch();
  rows.rollbackBatch();
  return s;
}

}  // namespace

Status undoImport(Context& context, int64_t importId, UndoCounts& counts) {
  counts = {};
  TablesInUse open(context, {TableId::Operacio, TableId::Importaciones, TableId::MovImportados});
  Record import(TableId::Importaciones);
  int64_t importRecno = 0;
  FIN_RETURN_IF_ERROR(readImport(context, importId, import, importRecno));
  const std::string state = import.text(imp::ESTADO);
  if (state != state::kDone && state != state::kUndoing)
    return Status::error(Code::Invalid, "la importación " + std::to_string(importId) + " está " + state);
  // Marked first: a program that ends from here on leaves it to be taken back again.
  FIN_RETURN_IF_ERROR(setState(context, importRecno, state::kUndoing));
  FileAccess& operations = context.file(TableId::Operacio);
  FIN_RETURN_IF_ERROR(operations.beginBatch());
  std::vector<int64_t> rowsGone;
  std::vector<int64_t> idsGone;
  Status s = removeOperations(context, importId, counts, rowsGone, idsGone);
  if (s) s = operations.commitBatch();
  else operations.rollbackBatch();
  if (!s) {
    counts = {};
    (void)setState(context, importRecno, state::kDone);
    return s;
  }
  // Before the rows forget their operations: an undo cut short here still
  // knows, when it is taken up again, whose texts to remove.
  FIN_RETURN_IF_ERROR(forgetBankTexts(context, idsGone));
  FIN_RETURN_IF_ERROR(clearRows(context, rowsGone));
  return setState(context, importRecno, state::kUndone, import.integer(imp::DESHECHAS) + counts.removed);
}

}  // namespace fin::imports
