// SPDX-License-Identifier: GPL-3.0-or-later
#include "einvoices/preview_row.h"

#include "data/codecs/cp1252.h"
#include "data/schema/tables.h"

namespace fin::einvoices {

Status setDescription(Record& row, FieldId field, std::string_view utf8) {
  return row.setRawText(field, cp1252::fromUtf8Marked(utf8, fieldDef(field).size));
}

std::string remarksText(const std::vector<std::string>& remarks) {
  std::string text;
  for (const std::string& r : remarks) text += (text.empty() ? "" : "; ") + r;
  return text;
}

Status rowOf(int64_t importId, std::string_view file, std::string_view refusal, const PlannedCfdi& p, Record& row) {
  row.clear();
  FIN_RETURN_IF_ERROR(row.setInteger(fac::IMPORTACION, importId));
  FIN_RETURN_IF_ERROR(row.setInteger(fac::FILA, p.row));
  FIN_RETURN_IF_ERROR(setDescription(row, fac::ARCHIVO, file));
  if (!refusal.empty()) {
    FIN_RETURN_IF_ERROR(row.setText(fac::ESTADO, row::kRefused));
    FIN_RETURN_IF_ERROR(setDescription(row, fac::MOTIVO, refusal));
    return setTicked(row, false);
  }
  FIN_RETURN_IF_ERROR(row.setText(fac::UUID, p.uuid));
  FIN_RETURN_IF_ERROR(row.setText(fac::TIPO, std::string(1, p.kind)));
  row.setDate(fac::FECHA, p.date);
  if (p.books) FIN_RETURN_IF_ERROR(row.setText(fac::TABLA, p.books->code));
  FIN_RETURN_IF_ERROR(row.setText(fac::REFERENCIA, p.reference));
  FIN_RETURN_IF_ERROR(setDescription(row, fac::PARTE, p.party.name));
  FIN_RETURN_IF_ERROR(setDescription(row, fac::RFC, p.partyRfc));
  FIN_RETURN_IF_ERROR(row.setDecimal(fac::IMPORTE, p.amount));
  FIN_RETURN_IF_ERROR(setDescription(row, fac::MONEDA, p.currency));
  FIN_RETURN_IF_ERROR(setDescription(row, fac::IMPORTEORIGINAL, p.original));
  FIN_RETURN_IF_ERROR(setDescription(row, fac::TIPOCAMBIO, p.rate));
  FIN_RETURN_IF_ERROR(row.setText(fac::METODO, p.method));
  std::string_view state = row::kFresh;
  if (!p.refusal.empty()) {
    state = row::kRefused;
    FIN_RETURN_IF_ERROR(setDescription(row, fac::MOTIVO, p.refusal));
  } else if (!p.duplicate.empty()) {
    state = row::kDuplicate;
    FIN_RETURN_IF_ERROR(setDescription(row, fac::MOTIVO, p.duplicate));
  }
  FIN_RETURN_IF_ERROR(row.setText(fac::ESTADO, state));
  FIN_RETURN_IF_ERROR(setDescription(row, fac::AVISO, remarksText(p.remarks)));
  return setTicked(row, state == row::kFresh);
}

}  // namespace fin::einvoices
