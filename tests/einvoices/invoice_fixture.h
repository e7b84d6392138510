// SPDX-License-Identifier: GPL-3.0-or-later
// A data directory with the business's RFC, its context, and the invoice
// fixtures (those of tests/invoices and of tests/einvoices) previewed,
// written and read back, for the tests of the invoice import.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "data/access/context.h"
#include "data/schema/tables.h"
#include "einvoices/company.h"
#include "einvoices/invoice_log.h"
#include "einvoices/invoice_preview.h"
#include "einvoices/invoice_session.h"
#include "einvoices/invoice_writer.h"
#include "recalc/recalculation.h"
#include "support/recording_presenter.h"
#include "support/temp_dir.h"

namespace fin::test {

inline constexpr const char* kBusinessRfc = "MIE150301K2A";

// A fixture's path: the import's own first, then the reader's.
inline std::filesystem::path invoiceFixture(const std::string& name) {
  const std::filesystem::path own = std::filesystem::path(FINANZAS_EINVOICE_FIXTURES) / name;
  if (std::filesystem::exists(own)) return own;
  return std::filesystem::path(FINANZAS_INVOICE_FIXTURES) / name;
}

inline std::string fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

inline Date ymd(int y, int m, int d) { return *Date::fromYmd(y, m, d); }

class InvoiceFixture {
 public:
  explicit InvoiceFixture(bool withRfc = true) : messages(presenter), context(dir.path(), messages) {
    if (withRfc) {
      EXPECT_TRUE(einvoices::storeCompany(context, {.rfc = kBusinessRfc, .name = "MI EMPRESA"}));
    }
  }

  // The paths of fixtures by name, or of files of the test's own (absolute).
  static std::vector<std::filesystem::path> paths(const std::vector<std::string>& names) {
    std::vector<std::filesystem::path> out;
    for (const std::string& n : names) out.push_back(n.starts_with("/") ? std::filesystem::path(n) : invoiceFixture(n));
    return out;
  }

  std::unique_ptr<einvoices::InvoiceSession> preview(const std::vector<std::string>& names) {
    auto session = std::make_unique<einvoices::InvoiceSession>(
        context, einvoices::InvoiceSource{.paths = paths(names), .rfc = kBusinessRfc, .day = ymd(2026, 12, 13)});
    einvoices::InvoicePreview builder(*session);
    lastPreview = runToEnd(builder).state;
    return session;
  }

  Step::State write(einvoices::InvoiceSession& session) {
    einvoices::InvoiceWriter writer(session);
    return runToEnd(writer).state;
  }

  // Previews and writes; the number of the import, 0 when it failed.
  int64_t import(const std::vector<std::string>& names) {
    auto session = preview(names);
    if (lastPreview != Step::State::Done || write(*session) != Step::State::Done) return 0;
    return session->importId();
  }

  std::vector<Record> records(TableId table) {
    TablesInUse open(context, {table});
    std::vector<Record> out;
    Record scratch(table);
    (void)context.file(table).reader().scanRecords(scratch, [&](const Record& r, int64_t) {
      out.push_back(r);
      return true;
    });
    return out;
  }

  // Every record of a table by record number, as stored.
  std::map<int64_t, std::vector<uint8_t>> dump(TableId table) {
    std::map<int64_t, std::vector<uint8_t>> out;
    TablesInUse open(context, {table});
    Record scratch(table);
    (void)context.file(table).reader().scanRecords(scratch, [&](const Record& r, int64_t recno) {
      out[recno].assign(r.bytes().begin(), r.bytes().end());
      return true;
    });
    return out;
  }

  // The books as the user sees them: documents, parties, their RFCs and operations.
  std::map<TableId, std::map<int64_t, std::vector<uint8_t>>> books() {
    std::map<TableId, std::map<int64_t, std::vector<uint8_t>>> out;
    for (TableId t : {TableId::cxc, TableId::cxp, TableId::Deudores, TableId::Acree, TableId::RfcTerceros,
                      TableId::Operacio})
      out[t] = dump(t);
    return out;
  }

  std::vector<Record> rowsOf(int64_t importId) {
    std::vector<Record> out;
    for (const Record& r : records(TableId::FacturasCfdi))
      if (r.integer(fac::IMPORTACION) == importId) out.push_back(r);
    return out;
  }

  // The one record of `table` whose `field` is `value`; fails the test otherwise.
  Record only(TableId table, FieldId field, const std::string& value) {
    std::vector<Record> found;
    for (const Record& r : records(table))
      if (r.text(field) == value) found.push_back(r);
    EXPECT_EQ(found.size(), 1u) << tableDef(table).label << " " << value;
    return found.empty() ? Record(table) : found.front();
  }

  void rebuild(recalc::Recalculation which) {
    recalc::Rebuild job(context, which);
    EXPECT_TRUE(job.run());
  }

  TempDir dir;
  RecordingPresenter presenter;
  Messages messages;
  Context context;
  Step::State lastPreview = Step::State::Running;
};

}  // namespace fin::test
