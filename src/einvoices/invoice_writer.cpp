// SPDX-License-Identifier: GPL-3.0-or-later
#include "einvoices/invoice_writer.h"

#include <array>
#include <filesystem>
#include <set>

#include "data/codecs/cp1252.h"
#include "data/schema/messages.h"
#include "data/schema/tables.h"
#include "einvoices/invoice_removal.h"
#include "einvoices/kept_xml.h"
#include "einvoices/preview_row.h"

namespace fin::einvoices {

namespace {

// The order the write commits its batches: the log's rows, which name every
// record written, before the books (invoice_log.h).
std::vector<TableId> writeOrder() {
  // FacturasCfdi is committed first so that its rows, which name each record written, reach the
  // disk before any book table. Operacio is committed last.
  return {TableId::FacturasCfdi, TableId::PagosCfdi, TableId::RfcTerceros, TableId::Deudores,
          TableId::Acree,        TableId::cxc,       TableId::cxp,         TableId::Operacio};
}

// Scans Operacio backward by KEYID and reads only the ID field. The callback stores the first ID
// it meets and returns false, so highest is the largest ID. An empty table leaves it at 0, and the
// first new operation is then 1.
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

Status insert(Context& context, TableId table, const Record& record) {
  FileAccess& file = context.file(table);
  // The record is copied into the table's shared buffer, so whatever an earlier call left there is
  // overwritten.
  file.buffer() = record;
  return file.insert();
}

}  // namespace

InvoiceWriter::InvoiceWriter(InvoiceSession& session) : session_(session) {}

InvoiceWriter::~InvoiceWriter() {
  // A writer destroyed mid-phase undoes what it has open. NotStarted has nothing open, and Done
  // and Failed were already settled by fail, cancel or the commit.
  if (phase_ != Phase::Done && phase_ != Phase::Failed && phase_ != Phase::NotStarted) rollBack();
}

// The current phase runs once within the budget. Any failing Status goes through fail, which rolls
// back and ends in Failed.
Step InvoiceWriter::stepFor(Budget budget) {
  const auto end = Clock::now() + budget;
  Status s;
  switch (phase_) {
    case Phase::NotStarted: s = start(); break;
    case Phase::Reading: s = readSome(end); break;
    case Phase::Writing: s = writeSome(end); break;
    case Phase::Committing: s = commitNext(); break;
    case Phase::Done:
    case Phase::Failed: break;
  }
  if (!s) fail(s);
  Step out;
  // While reading, the total is unknown, so the bound is 0 and the position is the entry count.
  // After reading, progress counts work items: three files queue four items (three writeFile and
  // one applyWaiting).
  if (phase_ == Phase::Reading) out = {.position = entry_, .bound = 0};
  else out = {.position = static_cast<int64_t>(worked_), .bound = static_cast<int64_t>(work_.size())};
  if (phase_ == Phase::Done) out.state = Step::State::Done;
  if (phase_ == Phase::Failed) out.state = Step::State::Failed;
  return out;
}

void InvoiceWriter::cancel() {
  // A finished or failed write has nothing left to undo.
  if (phase_ == Phase::Done || phase_ == Phase::Failed) return;
  rollBack();
  phase_ = Phase::Failed;
}

// Undoes what is open; the log then says what is true.
void InvoiceWriter::rollBack() {
  Context& context = session_.context();
  // Open batches are undone first. The Operacio lock taken in start is then released if it is
  // still held.
  if (batches_) batches_->rollBack();
  if (context.file(TableId::Operacio).inBatch()) context.file(TableId::Operacio).rollbackBatch();
  // Once the log says ESCRIBIENDO, settling takes care of anything already committed. Before that,
  // only the kept files this write itself created are removed, and files that were already on disk
  // stay.
  if (marked_) {
    (void)settleUnfinishedInvoiceWork(context);  // takes out what landed, marks it FALLIDA
  } else {
    for (const std::string& relative : createdFiles_) removeKeptFile(context.dataDir(), relative);
  }
  createdFiles_.clear();
  // Counts of documents and payments are reset so the session does not report writes that were
  // undone.
  session_.counts().documents = 0;
  session_.counts().payments = 0;
}

void InvoiceWriter::fail(Status why) {
  rollBack();
  phase_ = Phase::Failed;
  // A Status already marked as reported gets a fixed text and raises no second message. Any other
  // Status has its text raised as InvoicesNotImported with the session's label.
  if (why.reported()) {
    failure_ = "no se pudo escribir en el registro";
    return;
  }
  failure_ = why.errorText();
  MessageArgs args;
  args.file = session_.label();
  args.message = failure_;
  (void)session_.context().messages().raise(msg::InvoicesNotImported, args);
}

Status InvoiceWriter::start() {
  Context& context = session_.context();
  // Leftovers of an earlier unfinished import are settled before this one reads the log. The rows
  // collected are the ones still ticked and fresh, keyed by FILA.
  FIN_RETURN_IF_ERROR(settleUnfinishedInvoiceWork(context));
  Rows rows;
  FIN_RETURN_IF_ERROR(rowsOfImport(context, session_.importId(), rows));
  for (const auto& [r, recno] : rows)
    if (isTicked(r) && r.text(fac::ESTADO) == row::kFresh) ticked_[r.integer(fac::FILA)] = recno;
  // The register's write lock first: no one else takes numbers until the commit.
  FIN_RETURN_IF_ERROR(context.file(TableId::Operacio).beginBatch());
  // Reading is set right after the lock so that a writer destroyed from here on still rolls the
  // Operacio batch back.
  phase_ = Phase::Reading;
  // The highest ID is read only after the lock is held, so no other writer can take the numbers
  // this import hands out.
  FIN_RETURN_IF_ERROR(highestOperation(context, highestId_));
  std::vector<std::string> paths;
  for (const auto& p : session_.source().paths) paths.push_back(p.string());
  // The same paths are read again in the same order, so the entry numbers match the preview's
  // FILA.
  source_ = std::make_unique<invoices::InvoiceSource>(std::move(paths));
  planner_ = std::make_unique<Planner>(context, session_.source().rfc);
  return Status::ok();
}

Status InvoiceWriter::readSome(Clock::time_point end) {
  Context& context = session_.context();
  invoices::XmlFile file;
  while (files_.size() < ticked_.size()) {
    // If the source runs out before every ticked row is found, some entries the preview read are
    // gone.
    if (!source_->next(file))
      return Status::error(Code::Changed, "faltan archivos de la vista previa; vuelva a importarlos");
    // entry_ counts every entry, ticked or not. With rows 2 and 5 ticked, entries 1, 3 and 4 are
    // read and skipped.
    const auto wanted = ticked_.find(++entry_);
    if (wanted == ticked_.end()) continue;
    if (!file.ok() || hashHex(file.bytes) != session_.hashOf(entry_))
      return Status::error(Code::Changed, file.displayName() + " cambió desde la vista previa; vuelva a importarlo");
    const invoices::CfdiReading reading = invoices::readCfdi(file.bytes);
    if (!reading.ok()) return Status::error(Code::Changed, file.displayName() + ": " + reading.refusal);
    Written written{.planned = {}, .recno = wanted->second, .xml = {}};
    written.planned.row = entry_;
    // The file is planned again against the books as they are now. Something that became a
    // duplicate or was refused since the preview stops the write here, before anything is written.
    FIN_RETURN_IF_ERROR(planner_->plan(*reading.cfdi, written.planned));
    const PlannedCfdi& p = written.planned;
    if (!p.fresh())
      return Status::error(Code::Changed, file.displayName() + " ya no se puede importar: " +
                                              (p.refusal.empty() ? p.duplicate : p.refusal));
    written.xml = keptPath(p.uuid, p.date);
    std::error_code error;
    // A path is recorded as created before its file is written, so rollBack removes only files
    // this write made. A kept file with the same UUID and month that already existed is left in
    // place.
    if (!std::filesystem::exists(context.dataDir() / written.xml, error)) createdFiles_.push_back(written.xml);
    FIN_RETURN_IF_ERROR(writeKeptFile(context.dataDir(), written.xml, file.bytes));
    files_.push_back(std::move(written));
    // The budget is checked after each kept file. The next step resumes with entry_ and files_ as
    // they were left.
    if (Clock::now() >= end) return Status::ok();
  }
  // Once every ticked file is kept, preparing continues in the same step.
  return prepare();
}

// Every file read and kept: the parts settled, the files on the disk, the
// import marked, then the writes queued.
Status InvoiceWriter::prepare() {
  Context& context = session_.context();
  for (Written& w : files_) {
    // Parts are settled only after every file is planned, so that each can see the others of this
    // import. A refusal still stops the write before the books change.
    FIN_RETURN_IF_ERROR(planner_->settleParts(w.planned));
    if (!w.planned.refusal.empty())
      return Status::error(Code::Changed, "el archivo de la fila " + std::to_string(w.planned.row) +
                                              " ya no se puede importar: " + w.planned.refusal);
  }
  // The kept files are synced before the log is marked, so that a log saying ESCRIBIENDO never
  // names an XML that is not yet on the disk.
  FIN_RETURN_IF_ERROR(syncKeptFiles(context.dataDir()));
  FIN_RETURN_IF_ERROR(markLog(state::kWriting));
  marked_ = true;
  // From here on the session does not give the import up, and rollBack relies on settling instead
  // of deleting files.
  session_.logged();
  batches_ = std::make_unique<Batches>(context, writeOrder());
  FIN_RETURN_IF_ERROR(batches_->begin());
  // Each closure holds a reference into files_, so files_ must not grow or shrink after this loop.
  for (const Written& w : files_) work_.push_back([this, &w] { return writeFile(w); });
  // Waiting payments come last, when this import's invoices are already in the books.
  work_.push_back([this] { return applyWaiting(); });
  phase_ = Phase::Writing;
  return Status::ok();
}

Status InvoiceWriter::writeSome(Clock::time_point end) {
  while (worked_ < work_.size()) {
    // A failing item ends the step, and stepFor then fails the whole write.
    FIN_RETURN_IF_ERROR(work_[worked_++]());
    if (Clock::now() >= end) break;
  }
  if (worked_ == work_.size()) phase_ = Phase::Committing;
  return Status::ok();
}

// One file's batch a step, so that what a program ended in between left is
// one of a known few states (invoice_removal.h settles each).
Status InvoiceWriter::commitNext() {
  bool done = false;
  FIN_RETURN_IF_ERROR(batches_->commitNext(done));
  // More batches remain, so Done waits for a later step.
  if (!done) return Status::ok();
  phase_ = Phase::Done;
  // Everything is in: should this last mark fail, the next settling makes it HECHA.
  (void)markLog(state::kDone);
  return Status::ok();
}

// The import's record, written over its reservation the first time.
Status InvoiceWriter::markLog(std::string_view state) {
  Context& context = session_.context();
  FileAccess& log = context.file(TableId::ImportFacturas);
  const InvoiceCounts& counts = session_.counts();
  // The first call writes the whole record over the reservation with state ESCRIBIENDO. Later
  // calls rewrite only ESTADO, DOCUMENTOS and PAGOS, so the counts reach the log with the final
  // mark.
  if (!marked_) {
    Record& r = log.buffer();
    FIN_RETURN_IF_ERROR(r.setInteger(ifa::ID, session_.importId()));
    r.setDate(ifa::FECHA, session_.source().day);
    FIN_RETURN_IF_ERROR(setDescription(r, ifa::ARCHIVO, session_.label()));
    FIN_RETURN_IF_ERROR(r.setText(ifa::RFC, session_.source().rfc));
    FIN_RETURN_IF_ERROR(r.setInteger(ifa::ARCHIVOS, counts.files));
    FIN_RETURN_IF_ERROR(r.setInteger(ifa::NUEVAS, counts.fresh));
    FIN_RETURN_IF_ERROR(r.setInteger(ifa::DUPLICADAS, counts.duplicates));
    FIN_RETURN_IF_ERROR(r.setInteger(ifa::RECHAZADAS, counts.refused));
    FIN_RETURN_IF_ERROR(r.setText(ifa::ESTADO, state));
    return log.insert();
  }
  Record stored(TableId::ImportFacturas);
  int64_t recno = 0;
  FIN_RETURN_IF_ERROR(readImport(context, session_.importId(), stored, recno));
  Record values(TableId::ImportFacturas);
  values.clear();
  FIN_RETURN_IF_ERROR(values.setText(ifa::ESTADO, state));
  FIN_RETURN_IF_ERROR(values.setInteger(ifa::DOCUMENTOS, counts.documents));
  FIN_RETURN_IF_ERROR(values.setInteger(ifa::PAGOS, counts.payments));
  return writeFields(context, TableId::ImportFacturas, recno, values, {ifa::ESTADO, ifa::DOCUMENTOS, ifa::PAGOS});
}

Status InvoiceWriter::newOperation(const Books& books, Date date, int64_t cents, std::string_view form,
                                   std::string_view conceptText, std::string_view reference, int64_t& id,
                                   std::string& fingerprint) {
  Record op(TableId::Operacio);
  // IDs run on from the highest one read at start: if it was 40, the next operations are 41, 42
  // and so on.
  id = ++highestId_;
  FIN_RETURN_IF_ERROR(operationOf(books, id, date, cents, form, conceptText, reference, op));
  // The fingerprint is taken from the record as built, before the insert.
  fingerprint = operationFingerprint(op);
  FIN_RETURN_IF_ERROR(insert(session_.context(), TableId::Operacio, op));
  ++session_.counts().payments;
  return Status::ok();
}

Status InvoiceWriter::writeFile(const Written& file) {
  Context& context = session_.context();
  const PlannedCfdi& p = file.planned;
  Record row(TableId::FacturasCfdi);
  row.clear();
  int madeParty = 0;
  // Only an invoice ('I') makes a party and a document, so HUELLA stays empty for other kinds.
  if (p.kind == 'I') {
    if (!p.party.exists || p.party.keepsRfc) FIN_RETURN_IF_ERROR(addParty(context, *p.books, p.partyRfc, p.party));
    // NUEVOTERCERO records what was made: 1 for a new party, 2 for an existing party whose RFC is
    // now kept, 0 for nothing.
    madeParty = !p.party.exists ? 1 : p.party.keepsRfc ? 2 : 0;
    Record document(p.books->documents);
    FIN_RETURN_IF_ERROR(documentOf(p, document));
    FIN_RETURN_IF_ERROR(insert(context, p.books->documents, document));
    FIN_RETURN_IF_ERROR(row.setText(fac::HUELLA, documentFingerprint(document)));
    ++session_.counts().documents;
  }
  for (const PlannedPart& part : p.parts) FIN_RETURN_IF_ERROR(writePart(p, part));
  FIN_RETURN_IF_ERROR(row.setText(fac::ESTADO, row::kWritten));
  FIN_RETURN_IF_ERROR(row.setText(fac::REFERENCIA, p.reference));
  FIN_RETURN_IF_ERROR(setDescription(row, fac::PARTE, p.party.name));
  FIN_RETURN_IF_ERROR(row.setDecimal(fac::IMPORTE, p.amount));
  FIN_RETURN_IF_ERROR(setDescription(row, fac::AVISO, remarksText(p.remarks)));
  FIN_RETURN_IF_ERROR(row.setText(fac::XML, file.xml));
  FIN_RETURN_IF_ERROR(row.setInteger(fac::NUEVOTERCERO, madeParty));
  // Only the listed fields are rewritten, so the rest of the preview's row stays as it was.
  return writeFields(context, TableId::FacturasCfdi, file.recno, row,
                     {fac::ESTADO, fac::REFERENCIA, fac::PARTE, fac::IMPORTE, fac::AVISO, fac::XML, fac::HUELLA,
                      fac::NUEVOTERCERO});
}

Status InvoiceWriter::writePart(const PlannedCfdi& p, const PlannedPart& part) {
  Context& context = session_.context();
  Record r(TableId::PagosCfdi);
  r.clear();
  FIN_RETURN_IF_ERROR(r.setInteger(pcf::IMPORTACION, session_.importId()));
  FIN_RETURN_IF_ERROR(r.setText(pcf::UUID, p.uuid));
  FIN_RETURN_IF_ERROR(r.setText(pcf::CLASE, part.kind));
  FIN_RETURN_IF_ERROR(r.setInteger(pcf::ORDEN, part.order));
  FIN_RETURN_IF_ERROR(r.setText(pcf::DOCUMENTO, part.document));
  FIN_RETURN_IF_ERROR(r.setText(pcf::TABLA, p.books->code));
  r.setDate(pcf::FECHA, part.date);
  FIN_RETURN_IF_ERROR(r.setDecimal(pcf::IMPORTE, part.cents));
  FIN_RETURN_IF_ERROR(r.setText(pcf::FORMA, part.form));
  FIN_RETURN_IF_ERROR(setDescription(r, pcf::CONCEPTO, part.label));
  // A part that does not apply is stored as waiting and counted. No operation is made for it.
  if (!part.applies) {
    FIN_RETURN_IF_ERROR(r.setText(pcf::ESTADO, part::kWaiting));
    ++session_.counts().waiting;
    return insert(context, TableId::PagosCfdi, r);
  }
  std::string reference = p.reference;
  // A payment at issue uses the invoice's own reference. Any other part takes the reference of the
  // document it pays.
  if (part.kind != part_kind::kAtIssue) {
    Target target;
    bool found = false;
    FIN_RETURN_IF_ERROR(planner_->target(part.document, target, found));
    reference = target.reference;
  }
  int64_t id = 0;
  std::string fingerprint;
  FIN_RETURN_IF_ERROR(newOperation(*p.books, part.date, part.cents, part.form,
                                   operationConcept(*p.books, part.kind, reference, part.label), reference, id,
                                   fingerprint));
  FIN_RETURN_IF_ERROR(r.setText(pcf::ESTADO, part::kApplied));
  FIN_RETURN_IF_ERROR(r.setInteger(pcf::APLICADAEN, session_.importId()));
  FIN_RETURN_IF_ERROR(r.setInteger(pcf::OPERACION, id));
  FIN_RETURN_IF_ERROR(r.setText(pcf::HUELLA, fingerprint));
  return insert(context, TableId::PagosCfdi, r);
}

// The payments of earlier imports that waited for an invoice of this one:
// a payment each on its own, a credit note whole once all its invoices are in.
Status InvoiceWriter::applyWaiting() {
  Context& context = session_.context();
  Rows waiting;
  FIN_RETURN_IF_ERROR(waitingParts(context, waiting));
  std::map<std::string, std::vector<std::pair<Record, int64_t>>> notes;  // by the note's UUID
  for (const auto& [part, recno] : waiting) {
    // Parts of this import were just stored as waiting by writePart and are skipped here.
    if (part.integer(pcf::IMPORTACION) == session_.importId()) continue;
    if (part.text(pcf::CLASE) == part_kind::kNote) {
      notes[part.text(pcf::UUID)].emplace_back(part, recno);
      continue;
    }
    Target target;
    bool found = false;
    FIN_RETURN_IF_ERROR(planner_->target(part.text(pcf::DOCUMENTO), target, found));
    // A payment applies only to an invoice that is found, not cancelled, and kept in the same
    // books the part names.
    if (!found || target.kind != 'I' || target.cancelled || target.books != booksOf(part.text(pcf::TABLA))) continue;
    FIN_RETURN_IF_ERROR(applyWaitingPart(part, recno, part.decimal(pcf::IMPORTE), target));
  }
  for (const auto& [uuid, parts] : notes) {
    std::vector<Target> targets;
    std::vector<int64_t> amounts;
    for (const auto& [part, recno] : parts) {
      Target target;
      bool found = false;
      FIN_RETURN_IF_ERROR(planner_->target(part.text(pcf::DOCUMENTO), target, found));
      // The first note part without a usable invoice ends the loop, so the size check below skips
      // the note.
      if (!found || target.kind != 'I' || target.cancelled || target.books != booksOf(part.text(pcf::TABLA))) break;
      targets.push_back(target);
      amounts.push_back(target.amount);
    }
    if (targets.size() != parts.size()) continue;  // it waits for more of its invoices
    Record note(TableId::FacturasCfdi);
    int64_t at = 0;
    FIN_RETURN_IF_ERROR(findWrittenRow(context, uuid, note, at));
    // The note's total from its written row is split into one share per part, in the order of the
    // targets and their amounts.
    const std::vector<int64_t> shares = splitOver(note.decimal(fac::IMPORTE), amounts);
    for (size_t i = 0; i < parts.size(); ++i)
      FIN_RETURN_IF_ERROR(applyWaitingPart(parts[i].first, parts[i].second, shares[i], targets[i]));
  }
  return Status::ok();
}

// Updates the existing waiting row in place rather than inserting a new one, and writes the share
// as its new IMPORTE.
Status InvoiceWriter::applyWaitingPart(const Record& part, int64_t recno, int64_t cents, const Target& target) {
  int64_t id = 0;
  std::string fingerprint;
  const std::string kind = part.text(pcf::CLASE);
  FIN_RETURN_IF_ERROR(newOperation(*target.books, part.date(pcf::FECHA), cents, part.text(pcf::FORMA),
                                   operationConcept(*target.books, kind, target.reference, part.text(pcf::CONCEPTO)),
                                   target.reference, id, fingerprint));
  Record values(TableId::PagosCfdi);
  values.clear();
  FIN_RETURN_IF_ERROR(values.setText(pcf::ESTADO, part::kApplied));
  FIN_RETURN_IF_ERROR(values.setInteger(pcf::APLICADAEN, session_.importId()));
  FIN_RETURN_IF_ERROR(values.setInteger(pcf::OPERACION, id));
  FIN_RETURN_IF_ERROR(values.setText(pcf::HUELLA, fingerprint));
  FIN_RETURN_IF_ERROR(values.setDecimal(pcf::IMPORTE, cents));
  return writeFields(session_.context(), TableId::PagosCfdi, recno, values,
                     {pcf::ESTADO, pcf::APLICADAEN, pcf::OPERACION, pcf::HUELLA, pcf::IMPORTE});
}

}  // namespace fin::einvoices
