// SPDX-License-Identifier: GPL-3.0-or-later
// Transfers between the user's own accounts ("Traspaso"): a pair of
// operations, an expense paid from one account and an income into the
// other, of the same amount, both with the form of payment "TRASPASO", and
// a record of the table Traspasos that links them, so that a change or a
// deletion of either reaches both. A transfer is neither income nor
// expense: the totals of income and expense leave it out (the operations'
// form of payment tells them, tables.h), while an account's balance and
// register count it.
//
// The pair lives in the register's file and the link in a file of its own,
// and no transaction spans two files. Every write therefore holds the
// register's write lock from its start (so no one else takes operation
// numbers meanwhile) and goes in this order, each step one transaction:
//   write   the link marked ESCRIBIENDO, naming the numbers the pair will
//           take and the fingerprint each will have; the pair; the mark cleared;
//   link    the same, the two existing operations' form of payment changed;
//   delete  the link marked BORRANDO with the pair's fingerprints as they
//           are; the pair removed; the link removed.
// A program that ends in between leaves a mark that settleUnfinishedTransfers
// resolves by the fingerprints: a pair found (either half as marked) keeps
// its link, a pair not written loses its link, a deletion begun is finished.
// A number a later operation took again is never mistaken for the pair's,
// since its fingerprint differs. Every entry point here settles first.
//
// Plain C++ through the tables: no Qt. Failures of the store have been told
// by the access objects (reported()); a refusal of the values (Code::Invalid)
// carries its Spanish reason in errorText() and has not been shown.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/access/context.h"
#include "data/codecs/date.h"
#include "data/codecs/record.h"
#include "data/status.h"

namespace fin::transfers {

// States of a link (TRA:ESTADO); blank once settled.
namespace state {
inline constexpr std::string_view kWriting = "ESCRIBIENDO";
inline constexpr std::string_view kDeleting = "BORRANDO";
}  // namespace state

// Whether an operation is a half of a transfer, an account's opening
// balance, or either (what the totals of income and expense leave out).
[[nodiscard]] bool isTransferHalf(const Record& operation);
[[nodiscard]] bool isOpeningBalance(const Record& operation);
[[nodiscard]] bool neitherIncomeNorExpense(const Record& operation);

// 16 hexadecimal digits that change when any byte or memo of the record does.
[[nodiscard]] std::string fingerprint(const Record& record);

// What the transfer form says. Texts are UTF-8; accounts are CBA:NUMERO.
struct TransferValues {
  Date date{};
  int64_t amount = 0;  // hundredths, > 0
  std::string description{};  // the operations' concept
  std::string fromAccount{};
  std::string toAccount{};
};

// Checks the values against the accounts of the register: a date, an
// amount above zero, two accounts that exist and differ, and an origin
// whose first 10 characters (all an expense keeps) begin no other account's
// number. Invalid with the reason ("El traspaso es a la misma cuenta")
// otherwise.
[[nodiscard]] Status checkValues(Context& context, const TransferValues& values);

// The two halves of a transfer numbered `expenseId` and `incomeId`: an
// expense from the origin and an income into the destination, dated and
// named alike, without category or document.
[[nodiscard]] Status buildPair(const TransferValues& values, int64_t expenseId, int64_t incomeId, Record& expense,
                               Record& income);

// The values a pair shows (the expense's date). The expense keeps only the
// first 10 characters of its account: the origin is the one account of
// `accountNumbers` (Windows-1252, as accountNumbers() gives them) they
// begin, else those characters as they are.
[[nodiscard]] TransferValues valuesOf(const Record& expense, const Record& income,
                                      const std::vector<std::string>& accountNumbers);

struct Link {
  int64_t recno = 0;
  int64_t id = 0;
  int64_t expenseId = 0;  // OPE:ID of the half paid from the origin
  int64_t incomeId = 0;   // OPE:ID of the half paid into the destination
};

// The settled link that names operation `operationId` as either half;
// nullopt when none does (an ordinary operation, or a link still marked).
[[nodiscard]] Status findLinkOf(Context& context, int64_t operationId, std::optional<Link>& link);

// The operation numbered `id`: its record and record number. NotFound when
// there is none (not told to the user).
[[nodiscard]] Status readOperation(Context& context, int64_t id, Record& out, int64_t& recno);

// The highest operation number of the register (0 for none).
[[nodiscard]] Status highestOperationId(Context& context, int64_t& highest);

// --- whole writes: each settles, takes the register's write lock and
// --- leaves both files as they were on failure (or for the settling).

// A new transfer; `link` receives it.
[[nodiscard]] Status writeTransfer(Context& context, const TransferValues& values, Link& link);

// Both halves rewritten from `values`, each keeping its number and what the
// form does not show (vouchers, payee). `expenseAsRead` and `incomeAsRead`
// are the halves as the form read them: should either differ from what is
// stored now, nothing is written and Code::Changed is returned (another
// user changed it; message 8 has been shown).
[[nodiscard]] Status changeTransfer(Context& context, const Link& link, const Record& expenseAsRead,
                                    const Record& incomeAsRead, const TransferValues& values);

// Both halves and the link removed.
[[nodiscard]] Status deleteTransfer(Context& context, const Link& link);

// Two existing operations made one transfer: one an expense from an
// account, the other an income of the same amount into another, neither a
// transfer already nor an opening balance; their form of payment becomes
// "TRASPASO" (every other field as it was). Invalid with the reason when
// they cannot be.
[[nodiscard]] Status linkAsTransfer(Context& context, int64_t firstId, int64_t secondId, Link& link);

// Why two operations could not be one transfer (empty: they could), as
// linkAsTransfer() checks it, without the links. For a chooser of
// counterparts.
[[nodiscard]] std::string whyNotAPair(const Record& a, const Record& b);

// Resolves what a program that ended half-way left (above), in a write
// transaction of the register of its own, taken only when a mark exists.
[[nodiscard]] Status settleUnfinishedTransfers(Context& context);

// --- the steps, for a caller that holds the register's write lock itself
// --- (the posting of a scheduled transfer, which marks its own record
// --- between them).

class PairWrite {
 public:
  // REQUIRES: the register is in a batch of the caller's (its write lock held).
  PairWrite(Context& context, const TransferValues& values);
  // The numbers the pair takes (one more than the highest, and the next) and its records.
  [[nodiscard]] Status prepare();
  // The link marked ESCRIBIENDO (committed in its file); prepares first when not done.
  [[nodiscard]] Status mark();
  const Record& expense() const { return expense_; }
  const Record& income() const { return income_; }
  // Inserts the two records into the caller's batch (not committed).
  [[nodiscard]] Status insert();
  // After the caller committed the register: the mark cleared. A failure
  // here is left for the settling, which finds the pair.
  void settled();
  // After the caller rolled the register back: the link removed (or left
  // for the settling, which finds no pair).
  void abandoned();
  const Link& link() const { return link_; }

 private:
  Context& context_;
  TransferValues values_;
  Record expense_;
  Record income_;
  Link link_{};
  bool prepared_ = false;
};

}  // namespace fin::transfers
