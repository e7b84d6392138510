// SPDX-License-Identifier: GPL-3.0-or-later
// What has to be settled before a statement's transactions can be read:
// which account of the file, which of the register's bank accounts they go
// to, how a CSV file or a bank's spreadsheet is laid out, in which order a
// QIF file writes its dates. The engine (settleStatement) decides all it can from the file and
// asks the rest through ImportQuestions, which a window answers by asking
// the user and the command line by its rules; then the reader itself. No Qt.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/access/context.h"
#include "data/long_job.h"
#include "statements/csv_layout.h"
#include "statements/csv_statement.h"
#include "statements/ofx_statement.h"
#include "statements/qif_statement.h"
#include "statements/spreadsheet_statement.h"
#include "statements/statement_file.h"
#include "statements/transaction.h"

namespace fin::imports {

struct StatementChoice {
  statements::StatementFile file;
  std::shared_ptr<const statements::OfxStatement> ofx;  // an OFX file, parsed
  size_t fileAccount = 0;      // which of an OFX, Norma 43 or camt.053 file's accounts
  statements::CsvLayout csv;   // a CSV file's or a spreadsheet's columns
  statements::SpreadsheetSample sheet;  // a spreadsheet's sheet and header row
  statements::QifReadOptions qif;
};

// One of the accounts a file holds, as a question shows it.
struct FileAccount {
  std::string label;   // "0049 1500 (cuenta corriente, 12 movimientos)"
  std::string id;      // the number the file gives it (OFX), or its name (QIF)
  bool isNumber = true;
};

// The questions an import asks while it settles a statement. A refusal or a
// cancel (nullopt, false) ends the import with nothing written; the one who
// answers tells the user why (refuse() is called for what the engine itself refuses).
class ImportQuestions {
 public:
  virtual ~ImportQuestions() = default;
  // The file cannot be imported: why, in Spanish ("el archivo está vacío").
  virtual void refuse(const std::string& why) = 0;
  // What the file's reading found that the user should know, the import
  // going on: a closing balance that is not the opening balance plus the
  // movements, a record count that does not match (Spanish, one a line).
  virtual void tell(const std::vector<std::string>& warnings) = 0;
  // A long read of the whole file, run to its end; false when it was cancelled.
  virtual bool survey(LongJob& job) = 0;
  // Which of the file's several accounts to read.
  virtual std::optional<size_t> fileAccount(const std::vector<FileAccount>& accounts) = 0;
  // The register's bank account the transactions go to; `proposed` is the
  // one the file's account number names, if any.
  virtual std::optional<size_t> registerAccount(const std::vector<std::string>& accounts,
                                                std::optional<size_t> proposed) = 0;
  // The order of the dates of a file whose every date reads both ways.
  virtual std::optional<statements::DateOrder> dateOrder() = 0;
  // A CSV file's columns, from `proposed` (the account's remembered layout
  // when `remembered`, else the one its header's names give), with what the
  // survey found of its dates and amounts.
  virtual std::optional<statements::CsvLayout> csvColumns(const statements::CsvSample& sample,
                                                          const statements::CsvSurvey& survey,
                                                          const statements::CsvLayout& proposed, bool remembered) = 0;
};

// What settling gives: how to read the file, and the register's account.
struct SettledStatement {
  StatementChoice choice;
  std::string account;  // the bank account's CBA:NUMERO, UTF-8
};

// The columns kept for a bank account's files of a format (CSV, or
// spreadsheet): nullopt when none.
using LayoutMemory =
    std::function<std::optional<statements::CsvLayout>(const std::string& account, statements::Format format)>;

// Settles the sniffed `file` for an import into one of `accounts` (the
// register's bank accounts, REQUIRES: not empty), asking `questions` what
// the file cannot tell. nullopt when the import cannot go on (refused, or a
// question not answered).
std::optional<SettledStatement> settleStatement(const statements::StatementFile& file,
                                                const std::vector<std::string>& accounts,
                                                const LayoutMemory& remembered, ImportQuestions& questions);

// The register's bank accounts, as their numbers read (UTF-8, trimmed).
std::vector<std::string> registerAccounts(Context& context);

// The transactions of the file as the choice reads them.
std::unique_ptr<statements::TransactionReader> openTransactions(const StatementChoice& choice);

// The register's bank account a file's account number names (OFX's, Norma
// 43's ten digits, camt.053's IBAN): the one equal to it, spaces and dashes
// aside, else the one it ends with or that ends with it; nullopt when none
// or more than one does. `accounts` are UTF-8.
std::optional<size_t> registerAccountNamed(const std::string& ofxNumber, const std::vector<std::string>& accounts);

}  // namespace fin::imports
