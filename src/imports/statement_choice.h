// SPDX-License-Identifier: GPL-3.0-or-later
// What has to be settled before a statement's transactions can be read,
// whether a window asks the user or the command line decides: which
// account of an OFX file, how a CSV file is laid out, in which order a QIF
// file writes its dates. Then the reader itself. No Qt.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "statements/csv_layout.h"
#include "statements/csv_statement.h"
#include "statements/ofx_statement.h"
#include "statements/qif_statement.h"
#include "statements/statement_file.h"
#include "statements/transaction.h"

namespace fin::imports {

struct StatementChoice {
  statements::StatementFile file;
  std::shared_ptr<const statements::OfxStatement> ofx;  // an OFX file, parsed
  size_t ofxAccount = 0;                                // which of its accounts
  statements::CsvLayout csv;
  statements::QifReadOptions qif;
};

// The transactions of the file as the choice reads them.
std::unique_ptr<statements::TransactionReader> openTransactions(const StatementChoice& choice);

// The register's bank account an OFX account number names: the one equal to
// it, spaces and dashes aside, else the one it ends with or that ends with
// it; nullopt when none or more than one does. `accounts` are UTF-8.
std::optional<size_t> registerAccountNamed(const std::string& ofxNumber, const std::vector<std::string>& accounts);

}  // namespace fin::imports
