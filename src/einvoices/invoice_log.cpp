// SPDX-License-Identifier: GPL-3.0-or-later
#include "einvoices/invoice_log.h"

#include <array>
#include <cstdio>

#include "data/codecs/collation.h"
#include "data/schema/tables.h"

namespace fin::einvoices {

namespace {

const Books kReceivables{.code = "CXC",
                         .partyKind = "DEUDOR",
                         .title = "Cuentas por cobrar",
                         .partyWord = "deudor",
                         .documents = TableId::cxc,
                         .parties = TableId::Deudores,
                         .referencia = cxc::REFERENCIA,
                         .party = cxc::DEUDOR,
                         .fecha = cxc::FECHA,
                         .vencimiento = cxc::VENCIMIENTO,
                         .nofactura = cxc::NOFACTURA,
                         .concepto = cxc::CONCEPTO,
                         .importe = cxc::IMPORTE,
                         .abonos = cxc::ABONOS,
                         .notas = cxc::NOTAS,
                         .keyReferencia = cxc::KEYREFERENCIA,
                         .keyParty = cxc::KEYDEUDOR,
                         .partyName = deu::NOMBRE,
                         .partyKey = deu::KEYNOMBRE,
                         .income = true};

const Books kPayables{.code = "CXP",
                      .partyKind = "ACREEDOR",
                      .title = "Cuentas por pagar",
                      .partyWord = "acreedor",
                      .documents = TableId::cxp,
                      .parties = TableId::Acree,
                      .referencia = cxp::REFERENCIA,
                      .party = cxp::ACREEDOR,
                      .fecha = cxp::FECHA,
                      .vencimiento = cxp::VENCIMIENTO,
                      .nofactura = cxp::NOFACTURA,
                      .concepto = cxp::CONCEPTO,
                      .importe = cxp::IMPORTE,
                      .abonos = cxp::ABONOS,
                      .notas = cxp::NOTAS,
                      .keyReferencia = cxp::KEYREFERENCIA,
                      .keyParty = cxp::KEYACREEDOR,
                      .partyName = acr::NOMBRE,
                      .partyKey = acr::KEYNOMBRE,
                      .income = false};

// Cuts the trailing spaces of a stored text: "AB  " gives index 1 as the last non-space, so
// substr(0, 2) is "AB"; on an empty or all-space text find_last_not_of gives npos, npos + 1 wraps
// to 0, and the result is empty.
std::string_view trimmedRaw(std::string_view raw) { return raw.substr(0, raw.find_last_not_of(' ') + 1); }

}  // namespace

const Books& receivables() { return kReceivables; }
const Books& payables() { return kPayables; }

// Compares the whole text, so "cxc" or "CXC " does not match and gives nullptr.
const Books* booksOf(std::string_view code) {
  if (code == kReceivables.code) return &kReceivables;
  if (code == kPayables.code) return &kPayables;
  return nullptr;
}

// Any IMPORTAR text but exactly "Sí" counts as not ticked, including a blank one.
bool isTicked(const Record& row) { return row.text(fac::IMPORTAR) == "Sí"; }

Status setTicked(Record& row, bool ticked) { return row.setText(fac::IMPORTAR, ticked ? "Sí" : "No"); }

std::string hashHex(std::string_view bytes) {
  // The 64-bit FNV-1a offset basis and prime; each byte is XORed in before the multiply, which is
  // what makes it FNV-1a rather than FNV-1.
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  // 16 digits plus the terminator; "%016llx" pads with leading zeros, so the result always has 16
  // characters.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

// Hashes the record's stored bytes field by field, in field order, taking each field's slice at
// its offset and width, so a change in any other field changes the fingerprint.
std::string documentFingerprint(const Record& document) {
  const TableDef& def = document.def();
  std::string bytes;
  for (uint16_t i = 0; i < def.fields.size(); ++i) {
    const FieldDef& f = def.field(i);
    // ABONOS is matched by field name, so one rule serves both cxc and cxp; memo fields add no
    // bytes.
    if (f.name == "ABONOS" || f.isMemo()) continue;
    const auto all = document.bytes();
    bytes.append(reinterpret_cast<const char*>(all.data()) + f.offset, f.bytes);
  }
  return hashHex(bytes);
}

// Hashes the whole stored record buffer.
std::string operationFingerprint(const Record& operation) {
  const auto bytes = operation.bytes();
  return hashHex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

namespace {

// The records from `values` on in `key`'s order, while `matches` says the row still has the value.
Status collect(Context& context, KeyId key, const Record& values, const std::function<bool(const Record&)>& matches,
               Rows& out) {
  // Cleared first, so rows from an earlier use of `out` never mix in, even when the scan fails.
  out.clear();
  Record scratch(key.table);
  // The scan starts at the key position of `values` and runs forward; equal key values sit
  // together, so returning false at the first row that does not match ends the scan without
  // reading the rest of the table.
  return context.file(key.table).reader().scanFromValues(key, Direction::Forward, values, scratch,
                                                          [&](const Record& r, int64_t recno) {
                                                            if (!matches(r)) return false;
                                                            out.emplace_back(r, recno);
                                                            return true;
                                                          });
}

}  // namespace

Status recordsWhere(Context& context, KeyId key, FieldId field, std::string_view value, Rows& out) {
  Record values(key.table);
  // Only `field` is set, so the scan's starting position depends on that one value.
  values.clear();
  FIN_RETURN_IF_ERROR(values.setText(field, value));
  // The wanted value is taken in its stored form after setText, so it is compared with the rows'
  // stored text in the same encoding and width, with trailing padding trimmed on both sides.
  const std::string wanted(trimmedRaw(values.rawText(field)));
  return collect(
      context, key, values, [&](const Record& r) { return collation::compareCp1252(trimmedRaw(r.rawText(field)), wanted) == 0; },
      out);
}

// An exact integer comparison; the scan ends at the first row with another number.
Status recordsWhere(Context& context, KeyId key, FieldId field, int64_t value, Rows& out) {
  Record values(key.table);
  values.clear();
  FIN_RETURN_IF_ERROR(values.setInteger(field, value));
  return collect(context, key, values, [&](const Record& r) { return r.integer(field) == value; }, out);
}

Status rowsOfImport(Context& context, int64_t importId, Rows& out) {
  return recordsWhere(context, fac::KEYIMPORTACION, fac::IMPORTACION, importId, out);
}

Status readImport(Context& context, int64_t importId, Record& out, int64_t& recno) {
  Rows found;
  FIN_RETURN_IF_ERROR(recordsWhere(context, ifa::KEYID, ifa::ID, importId, found));
  // When the key holds several records with this ID, the first in key order is taken.
  if (found.empty()) return Status::error(Code::NotFound);
  out = found.front().first;
  recno = found.front().second;
  return Status::ok();
}

// One UUID may have several FacturasCfdi rows (duplicates, refused or undone files); the first in
// key order whose state is ESCRITA, CANCELANDO or CANCELADA is returned, and NUEVA, DUPLICADA,
// RECHAZADA and DESHECHA rows are passed over.
Status findWrittenRow(Context& context, std::string_view uuid, Record& out, int64_t& recno) {
  Rows found;
  FIN_RETURN_IF_ERROR(recordsWhere(context, fac::KEYUUID, fac::UUID, uuid, found));
  for (auto& [r, at] : found) {
    const std::string s = r.text(fac::ESTADO);
    if (s == row::kWritten || s == row::kCancelling || s == row::kCancelled) {
      out = r;
      recno = at;
      return Status::ok();
    }
  }
  return Status::error(Code::NotFound);
}

Status findDocument(Context& context, const Books& books, std::string_view reference, Record& out, int64_t& recno) {
  Rows found;
  FIN_RETURN_IF_ERROR(recordsWhere(context, books.keyReferencia, books.referencia, reference, found));
  // Several documents with one reference give the first in key order.
  if (found.empty()) return Status::error(Code::NotFound);
  out = found.front().first;
  recno = found.front().second;
  return Status::ok();
}

Status findOperation(Context& context, int64_t id, Record& out, int64_t& recno) {
  Rows found;
  FIN_RETURN_IF_ERROR(recordsWhere(context, ope::KEYID, ope::ID, id, found));
  if (found.empty()) return Status::error(Code::NotFound);
  out = found.front().first;
  recno = found.front().second;
  return Status::ok();
}

// Reads the whole PagosCfdi table in record order, not by key; the callback always returns true,
// so the scan never stops early.
Status waitingParts(Context& context, Rows& out) {
  out.clear();
  Record scratch(TableId::PagosCfdi);
  return context.file(TableId::PagosCfdi).reader().scanRecords(scratch, [&](const Record& r, int64_t recno) {
    if (r.text(pcf::ESTADO) == part::kWaiting) out.emplace_back(r, recno);
    return true;
  });
}

Status Batches::begin() {
  for (TableId t : order_) {
    FileAccess& file = context_.file(t);
    // A table already in a batch is left out of begun_, so rollBack never rolls back a batch that
    // a caller opened.
    if (file.inBatch()) continue;
    Status s = file.beginBatch();
    // A failure undoes only the batches begun in this call and the calls before it, and the
    // failing status is returned.
    if (!s) {
      rollBack();
      return s;
    }
    begun_.push_back(t);
  }
  return Status::ok();
}

// Commits at most one batch per call. For example, with order {A, B, C} and B not in a batch, the
// first call commits A and reports done false; the second skips B, commits C and reports done
// true.
Status Batches::commitNext(bool& done) {
  while (committed_ < order_.size()) {
    // committed_ moves past the table before its commit, so a failed commit is not tried again by
    // the next call.
    FileAccess& file = context_.file(order_[committed_++]);
    if (file.inBatch()) {
      FIN_RETURN_IF_ERROR(file.commitBatch());
      break;
    }
  }
  done = committed_ == order_.size();
  return Status::ok();
}

// Stops at the first failing commit; the later tables stay open until rollBack or the destructor
// rolls them back.
Status Batches::commitAll() {
  for (bool done = false; !done;) FIN_RETURN_IF_ERROR(commitNext(done));
  return Status::ok();
}

// A committed table is no longer in a batch, so it is skipped; clearing begun_ makes the
// destructor's second call do nothing.
void Batches::rollBack() {
  for (TableId t : begun_)
    if (context_.file(t).inBatch()) context_.file(t).rollbackBatch();
  begun_.clear();
}

Status writeFields(Context& context, TableId table, int64_t recno, const Record& values,
                   std::initializer_list<FieldId> fields) {
  std::vector<uint16_t> indices;
  for (FieldId f : fields) indices.push_back(f.index);
  FileAccess& file = context.file(table);
  // Whether this call owns the batch decides whether it commits or rolls back; inside a caller's
  // batch a failure is only returned, and the caller decides what happens to the batch.
  const bool own = !file.inBatch();
  if (own) FIN_RETURN_IF_ERROR(file.beginBatch());
  Status s = file.writeFields(recno, indices, values);
  if (own) {
    if (s) s = file.commitBatch();
    else file.rollbackBatch();
  }
  return s;
}

}  // namespace fin::einvoices
