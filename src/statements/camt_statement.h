// SPDX-License-Identifier: GPL-3.0-or-later
// An ISO 20022 bank-to-customer statement (camt.053), versions 001.02,
// 001.04 and 001.08, read as a stream of XML events (xml_pull.h: a
// document type declaration, deep nesting and a file cut short are
// refused). A survey reads the file once for its accounts; a reader then
// gives the entries of the account chosen.
//
// What is read of each statement (Stmt): the account (Acct/Id/IBAN, else
// Acct/Id/Othr/Id) and its currency (Acct/Ccy; else the first balance's),
// the opening and closing booked balances (Bal whose Tp/CdOrPrtry/Cd is
// OPBD or CLBD: Amt, CdtDbtInd, Dt/Dt or Dt/DtTm), and each entry (Ntry):
// - Amt with its Ccy, CdtDbtInd (DBIT is money out), BookgDt and ValDt
//   (Dt, or the date part of DtTm as written), AcctSvcrRef (the bank's
//   identity: bankId), Sts (BOOK; in 001.08 Sts/Cd);
// - from NtryDtls/TxDtls: the other party's name (RltdPties/Cdtr/Nm for
//   money out, Dbtr/Nm for money in; in 001.08 Cdtr/Pty/Nm and Dbtr/Pty/Nm)
//   as payee, its account (CdtrAcct or DbtrAcct, IBAN or Othr/Id) as
//   counterpartyAccount, RmtInf/Ustrd (joined by spaces) as concept, else
//   AddtlTxInf, else the entry's AddtlNtryInf, Refs/EndToEndId as reference
//   ("NOTPROVIDED" is none).
// An entry with several TxDtls (a batch) gives one transaction per detail,
// each with its own amount (TxDtls/Amt, else AmtDtls/TxAmt/Amt) and sign
// (its CdtDbtInd, else the entry's), bankId AcctSvcrRef + "/" + its place
// from 1. Several statements of one account (one a day) are one account.
//
// Given refused, the reading going on: an entry not booked (PDNG, INFO: "El
// apunte está pendiente (PDNG)"), an amount in a currency other than the
// account's, an amount that is not exact in hundredths or beyond
// 9.999.999,99, a date that does not exist, a batch detail without amount.
// Told as a warning: a statement whose closing balance is not its opening
// balance plus its booked entries. What fails the file: XML that is not
// well formed or is cut short, a document type declaration, a document
// that is not a camt.053 of a version read (naming the version), a
// statement without an account.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "statements/statement_file.h"
#include "statements/transaction.h"

namespace fin::statements {

// True when `head` (a file's first bytes) is XML whose first element is a
// Document in a camt.053 namespace (any version: the survey refuses the
// versions it does not read, saying so). Cheap: looks at the text only.
[[nodiscard]] bool looksLikeCamt053(std::string_view head);

struct CamtAccount {
  std::string id;        // the IBAN, or the bank's other identification
  std::string currency;  // ISO 4217
  std::string name;      // Acct/Nm when given (UTF-8)
  int64_t count = 0;     // its transactions (a batch's details each), refused ones counted
  int64_t statements = 0;
  std::optional<StatedBalance> opening;  // its first statement's OPBD
  std::optional<StatedBalance> closing;  // its last statement's CLBD
};

class CamtScanner;

class CamtSurvey {
 public:
  // REQUIRES: file names a readable file.
  explicit CamtSurvey(const StatementFile& file);
  ~CamtSurvey();
  CamtSurvey(const CamtSurvey&) = delete;
  CamtSurvey& operator=(const CamtSurvey&) = delete;

  // Reads on for about `bytes` more. True while there is more to read.
  bool advance(int64_t bytes);
  void finish();
  [[nodiscard]] bool done() const { return done_; }
  [[nodiscard]] int64_t bytesRead() const;
  [[nodiscard]] int64_t totalBytes() const;

  // Known once done():
  [[nodiscard]] const std::string& failure() const { return failure_; }
  // "001.02", "001.04" or "001.08"; empty when the file was refused before.
  [[nodiscard]] const std::string& version() const;
  [[nodiscard]] const std::vector<CamtAccount>& accounts() const { return accounts_; }
  // What the caller should show before importing ("Cuenta ES91...: el saldo final ...").
  [[nodiscard]] const std::vector<std::string>& warnings() const;

 private:
  std::unique_ptr<CamtScanner> scanner_;
  std::vector<CamtAccount> accounts_;
  bool done_ = false;
  std::string failure_;
};

// The transactions of one account (accounts()[account] of the survey), in
// file order; ordinals count the file's transactions, line is the entry's.
class CamtReader final : public TransactionReader {
 public:
  CamtReader(const StatementFile& file, size_t account);
  ~CamtReader() override;

  bool next(Transaction& out) override;
  [[nodiscard]] const std::string& failure() const override { return failure_; }
  [[nodiscard]] int64_t bytesRead() const override;
  [[nodiscard]] int64_t totalBytes() const override;
  // The account's last CLBD, once read to the end (nullopt when none, or the file failed).
  [[nodiscard]] std::optional<StatedBalance> closingBalance() const override;
  [[nodiscard]] std::optional<StatedBalance> openingBalance() const { return opening_; }
  // The warnings about this account, once next() has returned false.
  [[nodiscard]] const std::vector<std::string>& warnings() const { return warnings_; }

 private:
  std::unique_ptr<CamtScanner> scanner_;
  size_t account_;
  bool finished_ = false;
  std::optional<StatedBalance> opening_, closing_;
  std::string failure_;
  std::vector<std::string> warnings_;
};

[[nodiscard]] std::unique_ptr<CamtReader> openCamtReader(const StatementFile& file, size_t account);

}  // namespace fin::statements
