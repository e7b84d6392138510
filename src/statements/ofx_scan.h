// SPDX-License-Identifier: GPL-3.0-or-later
// A light reading of an OFX file's own text, beside libofx's parse, for what
// libofx gives only converted or not at all: the dates as the bank wrote
// them (libofx turns "20240115223000[-5:EST]" into a moment, which falls on
// another day in UTC, rolls "20240231" over into March and answers "today"
// for "2024-01-15"), the amounts as written (libofx gives a double), the
// other party's account (BANKACCTTO, CCACCTTO) and each statement's closing
// balance (LEDGERBAL).
//
// The scan walks the tags of OFX 1 (SGML: a leaf element's value runs to
// the next tag, and its closing tag may be left out) and of OFX 2 (XML)
// alike, in file order, a block at a time; it keeps a few short values of
// each transaction, never the file. Its transactions and accounts come in
// the order libofx gives them: a transaction is a STMTTRN (of a bank, a
// card or an investment account's cash) or an investment trade (BUYSTOCK,
// SELLMF, INCOME, TRANSFER...), wherever it stands; it belongs to the last
// account aggregate (BANKACCTFROM, CCACCTFROM, INVACCTFROM) closed before
// it ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "statements/statement_file.h"

namespace fin::statements {

// One transaction's values as written (trimmed, entities such as "&amp;"
// undone, not decoded from the file's charset); empty when absent.
struct OfxScannedTransaction {
  static constexpr size_t kNoAccount = static_cast<size_t>(-1);

  std::string_view element;  // "STMTTRN", or the trade's element: "BUYSTOCK", "SELLMF", "INCOME"... (a constant)
  size_t account = kNoAccount;  // in OfxScan::accounts: the last one closed before this transaction ended
  std::string type;       // TRNTYPE
  std::string posted;     // DTPOSTED (a trade's DTSETTLE)
  std::string initiated;  // DTUSER (a trade's DTTRADE)
  std::string available;  // DTAVAIL
  std::string amount;     // TRNAMT (a trade's TOTAL)
  std::string fitId;      // FITID
  std::string checkNumber;          // CHECKNUM
  std::string counterpartyAccount;  // the ACCTID of a BANKACCTTO or CCACCTTO inside it

  bool isTrade() const { return element != "STMTTRN"; }
};

// One account aggregate and what the statement around it closes with.
struct OfxScannedAccount {
  std::string number;         // ACCTID
  std::string balanceAmount;  // the statement's LEDGERBAL BALAMT; empty when none
  std::string balanceDate;    // its DTASOF
};

struct OfxScan {
  std::vector<OfxScannedAccount> accounts;
  std::vector<OfxScannedTransaction> transactions;
  std::string failure;  // why the file could not be read, in Spanish; empty when it was
};

// Reads the file's text once. REQUIRES: file.format == Format::Ofx.
[[nodiscard]] OfxScan scanOfx(const StatementFile& file);

}  // namespace fin::statements
