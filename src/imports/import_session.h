// SPDX-License-Identifier: GPL-3.0-or-later
// One import from start to end: the bank account and file it is for, the
// import number its preview reserved, and the tables held open meanwhile.
//
// The preview (import_preview.h) reserves the import's number in
// Importaciones and writes one MovImportados row per transaction of the
// file; the user may untick rows and change categories there; the write
// (import_writer.h) turns the ticked rows into operations. A session whose
// import was not written gives it up when it ends: its rows are removed and
// its number given back. Should the program end first, the reservation goes
// by itself (an abandoned reservation) and the rows with the number's next
// use.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>

#include "data/access/context.h"
#include "data/codecs/date.h"
#include "statements/transaction.h"

namespace fin::imports {

struct ImportSource {
  std::filesystem::path file;
  statements::Format format = statements::Format::Csv;
  std::string account;  // the bank account's CBA:NUMERO, UTF-8
  Date day;             // the day the import is made
};

struct ImportCounts {
  int64_t rows = 0;
  int64_t fresh = 0;
  int64_t duplicates = 0;
  int64_t refused = 0;
  int64_t written = 0;
};

class ImportSession {
 public:
  ImportSession(Context& context, ImportSource source);
  // Gives the import up unless it was written (or its write failed and was logged).
  ~ImportSession();
  ImportSession(const ImportSession&) = delete;
  ImportSession& operator=(const ImportSession&) = delete;

  Context& context() { return context_; }
  const ImportSource& source() const { return source_; }
  int64_t importId() const { return importId_; }
  ImportCounts& counts() { return counts_; }
  const ImportCounts& counts() const { return counts_; }

  // Set by the preview once it reserved the number, and by the write once
  // the import is in the log for good.
  void reserved(int64_t importId) { importId_ = importId; }
  void logged() { logged_ = true; }
  bool isLogged() const { return logged_; }

  // Removes the preview's rows and gives the number back.
  void giveUp();

  // The bank's whole text of the file's row `row` (MIM:FILA), kept by the
  // preview when it says more than the row's concept holds; nullptr when it
  // does not (the concept is then the whole text). Only these are kept in
  // memory: the rows themselves go to the table.
  void keepBankText(int64_t row, std::string utf8) { bankTexts_[row] = std::move(utf8); }
  const std::string* bankText(int64_t row) const {
    auto it = bankTexts_.find(row);
    return it == bankTexts_.end() ? nullptr : &it->second;
  }

 private:
  Context& context_;
  ImportSource source_;
  TablesInUse open_;
  int64_t importId_ = 0;
  bool logged_ = false;
  ImportCounts counts_;
  std::unordered_map<int64_t, std::string> bankTexts_;
};

}  // namespace fin::imports
