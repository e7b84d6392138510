// SPDX-License-Identifier: GPL-3.0-or-later
// An OFX or QFX statement (OFX 1 SGML or OFX 2 XML), read through libofx:
// the accounts the file holds, and the transactions of the one chosen as a
// stream. libofx parses the whole file in one call and hands over each
// transaction; only a compact row of each is kept (its texts in one shared
// buffer), so the file's text is not held.
//
// What each transaction takes from the file: the date from DTPOSTED (from
// DTUSER when there is none), the value date from DTAVAIL, the amount from
// TRNAMT, the payee from NAME, the concept from MEMO (NAME when there is no
// MEMO), the reference from CHECKNUM or else REFNUM, the bank's identity
// from FITID, the other party's account from the ACCTID of a BANKACCTTO or
// CCACCTTO. How it was paid: a cheque for TRNTYPE CHECK or a CHECKNUM, cash
// for TRNTYPE ATM or CASH, else a card payment in a credit card statement
// (CCSTMTRS). Each account states the balance it closes with: its
// statement's LEDGERBAL (BALAMT on DTASOF; of several statements of one
// account, the latest).
//
// What libofx converts, and is read as the bank wrote it instead (a light
// scan of the file's text beside libofx's parse, ofx_scan.h, matched to
// libofx's transactions in order and by FITID):
// - Dates: the date part as written: "20240115223000.000[-5:EST]" is 15
//   January (libofx gives a moment, the 16th in UTC), "2024-01-15" is read
//   (libofx answers "today"), and a day that does not exist ("20240231",
//   "20230229") or a year outside 1900-2199 is refused, never rolled over.
//   A transaction the scan cannot match to libofx's is refused: its date
//   could not be read as written.
// - Amounts: as written, exact, with the last point or comma as the
//   decimal mark ("-45.10", "45,10", "1,234.56"); more than two decimals
//   ("-100.005") or beyond 9.999.999,99 is refused.
// - The balance: BALAMT and DTASOF as written; none when either cannot be read.
// What else:
// - Investment trades (BUYSTOCK, BUYMF, SELLSTOCK, REINVEST, INCOME,
//   TRANSFER of securities...) are given refused as investment operations;
//   only an investment account's cash movements (INVBANKTRAN's STMTTRN) are
//   read.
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
#include <optional>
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

// One account of the file: the statements of one bank, branch and account
// number of one type in one currency (two statements of one number that
// differ in type or currency are two accounts).
struct OfxAccount {
  std::string id;        // libofx's identity: bank, branch and account number
  std::string number;    // the account number (ACCTID), as the bank writes it
  std::string bank;      // BANKID (BROKERID of an investment account); empty when none
  OfxAccountType type = OfxAccountType::Unknown;
  std::string currency;  // ISO 4217 ("EUR"); empty when the file does not say
  int64_t count = 0;     // its transactions in the file, refused ones counted
  // What its statement's LEDGERBAL says it closes with; nullopt when none
  // can be read. The same as its reader's closingBalance().
  std::optional<StatedBalance> closingBalance;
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

  // accounts()[account] named for the user to tell it from the file's
  // others, in Spanish: its number, type, currency and count
  // ("00491500051234567892, cuenta corriente, EUR, 4 movimientos"); when
  // another account has the same number, type and currency, also its bank
  // ("banco 0049") or, when that is the same too, its place in the file
  // ("la 2.ª del archivo").
  [[nodiscard]] std::string accountLabel(size_t account) const;

  // The transactions of accounts()[account], in file order. Their ordinals
  // are their places among all the file's transactions (so the second
  // account's start after the first's); line is 0 (libofx does not tell).
  // The reader shares the rows: it may outlive this statement. An account
  // beyond accounts() gives nothing.
  [[nodiscard]] std::unique_ptr<TransactionReader> reader(size_t account) const;

 private:
  std::string failure_;
  std::vector<OfxAccount> accounts_;
  std::shared_ptr<const OfxRows> rows_;  // never null: empty when the file failed
  int64_t size_ = 0;
};

}  // namespace fin::statements
