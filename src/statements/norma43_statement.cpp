// SPDX-License-Identifier: GPL-3.0-or-later
#include "statements/norma43_statement.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "statements/line_source.h"
#include "statements/text_encoding.h"
#include "statements/value_parsers.h"

namespace fin::statements {
namespace {

constexpr size_t kRecord = 80;

bool allDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool allZerosOrBlank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == '0' || c == ' '; });
}

std::optional<int64_t> number(std::string_view text) {
  if (!allDigits(text)) return std::nullopt;
  int64_t n = 0;
  for (char c : text) n = n * 10 + (c - '0');
  return n;
}

std::string quoted(std::string_view text) { return "«" + std::string(text) + "»"; }

// A field without the spaces that pad it (a plain loop: fields are short and many).
std::string_view unpadded(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::string atLine(int64_t line) { return " (línea " + std::to_string(line) + ")"; }

// A date written AAMMDD; nullopt when its digits name no day.
std::optional<Date> readShortDate(std::string_view text) {
  const std::optional<int64_t> n = number(text);
  if (!n || text.size() != 6) return std::nullopt;
  const int yy = static_cast<int>(*n / 10000), mm = static_cast<int>(*n / 100 % 100), dd = static_cast<int>(*n % 100);
  return Date::fromYmd(yy < 70 ? 2000 + yy : 1900 + yy, mm, dd);
}

// "1.234,56", "-0,05": hundredths as the Spanish write them, for warnings.
std::string spanishAmount(int64_t cents) {
  const bool negative = cents < 0;
  uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(cents) : static_cast<uint64_t>(cents);
  std::string units = std::to_string(magnitude / 100);
  for (int at = static_cast<int>(units.size()) - 3; at > 0; at -= 3) units.insert(static_cast<size_t>(at), ".");
  magnitude %= 100;
  return (negative ? "-" : "") + units + "," + static_cast<char>('0' + magnitude / 10) + static_cast<char>('0' + magnitude % 10);
}

struct CurrencyCode {
  std::string_view numeric;
  std::string_view alphabetic;
};

constexpr std::array<CurrencyCode, 12> kCurrencies = {{
    {"978", "EUR"}, {"840", "USD"}, {"826", "GBP"}, {"756", "CHF"}, {"392", "JPY"}, {"124", "CAD"},
    {"036", "AUD"}, {"752", "SEK"}, {"578", "NOK"}, {"208", "DKK"}, {"484", "MXN"}, {"724", "ESP"},
}};

std::string currencyName(std::string_view numeric) {
  for (const CurrencyCode& c : kCurrencies) {
    if (c.numeric == numeric) return std::string(c.alphabetic);
  }
  return std::string(trimmed(numeric));
}

struct CommonConcept {
  std::string_view code;
  std::string_view name;
};

constexpr std::array<CommonConcept, 19> kCommonConcepts = {{
    {"01", "Talones"},     {"02", "Abonarés"},       {"03", "Domiciliados"}, {"04", "Giros"},
    {"05", "Amortizaciones"}, {"06", "Remesas"},     {"07", "Suscripciones"}, {"08", "Dividendos"},
    {"09", "Bolsa"},       {"10", "Gasolina"},       {"11", "Cajero"},       {"12", "Tarjetas"},
    {"13", "Extranjero"},  {"14", "Devoluciones"},   {"15", "Nóminas"},      {"16", "Timbres"},
    {"17", "Intereses"},   {"98", "Anulaciones"},    {"99", "Varios"},
}};

PaymentKind kindOfConcept(std::string_view code) {
  if (code == "11") return PaymentKind::Cash;
  if (code == "01") return PaymentKind::Check;
  if (code == "12") return PaymentKind::Card;
  return PaymentKind::Unstated;
}

}  // namespace

std::string_view norma43CommonConceptName(std::string_view code) {
  for (const CommonConcept& c : kCommonConcepts) {
    if (c.code == code) return c.name;
  }
  return {};
}

std::string Norma43Account::displayNumber() const { return bank + " " + branch + " " + number; }

bool looksLikeNorma43(std::string_view head) {
  std::string_view line = head.substr(0, head.find_first_of("\r\n"));
  while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
  if (line.size() < 50 || line.size() > kRecord || line.substr(0, 2) != "11") return false;
  return allDigits(line.substr(2, 30)) && (line[32] == '1' || line[32] == '2') && allDigits(line.substr(33, 17));
}

// The records of a file, one item at a time: an account begins, a movement
// (a 22 with its 23 and 24 lines), an account ends, the file ends or fails.
// The survey and the reader share it, so both read the file alike.
class Norma43Scanner {
 public:
  enum class Item : uint8_t { Account, Movement, AccountEnd, End, Failed };

  explicit Norma43Scanner(const StatementFile& file) : lines_(file) {}

  Item next();

  const Norma43Account& account() const { return account_; }
  // The index of the account last begun among the file's accounts, from 0.
  size_t accountIndex() const { return accounts_ - 1; }
  Transaction& movement() { return movement_; }
  const std::string& failure() const { return failure_; }
  const std::vector<std::string>& warnings() const { return warnings_; }
  // The account each warning is about (accountIndex()), or -1 for the file.
  const std::vector<int64_t>& warningAccounts() const { return warningAccounts_; }
  int64_t bytesRead() const { return lines_.bytesRead(); }
  int64_t totalBytes() const { return lines_.totalBytes(); }

 private:
  // The record held, padded with spaces to 80: field(position from 1, length).
  std::string_view field(size_t from, size_t length) const { return std::string_view(data_ + from - 1, length); }
  std::string utf8(size_t from, size_t length) const {
    return toUtf8(unpadded(field(from, length)), Encoding::Windows1252);
  }
  // The same into `out`, keeping its storage.
  void assignText(std::string& out, size_t from, size_t length) const {
    assignUtf8(out, unpadded(field(from, length)), Encoding::Windows1252);
  }
  // A reference: empty when all zeros or blank.
  void assignReference(std::string& out, size_t from, size_t length) const {
    if (allZerosOrBlank(field(from, length))) out.clear();
    else assignText(out, from, length);
  }

  Item fail(std::string why) {
    failure_ = std::move(why);
    failed_ = true;
    return Item::Failed;
  }
  void warn(std::string text, bool aboutAccount) {
    warnings_.push_back(aboutAccount ? "Cuenta " + account_.displayNumber() + ": " + text : std::move(text));
    warningAccounts_.push_back(aboutAccount ? static_cast<int64_t>(accountIndex()) : -1);
  }

  bool hold();
  Item atEndOfFile();
  Item beginAccount();
  void beginMovement();
  void addConceptLine();
  void addCurrencyLine();
  void finishMovement();
  Item endAccount();
  void endFile();
  void missingAccountEnd() { warn("no tiene registro final (33): el archivo puede estar cortado.", true); }

  LineSource lines_;
  std::array<char, kRecord> record_{};  // a line shorter than 80, padded
  const char* data_ = record_.data();    // the record held: the line itself, or record_
  std::string_view code_;  // the held record's first two characters
  size_t length_ = 0;      // the held line's length without trailing spaces
  bool held_ = false;
  bool failed_ = false;
  int64_t lineNumber_ = 0;

  Norma43Account account_;
  size_t accounts_ = 0;
  bool accountOpen_ = false;  // an 11 read and its 33 not yet
  bool fileEnded_ = false;    // an 88 read and no 11 after it
  bool sawAnyEnd_ = false;
  int64_t records_ = 0;       // records since the file (or the last 88) began

  // The account's tallies, for the checks of its 33.
  int64_t movementSum_ = 0;
  int64_t debits_ = 0, debitSum_ = 0, credits_ = 0, creditSum_ = 0;
  int64_t unreadAmounts_ = 0;

  // The movement being read: complete once the record after its 23s and 24 comes.
  Transaction movement_;
  bool movementOpen_ = false;
  bool amountRead_ = false;
  std::string equivalence_;
  std::string reference1_, reference2_, ownConcept_, scratch_;
  int64_t ordinal_ = 0;

  std::string failure_;
  std::vector<std::string> warnings_;
  std::vector<int64_t> warningAccounts_;
};

// Reads the next non-blank line into record_; false at the end of the file.
bool Norma43Scanner::hold() {
  std::string_view line;
  while (lines_.next(line)) {
    ++lineNumber_;
    // A record of 80 is the norm; only other lengths lose their trailing spaces.
    const bool full = line.size() == kRecord && line.front() != ' ';
    while (!full && !line.empty() && (line.back() == ' ' || line.back() == '\x1A')) line.remove_suffix(1);
    if (line.empty()) continue;
    length_ = line.size();
    if (line.size() >= kRecord) {
      data_ = line.data();  // the line stays valid until the next is read
    } else {
      std::memcpy(record_.data(), line.data(), line.size());
      std::memset(record_.data() + line.size(), ' ', kRecord - line.size());
      data_ = record_.data();
    }
    code_ = field(1, 2);
    held_ = true;
    return true;
  }
  return false;
}

Norma43Scanner::Item Norma43Scanner::next() {
  if (failed_) return Item::Failed;
  for (;;) {
    if (!held_ && !hold()) {
      if (movementOpen_) {
        finishMovement();
        return Item::Movement;
      }
      return atEndOfFile();
    }
    const bool partOfMovement = code_ == "23" || code_ == "24";
    if (movementOpen_ && !partOfMovement) {  // the held record stays for the next call
      finishMovement();
      return Item::Movement;
    }
    held_ = false;
    if (fileEnded_ && code_ != "11")
      return fail("El registro" + atLine(lineNumber_) + " sigue al final del archivo (registro 88) sin una nueva cabecera de cuenta (11).");
    if (code_ != "88") ++records_;
    if (code_ == "11") return beginAccount();
    if (code_ == "88") {
      endFile();
      continue;
    }
    if (code_ != "22" && !partOfMovement && code_ != "33")
      return fail("El registro" + atLine(lineNumber_) + " es de un tipo que la norma 43 no tiene: " + quoted(utf8(1, 2)) + ".");
    if (partOfMovement && !movementOpen_)
      return fail("El registro " + std::string(code_) + atLine(lineNumber_) + " no sigue a ningún movimiento (registro 22).");
    if (!accountOpen_)
      return fail("El registro " + std::string(code_) + atLine(lineNumber_) + " no sigue a ninguna cabecera de cuenta (registro 11).");
    if (code_ == "22") {
      beginMovement();
      continue;
    }
    if (code_ == "33") return endAccount();
    if (code_ == "23") addConceptLine();
    else addCurrencyLine();
  }
}

Norma43Scanner::Item Norma43Scanner::atEndOfFile() {
  if (!lines_.failure().empty()) return fail(lines_.failure());
  if (accounts_ == 0) return fail("El archivo no tiene ninguna cuenta (registro 11): no es un extracto de la norma 43.");
  if (accountOpen_) {
    missingAccountEnd();
    accountOpen_ = false;
  }
  if (!fileEnded_) {
    warn("El archivo no termina con el registro de fin de archivo (88): puede estar cortado.", false);
    fileEnded_ = true;
  }
  return Item::End;
}

Norma43Scanner::Item Norma43Scanner::beginAccount() {
  const std::string where = atLine(lineNumber_);
  if (length_ > kRecord)
    return fail("La cabecera de cuenta" + where + " tiene " + std::to_string(length_) + " caracteres; un registro tiene 80.");
  if (length_ < 50) return fail("La cabecera de cuenta" + where + " está cortada: tiene " + std::to_string(length_) + " caracteres.");
  if (accountOpen_) missingAccountEnd();
  if (fileEnded_) {
    fileEnded_ = false;
    records_ = 1;
  }
  const std::optional<Date> from = readShortDate(field(21, 6)), to = readShortDate(field(27, 6));
  const std::optional<int64_t> balance = number(field(34, 14));
  const char sign = field(33, 1)[0];
  if (!from || !to)
    return fail("La cabecera de cuenta" + where + " tiene una fecha que no existe: " + quoted(field(!from ? 21 : 27, 6)) + ".");
  if (!balance || (sign != '1' && sign != '2'))
    return fail("La cabecera de cuenta" + where + " tiene un saldo inicial que no se lee: " + quoted(utf8(33, 15)) + ".");
  account_ = Norma43Account{.bank = std::string(field(3, 4)),
                            .branch = std::string(field(7, 4)),
                            .number = std::string(field(11, 10)),
                            .currency = currencyName(field(48, 3)),
                            .name = utf8(52, 26),
                            .from = *from,
                            .to = *to,
                            .line = lineNumber_,
                            .count = 0,
                            .opening = {.date = *from, .cents = sign == '1' ? -*balance : *balance},
                            .closing = std::nullopt};
  ++accounts_;
  accountOpen_ = true;
  movementSum_ = debits_ = debitSum_ = credits_ = creditSum_ = unreadAmounts_ = 0;
  return Item::Account;
}

void Norma43Scanner::beginMovement() {
  movement_.clear();
  equivalence_.clear();
  movementOpen_ = true;
  amountRead_ = false;
  movement_.ordinal = ++ordinal_;
  movement_.line = lineNumber_;
  ++account_.count;
  auto refuse = [&](std::string why) {
    if (movement_.refusal.empty()) movement_.refusal = std::move(why) + atLine(lineNumber_);
  };
  if (length_ > kRecord) refuse("El movimiento tiene " + std::to_string(length_) + " caracteres; un registro tiene 80");
  else if (length_ < 42) refuse("El movimiento está cortado antes de su importe: tiene " + std::to_string(length_) + " caracteres");

  const std::string_view common = field(23, 2);
  movement_.category.assign(norma43CommonConceptName(common));
  movement_.kind = kindOfConcept(common);
  assignText(ownConcept_, 25, 3);
  assignReference(movement_.reference, 43, 10);
  assignReference(reference1_, 53, 12);
  assignReference(reference2_, 65, 16);
  if (movement_.reference.empty()) movement_.reference = reference1_;

  const std::optional<Date> date = readShortDate(field(11, 6));
  if (date) movement_.date = *date;
  else refuse("La fecha de la operación " + quoted(utf8(11, 6)) + " no existe");
  if (!allZerosOrBlank(field(17, 6))) {
    if (const std::optional<Date> value = readShortDate(field(17, 6))) movement_.valueDate = *value;
    else refuse("La fecha valor " + quoted(utf8(17, 6)) + " no existe");
  }
  const char sign = field(28, 1)[0];
  const std::optional<int64_t> amount = number(field(29, 14));
  if (sign != '1' && sign != '2') refuse("La clave de debe o haber " + quoted(utf8(28, 1)) + " no es 1 (debe) ni 2 (haber)");
  if (!amount) refuse("El importe " + quoted(utf8(29, 14)) + " no es un número");
  if (!amount || (sign != '1' && sign != '2')) {
    ++unreadAmounts_;
    return;
  }
  amountRead_ = true;
  movement_.cents = sign == '1' ? -*amount : *amount;
  movementSum_ += movement_.cents;
  if (sign == '1') {
    ++debits_;
    debitSum_ += *amount;
  } else {
    ++credits_;
    creditSum_ += *amount;
  }
  if (*amount > kMaxCents) refuse("El importe " + spanishAmount(*amount) + " supera 9.999.999,99");
}

void Norma43Scanner::addConceptLine() {
  if (length_ > kRecord && movement_.refusal.empty())
    movement_.refusal = "La línea de concepto tiene " + std::to_string(length_) + " caracteres; un registro tiene 80" + atLine(lineNumber_);
  for (size_t from : {5u, 43u}) {
    assignText(scratch_, from, 38);
    if (scratch_.empty()) continue;
    if (!movement_.conceptText.empty()) movement_.conceptText += ' ';
    movement_.conceptText += scratch_;
  }
}

void Norma43Scanner::addCurrencyLine() {
  const std::optional<int64_t> amount = number(field(8, 14));
  if ((length_ > kRecord || length_ < 21 || !amount) && movement_.refusal.empty()) {
    movement_.refusal = "La equivalencia de divisa " + quoted(utf8(5, 17)) + " no se lee" + atLine(lineNumber_);
    return;
  }
  if (amount) equivalence_ = "(" + spanishAmount(*amount) + " " + currencyName(field(5, 3)) + ")";
}

void Norma43Scanner::finishMovement() {
  movementOpen_ = false;
  std::string& text = movement_.conceptText;  // the 23 lines' text, when there were any
  if (text.empty()) {
    if (!reference2_.empty()) text = reference2_;
    else if (!reference1_.empty()) text = reference1_;
    else text = (movement_.category.empty() ? std::string("Concepto") : movement_.category) + " " + ownConcept_;
  }
  if (!equivalence_.empty()) text += " " + equivalence_;
}

Norma43Scanner::Item Norma43Scanner::endAccount() {
  const std::string where = atLine(lineNumber_);
  if (length_ > kRecord)
    return fail("El final de cuenta" + where + " tiene " + std::to_string(length_) + " caracteres; un registro tiene 80.");
  if (length_ < 76) return fail("El final de cuenta" + where + " está cortado: tiene " + std::to_string(length_) + " caracteres.");
  accountOpen_ = false;
  const std::string_view number33 = field(3, 18);
  if (number33 != std::string_view(account_.bank + account_.branch + account_.number))
    warn("su registro final (33)" + where + " es de otra cuenta: " + quoted(utf8(3, 18)) + ".", true);
  const std::optional<int64_t> debits = number(field(21, 5)), debitSum = number(field(26, 14));
  const std::optional<int64_t> credits = number(field(40, 5)), creditSum = number(field(45, 14));
  const std::optional<int64_t> closing = number(field(60, 14));
  const char sign = field(59, 1)[0];
  if (!closing || (sign != '1' && sign != '2')) {
    warn("el saldo final del registro 33" + where + " no se lee: " + quoted(utf8(59, 15)) + "; no se puede comprobar.", true);
    return Item::AccountEnd;
  }
  const int64_t closingCents = sign == '1' ? -*closing : *closing;
  account_.closing = StatedBalance{.date = account_.to, .cents = closingCents};
  if (debits != debits_ || debitSum != debitSum_ || credits != credits_ || creditSum != creditSum_)
    warn("el registro 33" + where + " cuenta " + quoted(utf8(21, 5)) + " cargos por " + quoted(utf8(26, 14)) + " y " +
             quoted(utf8(40, 5)) + " abonos por " + quoted(utf8(45, 14)) + "; se leyeron " + std::to_string(debits_) +
             " cargos por " + spanishAmount(debitSum_) + " y " + std::to_string(credits_) + " abonos por " +
             spanishAmount(creditSum_) + ".",
         true);
  if (unreadAmounts_ > 0) {
    warn("no se puede comprobar el saldo final: " + std::to_string(unreadAmounts_) +
             (unreadAmounts_ == 1 ? " movimiento tiene un importe que no se lee." : " movimientos tienen un importe que no se lee."),
         true);
  } else if (account_.opening.cents + movementSum_ != closingCents) {
    warn("el saldo final " + spanishAmount(closingCents) + " no es el saldo inicial " + spanishAmount(account_.opening.cents) +
             " más los movimientos (" + spanishAmount(movementSum_) + "), que dan " +
             spanishAmount(account_.opening.cents + movementSum_) + ": faltan o sobran movimientos.",
         true);
  }
  return Item::AccountEnd;
}

void Norma43Scanner::endFile() {
  const std::string where = atLine(lineNumber_);
  if (accountOpen_) {
    missingAccountEnd();
    accountOpen_ = false;
  }
  fileEnded_ = true;
  const std::optional<int64_t> count = length_ <= kRecord ? number(field(21, 6)) : std::nullopt;
  if (!count) warn("El registro de fin de archivo" + where + " no dice cuántos registros tiene: " + quoted(utf8(21, 6)) + ".", false);
  else if (*count != records_)
    warn("El registro de fin de archivo" + where + " cuenta " + std::to_string(*count) + " registros y el archivo tiene " +
             std::to_string(records_) + ": puede faltar o sobrar alguno.",
         false);
}

// ---- Survey ----

Norma43Survey::Norma43Survey(const StatementFile& file) : scanner_(std::make_unique<Norma43Scanner>(file)) {}
Norma43Survey::~Norma43Survey() = default;

bool Norma43Survey::advance(int64_t bytes) {
  if (done_) return false;
  const int64_t until = scanner_->bytesRead() + bytes;
  while (scanner_->bytesRead() < until || bytes <= 0) {
    switch (scanner_->next()) {
      case Norma43Scanner::Item::Account: accounts_.push_back(scanner_->account()); break;
      case Norma43Scanner::Item::Movement: ++accounts_.back().count; break;
      case Norma43Scanner::Item::AccountEnd: accounts_.back().closing = scanner_->account().closing; break;
      case Norma43Scanner::Item::Failed: failure_ = scanner_->failure(); [[fallthrough]];
      case Norma43Scanner::Item::End: done_ = true; return false;
    }
  }
  return true;
}

void Norma43Survey::finish() {
  while (advance(1 << 20)) {
  }
}

int64_t Norma43Survey::bytesRead() const { return done_ ? scanner_->totalBytes() : scanner_->bytesRead(); }
int64_t Norma43Survey::totalBytes() const { return scanner_->totalBytes(); }
const std::vector<Norma43Account>& Norma43Survey::accounts() const { return accounts_; }
const std::vector<std::string>& Norma43Survey::warnings() const { return scanner_->warnings(); }

// ---- Reader ----

Norma43Reader::Norma43Reader(const StatementFile& file, size_t account)
    : scanner_(std::make_unique<Norma43Scanner>(file)), account_(account) {}
Norma43Reader::~Norma43Reader() = default;

bool Norma43Reader::next(Transaction& out) {
  while (!finished_) {
    const Norma43Scanner::Item item = scanner_->next();
    const bool mine = scanner_->accountIndex() == account_;
    switch (item) {
      case Norma43Scanner::Item::Account:
        if (inAccount_) {  // the next account: ours had no 33
          finished_ = true;
          break;
        }
        inAccount_ = mine;
        if (mine) opening_ = scanner_->account().opening;
        break;
      case Norma43Scanner::Item::Movement:
        if (!inAccount_) break;
        std::swap(out, scanner_->movement());  // both keep their texts' storage
        return true;
      case Norma43Scanner::Item::AccountEnd:
        if (!inAccount_) break;
        closing_ = scanner_->account().closing;
        finished_ = true;
        break;
      case Norma43Scanner::Item::Failed:
        failure_ = scanner_->failure();
        closing_.reset();
        finished_ = true;
        break;
      case Norma43Scanner::Item::End:
        if (!inAccount_ && failure_.empty())
          failure_ = "El archivo no tiene la cuenta número " + std::to_string(account_ + 1) + ".";
        finished_ = true;
        break;
    }
  }
  warnings_.clear();
  for (size_t i = 0; i < scanner_->warnings().size(); ++i) {
    if (scanner_->warningAccounts()[i] == static_cast<int64_t>(account_)) warnings_.push_back(scanner_->warnings()[i]);
  }
  return false;
}

int64_t Norma43Reader::bytesRead() const { return finished_ ? scanner_->totalBytes() : scanner_->bytesRead(); }
int64_t Norma43Reader::totalBytes() const { return scanner_->totalBytes(); }

std::unique_ptr<Norma43Reader> openNorma43Reader(const StatementFile& file, size_t account) {
  return std::make_unique<Norma43Reader>(file, account);
}

}  // namespace fin::statements
