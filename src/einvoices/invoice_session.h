// SPDX-License-Identifier: GPL-3.0-or-later
// One import of invoices from start to end: the files, folders and zips it
// reads, the business's RFC they are judged by, the import number its
// preview reserved and the tables held open meanwhile.
//
// The preview (invoice_preview.h) reserves the number and writes one
// FacturasCfdi row per file; the user may untick rows there; the write
// (invoice_writer.h) reads the ticked files again, keeps their XML and
// writes what they become. A session whose import was not written gives it
// up when it ends: its rows are removed and its number given back. Should
// the program end first, the reservation goes by itself and the rows with
// the number's next use.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "data/access/context.h"
#include "data/codecs/date.h"

namespace fin::einvoices {

struct InvoiceSource {
  std::vector<std::filesystem::path> paths;  // XML files, folders and zips, as chosen
  std::string rfc;                           // the business's RFC
  Date day;                                  // the day the import is made
};

struct InvoiceCounts {
  int64_t files = 0;       // entries the paths gave (a zip's members each)
  int64_t fresh = 0;
  int64_t duplicates = 0;
  int64_t refused = 0;
  int64_t documents = 0;   // receivables and payables written
  int64_t payments = 0;    // operations written
  int64_t waiting = 0;     // payments left waiting for their invoice
};

class InvoiceSession {
 public:
  InvoiceSession(Context& context, InvoiceSource source);
  // Gives the import up unless it was written (or its write failed and was logged).
  ~InvoiceSession();
  InvoiceSession(const InvoiceSession&) = delete;
  InvoiceSession& operator=(const InvoiceSession&) = delete;

  Context& context() { return context_; }
  const InvoiceSource& source() const { return source_; }
  int64_t importId() const { return importId_; }
  InvoiceCounts& counts() { return counts_; }
  const InvoiceCounts& counts() const { return counts_; }
  // What IFA:ARCHIVO says of the paths: the one name, or "3 archivos".
  std::string label() const;

  // Set by the preview once it reserved the number, and by the write once
  // the import is in the log for good.
  void reserved(int64_t importId) { importId_ = importId; }
  void logged() { logged_ = true; }
  bool isLogged() const { return logged_; }

  // The hash of the bytes the preview read as file `row`, so that the
  // write finds out a file that changed in between; empty when unknown.
  void saw(int64_t row, std::string hash) { hashes_[row] = std::move(hash); }
  std::string hashOf(int64_t row) const;

  // Removes the preview's rows and gives the number back.
  void giveUp();

 private:
  Context& context_;
  InvoiceSource source_;
  TablesInUse open_;
  int64_t importId_ = 0;
  bool logged_ = false;
  InvoiceCounts counts_;
  std::map<int64_t, std::string> hashes_;
};

// The tables an import of invoices reads and writes.
std::vector<TableId> invoiceTables();

}  // namespace fin::einvoices
