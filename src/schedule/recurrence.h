// SPDX-License-Identifier: GPL-3.0-or-later
// Folder schedule/: when a scheduled operation falls due. A template's
// recurrence (an RFC 5545 RRULE text and a start date), its shift to a
// business day, the national holidays of Spain and Mexico and the list of
// occurrences due on a given day. No tables, no windows, no Qt: the rows
// that keep templates and holidays, and the posting, belong to the folders
// that call this one. It may include data/ (dates) and nothing above it.
//
// This header is the recurrence itself: a rule read from its RRULE text
// and expanded into dates. The expansion is libical's (3.0); nothing of
// libical appears outside recurrence.cpp.
//
// Rules are about days: the start and every occurrence are dates without a
// time. The start is the first day the rule may fall on; it is itself an
// occurrence only when the rule names it ("every month on the 31st" from 15
// January gives 31 January first). A COUNT counts from the first occurrence.
// An UNTIL is the last day an occurrence may fall on.
//
// RFC 5545's rules that surprise a user, and that this engine keeps:
// - a day of the month that a month lacks is skipped, not moved: "every
//   31st" gives no occurrence in February, April, June, September or
//   November (the last day of every month is BYMONTHDAY=-1);
// - a yearly rule on 29 February falls only in leap years;
// - a weekly rule's weeks begin on the rule's WKST (Monday unless it says
//   otherwise), which decides which weeks an INTERVAL keeps.
//
// A rule that never occurs is refused when it is read, with its reason, and
// never expanded. libical looks for an occurrence no further than the year
// 2582; a rule whose first one would come later is refused as well.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/codecs/date.h"

namespace fin::schedule {

enum class Weekday : uint8_t { Monday = 1, Tuesday, Wednesday, Thursday, Friday, Saturday, Sunday };

// The day of the week of a date. REQUIRES: `date` is not null.
[[nodiscard]] Weekday weekdayOf(Date date);

enum class Frequency : uint8_t { Daily, Weekly, Monthly, Yearly };

// The years a start or an UNTIL may name.
inline constexpr int kFirstYear = 1900;
inline constexpr int kLastYear = 2199;

// The most occurrences one expansion walks over (those before its range
// included). An expansion that reaches it stops and says it is incomplete,
// so that no rule, however dense, runs without end.
inline constexpr int kMaxSteps = 100'000;

// A rule's parts as read, for the form that shows it (schedule/rule_choices.h).
struct RuleParts {
  struct DayOfWeek {
    Weekday weekday = Weekday::Monday;
    int position = 0;  // 0: every one; 2: the second in the month (or year); -1: the last
    friend bool operator==(const DayOfWeek&, const DayOfWeek&) = default;
  };
  Frequency frequency = Frequency::Daily;
  int interval = 1;
  std::vector<int> byMonth{};          // 1..12
  std::vector<int> byMonthDay{};       // 1..31 or -31..-1 (-1: the last day)
  std::vector<DayOfWeek> byDay{};
  bool otherParts = false;           // BYSETPOS, BYYEARDAY, BYWEEKNO or a WKST other than Monday
  Date until{};                        // null: none
  int count = 0;                     // 0: none
};

// Expanded dates of a range, in order.
struct Expansion {
  std::vector<Date> dates{};
  bool complete = true;  // false when kMaxSteps stopped the walk before the range's end
};

struct RecurrenceReading;

// A rule read and checked, ready to expand. Immutable; copies share the
// parsed rule. A Cursor is used by one thread at a time.
class Recurrence {
 public:
  // Reads an RRULE's value ("FREQ=MONTHLY;BYMONTHDAY=-1"; a leading
  // "RRULE:" is accepted) with its start. Any rule libical reads is
  // accepted if it has at least one occurrence on or after the start (and
  // on or before its UNTIL). Refused, with the reason in Spanish: an empty
  // or unreadable text, a frequency finer than a day, hours, minutes or
  // seconds, a calendar other than the Gregorian (RSCALE), a start or UNTIL
  // outside kFirstYear..kLastYear, an UNTIL before the start, a rule that
  // never occurs ("La regla no se repite nunca: el 31 de febrero no
  // existe") or has no occurrence up to its UNTIL.
  [[nodiscard]] static RecurrenceReading read(std::string_view rrule, Date start);

  // The text as read (without "RRULE:").
  [[nodiscard]] const std::string& rrule() const { return text_; }
  [[nodiscard]] Date start() const;
  [[nodiscard]] const RuleParts& parts() const;

  // Walks the occurrences in order from a date on, one at a time.
  class Cursor {
   public:
    Cursor(Cursor&&) noexcept;
    Cursor& operator=(Cursor&&) noexcept;
    ~Cursor();
    // The next occurrence; nullopt when the rule has ended or kMaxSteps
    // were walked (then cut() is true).
    [[nodiscard]] std::optional<Date> next();
    [[nodiscard]] bool cut() const;

   private:
    friend class Recurrence;
    struct State;
    explicit Cursor(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
  };

  // A cursor whose first occurrence is the first on or after `from`.
  // REQUIRES: `from` is not null.
  [[nodiscard]] Cursor occurrencesFrom(Date from) const;

  // The occurrences in [from, to], both included. REQUIRES: neither is null.
  [[nodiscard]] Expansion occurrencesBetween(Date from, Date to) const;

  // The first occurrence after `after` (not on it); nullopt when the rule
  // ends before, or kMaxSteps were walked without reaching one.
  // REQUIRES: `after` is not null.
  [[nodiscard]] std::optional<Date> nextAfter(Date after) const;

  struct Rule;  // the parsed rule, defined where libical is

 private:
  Recurrence(std::string text, std::shared_ptr<const Rule> rule);
  std::string text_{};
  std::shared_ptr<const Rule> rule_;
};

struct RecurrenceReading {
  std::optional<Recurrence> recurrence{};  // set when read
  std::string refusal{};                   // why it was refused, in Spanish; empty when read
  [[nodiscard]] bool ok() const { return refusal.empty(); }
};

}  // namespace fin::schedule
