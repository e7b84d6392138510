// SPDX-License-Identifier: GPL-3.0-or-later
// A Spanish bank's statement in the AEB's Norma 43 (Cuaderno 43, also CSB43):
// fixed records of 80 characters in Latin-1 / Windows-1252, one a line.
//
//   11  account header: bank, branch, account number, from and to dates,
//       opening balance with its sign, currency (ISO numeric), name
//   22  movement: operation and value dates, concepto común and propio,
//       debe (1, money out) or haber (2, money in), amount, document
//       number, two references
//   23  up to five lines of the bank's text of the movement before it
//   24  the movement's amount in the currency it came from
//   33  account end: counts and sums of debits and credits, closing balance
//   88  end of file: how many records came before it
//
// Dates are AAMMDD: years 00-69 are 2000-2069, 70-99 are 1970-1999.
// Amounts are 14 digits with two decimals.
//
// What banks do that is read all the same: trailing spaces left out (a line
// shorter than 80), CR LF or LF, a blank line, a DOS end-of-file mark, and
// several files one after another (a new 11 after an 88). What is told as a
// warning and read all the same: an 88 whose count differs from the records
// read, a closing balance that is not the opening balance plus the
// movements, a 33 whose counts or sums differ from the movements read, an
// account without its 33, a file without its 88.
//
// What refuses one movement (given refused, the reading goes on): a 22, 23
// or 24 longer than 80 characters or cut before its amount, letters in an
// amount, a date that does not exist, a debe/haber key other than 1 or 2, an
// amount beyond 9.999.999,99. What fails the file, naming the line: a record
// of a code the norm does not have, a 22, 23, 24 or 33 before any 11, a 23
// or 24 with no 22 before it, an 11, 33 or 88 that is cut short or longer
// than 80 characters, an 11 whose dates or balance cannot be read.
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

// True when `head` (a file's first bytes) begins like a Norma 43 file: its
// first line is an account header (11) of at most 80 characters with digits
// where the norm has them and a debe/haber key of 1 or 2. Cheap: looks at
// the first line only.
[[nodiscard]] bool looksLikeNorma43(std::string_view head);

// The readable name of a concepto común ("Nóminas" for "15"); empty for a
// code the norm does not list.
[[nodiscard]] std::string_view norma43CommonConceptName(std::string_view code);

struct Norma43Account {
  std::string bank;    // 4 digits, as written
  std::string branch;  // 4 digits
  std::string number;  // 10 digits
  std::string currency;  // ISO 4217 alphabetic ("EUR") when the number is known, else the number ("978")
  std::string name;      // the bank's short name of the account (UTF-8), trimmed
  Date from, to;         // the statement's period as the header gives it
  int64_t line = 0;      // the line of its 11
  int64_t count = 0;     // its movements, refused ones counted
  StatedBalance opening;                // the balance at the start (the 11's, dated `from`)
  std::optional<StatedBalance> closing;  // the 33's, dated `to`; nullopt without a 33

  // "0049 1234 0123456789": bank, branch and number as a person reads them.
  [[nodiscard]] std::string displayNumber() const;
};

class Norma43Scanner;

// The first reading of a Norma 43 file, a slice at a time: its accounts,
// their balances and the warnings. Keeps only what it lists.
class Norma43Survey {
 public:
  // REQUIRES: file names a readable file (its format as sniffing left it).
  explicit Norma43Survey(const StatementFile& file);
  ~Norma43Survey();
  Norma43Survey(const Norma43Survey&) = delete;
  Norma43Survey& operator=(const Norma43Survey&) = delete;

  // Reads on for about `bytes` more of the file. True while there is more
  // to read; false once it has been read to its end or failed.
  bool advance(int64_t bytes);
  void finish();
  [[nodiscard]] bool done() const { return done_; }
  [[nodiscard]] int64_t bytesRead() const;
  [[nodiscard]] int64_t totalBytes() const;

  // Known once done():
  // Why the file cannot be imported, in Spanish, naming the line; empty when
  // it can. A failed file lists the accounts read before the failure.
  [[nodiscard]] const std::string& failure() const { return failure_; }
  // The accounts in file order; at least one when the file did not fail.
  [[nodiscard]] const std::vector<Norma43Account>& accounts() const;
  // What the caller should show before importing, in Spanish; each about an
  // account names it ("Cuenta 0049 1234 0123456789: el saldo final ...").
  [[nodiscard]] const std::vector<std::string>& warnings() const;

 private:
  std::unique_ptr<Norma43Scanner> scanner_;
  std::vector<Norma43Account> accounts_;
  bool done_ = false;
  std::string failure_;
};

// The movements of one account of a Norma 43 file, as a stream. Ordinals
// are the movements' places among all the file's movements; line is the
// line of the 22. Each transaction: date the operation date, valueDate the
// value date, cents signed (debe below 0), conceptText the 23 lines joined
// (else the references, else the concepto común's name and the concepto
// propio), with a 24's amount after it ("(12,34 USD)"), reference the
// document number (else reference 1) when not all zeros, category the
// concepto común's name, kind Cash for 11 (Cajero), Check for 01 (Talones),
// Card for 12 (Tarjetas). bankId stays empty: the file gives no identity
// of its own to a movement.
class Norma43Reader final : public TransactionReader {
 public:
  // REQUIRES: file as for Norma43Survey; `account` an index into the
  // survey's accounts() (a reader of an account the file does not have
  // gives nothing and fails saying so).
  Norma43Reader(const StatementFile& file, size_t account);
  ~Norma43Reader() override;

  bool next(Transaction& out) override;
  [[nodiscard]] const std::string& failure() const override { return failure_; }
  [[nodiscard]] int64_t bytesRead() const override;
  [[nodiscard]] int64_t totalBytes() const override;
  // The 33's balance once the account's movements have been read (nullopt
  // without a 33, and when the file failed).
  [[nodiscard]] std::optional<StatedBalance> closingBalance() const override { return closing_; }
  // The 11's balance once the first next() has been called.
  [[nodiscard]] std::optional<StatedBalance> openingBalance() const { return opening_; }
  // The warnings about this account (the balance check among them), known
  // once next() has returned false.
  [[nodiscard]] const std::vector<std::string>& warnings() const { return warnings_; }

 private:
  std::unique_ptr<Norma43Scanner> scanner_;
  size_t account_;
  bool inAccount_ = false;
  bool finished_ = false;
  std::optional<StatedBalance> opening_, closing_;
  std::string failure_;
  std::vector<std::string> warnings_;
};

// The reader of accounts()[account], for the import flow.
[[nodiscard]] std::unique_ptr<Norma43Reader> openNorma43Reader(const StatementFile& file, size_t account);

}  // namespace fin::statements
