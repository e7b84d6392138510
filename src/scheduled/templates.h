// SPDX-License-Identifier: GPL-3.0-or-later
// Folder scheduled/: scheduled operations ("Operaciones programadas") and
// what stands on them: the templates and their holidays read from their
// tables, the posting of due occurrences (at start, once a day, from
// "Pendientes" and from the command line), the forecast of the accounts'
// balances, and the matching of imported bank lines to due occurrences;
// and their windows. The engine needs no Qt (library finanzas_scheduled);
// the windows are in finanzas_gui. It may include the folders up to
// transfers/ and schedule/.
//
// This header: a template as its row of Programadas keeps it, what it
// posts, why an occurrence of it cannot be posted, and the holiday table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/access/context.h"
#include "data/codecs/date.h"
#include "data/codecs/record.h"
#include "data/status.h"
#include "schedule/business_days.h"
#include "schedule/holidays.h"
#include "schedule/recurrence.h"

namespace fin::scheduled {

// What a template posts (PRG:CLASE).
enum class Kind : uint8_t { Operation, Transfer, Receivable, Payable };

namespace text {
inline constexpr std::string_view kOperation = "OPERACION";
inline constexpr std::string_view kTransfer = "TRASPASO";
inline constexpr std::string_view kReceivable = "CXC";
inline constexpr std::string_view kPayable = "CXP";
inline constexpr std::string_view kAutomatic = "AUTOMATICO";
inline constexpr std::string_view kAsk = "PREGUNTAR";
inline constexpr std::string_view kBefore = "ANTES";
inline constexpr std::string_view kAfter = "DESPUES";
inline constexpr std::string_view kPosting = "PUBLICANDO";
}  // namespace text

// The longest beginning of a document's reference: each occurrence adds
// "-AAAAMMDD" within the 20 characters of a reference.
inline constexpr size_t kDocumentStemLength = 11;
inline constexpr int kMaxNoticeDays = 366;

// A template as its row keeps it. Texts are UTF-8.
struct Template {
  int64_t recno = 0;
  int64_t id = 0;
  std::string description{};
  Kind kind = Kind::Operation;
  bool income = false;          // an operation's TIPO
  std::string forma{};
  int64_t amount = 0;           // hundredths
  bool estimated = false;       // "importe estimado": ask the real amount
  std::string category{};
  std::string account{};        // an income's, an expense's, a transfer's origin
  std::string toAccount{};      // a transfer's destination
  std::string document{};       // an operation's document paid; a document's reference stem
  std::string party{};          // a document's debtor or creditor
  int termDays = 0;             // a document's days to its due date
  std::string rule{};           // RRULE
  Date start{};
  schedule::Shift shift = schedule::Shift::None;
  bool asks = false;            // MODO "PREGUNTAR"
  int noticeDays = 0;
  Date last{};                  // nominal day of the last occurrence posted or skipped
  Date next{};                  // posting day of the next one (as kept)
  Date dueFrom{};               // next less the notice days (as kept)
  int64_t lastPosted = 0;       // OPE:ID the last occurrence posted
  std::string state{};          // "PUBLICANDO" while an occurrence is posted
  Date pending{};               // while marked: the occurrence's nominal day
  int64_t pendingOperation = 0; // while marked: its operation's number
  std::string pendingPrint{};   // while marked: the fingerprint of what is written
  // Whether an occurrence waits for the user (asked, or an estimate).
  [[nodiscard]] bool waitsForUser() const { return asks || estimated; }
};

// The template a row of Programadas keeps. Refused (Invalid, with the
// reason) when a value is none the table knows (a CLASE, DESPLAZAR or MODO
// of another program); the rule is not read here.
[[nodiscard]] Status templateOf(const Record& row, int64_t recno, Template& out);

// The rule of a template read with its start; the refusal says why it
// cannot be expanded ("La regla no se repite nunca: ...").
[[nodiscard]] schedule::RecurrenceReading recurrenceOf(const Template& t);

// The names an occurrence's posting looks up, read once for a check.
struct Catalogues {
  std::vector<std::string> accounts;          // CBA:NUMERO, Windows-1252
  std::vector<std::string> incomeCategories;  // CIN:DESCRIPCION
  std::vector<std::string> expenseCategories; // CEG:DESCRIPCION
  std::vector<std::string> debtors;           // DEU:NOMBRE
  std::vector<std::string> creditors;         // ACR:NOMBRE
};
[[nodiscard]] Status readCatalogues(Context& context, Catalogues& out);

// Why an occurrence of `t` cannot be posted as it stands, in Spanish
// ("La cuenta 1234 ya no existe"); empty when it can. Names compare as the
// keys do (letter case and trailing spaces do not count).
[[nodiscard]] std::string problemOf(const Template& t, const Catalogues& catalogues);

// The reference a document template gives the occurrence of `nominal`:
// "RENTA-20260301".
[[nodiscard]] std::string documentReference(const Template& t, Date nominal);

// The holidays the shift avoids, from the table Festivos.
[[nodiscard]] Status readHolidays(Context& context, schedule::HolidayCalendar& out);

// Adds the national holidays of `country` for the years [from, to] that the
// table lacks (a year with any holiday of that country is left as it is),
// in one transaction. `added` counts the days written.
[[nodiscard]] Status addNationalHolidays(Context& context, schedule::Country country, int from, int to,
                                         int& added);

// For each country whose national holidays the table holds, the years up
// to `year` that follow the last one it holds are added: the table follows
// the calendar as the years come, and what the user removed from a year
// already there stays removed.
[[nodiscard]] Status extendHolidays(Context& context, int year);

}  // namespace fin::scheduled
