// SPDX-License-Identifier: GPL-3.0-or-later
// Budgets: the plan of each income and expense category for the months of a
// year (table Presupuestos), what the register says happened (the sums it
// keeps by category and month, data/kept/month_sums.h), the one against the
// other, and the balance of every account at the end of every month.
//
// A category's budget is an amount every month, one per month or one for the
// year (a twelfth of it a month, the hundredths that do not divide given to
// the first months so the twelve add up to it). With "remanente" on, what a
// month leaves unspent (or unreceived) is added to the next month's budget
// and what it overspends is taken from it, from January to December: the
// carry starts again every year. A budget follows its category by the
// category's record number, so a renamed category keeps it; a budget whose
// category was deleted is listed under the name it was saved with, marked.
//
// Amounts are hundredths in int64_t. Reads and writes go through the
// context's access objects (failures are told to the user there and come
// back marked reported()); the refusals of bad input come back as Spanish
// texts, nothing written.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "data/access/context.h"
#include "data/store/kept_structure.h"
#include "data/status.h"

namespace fin::budget {

enum class Kind : uint8_t { Income, Expense };
enum class Period : uint8_t { Monthly, PerMonth, Yearly };

// What PRE:TIPO and PRE:PERIODO hold.
std::string_view kindText(Kind kind);      // "INGRESO", "EGRESO"
std::string_view periodText(Period period);  // "MENSUAL", "POR MES", "ANUAL"

// The years a budget may be made for.
inline constexpr int kFirstYear = 1900;
inline constexpr int kLastYear = 2999;
// The largest amount a budget field holds (decimal 9.2), in hundredths.
inline constexpr int64_t kMaxAmount = 999'999'999;

struct CategoryBudget {
  Kind kind = Kind::Expense;
  int64_t categoryId = 0;  // the category's RECNO in CateIngr or CateEgre
  std::string category;    // UTF-8: its description now (or as saved, for a deleted one)
  bool categoryDeleted = false;
  Period period = Period::Monthly;
  int64_t amount = 0;                 // Monthly: every month; Yearly: the year
  std::array<int64_t, 12> months{};   // PerMonth: January to December
  bool carryOver = false;             // "remanente"

  // The plan of `month` (1 to 12), before any carry.
  int64_t planOf(int month) const;
  // The plan of the whole year.
  int64_t planOfYear() const;
};

// Every category of a kind by its record number: its description (UTF-8).
Status categoriesOf(Context& context, Kind kind, std::map<int64_t, std::string>& out);

// Ok, or why the budget cannot be kept (Spanish): a negative amount, an
// amount beyond the field's digits, no category.
Status validate(const CategoryBudget& budget);

// The budgets of `year`, each with its category's description now; none
// when the year has none. Fails (reported) when a table cannot be read, and
// with a Spanish reason when a record holds what no budget holds (a period
// or type the program does not know).
Status loadYear(Context& context, int year, std::vector<CategoryBudget>& out);

// Writes `budgets` as the whole of `year` in one transaction: the year's
// records before are replaced; nothing is written when one of them is
// refused (validate(), a category twice, a year outside kFirstYear to
// kLastYear) or the write fails.
Status saveYear(Context& context, int year, const std::vector<CategoryBudget>& budgets);

// What "Rellenar con lo real de AAAA" proposes: a budget per month for
// every category of the register that had operations in `year`, each month
// its actual of that month rounded to units (half away from zero).
Status fromActual(Context& context, int year, std::vector<CategoryBudget>& out);

// A period of one year: its months `first` to `last` (1 to 12).
struct MonthRange {
  int year = 0;
  int first = 1;
  int last = 12;
};

// One category's line of a budget against its actual.
struct Line {
  Kind kind = Kind::Expense;
  std::string category;  // UTF-8; "" for operations without a category
  bool categoryDeleted = false;
  std::optional<int64_t> budget;  // nullopt: operations and no budget
  int64_t actual = 0;
  // budget − actual for an expense (what is left), actual − budget for an
  // income (what came beyond the plan); nullopt without a budget.
  std::optional<int64_t> difference() const;
  // actual / budget in whole percent, rounded half away from zero; nullopt
  // without a budget or with a budget (after carries) of zero or less.
  std::optional<int64_t> percentUsed() const;
  // An expense beyond its budget, or an income short of it.
  bool offBudget() const;
};

struct Totals {
  int64_t budget = 0;  // of the lines that have one
  int64_t actual = 0;
};

struct Comparison {
  MonthRange range;
  std::vector<Line> lines;  // incomes then expenses, each by category
  Totals income, expense;
  bool hasBudget = false;         // the year has budgets at all
  bool registerHasMonths = false; // the register has operations in the range
  // The month's (or range's) result: incomes − expenses.
  int64_t budgetResult() const { return income.budget - expense.budget; }
  int64_t actualResult() const { return income.actual - expense.actual; }
  // What to say instead of the lines, in Spanish: no budget for the range,
  // nothing in the register for it; "" when there is something to show.
  std::string notice;
};

// The budget of each category against the register's operations of
// `range`: every budgeted category, and every category with operations in
// the range and no budget. Transfers and opening balances are left out as
// the sums by month leave them out. REQUIRES: a range within one year.
Status compare(Context& context, MonthRange range, Comparison& out);

// The same from its parts: the year's budgets and the register's sums by
// month of the income and the expense categories from January of the
// range's year to its last month.
Comparison compare(const std::vector<CategoryBudget>& budgets, const std::vector<MonthSums>& incomes,
                   const std::vector<MonthSums>& expenses, MonthRange range);

// The balance of every bank account (and of all of them) at the end of each
// month from `first` to `last` (year·256 + month): every operation before
// its end that names the account (data/rules/account_naming.h).
struct Balances {
  std::vector<int32_t> months;                // year·256 + month
  std::vector<std::string> accounts;          // CBA:NUMERO, UTF-8, in file order
  std::vector<std::vector<int64_t>> balance;  // [account][month]
  std::vector<int64_t> total;                 // [month]
};
Status balances(Context& context, int32_t first, int32_t last, Balances& out);

// Spanish month names, "enero" to "diciembre" (month 1 to 12).
std::string_view monthName(int month);

}  // namespace fin::budget
