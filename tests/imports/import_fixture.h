// SPDX-License-Identifier: GPL-3.0-or-later
// A data directory, its context and statements made of transactions, for
// the import engine's tests.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "data/access/context.h"
#include "data/schema/tables.h"
#include "imports/import_preview.h"
#include "imports/import_session.h"
#include "imports/import_writer.h"
#include "statements/transaction.h"
#include "support/recorded_context.h"
#include "support/recording_presenter.h"
#include "support/temp_dir.h"

namespace fin::test {

// A statement already read: transactions handed out one by one.
class ListedStatement : public statements::TransactionReader {
 public:
  explicit ListedStatement(std::vector<statements::Transaction> rows, std::string failure = {})
      : rows_(std::move(rows)), failureAtEnd_(std::move(failure)) {
    for (size_t i = 0; i < rows_.size(); ++i)
      if (rows_[i].ordinal == 0) rows_[i].ordinal = static_cast<int64_t>(i + 1);
  }
  bool next(statements::Transaction& out) override {
    if (next_ == rows_.size()) {
      failure_ = failureAtEnd_;
      return false;
    }
    out = rows_[next_++];
    return true;
  }
  const std::string& failure() const override { return failure_; }
  int64_t bytesRead() const override { return static_cast<int64_t>(next_); }
  int64_t totalBytes() const override { return static_cast<int64_t>(rows_.size()); }

 private:
  std::vector<statements::Transaction> rows_;
  std::string failureAtEnd_;
  std::string failure_;
  size_t next_ = 0;
};

inline Date day(int y, int m, int d) { return *Date::fromYmd(y, m, d); }

inline statements::Transaction tx(Date date, int64_t cents, std::string description, std::string payee = {},
                                  std::string bankId = {}) {
  statements::Transaction t;
  t.date = date;
  t.cents = cents;
  t.conceptText = std::move(description);
  t.payee = std::move(payee);
  t.bankId = std::move(bankId);
  return t;
}

class ImportFixture {
 public:
  ImportFixture() : context(dir.path()) {}

  // The source of an import into `account` of a file that exists (the
  // preview watches it for changes).
  imports::ImportSource source(const std::string& account = "0123456789012",
                               statements::Format format = statements::Format::Ofx) {
    const auto file = dir / "extracto.ofx";
    if (!std::filesystem::exists(file)) std::ofstream(file) << "extracto";
    return {.file = file, .format = format, .account = account, .day = day(2026, 12, 13)};
  }

  // Previews `rows`; the session then holds the preview.
  std::unique_ptr<imports::ImportSession> preview(std::vector<statements::Transaction> rows,
                                                  const std::string& account = "0123456789012") {
    auto session = std::make_unique<imports::ImportSession>(context, source(account));
    ListedStatement statement(std::move(rows));
    imports::PreviewBuilder builder(*session, statement);
    lastPreview = runToEnd(builder).state;
    return session;
  }

  Step::State write(imports::ImportSession& session) {
    imports::ImportWriter writer(session);
    return runToEnd(writer).state;
  }

  // Previews and writes; the number of the import.
  int64_t import(std::vector<statements::Transaction> rows, const std::string& account = "0123456789012") {
    auto session = preview(std::move(rows), account);
    if (write(*session) != Step::State::Done) return 0;
    return session->importId();
  }

  // Every record of a table by record number, as stored.
  std::map<int64_t, std::vector<uint8_t>> dump(TableId table) {
    TablesInUse open(context, {table});
    std::map<int64_t, std::vector<uint8_t>> out;
    Record scratch(table);
    (void)context.file(table).reader().scanRecords(scratch, [&](const Record& r, int64_t recno) {
      out[recno].assign(r.bytes().begin(), r.bytes().end());
      return true;
    });
    return out;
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

  TempDir dir;
  test::RecordedContext context;
  test::RecordingPresenter& presenter = context.presenter;
  Messages& messages = context.messages();
  Step::State lastPreview = Step::State::Running;
};

}  // namespace fin::test
