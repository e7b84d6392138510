// SPDX-License-Identifier: GPL-3.0-or-later
#include "einvoices/invoice_removal.h"

#include <map>
#include <set>

#include "data/schema/tables.h"
#include "einvoices/invoice_log.h"
#include "einvoices/invoice_session.h"
#include "einvoices/kept_xml.h"
#include "einvoices/parties.h"

namespace fin::einvoices {

namespace {

// The order every taking out begins and commits its batches: the books
// first, the log's records of them last, so that a log that still names a
// record is never behind the books.
std::vector<TableId> removalOrder() {
  return {TableId::Operacio, TableId::cxc,       TableId::cxp,          TableId::Deudores,
          TableId::Acree,    TableId::RfcTerceros, TableId::PagosCfdi, TableId::FacturasCfdi};
}

Status removeRecord(Context& context, TableId table, int64_t recno) {
  FIN_RETURN_IF_ERROR(context.file(table).fetchRecno(recno));
  return context.relation(table).remove();
}

enum class Outcome { Removed, Gone, Kept };

// Takes out operation `id` when it is still as written (`fingerprint`). One
// that differs is the user's (Kept) when `theirs`, else another's that took
// the number after a write that never landed (Gone).
Status removeOperation(Context& context, int64_t id, std::string_view fingerprint, bool theirs, Outcome& out) {
  Record op(TableId::Operacio);
  int64_t recno = 0;
  Status s = findOperation(context, id, op, recno);
  if (s.code() == Code::NotFound) {
    out = Outcome::Gone;
    return Status::ok();
  }
  FIN_RETURN_IF_ERROR(s);
  if (operationFingerprint(op) != fingerprint) {
    out = theirs ? Outcome::Kept : Outcome::Gone;
    return Status::ok();
  }
  out = Outcome::Removed;
  return removeRecord(context, TableId::Operacio, recno);
}

Status setImportState(Context& context, int64_t recno, std::string_view state,
                      std::optional<int64_t> undone = std::nullopt) {
  Record values(TableId::ImportFacturas);
  values.clear();
  FIN_RETURN_IF_ERROR(values.setText(ifa::ESTADO, state));
  if (!undone) return writeFields(context, TableId::ImportFacturas, recno, values, {ifa::ESTADO});
  FIN_RETURN_IF_ERROR(values.setInteger(ifa::DESHECHAS, *undone));
  return writeFields(context, TableId::ImportFacturas, recno, values, {ifa::ESTADO, ifa::DESHECHAS});
}

Status setRowState(Context& context, int64_t recno, std::string_view state) {
  Record values(TableId::FacturasCfdi);
  values.clear();
  FIN_RETURN_IF_ERROR(values.setText(fac::ESTADO, state));
  return writeFields(context, TableId::FacturasCfdi, recno, values, {fac::ESTADO});
}

// A payment whose operation left: waiting again for its invoice, or void.
Status releasePart(Context& context, int64_t recno, std::string_view state) {
  Record values(TableId::PagosCfdi);
  values.clear();
  FIN_RETURN_IF_ERROR(values.setText(pcf::ESTADO, state));
  return writeFields(context, TableId::PagosCfdi, recno, values,
                     {pcf::ESTADO, pcf::APLICADAEN, pcf::OPERACION, pcf::HUELLA});
}

// What one import wrote, as its log says, and what became of it.
class ImportTakeOut {
 public:
  ImportTakeOut(Context& context, int64_t importId, bool failing)
      : context_(context), importId_(importId), failing_(failing) {}

  Status read() {
    FIN_RETURN_IF_ERROR(rowsOfImport(context_, importId_, rows_));
    Rows parts;
    FIN_RETURN_IF_ERROR(recordsWhere(context_, pcf::KEYIMPORTACION, pcf::IMPORTACION, importId_, parts));
    for (auto& p : parts) parts_.emplace(p.second, p.first);
    FIN_RETURN_IF_ERROR(recordsWhere(context_, pcf::KEYAPLICADAEN, pcf::APLICADAEN, importId_, parts));
    for (auto& p : parts) parts_.emplace(p.second, p.first);
    // Payments of later imports that paid this import's invoices.
    for (const auto& [r, recno] : rows_) {
      if (r.text(fac::TIPO) != "I" || r.text(fac::ESTADO) != row::kWritten) continue;
      FIN_RETURN_IF_ERROR(recordsWhere(context_, pcf::KEYDOCUMENTO, pcf::DOCUMENTO, r.text(fac::UUID), parts));
      for (auto& p : parts) parts_.emplace(p.second, p.first);
    }
    return Status::ok();
  }

  // Whether everything the log names landed (a write that only missed its last mark).
  Status landed(bool& all) {
    all = false;
    bool written = false;
    bool receipts = false;
    for (const auto& [r, recno] : rows_) {
      if (r.text(fac::ESTADO) != row::kWritten) continue;
      written = true;
      if (r.text(fac::TIPO) != "I") {
        receipts = true;
        continue;
      }
      const Books* books = booksOf(r.text(fac::TABLA));
      Record document(books->documents);
      int64_t at = 0;
      Status s = findDocument(context_, *books, r.text(fac::REFERENCIA), document, at);
      if (s.code() == Code::NotFound) return Status::ok();
      FIN_RETURN_IF_ERROR(s);
      if (documentFingerprint(document) != r.text(fac::HUELLA)) return Status::ok();
    }
    if (!written) return Status::ok();
    bool ownParts = false;
    for (const auto& [recno, p] : parts_) {
      ownParts = ownParts || p.integer(pcf::IMPORTACION) == importId_;
      if (p.integer(pcf::APLICADAEN) != importId_ || p.integer(pcf::OPERACION) == 0) continue;
      Record op(TableId::Operacio);
      int64_t at = 0;
      Status s = findOperation(context_, p.integer(pcf::OPERACION), op, at);
      if (s.code() == Code::NotFound) return Status::ok();
      FIN_RETURN_IF_ERROR(s);
      if (operationFingerprint(op) != p.text(pcf::HUELLA)) return Status::ok();
    }
    all = !receipts || ownParts;
    return Status::ok();
  }

  // Inside the batches of removalOrder().
  Status takeOut(RemovalCounts& counts) {
    FIN_RETURN_IF_ERROR(removeDocuments(counts));
    FIN_RETURN_IF_ERROR(removeOperations(counts));
    FIN_RETURN_IF_ERROR(removeParties());
    FIN_RETURN_IF_ERROR(releaseParts());
    for (const auto& [r, recno] : rows_) {
      const std::string s = r.text(fac::ESTADO);
      const bool out = s == row::kCancelled || s == row::kCancelling ||
                       (s == row::kWritten && !keptUuids_.count(r.text(fac::UUID)));
      if (!out) continue;
      FIN_RETURN_IF_ERROR(setRowState(context_, recno, row::kUndone));
      if (!r.text(fac::XML).empty()) goneFiles_.push_back(r.text(fac::XML));
    }
    return Status::ok();
  }

  // After the commit: the kept XML of the files that left the books.
  void removeFiles() {
    for (const std::string& relative : goneFiles_) removeKeptFile(context_.dataDir(), relative);
  }

 private:
  // The payments of a document that stays stay with it; a payment the user
  // changed stays, and so does the file that made it.
  Status removeOperations(RemovalCounts& counts) {
    for (auto& [recno, p] : parts_) {
      if (p.integer(pcf::OPERACION) == 0) continue;
      if (keptUuids_.count(p.text(pcf::UUID))) {
        keptParts_.insert(recno);
        continue;
      }
      Outcome outcome = Outcome::Gone;
      FIN_RETURN_IF_ERROR(
          removeOperation(context_, p.integer(pcf::OPERACION), p.text(pcf::HUELLA), !failing_, outcome));
      if (outcome == Outcome::Removed) ++counts.operations;
      if (outcome != Outcome::Kept) continue;
      ++counts.kept;
      keptParts_.insert(recno);
      keptUuids_.insert(p.text(pcf::UUID));
    }
    return Status::ok();
  }

  Status removeDocuments(RemovalCounts& counts) {
    for (const auto& [r, recno] : rows_) {
      if (r.text(fac::ESTADO) != row::kWritten || r.text(fac::TIPO) != "I") continue;
      const Books* books = booksOf(r.text(fac::TABLA));
      Record document(books->documents);
      int64_t at = 0;
      Status s = findDocument(context_, *books, r.text(fac::REFERENCIA), document, at);
      if (s.code() == Code::NotFound) continue;
      FIN_RETURN_IF_ERROR(s);
      if (documentFingerprint(document) != r.text(fac::HUELLA)) {
        if (!failing_) {
          ++counts.kept;
          keptUuids_.insert(r.text(fac::UUID));
        }
        continue;
      }
      FIN_RETURN_IF_ERROR(removeRecord(context_, books->documents, at));
      ++counts.documents;
    }
    return Status::ok();
  }

  // The parties this import made, once no document names them; the RFCs it kept.
  Status removeParties() {
    for (const auto& [r, recno] : rows_) {
      const int64_t made = r.integer(fac::NUEVOTERCERO);
      if (made == 0 || keptUuids_.count(r.text(fac::UUID))) continue;
      const Books* books = booksOf(r.text(fac::TABLA));
      const std::string name = r.text(fac::PARTE);
      if (made == 1) {
        Rows named;
        FIN_RETURN_IF_ERROR(recordsWhere(context_, books->keyParty, books->party, name, named));
        if (!named.empty()) continue;
        Rows party;
        FIN_RETURN_IF_ERROR(recordsWhere(context_, books->partyKey, books->partyName, name, party));
        for (const auto& [p, at] : party) FIN_RETURN_IF_ERROR(removeRecord(context_, books->parties, at));
      }
      Rows kept;
      FIN_RETURN_IF_ERROR(recordsWhere(context_, rft::KEYRFC, rft::RFC, r.text(fac::RFC), kept));
      for (const auto& [k, at] : kept)
        if (k.text(rft::PARTE) == books->partyKind && k.text(rft::NOMBRE) == name)
          FIN_RETURN_IF_ERROR(removeRecord(context_, TableId::RfcTerceros, at));
    }
    return Status::ok();
  }

  // This import's payments leave the log; those of other imports it applied,
  // or that paid its invoices, wait again.
  Status releaseParts() {
    for (const auto& [recno, p] : parts_) {
      if (keptParts_.count(recno)) continue;
      if (p.integer(pcf::IMPORTACION) == importId_) {
        FIN_RETURN_IF_ERROR(removeRecord(context_, TableId::PagosCfdi, recno));
      } else if (p.text(pcf::ESTADO) == part::kApplied) {
        FIN_RETURN_IF_ERROR(releasePart(context_, recno, part::kWaiting));
      }
    }
    return Status::ok();
  }

  Context& context_;
  int64_t importId_;
  bool failing_;  // settling a write that never finished: nothing of it is the user's
  Rows rows_;
  std::map<int64_t, Record> parts_;  // by record number, each once
  std::set<int64_t> keptParts_;
  std::set<std::string> keptUuids_;  // files whose document or payment the user changed: they stay
  std::vector<std::string> goneFiles_;
};

// Takes import `importId` out under batches it begins; `finalState` marks it after.
Status takeOutImport(Context& context, int64_t importId, int64_t importRecno, bool failing,
                     std::string_view finalState, int64_t alreadyUndone, RemovalCounts& counts) {
  ImportTakeOut takeOut(context, importId, failing);
  Batches batches(context, removalOrder());
  FIN_RETURN_IF_ERROR(batches.begin());
  FIN_RETURN_IF_ERROR(takeOut.read());
  if (failing) {
    bool all = false;
    FIN_RETURN_IF_ERROR(takeOut.landed(all));
    if (all) {  // everything is there: only the last mark was missing
      batches.rollBack();
      return setImportState(context, importRecno, state::kDone);
    }
  }
  FIN_RETURN_IF_ERROR(takeOut.takeOut(counts));
  FIN_RETURN_IF_ERROR(batches.commitAll());
  takeOut.removeFiles();
  if (failing) return setImportState(context, importRecno, finalState);
  return setImportState(context, importRecno, finalState, alreadyUndone + counts.documents + counts.operations);
}

// Cancels the file `row` (numbered `recno`) brought in, marked CANCELANDO first.
Status cancelRow(Context& context, const Record& row, int64_t recno, RemovalCounts& counts) {
  if (row.text(fac::ESTADO) == row::kWritten) FIN_RETURN_IF_ERROR(setRowState(context, recno, row::kCancelling));
  const std::string uuid = row.text(fac::UUID);
  const Books* books = booksOf(row.text(fac::TABLA));
  Batches batches(context, removalOrder());
  FIN_RETURN_IF_ERROR(batches.begin());
  Rows parts;
  if (row.text(fac::TIPO) == "I") {
    Record document(books->documents);
    int64_t at = 0;
    Status s = findDocument(context, *books, row.text(fac::REFERENCIA), document, at);
    if (s) {
      FIN_RETURN_IF_ERROR(removeRecord(context, books->documents, at));
      ++counts.documents;
    } else if (s.code() != Code::NotFound) {
      return s;
    }
    FIN_RETURN_IF_ERROR(recordsWhere(context, pcf::KEYDOCUMENTO, pcf::DOCUMENTO, uuid, parts));
  } else {
    FIN_RETURN_IF_ERROR(recordsWhere(context, pcf::KEYUUID, pcf::UUID, uuid, parts));
  }
  for (const auto& [p, at] : parts) {
    if (p.text(pcf::ESTADO) == part::kVoid) continue;
    if (const int64_t id = p.integer(pcf::OPERACION); id != 0) {
      Record op(TableId::Operacio);
      int64_t opRecno = 0;
      Status s = findOperation(context, id, op, opRecno);
      if (!s && s.code() != Code::NotFound) return s;
      // Still the payment as written: one the user changed since is theirs.
      const bool paysIt = s && operationFingerprint(op) == p.text(pcf::HUELLA);
      if (paysIt) {
        FIN_RETURN_IF_ERROR(removeRecord(context, TableId::Operacio, opRecno));
        ++counts.operations;
      } else if (s) {
        ++counts.kept;
      }
    }
    FIN_RETURN_IF_ERROR(releasePart(context, at, part::kVoid));
  }
  FIN_RETURN_IF_ERROR(batches.commitAll());
  return setRowState(context, recno, row::kCancelled);
}

struct Unfinished {
  std::vector<std::pair<Record, int64_t>> imports;  // ESCRIBIENDO or DESHACIENDO
  Rows cancelling;                                  // files CANCELANDO
  bool empty() const { return imports.empty() && cancelling.empty(); }
};

Status findUnfinished(Context& context, Unfinished& found) {
  found = {};
  Record scratch(TableId::ImportFacturas);
  FIN_RETURN_IF_ERROR(context.file(TableId::ImportFacturas).reader().scanRecords(scratch, [&](const Record& r, int64_t at) {
    const std::string s = r.text(ifa::ESTADO);
    if (s == state::kWriting || s == state::kUndoing) found.imports.emplace_back(r, at);
    return true;
  }));
  Record row(TableId::FacturasCfdi);
  const std::array<uint16_t, 1> fields{fac::ESTADO.index};
  std::vector<int64_t> cancelling;
  FIN_RETURN_IF_ERROR(context.file(TableId::FacturasCfdi)
                          .reader()
                          .scanInFileOrder(std::nullopt, 0, fields, row, [&](const Record& r, int64_t at) {
                            if (r.text(fac::ESTADO) == row::kCancelling) cancelling.push_back(at);
                            return true;
                          }));
  for (int64_t at : cancelling) {
    Record whole(TableId::FacturasCfdi);
    FIN_RETURN_IF_ERROR(context.file(TableId::FacturasCfdi).reader().read(at, whole));
    found.cancelling.emplace_back(whole, at);
  }
  return Status::ok();
}

}  // namespace

Status settleUnfinishedInvoiceWork(Context& context) {
  TablesInUse open(context, invoiceTables());
  Unfinished found;
  FIN_RETURN_IF_ERROR(findUnfinished(context, found));
  if (found.empty()) return Status::ok();  // the common case needs no lock
  // Under the register's write lock no write is between its mark and its
  // last commit (a writer holds the lock all that time): read again under it.
  FileAccess& operations = context.file(TableId::Operacio);
  FIN_RETURN_IF_ERROR(operations.beginBatch());
  Status s = findUnfinished(context, found);
  for (const auto& [r, recno] : found.imports) {
    if (!s) break;
    RemovalCounts counts;
    const bool writing = r.text(ifa::ESTADO) == state::kWriting;
    s = takeOutImport(context, r.integer(ifa::ID), recno, writing, writing ? state::kFailed : state::kUndone,
                      r.integer(ifa::DESHECHAS), counts);
  }
  for (const auto& [r, recno] : found.cancelling) {
    if (!s) break;
    RemovalCounts counts;
    s = cancelRow(context, r, recno, counts);
  }
  if (operations.inBatch()) (void)operations.commitBatch();  // the taking out committed it already
  return s;
}

Status undoInvoiceImport(Context& context, int64_t importId, RemovalCounts& counts) {
  counts = {};
  TablesInUse open(context, invoiceTables());
  Record import(TableId::ImportFacturas);
  int64_t recno = 0;
  FIN_RETURN_IF_ERROR(readImport(context, importId, import, recno));
  const std::string s = import.text(ifa::ESTADO);
  if (s != state::kDone && s != state::kUndoing)
    return Status::error(Code::Invalid, "la importación " + std::to_string(importId) + " está " + s);
  // Marked first: a program that ends from here on leaves it to be taken back again.
  FIN_RETURN_IF_ERROR(setImportState(context, recno, state::kUndoing));
  Status done = takeOutImport(context, importId, recno, false, state::kUndone, import.integer(ifa::DESHECHAS), counts);
  if (!done) {
    counts = {};
    (void)setImportState(context, recno, state::kDone);
  }
  return done;
}

Status cancelInvoices(Context& context, const std::unordered_set<std::string>& uuids, CancellationCounts& counts) {
  counts = {};
  TablesInUse open(context, invoiceTables());
  FIN_RETURN_IF_ERROR(settleUnfinishedInvoiceWork(context));
  for (const std::string& uuid : uuids) {
    Record row(TableId::FacturasCfdi);
    int64_t recno = 0;
    Status s = findWrittenRow(context, uuid, row, recno);
    if (s.code() == Code::NotFound) {
      ++counts.notImported;
      continue;
    }
    FIN_RETURN_IF_ERROR(s);
    if (row.text(fac::ESTADO) == row::kCancelled) {
      ++counts.already;
      continue;
    }
    FIN_RETURN_IF_ERROR(cancelRow(context, row, recno, counts.removed));
    ++counts.cancelled;
  }
  return Status::ok();
}

}  // namespace fin::einvoices
