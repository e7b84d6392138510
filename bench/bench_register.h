// SPDX-License-Identifier: GPL-3.0-or-later
// The generated register the benchmarks run on: 1,000,000 operations and
// 100,000 receivable documents, generated once into a directory that is kept
// between runs (FINANZAS_BENCH_DIR, or /tmp/finanzas-bench-<operations>).
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "data/schema/messages.h"
#include "data/codecs/record.h"
#include "data/status.h"

namespace fin::bench {

inline constexpr int64_t kOperations = 1000000;
inline constexpr int64_t kReceivables = 100000;

// A presenter that shows nothing and counts what it was asked to show.
class SilentPresenter : public MessagePresenter {
 public:
  Button present(const MessageBoxSpec& box) override {
    ++shown;
    return box.defaultButton;
  }
  void endProgram() override {}
  int shown = 0;
};

// Generates the register into `dir` (emptied first): the operations over ten
// years, the receivable documents and half as many payable ones.
Status generateRegister(const std::filesystem::path& dir, int64_t operations, int64_t receivables);

// A directory holding `count` records of one table, generated once into the
// temporary directory under `name` and kept between runs: `fill` sets the
// buffer of record i (cleared before each).
std::filesystem::path generatedTable(const std::string& name, TableId table, int count,
                                     const std::function<void(Record&, int)>& fill);

// The directory of the generated register, generating it if needed.
std::filesystem::path registerDir(int64_t operations = kOperations, int64_t receivables = kReceivables);

// The bank accounts of accountsRegisterDir(): numbers of 14 characters whose
// first 10 differ from every other's, half of them beginning with letters.
inline constexpr int kAccounts = 100;
std::string accountNumber(int account);

// A copy of the generated register (<register>-accounts, made once and kept)
// with kAccounts bank accounts in place of its six, and each operation's
// account rewritten to name one of them, chosen by its record number: the
// income's full number, the expense's first 10 characters, some in upper
// and some in lower case. The six accounts of the register share their first
// 10 characters, so no expense there names one; here every one does.
std::filesystem::path accountsRegisterDir();

// The system's case rule applied to UTF-8 texts as SQLite returns them,
// through one table of 256 bytes made once: an ASCII byte is folded by
// itself, a Latin-1 letter (lead byte 0xC3) by its second byte, so each byte
// costs one lookup. Texts equal under the rule (trailing spaces aside) fold
// to equal bytes; every other byte is kept as it is. The raw floors compare
// texts this way instead of calling the collation.
class Utf8Fold {
 public:
  Utf8Fold();
  // `text` folded into `out` (replaced), its trailing spaces dropped.
  void fold(std::string_view text, std::string& out) const;

 private:
  uint8_t table_[256];  // 0x00-0x7F: ASCII; 0x80-0xBF: a second byte after 0xC3
};

// The least work that tells whether a stored text (UTF-8) holds a run
// under the system's case rule: the text folded through the fold table and
// the folded run looked for with memmem. Gives what our wildcard match gives
// for a pattern "*run*", the search window's pattern for a typed text.
class FoldedRun {
 public:
  explicit FoldedRun(std::string_view runUtf8) { fold_.fold(runUtf8, run_); }
  bool in(std::string_view text);

 private:
  Utf8Fold fold_;
  std::string run_;
  std::string buffer_;
};

// The FTS5 query of a text index (tokenize='trigram', detail=none) for the
// records that may hold `runUtf8`: every trigram of its characters, joined
// by AND. Each candidate must still be matched.
std::string trigramQuery(std::string_view runUtf8);

}  // namespace fin::bench
