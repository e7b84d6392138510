// SPDX-License-Identifier: GPL-3.0-or-later
// Folder statements/: what a bank's file says. The readers of OFX, QIF, CSV,
// Norma 43 and camt.053 statements and of bank spreadsheets (.xlsx, .xls)
// turn a file into transactions, one at a time, as a stream;
// they know nothing of the register, the windows or Qt. They may include
// data/ (dates, Windows-1252) and nothing above it.
//
// This header is the one thing every reader gives: a transaction, and the
// stream that yields them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "data/codecs/date.h"

namespace fin::statements {

enum class Format : uint8_t {
  Ofx,
  Qif,
  Csv,
  Norma43,      // the AEB's Cuaderno 43 of Spanish banks
  Camt053,      // the ISO 20022 bank-to-customer statement
  Spreadsheet,  // an Excel book, .xlsx or .xls
};

// How money went out, as the file tells it (money in is always a deposit).
enum class PaymentKind : uint8_t {
  Unstated,  // the file does not say
  Check,     // a cheque: OFX CHECK or a CHECKNUM, a QIF check number
  Card,      // a card section (QIF !Type:CCard, an OFX credit card statement)
  Cash,      // cash: a QIF !Type:Cash section, an OFX TRNTYPE ATM or CASH
};

// One transaction of a statement. Texts are UTF-8 as the file has them,
// trimmed; what the register can hold of them is decided by the importer.
struct Transaction {
  int64_t ordinal = 0;  // its place among the file's transactions, from 1, refused ones counted
  int64_t line = 0;     // the file's line where it begins (0 when the reader cannot tell)
  Date date;            // null only when refused
  int64_t cents = 0;    // hundredths, signed: above 0 money in, below 0 money out
  std::string conceptText;  // what it was: OFX MEMO (else NAME), QIF M (else P), a CSV concept column
  std::string payee;
  std::string reference;  // the cheque number or the bank's reference
  std::string bankId;     // OFX FITID: the bank's own identity of the transaction; empty otherwise
  std::string category;   // what the file calls its category (QIF L), if anything
  std::string transfer;   // the account a transfer names (QIF L "[Ahorros]"); then category is empty
  // The other party's account number when the file gives it (an IBAN, or
  // the digits of an OFX BANKACCTTO), so that a transfer between two of the
  // user's own accounts can be recognised.
  std::string counterpartyAccount;
  Date valueDate;         // the value date, when the file gives one besides the date; null otherwise
  PaymentKind kind = PaymentKind::Unstated;
  // Why this transaction cannot be imported, in Spanish ("La fecha 31/02/2026
  // no existe"); empty when it can. A refused transaction still counts.
  std::string refusal;

  // Empties every value but keeps the texts' storage: a reader fills one
  // transaction after another without allocating anew.
  void clear() {
    ordinal = line = cents = 0;
    date = Date();
    valueDate = Date();
    for (std::string* text : {&conceptText, &payee, &reference, &bankId, &category, &transfer, &counterpartyAccount, &refusal})
      text->clear();
    kind = PaymentKind::Unstated;
  }
};

// A balance the statement states: the account's balance at the end of a day.
struct StatedBalance {
  Date date;
  int64_t cents = 0;  // signed hundredths
};

// A statement read as a stream. A reader never holds the whole file: it
// yields one transaction at a time, in file order.
class TransactionReader {
 public:
  virtual ~TransactionReader() = default;
  // Reads the next transaction into `out`. False at the end of the file and
  // when the file as a whole cannot be read further; failure() tells which.
  virtual bool next(Transaction& out) = 0;
  // Why the file could not be read to its end, in Spanish; empty when it was.
  virtual const std::string& failure() const = 0;
  // How far the reading has gone, for a progress bar.
  virtual int64_t bytesRead() const = 0;
  virtual int64_t totalBytes() const = 0;
  // The balance the statement closes with (an OFX LEDGERBAL, a CSV's
  // balance on its latest row), once the stream has been read to its end;
  // nullopt when the file states none or it cannot be read exactly.
  virtual std::optional<StatedBalance> closingBalance() const { return std::nullopt; }
};

}  // namespace fin::statements
