// SPDX-License-Identifier: GPL-3.0-or-later
// The whole text the bank gave for a transaction, kept beside the operation
// an import made of it (table TextosBanco): OPE:CONCEPTO holds only its first
// 40 characters, so the rest would otherwise be lost without a word.
//
// The preview keeps each row's whole text in its session; the write stores
// one record per operation in the same batch as the operations (committed
// just before them, so that a program ending in between leaves at most texts
// of numbers no operation has: they are removed before those numbers are
// taken again, forgetBankTextsBeyond()); "Deshacer" removes the texts of the
// operations it takes out. No Qt.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>

#include "data/access/context.h"
#include "data/status.h"
#include "statements/transaction.h"

namespace fin::imports {

// The longest text kept (TXB:TEXTO); a longer one keeps its beginning.
inline constexpr size_t kBankTextWidth = 500;

// A transaction's whole text (UTF-8): its concept, after its payee when the
// file names a payee the concept does not already hold; empty when it has none.
std::string bankTextOf(const statements::Transaction& t);

// The bank's text of operation `id` (UTF-8); empty when it has none (it was
// not imported, or its import kept none).
Status bankTextOfOperation(Context& context, int64_t id, std::string& utf8);

// Inside the caller's batch of TextosBanco: keeps `utf8` as the text of
// operation `id`, written by import `importId`. A text Windows-1252 cannot
// hold keeps "?" for what it cannot; the text is cut to kBankTextWidth.
Status keepBankText(Context& context, int64_t id, int64_t importId, std::string_view utf8);

// Inside the caller's batch of TextosBanco: removes the texts of operation
// numbers above `highest`, which no operation has (an import that ended
// between its two commits left them), so that they never name an operation
// that takes one of those numbers later.
Status forgetBankTextsBeyond(Context& context, int64_t highest);

// In a batch of its own: removes the texts of the operations `ids`.
Status forgetBankTexts(Context& context, std::span<const int64_t> ids);

// The numbers of the operations whose bank text matches `pattern`, a
// Windows-1252 wildcard pattern as a search compares a concept with it
// ("*farmacia*"); read through the table's text index when the pattern holds
// a run of three literal characters.
Status operationsWhoseBankTextMatches(Context& context, std::string_view pattern, std::unordered_set<int64_t>& ids);

}  // namespace fin::imports
