// SPDX-License-Identifier: GPL-3.0-or-later
// Folder recalc/: the rebuild of derived amounts and its window. It may
// include the folders up to receivables/ (it opens the lists it rebuilt).
//
// The rebuild of derived amounts: the amount collected on each receivable
// (CXC:ABONOS) and paid on each payable (CXP:ABONOS), each category's total
// (CIN:TOTALINGRESOS, CEG:TOTALEGRESOS), each debtor's and creditor's
// charged and paid totals (DEU:DEBE/HABER, ACR:DEBE/HABER), and the money in
// and out of each bank account (CBA:DEBE/HABER), from zero, out of the
// register and the documents.
//
// A bank account's money in is the incomes whose OPE:INGRESOCUENTA names it;
// its money out is the expenses whose OPE:CUENTABANCARIAEGRESOS, which holds
// the first 10 characters of a number, begins its number. When two numbers
// begin with the same 10 characters such an expense cannot be told apart: it
// counts for neither and is counted in unmatched().ambiguous.
//
// A name matches as the target's unique key compares it: letter case and
// trailing spaces do not count (so a debtor whose name is longer than the
// documents' 30 characters is never named). A blank name contributes
// nothing, nor one that names no record; operations without a date are left
// out (the view of OPE:KEYFECHA); the kind of operation is not examined;
// amounts add as they are, negative or zero. The category totals, which
// are of income and expense, leave out transfers and opening balances
// (OPE:FORMA "TRASPASO", "APERTURA"); the documents, debtors, creditors and
// accounts count them. Sums are exact hundredths.
//
// All or nothing: the target table is held in one write transaction from
// the first read to the commit, and the rebuilt amounts are written only
// once every sum is known and fits its 11-digit field. Any failed read or
// write, or a total beyond the field, rolls everything back and is told
// with message 54; the amounts stay as they were.
//
// The work is done in slices (a LongJob, data/long_job.h), so that a window
// can keep drawing between them while the transaction stays open. No Qt.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data/access/context.h"
#include "data/long_job.h"
#include "data/status.h"
#include "data/schema/tables.h"

namespace fin::recalc {

enum class Recalculation {
  Receivables,
  Payables,
  IncomeCategories,
  ExpenseCategories,
  Debtors,
  Creditors,
  BankAccounts,
};

// The procedure's name in the open-window registry ("CalcCXC", ...).
std::string_view procedureName(Recalculation which);
// The tables it reads and writes, the rebuilt one first.
std::vector<TableId> tablesOf(Recalculation which);

class Rebuild final : public PhasedJob {
 public:
  // Where the rebuild stands: the job's phase (data/long_job.h) and, while
  // it works, its pass.
  enum class Pass {
    NotStarted,
    Reset,       // reading the target table (the bar runs over its records)
    Documents,   // debtors and creditors: summing the documents (the bar stands)
    Operations,  // summing the register (the bar runs over Operacio's records)
    Store,       // writing the rebuilt amounts
    Done,        // committed
    Failed,      // nothing stored; the user was told
    Cancelled,   // abandoned by cancel(): nothing stored, nothing told
  };

  Rebuild(Context& context, Recalculation which);
  // Rolls back whatever was not committed.
  ~Rebuild() override;
  Rebuild(const Rebuild&) = delete;
  Rebuild& operator=(const Rebuild&) = delete;

  // Opens the tables and takes the target's write lock (waiting up to 2
  // seconds for it). On failure nothing was changed and the user was told.
  Status start();
  // Reads or writes at most `rows` records, going on where the last step
  // stopped; commits after the last. A failure rolls back and is told.
  Status step(size_t rows);
  // The slices between two turns of a window's event loop (PhasedJob): the
  // first is start() alone (so that the bar shows the first pass from its
  // start); each later one takes steps of a few records until its budget is
  // spent or the pass ends (so that a window shows each pass's bar). The
  // position is done() of bound(). cancel() rolls back whatever was read or
  // written and lets the tables go; nothing is stored and nothing is told.

  // start() and steps to the end.
  Status run();

  Pass pass() const;
  bool finished() const { return ended(); }
  // The progress bar: its upper bound and the records read towards it.
  int64_t bound() const { return bound_; }
  int64_t done() const { return done_; }
  // Amounts written in the store pass so far (they are not stored until the commit).
  size_t written() const { return written_; }

  // Operations the rebuild could not count, once the operations pass is done.
  struct Unmatched {
    int64_t namingNothing = 0;  // a naming field that is filled but names no target
    int64_t ambiguous = 0;      // bank accounts: an expense whose account prefix begins several numbers
  };
  const Unmatched& unmatched() const { return unmatched_; }

  // How the amounts of one recalculation are found (internal, in recalculation.cpp).
  struct Plan;

 private:
  // One record of the target table.
  struct Target {
    int64_t recno = 0;
    std::string name;  // Windows-1252, trailing spaces removed
    int64_t stored[2] = {0, 0};  // as read: the operations' field, the documents' field
    int64_t rebuilt[2] = {0, 0};
  };

  Status begin() override;
  Status work(Deadline until, Next& next) override;
  Status finish() override;
  Status failed(Status why) override;
  void abandon() override;
  Progress progress() const override;

  Status stepRows(size_t rows, Next& next);
  Status resetSlice(size_t rows);
  Status documentsSlice(size_t rows);
  Status operationsSlice(size_t rows);
  Status storeSlice(size_t rows, Next& next);
  Status checkRanges();
  void enter(Pass pass);
  void notePrefix(const std::string& folded, uint32_t target);
  // Gives each table back the quick-scan setting it had before the rebuild.
  void restoreQuickScans();
  // The folded form of a name (upper case by the system's rule), or nullptr for a blank one.
  const std::string* fold(std::string_view cp1252);

  Context& context_;
  Recalculation which_;
  const Plan& plan_;
  std::optional<TablesInUse> tables_;
  std::vector<std::pair<TableId, bool>> quickScans_;  // each table's quick-scan before the rebuild
  Pass pass_ = Pass::Reset;  // the pass under way while the job works
  int64_t bound_ = 0;
  int64_t done_ = 0;
  int64_t after_ = 0;  // the last record number the current pass has seen
  size_t written_ = 0;
  std::vector<Target> targets_;
  std::unordered_map<std::string, uint32_t> targetOfName_;  // folded target name -> index
  // Debtors and creditors: folded document reference -> the index of the
  // target its owner names (documents whose owner is no target are left out).
  std::unordered_map<std::string, uint32_t> ownerOfDocument_;
  // Bank accounts: folded prefix of an account number -> the account, or kAmbiguous.
  static constexpr uint32_t kAmbiguous = UINT32_MAX;
  std::unordered_map<std::string, uint32_t> targetOfPrefix_;
  Unmatched unmatched_;
  std::string folded_;
};

}  // namespace fin::recalc
