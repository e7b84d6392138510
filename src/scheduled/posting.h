// SPDX-License-Identifier: GPL-3.0-or-later
// Posting the scheduled operations: which occurrences are due, the posting
// of each (an operation, a transfer or a document), skipping one, and what
// a program that ended half-way left.
//
// An occurrence is due once its posting day, less the template's notice
// days, has come; the occurrences of a template are posted in order, each
// once: PRG:ULTIMA keeps the nominal day of the last posted or skipped, and
// only the one right after it may be posted or skipped next. A gap of
// weeks gives every missed occurrence, oldest first; a clock set back gives
// nothing already posted.
//
// Posting holds the register's write lock from its start to its end (two
// copies of the program take turns and read the template again under it,
// so each occurrence is posted once) and goes in three commits: the
// template marked PUBLICANDO with the occurrence, the number its operation
// takes and that operation's fingerprint; what it posts (in the register,
// or a document in cxc or cxp; a transfer with its link, as
// data/rules/transfers.h writes it); PRG:ULTIMA moved and the mark
// cleared. settleUnfinishedPostings() resolves a mark left by a program
// that ended in between: what is found as marked was posted, what is not
// is due again. Every entry point here settles first.
//
// No Qt. Store failures have been told by the access objects; a refusal
// (Code::Invalid) carries its Spanish reason and has not been shown.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/access/context.h"
#include "data/codecs/date.h"
#include "data/status.h"
#include "scheduled/templates.h"
#include "schedule/business_days.h"

namespace fin::scheduled {

// One due occurrence of a template.
struct DueItem {
  int64_t templateRecno = 0;
  int64_t templateId = 0;
  std::string description{};  // UTF-8
  Kind kind = Kind::Operation;
  bool income = false;
  std::string account{};      // the account it moves (a transfer: its origin)
  std::string toAccount{};    // a transfer's destination
  schedule::Occurrence occurrence{};  // its posting day and nominal day
  int64_t amount = 0;         // the template's (an estimate when `estimated`)
  bool estimated = false;
  bool waits = false;         // posted only by the user ("Pendientes"): asked, or an estimate
  std::string problem{};      // why it cannot be posted as it stands; empty: it can
  bool first = false;         // the earliest due of its template: the only one that can be posted or skipped now
};

struct DueList {
  std::vector<DueItem> items{};  // by template (the order of PRG:KEYVENCE), then by day
  bool complete = true;          // false when a template had more than schedule::kMaxListed due
};

// The occurrences due on `today` of every template whose PRG:VENCE has
// come; the others are not read. A template whose row or rule cannot be
// read gives one item with the reason. Templates whose kept PRG:VENCE was
// earlier than their true next due day (a holiday removed, a template a
// tool wrote) are brought up to date.
[[nodiscard]] Status dueOccurrences(Context& context, Date today, DueList& out);

// What one run of the automatic posting did.
struct PostingRun {
  int posted = 0;
  std::vector<DueItem> waiting{};  // the due occurrences left for the user, each with why when it cannot be posted
};

// Posts, oldest first, every due occurrence that posts by itself (not
// asked, not an estimate, nothing in the way); lists the others in
// `run.waiting`. An occurrence posted meanwhile by another copy is simply
// not posted again. Failures of the store end the run (told).
[[nodiscard]] Status postDue(Context& context, Date today, PostingRun& run);

// What the user changed of an occurrence before posting it.
struct Adjustment {
  std::optional<int64_t> amount{};
  std::optional<Date> date{};
};

// Posts the occurrence of the template numbered `templateRecno` whose
// nominal day is `nominal`. It must be the next after the last posted:
// otherwise Code::Changed (it was posted or skipped meanwhile) and nothing
// is written. Invalid, with the reason, when it cannot be posted as it
// stands (problemOf, an amount not above zero). `operationId` receives the
// number of what it wrote (of a transfer, its expense; of a document, 0).
[[nodiscard]] Status postOccurrence(Context& context, int64_t templateRecno, Date nominal,
                                    const Adjustment& adjustment, int64_t& operationId);

// The occurrence counted as done without posting anything (the user
// skipped it); the same rule of order as postOccurrence.
[[nodiscard]] Status skipOccurrence(Context& context, int64_t templateRecno, Date nominal);

// Resolves the marks a program that ended half-way left (above), holding
// the register's write lock, taken only when a mark exists.
[[nodiscard]] Status settleUnfinishedPostings(Context& context);

// PRG:PROXIMA and PRG:VENCE computed again from the template's rule, shift,
// last posted occurrence and the holidays (after the template or the
// holiday table changed).
[[nodiscard]] Status refreshTemplate(Context& context, int64_t templateRecno);
[[nodiscard]] Status refreshAllTemplates(Context& context);

}  // namespace fin::scheduled
