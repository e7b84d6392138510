// SPDX-License-Identifier: GPL-3.0-or-later
// What a bank statement's line already is in the register: the other half
// of a transfer recorded from another account, or an occurrence a template
// posted. The preview of an import (imports/) asks it for each line, so that
// such a line is proposed as what it is and not imported a second time.
//
//   a transfer's half   a half paid as "TRASPASO" that moves this account by
//                       exactly the line's signed amount, within 3 days of
//                       its date, not matched by another line of the file;
//   a posted occurrence the operation a template posted last (PRG:PUBLICADA)
//                       on this account, the same way in or out, its amount
//                       within 10 % and its date within 5 days, not matched.
//
// Each line reads only the register's operations within its days (the date
// key), so a statement of any length costs a short read a line. No Qt.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "data/access/context.h"
#include "data/codecs/date.h"
#include "data/rules/account_naming.h"
#include "data/status.h"

namespace fin::scheduled {

inline constexpr int kTransferMatchDays = 3;
inline constexpr int kScheduledMatchDays = 5;
inline constexpr int kScheduledMatchPercent = 10;

struct RegisteredMatch {
  enum class Kind : uint8_t { TransferHalf, PostedOccurrence };
  Kind kind = Kind::TransferHalf;
  int64_t operationId = 0;
  Date day{};
  int64_t amount = 0;       // signed, as the line's
  std::string reason{};     // for the preview (UTF-8): "Ya registrado: la mitad del traspaso «Ahorro» del 02/03/2026"
};

class ImportMatcher {
 public:
  // The account of the statement (CBA:NUMERO, Windows-1252). Reads the
  // accounts and the templates' last posted operations once.
  [[nodiscard]] Status open(Context& context, const std::string& accountCp1252);

  // What the line of `day` and signed `cents` already is, if anything; a
  // match is taken (no later line matches the same operation).
  [[nodiscard]] Status match(Date day, int64_t cents, std::optional<RegisteredMatch>& out);

 private:
  Context* context_ = nullptr;
  std::optional<AccountNaming> naming_;
  std::set<int64_t> posted_;   // operations templates posted last
  std::set<int64_t> taken_;    // operations matched by earlier lines
};

}  // namespace fin::scheduled
