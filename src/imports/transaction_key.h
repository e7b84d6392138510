// SPDX-License-Identifier: GPL-3.0-or-later
// What identifies a bank transaction when the same statement, or one that
// overlaps it, is imported again (MIM:CLAVE).
//
// An OFX transaction carries the bank's own identity, its FITID: "F:" and the
// FITID, or "H:" and a hash of it when it is too long. A QIF or CSV
// transaction has none, so it is known by its account (kept beside the key),
// date, amount and concept: "M:", the date, the amount in hundredths and a
// hash of the concept as the keys fold it, followed by "#n" for the n-th such
// transaction of the file, so that two equal coffees on one day are two
// transactions, and both are found again in the next month's overlapping file.
#pragma once

#include <cstdint>
#include <string>

#include "statements/transaction.h"

namespace fin::imports {

// The key of a transaction with a bank identity; empty when it has none.
std::string bankKey(const statements::Transaction& t);

// Every value of a transaction as the file gave it, in one text: two
// transactions are identical when these are equal.
std::string contentOf(const statements::Transaction& t);

// The key of a transaction whose bank identity an earlier transaction of the
// same file carried with other values (a bank that numbers every FITID
// "0000"): "H:" and a hash of its identity and its values, so that it is a
// transaction of its own, found again when the file is imported again.
std::string repeatedBankKey(const statements::Transaction& t);

// The key of a transaction without one, before its occurrence: "M:..." to
// which "#n" is added.
std::string contentKeyStem(const statements::Transaction& t);

// 16 hexadecimal digits of a 64-bit FNV-1a hash of `bytes`.
std::string hashText(std::string_view bytes);

inline std::string withOccurrence(const std::string& stem, int64_t n) { return stem + "#" + std::to_string(n); }

}  // namespace fin::imports
