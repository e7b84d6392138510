// SPDX-License-Identifier: GPL-3.0-or-later
// A QIF statement (Quicken Interchange Format), read as a stream of lines.
// A survey reads the file once to find its accounts, the order of its
// dates' day and month and its decimal mark; then a reader gives the
// transactions of the account chosen, read as the caller says.
//
// What is read:
// - Sections "!Type:Bank", "!Type:CCard" (card payments), "!Type:Cash"
//   (cash) and "!Type:Oth A" / "!Type:Oth L" (other asset and liability
//   accounts, whose records are a bank's).
// - Their records, each ended by "^": D date, T amount (U when there is no
//   T: U is the same amount), P payee, M memo (the concept; P when there is
//   no M), N number (the reference; all digits in a bank section: a cheque),
//   L category ("[Account]" names the account of a transfer; a "/class"
//   after either is dropped). Other lines (C cleared, A address, S/E/$ the
//   parts of a split, ...) are passed over.
// - "!Account" blocks name the account of the sections that follow them;
//   between "!Option:AutoSwitch" and "!Clear:AutoSwitch" they are only a
//   list of accounts, and name none.
// What is passed over: the sections of lists ("!Type:Cat", "!Type:Class",
// "!Type:Memorized", "!Type:Security", "!Type:Prices", "!Type:Template",
// "!Type:Bill", "!Type:Invoice"), and investment sections ("!Type:Invst"),
// which the survey notes, and comment lines beginning with "#". What fails the file: a section of a type not
// known (its records could be anything), a header not known, records
// outside a section, and a file with no bank, card or cash section.
// A last record without its "^" (a file cut short) is given refused.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "statements/line_source.h"
#include "statements/statement_file.h"
#include "statements/transaction.h"
#include "statements/value_parsers.h"

namespace fin::statements {

struct QifAccount {
  std::string name;  // as its "!Account" block names it (UTF-8); empty for sections no block names
  std::string type;  // its first section's type as written: "Bank", "CCard", "Cash"...
  int64_t count = 0;  // its transactions, refused ones counted
};

class QifScanner;
struct QifRecord;

// The first reading of a QIF file, a slice at a time. Keeps only counts.
class QifSurvey {
 public:
  // REQUIRES: file.format == Format::Qif.
  explicit QifSurvey(const StatementFile& file);
  ~QifSurvey();
  QifSurvey(const QifSurvey&) = delete;
  QifSurvey& operator=(const QifSurvey&) = delete;

  // Reads on for about `bytes` more of the file. True while there is more
  // to read; false once the file has been read to its end or failed.
  bool advance(int64_t bytes);
  // Reads on to the end.
  void finish();
  bool done() const { return done_; }
  int64_t bytesRead() const;
  int64_t totalBytes() const;

  // The rest is known once done():
  // Why the file cannot be imported, in Spanish, naming the line; empty when it can.
  const std::string& failure() const { return failure_; }
  // The accounts whose sections hold transactions, in file order.
  const std::vector<QifAccount>& accounts() const;
  // The sections passed over that may have mattered, in Spanish:
  // "«!Type:Invst» (inversiones), línea 40".
  const std::vector<std::string>& skipped() const;
  DateOrderFinding dateOrder() const { return dates_.finding(); }
  DecimalFinding decimals() const { return amounts_.finding(); }
  int64_t transactions() const { return transactions_; }

 private:
  std::unique_ptr<QifScanner> scanner_;
  std::unique_ptr<QifRecord> record_;  // the record read last, its storage kept
  DateOrderSurvey dates_;
  DecimalSurvey amounts_;
  int64_t transactions_ = 0;
  bool done_ = false;
  std::string failure_;
};

struct QifReadOptions {
  DateOrder dateOrder = DateOrder::DayMonthYear;
  DecimalMark decimals = DecimalMark::Point;
  // The account whose transactions to give (a QifAccount's name); nullopt
  // gives every account's, in file order.
  std::optional<std::string> account;
};

// The transactions of a QIF file, in file order; ordinals count every
// transaction of the file's bank, card and cash sections. The file is read
// as a stream (a line at a time). REQUIRES: file.format == Format::Qif.
std::unique_ptr<TransactionReader> openQifReader(const StatementFile& file, const QifReadOptions& options);

}  // namespace fin::statements
