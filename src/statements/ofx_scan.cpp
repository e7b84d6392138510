// SPDX-License-Identifier: GPL-3.0-or-later
#include "statements/ofx_scan.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "statements/input_file.h"
#include "statements/text_encoding.h"

namespace fin::statements {
namespace {

// The investment trades libofx reads as transactions.
constexpr std::array<std::string_view, 20> kTrades = {
    "BUYDEBT",     "BUYMF",     "BUYOPT",  "BUYOTHER",       "BUYSTOCK", "CLOSUREOPT", "INCOME",
    "INVEXPENSE",  "JRNLFUND",  "JRNLSEC", "MARGININTEREST", "REINVEST", "RETOFCAP",   "SELLDEBT",
    "SELLMF",      "SELLOPT",   "SELLOTHER", "SELLSTOCK",    "SPLIT",    "TRANSFER"};

constexpr std::string_view kBankTransaction = "STMTTRN";

// The transaction element `name` is, as a constant; empty when it is none.
std::string_view transactionElement(std::string_view name) {
  if (name == kBankTransaction) return kBankTransaction;
  const auto trade = std::find(kTrades.begin(), kTrades.end(), name);
  return trade == kTrades.end() ? std::string_view() : *trade;
}

bool isAccountFrom(std::string_view name) {
  return name == "BANKACCTFROM" || name == "CCACCTFROM" || name == "INVACCTFROM";
}

bool isStatement(std::string_view name) { return name == "STMTRS" || name == "CCSTMTRS" || name == "INVSTMTRS"; }

// "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" and "&#NN;" as the characters they stand for.
std::string withoutEntities(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    if (text[pos] == '&') {
      const size_t end = text.find(';', pos);
      const std::string_view name = end == std::string_view::npos ? std::string_view() : text.substr(pos + 1, end - pos - 1);
      char c = 0;
      if (name == "amp") c = '&';
      else if (name == "lt") c = '<';
      else if (name == "gt") c = '>';
      else if (name == "quot") c = '"';
      else if (name == "apos") c = '\'';
      else if (name.size() >= 2 && name[0] == '#' && name.size() <= 4 &&
               std::all_of(name.begin() + 1, name.end(), [](char d) { return d >= '0' && d <= '9'; })) {
        int code = 0;
        for (char d : name.substr(1)) code = code * 10 + (d - '0');
        if (code > 0 && code < 128) c = static_cast<char>(code);
      }
      if (c != 0) {
        out.push_back(c);
        pos = end + 1;
        continue;
      }
    }
    out.push_back(text[pos++]);
  }
  return out;
}

// Walks the tags and text of an OFX file fed a block at a time.
class Scanner {
 public:
  explicit Scanner(OfxScan& out) : out_(out) {}

  void feed(std::string_view block) {
    for (char c : block) step(c);
  }

  void finish() {
    while (!stack_.empty()) pop();
  }

 private:
  enum class Mode : uint8_t { Text, Opening, Tag, Comment, CData };
  static constexpr size_t kMaxValue = 4096;  // longer values are cut: only short ones are kept
  static constexpr size_t kMaxDepth = 256;
  static constexpr int kNone = -1;

  void step(char c) {
    switch (mode_) {
      case Mode::Text:
        if (c == '<') mode_ = Mode::Opening;
        else if (text_.size() < kMaxValue) text_.push_back(c);
        return;
      case Mode::Opening:  // a "<" opens a tag only before a name, "/", "!" or "?"; else it is text ("A < B")
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '/' || c == '!' || c == '?') {
          flushText();
          mode_ = Mode::Tag;
          tag_.assign(1, c);
          return;
        }
        mode_ = Mode::Text;
        if (text_.size() + 2 <= kMaxValue) text_.append({'<', c});
        return;
      case Mode::Tag:
        if (c == '>') {
          mode_ = Mode::Text;
          tag();
          return;
        }
        if (tag_.size() < kMaxValue) tag_.push_back(c);
        if (tag_ == "!--") {
          mode_ = Mode::Comment;
          tail_.clear();
        } else if (tag_ == "![CDATA[") {
          mode_ = Mode::CData;
          tail_.clear();
        }
        return;
      case Mode::Comment:
      case Mode::CData: {
        tail_.push_back(c);
        if (tail_.size() > 3) tail_.erase(0, 1);
        const bool comment = mode_ == Mode::Comment;
        if (tail_ == (comment ? std::string_view("-->") : std::string_view("]]>"))) {
          if (!comment && text_.size() >= 2) text_.resize(text_.size() - 2);
          mode_ = Mode::Text;
        } else if (!comment && text_.size() < kMaxValue) {
          text_.push_back(c);
        }
        return;
      }
    }
  }

  // The text before a tag: the value of the element just opened, when it has one.
  void flushText() {
    const std::string_view value = trimmed(text_);
    if (!value.empty() && !stack_.empty() && topFresh_) {
      leaf(stack_.back(), withoutEntities(value));
      pop();
    }
    text_.clear();
  }

  void tag() {
    if (tag_.empty() || tag_[0] == '?' || tag_[0] == '!') return;  // a declaration or a processing instruction
    const bool closing = tag_[0] == '/';
    std::string name = tag_.substr(closing ? 1 : 0, tag_.find_first_of(" \t\r\n/", closing ? 1 : 0) - (closing ? 1 : 0));
    std::transform(name.begin(), name.end(), name.begin(), [](char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; });
    if (name.empty()) return;
    if (closing) {
      close(name);
    } else if (tag_.back() != '/') {  // an XML element closed in its own tag holds nothing
      open(std::move(name));
    }
  }

  void open(std::string name) {
    if (stack_.size() >= kMaxDepth) return;
    const int depth = static_cast<int>(stack_.size());
    if (const std::string_view element = transactionElement(name); !element.empty() && transaction_ == kNone) {
      transaction_ = depth;
      out_.transactions.emplace_back();
      out_.transactions.back().element = element;
    } else if ((name == "BANKACCTTO" || name == "CCACCTTO") && transaction_ != kNone) {
      accountTo_ = depth;
    } else if (isAccountFrom(name) && transaction_ == kNone) {
      accountFrom_ = depth;
      out_.accounts.emplace_back();
      if (statement_ != kNone) statementAccount_ = static_cast<int>(out_.accounts.size()) - 1;
    } else if (isStatement(name)) {
      statement_ = depth;
      statementAccount_ = kNone;
    } else if (name == "LEDGERBAL" && statement_ != kNone) {
      ledger_ = depth;
    }
    stack_.push_back(std::move(name));
    topFresh_ = true;
  }

  void close(std::string_view name) {
    const auto found = std::find(stack_.rbegin(), stack_.rend(), name);
    if (found == stack_.rend()) return;  // an XML leaf already taken with its value, or a stray tag
    const size_t keep = static_cast<size_t>(stack_.rend() - found) - 1;
    while (stack_.size() > keep) pop();
  }

  void pop() {
    const int depth = static_cast<int>(stack_.size()) - 1;
    if (depth == transaction_) {
      out_.transactions.back().account =
          out_.accounts.empty() ? OfxScannedTransaction::kNoAccount : out_.accounts.size() - 1;
      transaction_ = kNone;
    }
    if (depth == accountTo_) accountTo_ = kNone;
    if (depth == accountFrom_) accountFrom_ = kNone;
    if (depth == ledger_) ledger_ = kNone;
    if (depth == statement_) statement_ = statementAccount_ = kNone;
    stack_.pop_back();
    topFresh_ = false;
  }

  static void keep(std::string& field, std::string value) {
    if (field.empty()) field = std::move(value);
  }

  void leaf(std::string_view name, std::string value) {
    if (transaction_ != kNone) {
      OfxScannedTransaction& t = out_.transactions.back();
      if (accountTo_ != kNone) {
        if (name == "ACCTID") keep(t.counterpartyAccount, std::move(value));
      } else if (name == "TRNTYPE") {
        keep(t.type, std::move(value));
      } else if (name == "DTPOSTED" || name == "DTSETTLE") {
        keep(t.posted, std::move(value));
      } else if (name == "DTUSER" || name == "DTTRADE") {
        keep(t.initiated, std::move(value));
      } else if (name == "DTAVAIL") {
        keep(t.available, std::move(value));
      } else if (name == "TRNAMT" || name == "TOTAL") {
        keep(t.amount, std::move(value));
      } else if (name == "FITID") {
        keep(t.fitId, std::move(value));
      } else if (name == "CHECKNUM") {
        keep(t.checkNumber, std::move(value));
      }
    } else if (accountFrom_ != kNone) {
      if (name == "ACCTID") keep(out_.accounts.back().number, std::move(value));
    } else if (ledger_ != kNone && statementAccount_ != kNone) {
      OfxScannedAccount& account = out_.accounts[static_cast<size_t>(statementAccount_)];
      if (name == "BALAMT") keep(account.balanceAmount, std::move(value));
      else if (name == "DTASOF") keep(account.balanceDate, std::move(value));
    }
  }

  OfxScan& out_;
  Mode mode_ = Mode::Text;
  std::string text_, tag_, tail_;
  std::vector<std::string> stack_;
  bool topFresh_ = false;  // the element on top has just opened: text after it is its value
  int transaction_ = kNone, accountTo_ = kNone, accountFrom_ = kNone, ledger_ = kNone, statement_ = kNone;
  int statementAccount_ = kNone;  // the account aggregate of the statement open, in out_.accounts
};

}  // namespace

OfxScan scanOfx(const StatementFile& file) {
  OfxScan scan;
  InputFile input;
  if (!input.open(file.path) || !input.seek(file.textStart)) {
    scan.failure = input.failure();
    return scan;
  }
  Scanner scanner(scan);
  std::string block(256 * 1024, '\0');
  for (;;) {
    const int64_t got = input.read(block.data(), block.size());
    if (got < 0) {
      scan.failure = input.failure();
      return scan;
    }
    if (got == 0) break;
    scanner.feed(std::string_view(block.data(), static_cast<size_t>(got)));
  }
  scanner.finish();
  return scan;
}

}  // namespace fin::statements
