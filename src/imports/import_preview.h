// SPDX-License-Identifier: GPL-3.0-or-later
// The preview of an import: every transaction of the file written as a
// MovImportados row of the session's import, before anything is written
// into the register, with what it would become (date, concept, amount,
// INGRESO or EGRESO, form of payment, payee, reference, the category
// proposed) and its state:
//   NUEVA       to be imported (ticked)
//   DUPLICADA   the same bank transaction was imported into this account
//               before, or comes twice in this file identical in every
//               value (unticked); a bank identity (FITID) met again with
//               other values is a transaction of its own, NUEVA, and its
//               MIM:MOTIVO says so. Also a line the register already holds
//               as the other half of a transfer or as an occurrence a
//               template posted (scheduled/import_match.h): MIM:MOTIVO says
//               which (MIM:OPERACION stays 0: the import wrote nothing, and
//               taking it back removes nothing)
//   RECHAZADA   cannot be imported, MIM:MOTIVO says why: the reader's reason
//               (a date that does not exist, an amount with letters or three
//               decimals, an empty row), no date, an amount of zero or beyond
//               9,999,999.99, a text Windows-1252 cannot hold (never mangled)
// Texts longer than their field are cut (the concept to 40 characters, the
// payee to 30, the reference to 10); the bank's whole text of a row whose
// concept does not hold it all is kept by the session (bank_text.h).
//
// The file is read as a stream and its rows go to the table, never all in
// memory, so the preview of a file of any size is paged as any list is. A
// file that fails as a whole (truncated, unreadable) or changes while it is
// read leaves nothing: message 59 says why. No Qt.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>

#include "data/long_job.h"
#include "data/codecs/record.h"
#include "data/status.h"
#include "imports/category_guess.h"
#include "imports/import_session.h"
#include "scheduled/import_match.h"
#include "statements/transaction.h"

namespace fin::imports {

// The slices (PhasedJob): the first only reserves the import's number and
// learns the categories; each later one reads rows while its budget lasts;
// the last commits them. The position is the bytes of the file read.
class PreviewBuilder : public PhasedJob {
 public:
  PreviewBuilder(ImportSession& session, statements::TransactionReader& reader);
  ~PreviewBuilder() override;

  // Why the preview failed, as message 59 said it; empty when it did not.
  const std::string& failure() const { return failure_; }

 private:
  Status begin() override;
  Status work(Deadline until, Next& next) override;
  Status finish() override;
  Status failed(Status why) override;
  void abandon() override;
  Progress progress() const override;

  Status readSome(size_t count, bool& atEnd);
  Status addRow(const statements::Transaction& t);
  void keepWholeText(const statements::Transaction& t);
  // `repeatedId`: an earlier transaction of the file had its bank identity with other values.
  Status keyOf(const statements::Transaction& t, std::string& key, bool& repeatedId);
  Status isDuplicate(const std::string& key, bool& duplicate);
  void fail(const std::string& why);
  void rollBack();

  ImportSession& session_;
  statements::TransactionReader& reader_;
  CategoryGuess guess_;
  scheduled::ImportMatcher registered_;
  std::string failure_;
  std::optional<std::filesystem::file_time_type> modified_;
  std::uintmax_t size_ = 0;
  Record row_;
  std::string accountCp1252_;
  std::unordered_map<std::string, int64_t> occurrences_;  // transactions of the file so far, by content key stem
  std::unordered_map<std::string, std::string> bankIds_;  // the values of the first transaction of each bank key

};

// The row a transaction becomes, without its import, key and state: the
// conversions and refusals above. `refusal` is set when it cannot be imported.
Status transactionRow(const statements::Transaction& t, const std::string& accountCp1252, Record& row,
                      std::string& refusal);

}  // namespace fin::imports
