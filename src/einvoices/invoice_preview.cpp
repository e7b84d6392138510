// SPDX-License-Identifier: GPL-3.0-or-later
#include "einvoices/invoice_preview.h"

#include <filesystem>

#include "data/codecs/cp1252.h"
#include "data/schema/messages.h"
#include "data/schema/tables.h"
#include "einvoices/invoice_removal.h"
#include "einvoices/preview_row.h"

namespace fin::einvoices {

namespace {

// A file as the list names it: its name without its folder, a zip's member after the zip's.
std::string shownName(const invoices::XmlFile& file) {
  // A zip member is shown as "archive.zip › member.xml".
  const std::string name = std::filesystem::path(file.path).filename().string();
  return file.member.empty() ? name : name + " › " + file.member;
}

}  // namespace

InvoicePreview::InvoicePreview(InvoiceSession& session) : session_(session), row_(TableId::FacturasCfdi) {}

InvoicePreview::~InvoicePreview() {
  // Only unfinished phases are rolled back; in Done the rows are already committed, and a Failed
  // preview was rolled back when it failed.
  if (phase_ == Phase::Reading || phase_ == Phase::Rows) rollBack();
}

// Each call advances one phase as far as `budget` allows. NotStarted runs start alone; Reading
// reads files and, in the same call, settles once the source is exhausted; Rows writes rows.
// During reading, position counts the files read and bound is 0 because the total is not known
// yet; in Rows, ten entries with four written give position 4 and bound 10.
Step InvoicePreview::stepFor(Budget budget) {
  const auto end = Clock::now() + budget;
  Status s;
  if (phase_ == Phase::NotStarted) {
    s = start();
  } else if (phase_ == Phase::Reading) {
    s = readSome(end);
    if (s && phase_ == Phase::Rows) s = settle();
  } else if (phase_ == Phase::Rows) {
    s = writeSome(end);
  }
  if (!s) fail(s);
  Step out{.position = static_cast<int64_t>(phase_ == Phase::Rows ? written_ : entries_.size()),
           .bound = static_cast<int64_t>(phase_ == Phase::Rows ? entries_.size() : 0)};
  if (phase_ == Phase::Done) out.state = Step::State::Done;
  if (phase_ == Phase::Failed) out.state = Step::State::Failed;
  return out;
}

void InvoicePreview::cancel() {
  // NotStarted is included so that the session gives up its reservation even when no batch was
  // begun.
  if (phase_ == Phase::Reading || phase_ == Phase::Rows || phase_ == Phase::NotStarted) rollBack();
  phase_ = Phase::Failed;
}

void InvoicePreview::rollBack() {
  FileAccess& rows = session_.context().file(TableId::FacturasCfdi);
  if (rows.inBatch()) rows.rollbackBatch();
  session_.giveUp();
}

// Tells the user why nothing was previewed (a store failure was told already).
void InvoicePreview::fail(Status why) {
  rollBack();
  phase_ = Phase::Failed;
  // A status without text gets a generic text, so failure_ is never left empty.
  failure_ = why.errorText().empty() ? "no se pudo leer o escribir el registro" : why.errorText();
  // A failure that was already reported raises no second message; failure_ is still set.
  if (why.reported()) return;
  MessageArgs args;
  args.file = session_.label();
  args.message = failure_;
  (void)session_.context().messages().raise(msg::InvoicesNotImported, args);
}

Status InvoicePreview::start() {
  Context& context = session_.context();
  // Imports and cancellations left unfinished are settled before this preview reads the log.
  FIN_RETURN_IF_ERROR(settleUnfinishedInvoiceWork(context));
  std::vector<std::string> paths;
  for (const auto& p : session_.source().paths) paths.push_back(p.string());
  source_ = std::make_unique<invoices::InvoiceSource>(std::move(paths));
  planner_ = std::make_unique<Planner>(context, session_.source().rfc);
  // The payments that wait for an invoice, so that the preview tells which file takes them.
  Rows waiting;
  FIN_RETURN_IF_ERROR(waitingParts(context, waiting));
  // Counts the waiting payments per PCF:DOCUMENTO; settle looks these counts up by an invoice's
  // UUID.
  for (const auto& [r, recno] : waiting) ++waitingFor_[r.text(pcf::DOCUMENTO)];
  FileAccess& log = context.file(TableId::ImportFacturas);
  FIN_RETURN_IF_ERROR(log.prime());
  // The ID found in the log's buffer after prime() becomes this import's reserved number.
  session_.reserved(log.buffer().integer(ifa::ID));
  // Reading is set before the batch is begun, so a failure from here on also rolls back through
  // fail.
  phase_ = Phase::Reading;
  FileAccess& rows = context.file(TableId::FacturasCfdi);
  FIN_RETURN_IF_ERROR(rows.beginBatch());
  // Rows an earlier holder of this number left (its program ended mid-preview).
  Rows left;
  // The rows a preview left under the same number are removed inside the new batch, so a rollback
  // restores them along with everything else.
  FIN_RETURN_IF_ERROR(rowsOfImport(context, session_.importId(), left));
  for (const auto& [r, recno] : left) {
    FIN_RETURN_IF_ERROR(rows.fetchRecno(recno));
    FIN_RETURN_IF_ERROR(context.relation(TableId::FacturasCfdi).remove());
  }
  return Status::ok();
}

Status InvoicePreview::readSome(Clock::time_point end) {
  invoices::XmlFile file;
  // The loop body runs at least once, so each call handles one file even when the budget is
  // already spent.
  do {
    if (!source_->next(file)) {
      phase_ = Phase::Rows;
      return Status::ok();
    }
    Entry entry;
    entry.file = shownName(file);
    // Row numbers start at 1, in the order the source yields the files.
    entry.planned.row = static_cast<int64_t>(entries_.size()) + 1;
    if (!file.ok()) {
      entry.refusal = file.refusal;
    } else {
      const invoices::CfdiReading reading = invoices::readCfdi(file.bytes);
      if (!reading.ok()) {
        entry.refusal = reading.refusal;
      } else {
        // Only files that read as a CFDI have their content hash recorded, under their row number;
        // a planning failure ends the step and fails the preview.
        session_.saw(entry.planned.row, hashHex(file.bytes));
        FIN_RETURN_IF_ERROR(planner_->plan(*reading.cfdi, entry.planned));
      }
    }
    entries_.push_back(std::move(entry));
  } while (Clock::now() < end);
  return Status::ok();
}

// Once every file is known: which payments apply, and which waiting ones an invoice takes.
Status InvoicePreview::settle() {
  // This runs only after every file is planned, so settling a file's payments can take into
  // account the other files of the same import.
  for (Entry& entry : entries_) {
    if (!entry.refusal.empty()) continue;
    FIN_RETURN_IF_ERROR(planner_->settleParts(entry.planned));
    PlannedCfdi& p = entry.planned;
    // Only a fresh invoice of kind 'I' reports the waiting payments it takes: a count of 1 gives
    // "1 pago en espera se aplica", a count of 2 gives "2 pagos en espera se aplican".
    if (p.fresh() && p.kind == 'I')
      if (auto taken = waitingFor_.find(p.uuid); taken != waitingFor_.end())
        p.remarks.push_back(std::to_string(taken->second) +
                            (taken->second == 1 ? " pago en espera se aplica" : " pagos en espera se aplican"));
  }
  return Status::ok();
}

Status InvoicePreview::writeSome(Clock::time_point end) {
  do {
    // The batch is committed only once every entry is inserted, so the rows land together; with no
    // entries the first call commits at once.
    if (written_ == entries_.size()) {
      FIN_RETURN_IF_ERROR(session_.context().file(TableId::FacturasCfdi).commitBatch());
      phase_ = Phase::Done;
      return Status::ok();
    }
    // written_ advances before the write, so a failing row is not written again.
    FIN_RETURN_IF_ERROR(writeRow(entries_[written_++]));
  } while (Clock::now() < end);
  return Status::ok();
}

Status InvoicePreview::writeRow(const Entry& entry) {
  InvoiceCounts& counts = session_.counts();
  // The file is counted before rowOf, so a failing row is still included in the file count.
  ++counts.files;
  FIN_RETURN_IF_ERROR(rowOf(session_.importId(), entry.file, entry.refusal, entry.planned, row_));
  const std::string state = row_.text(fac::ESTADO);
  if (state == row::kFresh) ++counts.fresh;
  else if (state == row::kDuplicate) ++counts.duplicates;
  else ++counts.refused;
  FileAccess& rows = session_.context().file(TableId::FacturasCfdi);
  // row_ is one buffer reused for every entry; it is copied into the file's buffer, and the insert
  // adds it to the open batch.
  rows.buffer() = row_;
  return rows.insert();
}

}  // namespace fin::einvoices
