// SPDX-License-Identifier: GPL-3.0-or-later
// The preview of an import of invoices: every file the paths give written
// as a FacturasCfdi row of the session's import, before anything is written
// into the books, with what it would become — the side of the books, the
// debtor or creditor (and whether it is new), the document's reference,
// date and amount, what its payments do — and its state:
//   NUEVA       to be imported (ticked)
//   DUPLICADA   its UUID is in the books, or came earlier in these files, or
//               its invoice was typed by hand (unticked); FAC:MOTIVO says which
//   RECHAZADA   cannot be imported, FAC:MOTIVO says why: not a CFDI, a draft,
//               an unknown version, a file cut short or hostile, a zip's
//               member that is no XML, another business's CFDI, ... (see
//               planning.h)
// FAC:AVISO tells what deserves a look: a Total that is not the sum of its
// concepts and taxes (imported as stamped), a conversion, a new party,
// payments that wait for their invoice, or waiting ones this file's invoice
// will take.
//
// The files are read one at a time and their rows written in one batch of
// FacturasCfdi, committed at the end; a failure leaves nothing (the session
// gives the import up). No Qt.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/codecs/record.h"
#include "data/long_job.h"
#include "data/status.h"
#include "einvoices/invoice_session.h"
#include "einvoices/planning.h"
#include "invoices/invoice_source.h"

namespace fin::einvoices {

class InvoicePreview : public LongJob {
 public:
  explicit InvoicePreview(InvoiceSession& session);
  ~InvoicePreview() override;

  Step stepFor(Budget budget) override;
  void cancel() override;

  // Why the preview failed, in Spanish; empty when it did not.
  const std::string& failure() const { return failure_; }

 private:
  using Clock = std::chrono::steady_clock;
  enum class Phase { NotStarted, Reading, Rows, Done, Failed };
  struct Entry {
    std::string file;       // its name, as the list shows it
    std::string refusal;    // the source's or the reader's
    PlannedCfdi planned;
  };

  Status start();
  Status readSome(Clock::time_point end);
  Status settle();
  Status writeSome(Clock::time_point end);
  Status writeRow(const Entry& entry);
  void fail(Status why);
  void rollBack();

  InvoiceSession& session_;
  std::unique_ptr<invoices::InvoiceSource> source_;
  std::unique_ptr<Planner> planner_;
  Phase phase_ = Phase::NotStarted;
  std::string failure_;
  std::vector<Entry> entries_;
  std::map<std::string, int64_t> waitingFor_;  // payments waiting for an invoice, by its UUID
  size_t written_ = 0;
  Record row_;
};

}  // namespace fin::einvoices
