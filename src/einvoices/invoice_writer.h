// SPDX-License-Identifier: GPL-3.0-or-later
// "Importar": the ticked files of a preview written into the books. Each
// file is read again (one that changed since the preview stops the write)
// and kept in the data directory (kept_xml.h); what it becomes is decided
// again as the preview did (planning.h), now over the ticked files only:
//   an invoice: its party (made when new, its RFC kept beside it), its
//     document, and for one paid at issue its payment's operation;
//   a receipt of payments or a credit note: an operation per invoice it
//     pays that is in the books or in this import, a waiting payment for
//     any other;
//   and the payments of earlier imports that waited for one of these
//     invoices now become operations too.
// Operations are numbered from the register's sequence (one more than the
// highest, as a new operation is). The order of the writes, and what a
// program that ends half-way leaves, is told in invoice_log.h; the
// register held by another copy (message 24), a full disk or any failed
// write leave the books as they were, and the import is then FALLIDA. A
// file no longer importable (the books changed since the preview) stops the
// write before anything is written: message 110 says which. No Qt.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/long_job.h"
#include "data/status.h"
#include "einvoices/invoice_log.h"
#include "einvoices/invoice_session.h"
#include "einvoices/planning.h"
#include "invoices/invoice_source.h"

namespace fin::einvoices {

class InvoiceWriter : public LongJob {
 public:
  explicit InvoiceWriter(InvoiceSession& session);
  ~InvoiceWriter() override;

  Step stepFor(Budget budget) override;
  void cancel() override;

  // Why the write failed, in Spanish; empty when it did not (or was cancelled).
  const std::string& failure() const { return failure_; }

 private:
  using Clock = std::chrono::steady_clock;
  enum class Phase { NotStarted, Reading, Writing, Committing, Done, Failed };
  struct Written {
    PlannedCfdi planned;
    int64_t recno = 0;    // its FacturasCfdi row
    std::string xml;      // where its XML is kept
  };

  Status start();
  Status readSome(Clock::time_point end);
  Status prepare();
  Status writeSome(Clock::time_point end);
  Status commitNext();
  Status writeFile(const Written& file);
  Status writePart(const PlannedCfdi& planned, const PlannedPart& part);
  Status applyWaiting();
  Status applyWaitingPart(const Record& part, int64_t recno, int64_t cents, const Target& target);
  Status markLog(std::string_view state);
  Status newOperation(const Books& books, Date date, int64_t cents, std::string_view form, std::string_view conceptText,
                      std::string_view reference, int64_t& id, std::string& fingerprint);
  void fail(Status why);
  void rollBack();

  InvoiceSession& session_;
  Phase phase_ = Phase::NotStarted;
  std::string failure_;
  std::unique_ptr<invoices::InvoiceSource> source_;
  std::unique_ptr<Planner> planner_;
  std::map<int64_t, int64_t> ticked_;  // FAC:FILA → record number, of the files to write
  int64_t entry_ = 0;                  // files read so far
  std::vector<Written> files_;
  std::vector<std::string> createdFiles_;  // kept XML this write made (taken away when it fails early)
  std::vector<std::function<Status()>> work_;
  size_t worked_ = 0;
  std::unique_ptr<Batches> batches_;
  int64_t highestId_ = 0;
  bool marked_ = false;  // the log says ESCRIBIENDO
};

}  // namespace fin::einvoices
