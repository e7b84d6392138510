// SPDX-License-Identifier: GPL-3.0-or-later
// Where a CSV statement keeps each value: which columns hold the date, the
// concept, the amount (one signed column, one unsigned with a column saying
// which way it went, or one of money in and one of money out), the
// reference, the payee, the value date and the balance, how the file is
// framed (separator, rows before the data, a header row) and how its dates
// and amounts are written. Written to and read from one line of text, so a
// layout can be kept per bank account. Its columns are taken only from a
// header's names (never from what the cells hold); what the names do not
// give, the user says.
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
  int valueDateColumn = kNone;  // the value date, besides the date
  int balanceColumn = kNone;    // the account's balance after each row
  // Which way an unsigned amount went ("S"/"H", "Debe"/"Haber", "DR"/"CR"):
  // only beside amountColumn.
  int signColumn = kNone;

  DateOrder dateOrder = DateOrder::DayMonthYear;
  DecimalMark decimals = DecimalMark::Comma;

  // Why the layout cannot read a file, in Spanish ("Falta la columna de la
  // fecha."); empty when it can.
  [[nodiscard]] std::string problem() const;

  // One line of text with no comma, semicolon, equals sign or quote in it (so
  // an INI file keeps it as it is), e.g.
  // "csv2 sep:semicolon skip:0 header:yes columns:5 date:1 concept:3 amount:5
  //  income:- expense:- reference:- payee:- valuedate:- balance:4 sign:-
  //  order:dmy decimals:comma" (columns from 1; "-" for none).
  [[nodiscard]] std::string toText() const;
  // The layout a toText() line describes (also the "csv1" lines written
  // before the value date, balance and sign columns: they have none);
  // nullopt for any other text.
  [[nodiscard]] static std::optional<CsvLayout> fromText(std::string_view text);

  friend bool operator==(const CsvLayout&, const CsvLayout&) = default;
};

// The role a header's name gives its column.
enum class CsvColumnRole : uint8_t {
  None,
  Date,
  ValueDate,
  Concept,
  Amount,
  Income,
  Expense,
  Reference,
  Payee,
  Balance,
  Sign,  // which way an unsigned amount went: "Soll/Haben", "D/H", "Debit/Credit"
};

// The role a bank's header name says, from a table of the names banks use
// in Spanish, Catalan, English, French, German and Portuguese: "Fecha",
// "F. valor", "Data", "Datum", "Buchungstag", "Wertstellung", "Importe",
// "Import", "Amount", "Betrag", "Montant", "Valor", "Cargo", "Debe", "Soll",
// "Débit", "Débito", "Abono", "Haber", "Haben", "Crédito", "Concepto",
// "Concepte", "Verwendungszweck", "Libellé", "Descrição", "Saldo",
// "Kontostand", "Solde", "Beneficiario", "Empfänger", "Bénéficiaire",
// "Soll/Haben"... Case, accents, punctuation, and a currency in parentheses
// or after the name ("Importe (EUR)", "Betrag EUR") do not matter. A name of
// several words not in the table takes the role of its first word when
// that word alone is in it ("Saldo final"); a name in the table as having
// no role ("Fecha nacimiento"...) keeps none.
[[nodiscard]] CsvColumnRole roleOfHeader(std::string_view name);

// Sets the columns of `layout` from a header's names (UTF-8) and from
// nothing else: for each role the first column whose whole name says it,
// else the first whose first word does; the value date is the date when no
// column names another; income and expense only when no column is a signed
// amount, the sign only beside an amount. A balance is never the amount. A
// role no name gives is left kNone.
void columnsFromHeader(const std::vector<std::string>& names, CsvLayout& layout);

// Which way a sign column says an amount went.
enum class CsvDirection : uint8_t { In, Out };

// What a sign column's cell (UTF-8) says: "S", "Soll", "D", "Debe",
// "Cargo", "Debit", "Débito", "DR", "-" are money out; "H", "Haben",
// "Haber", "Abono", "Credit", "Crédito", "CR", "+" money in. nullopt for
// anything else ("C" is "cargo" to one bank and "crédito" to another).
[[nodiscard]] std::optional<CsvDirection> directionOf(std::string_view cell);

}  // namespace fin::statements
