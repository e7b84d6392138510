// SPDX-License-Identifier: GPL-3.0-or-later
// An OFX or QFX statement (OFX 1 SGML or OFX 2 XML), read through libofx:
// the accounts the file holds, and the transactions of the one chosen as a
// stream. libofx parses the whole file in one call and hands over each
// transaction; only a compact row of each is kept (its texts in one shared
// buffer), so the file's text is not held.
//
// What each transaction takes from the file: the date from DTPOSTED (from
// DTUSER when there is none), the amount from TRNAMT, the payee from NAME,
// the concept from MEMO (NAME when there is no MEMO), the reference from
// CHECKNUM (then it is a cheque) or else REFNUM, the bank's identity from
// FITID; TRNTYPE CHECK is a cheque and any transaction of a credit card
// statement is a card payment.
//
// What libofx leaves to know:
// - Amounts come as a double. They are rounded to hundredths; one whose
//   hundredths are off a whole number by more than 0.0005 had a non-zero
//   digit in its third to fifth decimal place ("-100.005") and is refused, as
//   is one beyond 9.999.999,99. libofx reads "1.234,56" and "1,234.56" as
//   1.234, so a bank that writes thousands separators sees those refused too.
// - Dates come as a moment: a date alone is that day; a time with a zone
//   ("20261203235959[-5:EST]") is the day that moment falls on in UTC.
// - The PAYEE aggregate is not read by libofx; NAME is the payee.
// - Texts: libofx turns an OFX 1 file into UTF-8 from the charset its
//   header names. A text it leaves undecoded (OFX 2 in Windows-1252) is
//   read as Windows-1252; one it decoded twice (a UTF-8 file whose header
//   says 1252) is undone; C1 control codes become the Windows-1252
//   characters they stand for there (a header saying ISO-8859-1 over a
//   Windows-1252 file).
// - A file that does not end with </OFX> (a download cut short) fails as a
//   whole, before any transaction is given.
// libofx keeps state of its own in globals: one file is parsed at a time in
// the process (a lock here); its messages are switched off.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "statements/statement_file.h"
#include "statements/transaction.h"

namespace fin::statements {

enum class OfxAccountType : uint8_t {
  Checking,
  Savings,
  MoneyMarket,
  CreditLine,
  CashManagement,
  CreditCard,
  Investment,
  Retirement,  // a 401(k)
  Unknown,
};

// The type's name in Spanish, for a window that lets the user choose: "Cuenta corriente".
const char* accountTypeName(OfxAccountType type);

struct OfxAccount {
  std::string id;        // libofx's identity: bank, branch and account number; unique in the file
  std::string number;    // the account number (ACCTID), as the bank writes it
  OfxAccountType type = OfxAccountType::Unknown;
  std::string currency;  // ISO 4217 ("EUR"); empty when the file does not say
  int64_t count = 0;     // its transactions in the file, refused ones counted
};

struct OfxRows;

class OfxStatement {
 public:
  // Parses the whole file at once. REQUIRES: file.format == Format::Ofx.
  explicit OfxStatement(const StatementFile& file);

  // Why the file cannot be read, in Spanish ("El archivo OFX está
  // incompleto: ..."); empty when it was read. A failed statement has no accounts.
  const std::string& failure() const { return failure_; }
  // The accounts in the order the file gives them; at least one when read.
  const std::vector<OfxAccount>& accounts() const { return accounts_; }

  // The transactions of accounts()[account], in file order. Their ordinals
  // are their places among all the file's transactions (so the second
  // account's start after the first's); line is 0 (libofx does not tell).
  // The reader shares the rows: it may outlive this statement. An account
  // beyond accounts() gives nothing.
  std::unique_ptr<TransactionReader> reader(size_t account) const;

 private:
  std::string failure_;
  std::vector<OfxAccount> accounts_;
  std::shared_ptr<const OfxRows> rows_;  // never null: empty when the file failed
  int64_t size_ = 0;
};

}  // namespace fin::statements
