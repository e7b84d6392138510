// SPDX-License-Identifier: GPL-3.0-or-later
// Where a CSV statement keeps each value: which columns hold the date, the
// concept, the amount (one signed column, or one of money in and one of
// money out), the reference and the payee, how the file is framed
// (separator, rows before the data, a header row) and how its dates and
// amounts are written. Written to and read from one line of text, so a
// layout can be kept per bank account; guessed from a header's names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "statements/value_parsers.h"

namespace fin::statements {

struct CsvLayout {
  static constexpr int kNone = -1;

  // Framing.
  char separator = ';';  // ',', ';' or '\t'
  int skip = 0;          // rows before the header (or before the data when there is no header)
  bool header = true;    // the first row after `skip` names the columns
  int columns = 0;       // the number of columns every row has

  // Columns, from 0; kNone when the file has none.
  int dateColumn = kNone;
  int conceptColumn = kNone;
  int amountColumn = kNone;   // one signed amount: above 0 money in
  int incomeColumn = kNone;   // or two: money in (Abono, Haber, Credit)...
  int expenseColumn = kNone;  // ...and money out (Cargo, Debe, Debit), whatever sign they are written with
  int referenceColumn = kNone;
  int payeeColumn = kNone;

  DateOrder dateOrder = DateOrder::DayMonthYear;
  DecimalMark decimals = DecimalMark::Comma;

  // Why the layout cannot read a file, in Spanish ("Falta la columna de la
  // fecha."); empty when it can.
  std::string problem() const;

  // One line of text with no comma, semicolon, equals sign or quote in it (so
  // an INI file keeps it as it is), e.g.
  // "csv1 sep:semicolon skip:0 header:yes columns:5 date:1 concept:3 amount:5
  //  income:- expense:- reference:- payee:- order:dmy decimals:comma"
  // (columns from 1; "-" for none).
  std::string toText() const;
  // The layout a toText() line describes; nullopt for any other text.
  static std::optional<CsvLayout> fromText(std::string_view text);

  friend bool operator==(const CsvLayout&, const CsvLayout&) = default;
};

// The role a header's name gives its column.
enum class CsvColumnRole : uint8_t { None, Date, ValueDate, Concept, Amount, Income, Expense, Reference, Payee, Balance };

// The role a bank's header name says, in Spanish or English: "Fecha",
// "F. valor", "Concepto", "Descripción", "Importe (EUR)", "Cargo", "Abono",
// "Debe", "Haber", "Saldo", "Referencia", "Beneficiario", "Date",
// "Description", "Amount", "Debit", "Credit", "Balance", "Payee"... Case,
// accents, a currency in parentheses or after the name do not matter.
CsvColumnRole roleOfHeader(std::string_view name);

// Fills the columns of `layout` from a header's names (UTF-8): the first
// column of each role, a value date only when there is no other date, and
// income and expense only when there is no signed amount. A balance is
// never the amount. Leaves a column it finds no name for as it was.
void guessColumnsFromHeader(const std::vector<std::string>& names, CsvLayout& layout);

}  // namespace fin::statements
