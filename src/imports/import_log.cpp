// SPDX-License-Identifier: GPL-3.0-or-later
#include "imports/import_log.h"

#include <optional>
#include <utility>
#include <vector>

#include "data/schema/tables.h"
#include "imports/transaction_key.h"

namespace fin::imports {

bool isTicked(const Record& row) { return row.text(mim::IMPORTAR) == "Sí"; }

Status setTicked(Record& row, bool ticked) { return row.setText(mim::IMPORTAR, ticked ? "Sí" : "No"); }

std::string fingerprint(const Record& operation) {
  const std::span<const uint8_t> bytes = operation.bytes();
  return hashText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

namespace {

// The record number just before the first row of the import; nullopt when it has none.
Status recnoBeforeFirstRow(Context& context, int64_t importId, std::optional<int64_t>& before) {
  FileAccess& rows = context.file(TableId::MovImportados);
  Record values(TableId::MovImportados);
  values.clear();
  FIN_RETURN_IF_ERROR(values.setInteger(mim::IMPORTACION, importId));
  Record scratch(TableId::MovImportados);
  const std::array<uint16_t, 1> fields{mim::IMPORTACION.index};
  before.reset();
  return rows.reader().scanFromValues(
      mim::KEYIMPORTACION, Direction::Forward, values, scratch,
      [&](const Record& row, int64_t recno) {
        if (row.integer(mim::IMPORTACION) == importId) before = recno - 1;
        return false;
      },
      fields);
}

// The first record of `table` whose first component of `key` equals `value`.
Status readByNumber(Context& context, KeyId key, FieldId field, int64_t value, Record& out, int64_t& recno) {
  Record values(key.table);
  values.clear();
  FIN_RETURN_IF_ERROR(values.setInteger(field, value));
  bool found = false;
  FIN_RETURN_IF_ERROR(context.file(key.table).reader().scanFromValues(
      key, Direction::Forward, values, out, [&](const Record& row, int64_t at) {
        found = row.integer(field) == value;
        recno = at;
        return false;
      }));
  return found ? Status::ok() : Status::error(Code::NotFound);
}

}  // namespace

Status visitRows(Context& context, int64_t importId, int64_t& afterRecno, size_t limit, const RowVisitor& visit) {
  if (afterRecno == 0) {
    std::optional<int64_t> before;
    FIN_RETURN_IF_ERROR(recnoBeforeFirstRow(context, importId, before));
    if (!before) return Status::ok();
    afterRecno = *before;
  }
  // Read first, then visit, so that a visitor may write the rows it is given.
  std::vector<std::pair<Record, int64_t>> page;
  Record scratch(TableId::MovImportados);
  FIN_RETURN_IF_ERROR(context.file(TableId::MovImportados)
                          .reader()
                          .scanInFileOrder(std::nullopt, afterRecno, {}, scratch, [&](const Record& row, int64_t recno) {
                            if (row.integer(mim::IMPORTACION) != importId) return false;
                            page.emplace_back(row, recno);
                            return page.size() < limit;
                          }));
  for (auto& [row, recno] : page) {
    afterRecno = recno;
    FIN_RETURN_IF_ERROR(visit(row, recno));
  }
  return Status::ok();
}

Status readImport(Context& context, int64_t importId, Record& out, int64_t& recno) {
  return readByNumber(context, imp::KEYID, imp::ID, importId, out, recno);
}

Status readOperation(Context& context, int64_t id, Record& out, int64_t& recno) {
  return readByNumber(context, ope::KEYID, ope::ID, id, out, recno);
}

Status removeRowsOfImport(Context& context, int64_t importId) {
  FileAccess& rows = context.file(TableId::MovImportados);
  std::vector<int64_t> recnos;
  int64_t after = 0;
  for (;;) {
    const int64_t before = after;
    FIN_RETURN_IF_ERROR(visitRows(context, importId, after, 4096, [&](const Record&, int64_t recno) {
      recnos.push_back(recno);
      return Status::ok();
    }));
    if (after == before) break;
  }
  for (int64_t recno : recnos) {
    FIN_RETURN_IF_ERROR(rows.fetchRecno(recno));
    FIN_RETURN_IF_ERROR(context.relation(TableId::MovImportados).remove());
  }
  return Status::ok();
}

}  // namespace fin::imports
