// SPDX-License-Identifier: GPL-3.0-or-later
#include "imports/unfinished_imports.h"

#include <array>
#include <string>
#include <vector>

#include "data/schema/tables.h"
#include "imports/import_log.h"
#include "imports/import_undo.h"

namespace fin::imports {

namespace {

struct Unfinished {
  int64_t id;
  int64_t recno;
  std::string state;
};

Status unfinishedImports(Context& context, std::vector<Unfinished>& found) {
  Record scratch(TableId::Importaciones);
  const std::array<uint16_t, 2> fields{imp::ID.index, imp::ESTADO.index};
  return context.file(TableId::Importaciones)
      .reader()
      .scanInFileOrder(std::nullopt, 0, fields, scratch, [&](const Record& r, int64_t recno) {
        const std::string state = r.text(imp::ESTADO);
        if (state == state::kWriting || state == state::kUndoing)
          found.push_back({r.integer(imp::ID), recno, state});
        return true;
      });
}

// Sets the fields of one log record inside a batch of its table.
Status writeLogFields(Context& context, TableId table, int64_t recno, const Record& values,
                      std::initializer_list<FieldId> fields) {
  std::vector<uint16_t> indices;
  for (FieldId f : fields) indices.push_back(f.index);
  FileAccess& file = context.file(table);
  const bool own = !file.inBatch();
  if (own) FIN_RETURN_IF_ERROR(file.beginBatch());
  Status s = file.writeFields(recno, indices, values);
  if (own) {
    if (s) s = file.commitBatch();
    else file.rollbackBatch();
  }
  return s;
}

// An import left ESCRIBIENDO: its operations are all in the register or none
// is (they were stored in one transaction). One found with its fingerprint
// settles it.
Status settleWrite(Context& context, const Unfinished& import) {
  bool written = false;
  int64_t writtenRows = 0;
  int64_t after = 0;
  Record op(TableId::Operacio);
  for (;;) {
    const int64_t before = after;
    FIN_RETURN_IF_ERROR(visitRows(context, import.id, after, 1000, [&](const Record& row, int64_t) {
      const int64_t id = row.integer(mim::OPERACION);
      if (id == 0) return Status::ok();
      ++writtenRows;
      int64_t recno = 0;
      Status s = readOperation(context, id, op, recno);
      if (s.code() == Code::NotFound) return Status::ok();
      FIN_RETURN_IF_ERROR(s);
      if (fingerprint(op) == row.text(mim::HUELLA)) written = true;
      return Status::ok();
    }));
    if (after == before) break;
  }
  Record values(TableId::Importaciones);
  values.clear();
  if (written) {
    FIN_RETURN_IF_ERROR(values.setText(imp::ESTADO, state::kDone));
    FIN_RETURN_IF_ERROR(values.setInteger(imp::ESCRITAS, writtenRows));
    return writeLogFields(context, TableId::Importaciones, import.recno, values, {imp::ESTADO, imp::ESCRITAS});
  }
  // Nothing landed: the rows name no operation, so none counts as imported.
  FileAccess& rows = context.file(TableId::MovImportados);
  FIN_RETURN_IF_ERROR(rows.beginBatch());
  Record cleared(TableId::MovImportados);
  cleared.clear();
  const std::array<uint16_t, 2> fields{mim::OPERACION.index, mim::HUELLA.index};
  after = 0;
  Status s;
  for (;;) {
    const int64_t before = after;
    s = visitRows(context, import.id, after, 1000, [&](const Record& row, int64_t recno) {
      return row.integer(mim::OPERACION) == 0 ? Status::ok() : rows.writeFields(recno, fields, cleared);
    });
    if (!s || after == before) break;
  }
  if (s) s = rows.commitBatch();
  else rows.rollbackBatch();
  FIN_RETURN_IF_ERROR(s);
  FIN_RETURN_IF_ERROR(values.setText(imp::ESTADO, state::kFailed));
  return writeLogFields(context, TableId::Importaciones, import.recno, values, {imp::ESTADO, imp::ESCRITAS});
}

}  // namespace

Status settleUnfinishedImports(Context& context) {
  TablesInUse open(context, {TableId::Operacio, TableId::Importaciones, TableId::MovImportados});
  std::vector<Unfinished> found;
  FIN_RETURN_IF_ERROR(unfinishedImports(context, found));
  if (found.empty()) return Status::ok();  // the common case needs no lock
  // The register's write lock: no import is now between marking itself and
  // storing its operations. Read again under it: another copy may have settled them.
  FileAccess& operations = context.file(TableId::Operacio);
  FIN_RETURN_IF_ERROR(operations.beginBatch());
  found.clear();
  Status s = unfinishedImports(context, found);
  for (const Unfinished& import : found) {
    if (!s) break;
    if (import.state == state::kWriting) s = settleWrite(context, import);
  }
  operations.rollbackBatch();  // nothing of the register was written here
  for (const Unfinished& import : found) {
    if (!s) break;
    UndoCounts counts;
    if (import.state == state::kUndoing) s = undoImport(context, import.id, counts);
  }
  return s;
}

}  // namespace fin::imports
