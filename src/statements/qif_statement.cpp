// SPDX-License-Identifier: GPL-3.0-or-later
#include "statements/qif_statement.h"

#include <algorithm>
#include <cctype>

#include "statements/text_encoding.h"

namespace fin::statements {

// One record of a bank, card or cash section, its values as written (raw bytes).
struct QifRecord {
  int64_t line = 0;
  size_t account = 0;  // in QifScanner::accounts()
  PaymentKind sectionKind = PaymentKind::Unstated;
  bool ended = false;  // closed by "^"
  std::string date, amount, altAmount, payee, memo, number, category;

  // Empties it, keeping its texts' storage.
  void clear() {
    line = 0;
    account = 0;
    sectionKind = PaymentKind::Unstated;
    ended = false;
    for (std::string* text : {&date, &amount, &altAmount, &payee, &memo, &number, &category}) text->clear();
  }
};

// Walks a QIF file's lines and gives the records of its bank sections.
class QifScanner {
 public:
  explicit QifScanner(const StatementFile& file) : lines_(file), encoding_(file.encoding) {}

  // The next record; false at the end of the file or on failure.
  bool next(QifRecord& out);

  const std::string& failure() const { return failure_.empty() ? lines_.failure() : failure_; }
  int64_t bytesRead() const { return lines_.bytesRead(); }
  int64_t totalBytes() const { return lines_.totalBytes(); }
  const std::vector<QifAccount>& accounts() const { return accounts_; }
  const std::vector<std::string>& skipped() const { return skipped_; }
  bool sawBankSection() const { return sawBankSection_; }

 private:
  enum class Mode : uint8_t { Outside, Bank, Skipped, AccountBlock };

  bool header(std::string_view line);
  void openSection(std::string_view type, std::string_view written);
  void accountLine(std::string_view line);
  void closeAccountBlock();
  bool fieldLine(std::string_view line, QifRecord& out);
  void fail(const std::string& what) { failure_ = what + " (línea " + std::to_string(lines_.lineNumber()) + ")."; }

  LineSource lines_;
  Encoding encoding_;
  Mode mode_ = Mode::Outside;
  PaymentKind sectionKind_ = PaymentKind::Unstated;
  std::string sectionType_;
  bool accountList_ = false;  // between !Option:AutoSwitch and !Clear:AutoSwitch
  std::string blockName_;     // the account block being read
  bool blockOpen_ = false;    // a line of that block has been read
  std::string accountName_;   // the account the next sections belong to
  std::vector<QifAccount> accounts_;
  std::vector<std::string> skipped_;
  bool sawBankSection_ = false;
  QifRecord pending_;
  bool hasPending_ = false;
  std::string failure_;
};

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](char c) { return std::tolower(static_cast<unsigned char>(c)); });
  return out;
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool allDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

void QifScanner::openSection(std::string_view type, std::string_view written) {
  struct Kind {
    std::string_view type;
    PaymentKind kind;
  };
  static constexpr Kind kBankSections[] = {{"bank", PaymentKind::Unstated}, {"ccard", PaymentKind::Card},
                                           {"cash", PaymentKind::Cash},     {"oth a", PaymentKind::Unstated},
                                           {"oth l", PaymentKind::Unstated}};
  static constexpr std::string_view kLists[] = {"cat", "class", "memorized", "security", "prices", "template", "bill", "invoice"};
  const std::string name = lower(type);
  for (const Kind& k : kBankSections) {
    if (name != k.type) continue;
    mode_ = Mode::Bank;
    sectionKind_ = k.kind;
    sectionType_ = std::string(type);
    sawBankSection_ = true;
    return;
  }
  mode_ = Mode::Skipped;
  if (std::find(std::begin(kLists), std::end(kLists), name) != std::end(kLists)) return;
  const std::string shown = "«" + toUtf8(written, encoding_) + "»";
  if (name == "invst") {
    skipped_.push_back(shown + " (inversiones), línea " + std::to_string(lines_.lineNumber()));
    return;
  }
  fail("El archivo QIF tiene una sección de un tipo que no se conoce: " + shown);
}

// A header line ("!..."). False when it fails the file.
bool QifScanner::header(std::string_view line) {
  if (mode_ == Mode::AccountBlock) closeAccountBlock();
  const std::string name = lower(line);
  if (startsWith(name, "!type:")) {
    openSection(trimmed(line.substr(6)), line);
  } else if (name == "!account") {
    mode_ = Mode::AccountBlock;
  } else if (name == "!option:autoswitch") {
    accountList_ = true;
  } else if (name == "!clear:autoswitch") {
    accountList_ = false;
  } else if (startsWith(name, "!option:") || startsWith(name, "!clear:")) {
    // Other options say nothing of the records.
  } else {
    fail("El archivo QIF tiene una cabecera que no se conoce: «" + toUtf8(line, encoding_) + "»");
  }
  return failure_.empty();
}

void QifScanner::accountLine(std::string_view line) {
  if (line[0] != '^') {
    blockOpen_ = true;
    if (line[0] == 'N') blockName_ = toUtf8(trimmed(line.substr(1)), encoding_);
    return;
  }
  closeAccountBlock();
}

// An account block ends with "^", or with the header after it when that is missing.
void QifScanner::closeAccountBlock() {
  if (blockOpen_ && !accountList_) accountName_ = blockName_;
  blockName_.clear();
  blockOpen_ = false;
}

// A line of a bank section's record. True when it ends a record, now in `out`.
bool QifScanner::fieldLine(std::string_view line, QifRecord& out) {
  if (line[0] == '^') {
    const bool had = hasPending_;
    if (had) {
      pending_.ended = true;
      std::swap(out, pending_);
    }
    pending_.clear();
    hasPending_ = false;
    return had;
  }
  auto keep = [&](std::string& field) {
    if (field.empty()) field.assign(trimmed(line.substr(1)));
  };
  switch (line[0]) {
    case 'D': keep(pending_.date); break;
    case 'T': keep(pending_.amount); break;
    case 'U': keep(pending_.altAmount); break;
    case 'P': keep(pending_.payee); break;
    case 'M': keep(pending_.memo); break;
    case 'N': keep(pending_.number); break;
    case 'L': keep(pending_.category); break;
    default: return false;  // C, A, S, E, $, % and the like: not part of a transaction's values
  }
  if (!hasPending_) {
    hasPending_ = true;
    pending_.line = lines_.lineNumber();
    pending_.sectionKind = sectionKind_;
    auto it = std::find_if(accounts_.begin(), accounts_.end(), [&](const QifAccount& a) { return a.name == accountName_; });
    if (it == accounts_.end()) it = accounts_.insert(accounts_.end(), QifAccount{accountName_, sectionType_, 0});
    pending_.account = static_cast<size_t>(it - accounts_.begin());
  }
  return false;
}

bool QifScanner::next(QifRecord& out) {
  std::string_view line;
  while (failure_.empty() && lines_.next(line)) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;  // a comment some programs write: no field begins with "#"
    if (line[0] == '!') {
      const bool closesRecord = hasPending_;
      if (closesRecord) {
        std::swap(out, pending_);
        pending_.clear();
        hasPending_ = false;
      }
      if (!header(trimmed(line))) return false;
      if (closesRecord) {
        ++accounts_[out.account].count;
        return true;
      }
      continue;
    }
    switch (mode_) {
      case Mode::Skipped: break;
      case Mode::AccountBlock: accountLine(line); break;
      case Mode::Outside: fail("El archivo QIF tiene datos fuera de una sección «!Type:»"); return false;
      case Mode::Bank:
        if (fieldLine(line, out)) {
          ++accounts_[out.account].count;
          return true;
        }
        break;
    }
  }
  if (!failure_.empty() || !hasPending_) return false;
  std::swap(out, pending_);  // the last record, without its "^"
  pending_.clear();
  hasPending_ = false;
  ++accounts_[out.account].count;
  return true;
}

// ---- Survey ----

namespace {

std::string noBankSection(const QifScanner& scanner) {
  std::string text = "El archivo QIF no tiene ninguna sección de banco, tarjeta o efectivo";
  for (size_t i = 0; i < scanner.skipped().size(); ++i) text += (i == 0 ? "; tiene " : ", ") + scanner.skipped()[i];
  return text + ".";
}

}  // namespace

QifSurvey::QifSurvey(const StatementFile& file)
    : scanner_(std::make_unique<QifScanner>(file)), record_(std::make_unique<QifRecord>()) {}
QifSurvey::~QifSurvey() = default;

bool QifSurvey::advance(int64_t bytes) {
  if (done_) return false;
  const int64_t until = scanner_->bytesRead() + bytes;
  QifRecord& record = *record_;
  while (scanner_->bytesRead() < until) {
    if (!scanner_->next(record)) {
      done_ = true;
      failure_ = scanner_->failure();
      if (failure_.empty() && !scanner_->sawBankSection()) failure_ = noBankSection(*scanner_);
      return false;
    }
    ++transactions_;
    dates_.add(record.date);
    amounts_.add(record.amount.empty() ? record.altAmount : record.amount);
  }
  return true;
}

void QifSurvey::finish() {
  while (advance(int64_t{1} << 40)) {
  }
}

int64_t QifSurvey::bytesRead() const { return scanner_->bytesRead(); }
int64_t QifSurvey::totalBytes() const { return scanner_->totalBytes(); }
const std::vector<QifAccount>& QifSurvey::accounts() const { return scanner_->accounts(); }
const std::vector<std::string>& QifSurvey::skipped() const { return scanner_->skipped(); }

// ---- Reader ----

namespace {

class QifReader final : public TransactionReader {
 public:
  QifReader(const StatementFile& file, QifReadOptions options)
      : scanner_(file), encoding_(file.encoding), options_(std::move(options)) {}

  bool next(Transaction& out) override {
    while (scanner_.next(record_)) {
      ++ordinal_;
      if (options_.account && scanner_.accounts()[record_.account].name != *options_.account) continue;
      fill(record_, out);
      return true;
    }
    if (scanner_.failure().empty() && !scanner_.sawBankSection()) failure_ = noBankSection(scanner_);
    return false;
  }

  const std::string& failure() const override { return scanner_.failure().empty() ? failure_ : scanner_.failure(); }
  int64_t bytesRead() const override { return scanner_.bytesRead(); }
  int64_t totalBytes() const override { return scanner_.totalBytes(); }

 private:
  void assign(std::string& out, std::string_view raw) const { assignUtf8(out, raw, encoding_); }

  void fill(const QifRecord& r, Transaction& out) {
    out.clear();
    out.ordinal = ordinal_;
    out.line = r.line;
    assign(dateText_, r.date);
    assign(amountText_, r.amount.empty() ? r.altAmount : r.amount);
    const DateReading date = readDate(dateText_, options_.dateOrder);
    const AmountReading amount = readAmount(amountText_, options_.decimals);
    out.date = date.date;
    out.cents = amount.cents;
    assign(out.payee, r.payee);
    if (r.memo.empty()) out.conceptText = out.payee;
    else assign(out.conceptText, r.memo);
    assign(out.reference, r.number);
    out.kind = r.sectionKind;
    if (out.kind == PaymentKind::Unstated && allDigits(r.number)) out.kind = PaymentKind::Check;
    const std::string_view category = trimmed(std::string_view(r.category).substr(0, r.category.find('/')));
    if (category.size() >= 2 && category.front() == '[' && category.back() == ']') {
      assign(out.transfer, trimmed(category.substr(1, category.size() - 2)));
    } else {
      assign(out.category, category);
    }
    if (!date.ok()) out.refusal = date.refusal;
    else if (!amount.ok()) out.refusal = amount.refusal;
    else if (!r.ended) out.refusal = "El registro no termina con «^»: el archivo puede estar cortado";
  }

  QifScanner scanner_;
  Encoding encoding_;
  QifReadOptions options_;
  QifRecord record_;
  std::string dateText_, amountText_;  // the record's, in UTF-8, as its refusal quotes them
  int64_t ordinal_ = 0;
  std::string failure_;
};

}  // namespace

std::unique_ptr<TransactionReader> openQifReader(const StatementFile& file, const QifReadOptions& options) {
  return std::make_unique<QifReader>(file, options);
}

}  // namespace fin::statements
