// SPDX-License-Identifier: GPL-3.0-or-later
#include "statements/ofx_statement.h"

#include <libofx/libofx.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>

#include "data/codecs/cp1252.h"
#include "statements/input_file.h"
#include "statements/ofx_scan.h"
#include "statements/text_encoding.h"
#include "statements/value_parsers.h"

namespace fin::statements {

// One transaction, compact: its texts lie one after another in `texts`.
struct OfxRows {
  enum Text : uint8_t { Concept, Payee, Reference, BankId, Counterparty, Refusal, TextCount };
  struct Row {
    size_t text = 0;  // where its first text begins in `texts`
    std::array<uint32_t, TextCount> lengths{};
    int64_t cents = 0;
    Date date;
    Date valueDate;
    uint32_t account = 0;
    PaymentKind kind = PaymentKind::Unstated;
  };
  std::vector<Row> rows;
  std::string texts;
};

namespace {

// libofx's globals (its message switches, its parser's state) are the process's.
std::mutex& libofxLock() {
  static std::mutex lock;
  return lock;
}

void silenceLibofx() {
  for (int* flag : {&ofx_PARSER_msg, &ofx_DEBUG_msg, &ofx_DEBUG1_msg, &ofx_DEBUG2_msg, &ofx_DEBUG3_msg,
                    &ofx_DEBUG4_msg, &ofx_DEBUG5_msg, &ofx_STATUS_msg, &ofx_INFO_msg, &ofx_WARNING_msg,
                    &ofx_ERROR_msg, &ofx_show_position}) {
    *flag = 0;
  }
}

// True when the file's last bytes hold its closing </OFX>.
bool endsWithClosingTag(const std::string& path, std::string& failure) {
  constexpr int64_t kTail = 4096;
  InputFile input;
  if (!input.open(path) || !input.seek(std::max<int64_t>(0, input.size() - kTail))) {
    failure = input.failure();
    return false;
  }
  std::string tail(static_cast<size_t>(std::min(kTail, input.size())), '\0');
  const int64_t got = input.read(tail.data(), tail.size());
  if (got < 0) {
    failure = input.failure();
    return false;
  }
  tail.resize(static_cast<size_t>(got));
  std::transform(tail.begin(), tail.end(), tail.begin(), [](char c) { return std::toupper(static_cast<unsigned char>(c)); });
  if (tail.find("</OFX>") != std::string::npos) return true;
  failure = "El archivo OFX está incompleto: termina antes de cerrar </OFX> (quizá la descarga se cortó). "
            "No se ha leído ninguna transacción.";
  return false;
}

// A text libofx gave is UTF-8 undone twice when the file was UTF-8 and
// libofx decoded it again from a one-byte charset: its characters, taken
// back to bytes, are UTF-8 with more than ASCII.
std::optional<std::string> undoDoubleDecoding(std::string_view text) {
  std::string bytes;
  for (size_t pos = 0; pos < text.size();) {
    auto cp = cp1252::nextCodePoint(text, pos);
    if (!cp) return std::nullopt;
    if (*cp <= 0xFF) {
      bytes.push_back(static_cast<char>(*cp));
    } else if (auto b = cp1252::fromUnicode(*cp)) {
      bytes.push_back(static_cast<char>(*b));
    } else {
      return std::nullopt;
    }
  }
  if (bytes == text || !isUtf8(bytes)) return std::nullopt;
  return bytes;
}

// U+0080-U+009F are control codes nobody writes in a bank's text; they are
// Windows-1252 characters read as ISO-8859-1.
std::string replaceC1Controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    const size_t start = pos;
    auto cp = cp1252::nextCodePoint(text, pos);
    if (cp && *cp >= 0x80 && *cp <= 0x9F) {
      cp1252::appendUtf8(std::string(1, static_cast<char>(*cp)), out);
    } else {
      out.append(text.substr(start, pos - start));
    }
  }
  return out;
}

std::string textOf(const char* raw, Encoding fileEncoding) {
  const std::string_view text = trimmed(raw);
  if (!isUtf8(text)) return cp1252::toUtf8(text);
  if (fileEncoding == Encoding::Utf8) {
    if (auto undone = undoDoubleDecoding(text)) return *undone;
  }
  return replaceC1Controls(text);
}

// True when an OFX 1 header (the "KEY:VALUE" lines before the first tag)
// says ENCODING:UTF-8.
bool headerSaysUtf8(const StatementFile& file) {
  InputFile input;
  if (!input.open(file.path)) return false;
  std::string head(static_cast<size_t>(std::min(input.size(), kSniffBytes)), '\0');
  const int64_t got = input.read(head.data(), head.size());
  head.resize(static_cast<size_t>(std::max<int64_t>(got, 0)));
  std::transform(head.begin(), head.end(), head.begin(), [](char c) { return std::toupper(static_cast<unsigned char>(c)); });
  const std::string_view header = std::string_view(head).substr(0, head.find('<'));
  constexpr std::string_view kKey = "ENCODING:";
  for (size_t at = header.find(kKey); at != std::string_view::npos; at = header.find(kKey, at + 1)) {
    if (at > 0 && header[at - 1] != '\n' && header[at - 1] != '\r') continue;
    const size_t end = header.find_first_of("\r\n", at);
    const size_t value = at + kKey.size();
    return trimmed(header.substr(value, end == std::string_view::npos ? end : end - value)) == "UTF-8";
  }
  return false;
}

// A copy of a Windows-1252 file in UTF-8, for libofx to read when the file's
// header says UTF-8 and its text is not (libofx would drop what it cannot
// convert). Removed with this object.
class Utf8Copy {
 public:
  ~Utf8Copy() {
    if (!path_.empty()) std::remove(path_.c_str());
  }
  const std::string& path() const { return path_; }

  bool make(const StatementFile& file, std::string& failure) {
    static constexpr const char* kCannotCopy = "No se puede preparar la lectura del archivo OFX: no se puede escribir "
                                               "una copia temporal.";
    InputFile input;
    if (!input.open(file.path)) {
      failure = input.failure();
      return false;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "finanzas-ofx-XXXXXX").string();
    const int fd = mkstemp(pattern.data());
    if (fd >= 0) path_ = pattern;
    std::FILE* out = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (!out) {
      if (fd >= 0) ::close(fd);
      failure = kCannotCopy;
      return false;
    }
    std::string block(256 * 1024, '\0');
    bool written = true;
    int64_t got = 0;
    while (written && (got = input.read(block.data(), block.size())) > 0) {
      const std::string utf8 = cp1252::toUtf8(std::string_view(block.data(), static_cast<size_t>(got)));
      written = std::fwrite(utf8.data(), 1, utf8.size(), out) == utf8.size();
    }
    written = std::fclose(out) == 0 && written;
    if (got < 0) failure = input.failure();
    else if (!written) failure = kCannotCopy;
    return failure.empty();
  }

 private:
  std::string path_;
};

std::string amountText(double amount) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6f", amount);
  std::string written = text;
  written.erase(written.find_last_not_of('0') + 1);
  if (written.back() == '.') written.pop_back();
  return written;
}

// The hundredths of libofx's double. Amounts with two decimals land within
// about 1e-7 of a whole number of hundredths up to 9,999,999.99; a third to
// fifth decimal puts them at least 0.001 away.
AmountReading centsOf(double amount) {
  const std::string written = "«" + amountText(amount) + "»";
  if (!std::isfinite(amount)) return {0, "El importe no es un número"};
  const double hundredths = amount * 100.0;
  const double whole = std::nearbyint(hundredths);
  if (std::fabs(whole) > static_cast<double>(kMaxCents)) return {0, "El importe " + written + " supera 9.999.999,99"};
  if (std::fabs(hundredths - whole) > 5e-4) return {0, "El importe " + written + " tiene más de dos decimales"};
  return {static_cast<int64_t>(whole), {}};
}

OfxAccountType typeOf(const OfxAccountData& data) {
  if (!data.account_type_valid) return OfxAccountType::Unknown;
  switch (data.account_type) {
    case OfxAccountData::OFX_CHECKING: return OfxAccountType::Checking;
    case OfxAccountData::OFX_SAVINGS: return OfxAccountType::Savings;
    case OfxAccountData::OFX_MONEYMRKT: return OfxAccountType::MoneyMarket;
    case OfxAccountData::OFX_CREDITLINE: return OfxAccountType::CreditLine;
    case OfxAccountData::OFX_CMA: return OfxAccountType::CashManagement;
    case OfxAccountData::OFX_CREDITCARD: return OfxAccountType::CreditCard;
    case OfxAccountData::OFX_INVESTMENT: return OfxAccountType::Investment;
    case OfxAccountData::OFX_401K: return OfxAccountType::Retirement;
  }
  return OfxAccountType::Unknown;
}

// An amount as an OFX file writes it: the last point or comma is the
// decimal mark ("-45.10", "45,10"; "1,234.56" and "1.234,56" both read).
AmountReading readOfxAmount(std::string_view text) {
  const size_t mark = text.find_last_of(".,");
  return readAmount(text, mark != std::string_view::npos && text[mark] == ',' ? DecimalMark::Comma : DecimalMark::Point);
}

// Why a trade is not imported, naming what it is.
std::string tradeRefusal(InvTransactionType type) {
  static constexpr std::array<const char*, 20> kWhat = {
      "compra de renta fija",       "compra de participaciones de un fondo", "compra de opciones",
      "compra de otros valores",    "compra de acciones",                    "cierre de opciones",
      "rendimiento de un valor",    "gasto de un valor",                     "traspaso de efectivo entre subcuentas",
      "traspaso de valores entre subcuentas", "intereses de margen",         "reinversión de rendimientos",
      "devolución de capital",      "venta de renta fija",                   "venta de participaciones de un fondo",
      "venta de opciones",          "venta de otros valores",                "venta de acciones",
      "desdoblamiento de valores",  "traspaso de valores"};
  const auto index = static_cast<size_t>(type);
  const std::string what = index < kWhat.size() ? kWhat[index] : "operación con valores";
  return "Es una operación de inversión (" + what +
         "), no un movimiento de dinero de la cuenta: solo se importan los movimientos de efectivo";
}

bool isTrade(const OfxTransactionData& data) {
  return data.invtransactiontype_valid && data.invtransactiontype != OFX_INVBANKTRAN;
}

// The scanned transactions matched to libofx's, which come in the same order.
class ScanMatch {
 public:
  explicit ScanMatch(std::vector<OfxScannedTransaction> scanned) : scanned_(std::move(scanned)) {}

  // The scanned transaction that is libofx's `data` of its `account`-th
  // account aggregate: the next one when it agrees (account, trade or not,
  // FITID), else the first that does a few further on; null when none.
  const OfxScannedTransaction* match(const OfxTransactionData& data, size_t account) {
    constexpr size_t kLookahead = 16;
    const std::string_view fitId = data.fi_id_valid ? trimmed(data.fi_id) : std::string_view();
    for (size_t at = next_; at < scanned_.size() && at < next_ + kLookahead; ++at) {
      const OfxScannedTransaction& s = scanned_[at];
      if (s.account == account && s.isTrade() == isTrade(data) && fitIdAgrees(s.fitId, fitId)) {
        next_ = at + 1;
        return &s;
      }
    }
    return nullptr;
  }

 private:
  // libofx keeps at most OFX_FITID_LENGTH - 1 bytes of a FITID.
  static bool fitIdAgrees(std::string_view scanned, std::string_view libofx) {
    if (scanned == libofx) return true;
    return libofx.size() == OFX_FITID_LENGTH - 1 && scanned.substr(0, libofx.size()) == libofx;
  }

  std::vector<OfxScannedTransaction> scanned_;
  size_t next_ = 0;
};

// The balance a scanned account's LEDGERBAL states, when both its amount
// and its date read.
std::optional<StatedBalance> balanceOf(const OfxScannedAccount& account) {
  if (account.balanceAmount.empty() || account.balanceDate.empty()) return std::nullopt;
  const AmountReading amount = readOfxAmount(account.balanceAmount);
  const DateReading date = readOfxDate(account.balanceDate);
  if (!amount.ok() || !date.ok()) return std::nullopt;
  return StatedBalance{date.date, amount.cents};
}

// What the callbacks fill while libofx parses.
struct Parse {
  Parse(Encoding fileEncoding, OfxScan scanned)
      : encoding(fileEncoding), scannedAccounts(std::move(scanned.accounts)), scan(std::move(scanned.transactions)) {}

  Encoding encoding;
  std::vector<OfxAccount> accounts;
  std::vector<OfxScannedAccount> scannedAccounts;
  ScanMatch scan;
  std::shared_ptr<OfxRows> rows = std::make_shared<OfxRows>();
  size_t aggregates = 0;                      // account aggregates libofx has given
  std::optional<uint32_t> current;            // the account of the aggregate given last

  // An account aggregate (one per statement, in file order): the account
  // of its bank, number, type and currency, new or met before.
  void aggregate(const OfxAccountData& data) {
    OfxAccount seen;
    if (data.account_id_valid) seen.id = std::string(trimmed(data.account_id));
    if (data.account_number_valid) seen.number = std::string(trimmed(data.account_number));
    if (data.bank_id_valid) seen.bank = std::string(trimmed(data.bank_id));
    else if (data.broker_id_valid) seen.bank = std::string(trimmed(data.broker_id));
    if (data.account_type_valid) seen.type = typeOf(data);
    if (data.currency_valid) seen.currency = std::string(trimmed(data.currency));
    auto same = std::find_if(accounts.begin(), accounts.end(), [&](const OfxAccount& a) {
      return a.id == seen.id && a.type == seen.type && a.currency == seen.currency;
    });
    if (same == accounts.end()) same = accounts.insert(accounts.end(), std::move(seen));
    current = static_cast<uint32_t>(same - accounts.begin());
    if (aggregates < scannedAccounts.size() && scannedAccounts[aggregates].number == same->number) {
      const std::optional<StatedBalance> balance = balanceOf(scannedAccounts[aggregates]);
      std::optional<StatedBalance>& kept = same->closingBalance;
      if (balance && (!kept || !(balance->date < kept->date))) kept = balance;
    }
    ++aggregates;
  }

  void addText(OfxRows::Row& row, OfxRows::Text which, std::string_view text) {
    rows->texts.append(text);
    row.lengths[which] = static_cast<uint32_t>(text.size());
  }

  // The date as written, or why it cannot be read.
  static std::string dateOf(const OfxScannedTransaction* s, OfxRows::Row& row) {
    if (!s) return "No se ha podido leer en el archivo la fecha de esta transacción tal como está escrita";
    const std::string& written = s->posted.empty() ? s->initiated : s->posted;
    if (written.empty()) return "La transacción no tiene fecha (DTPOSTED)";
    const DateReading date = readOfxDate(written);
    row.date = date.date;
    if (!s->available.empty()) row.valueDate = readOfxDate(s->available).date;
    return date.refusal;
  }

  // The amount as written (as libofx's double when the scan has no match), or why it cannot be read.
  static std::string amountOf(const OfxScannedTransaction* s, const OfxTransactionData& data, OfxRows::Row& row) {
    AmountReading amount;
    if (s && !s->amount.empty()) amount = readOfxAmount(s->amount);
    else if (!s && data.amount_valid) amount = centsOf(data.amount);
    else return "La transacción no tiene importe (TRNAMT)";
    row.cents = amount.cents;
    return amount.refusal;
  }

  PaymentKind kindOf(const OfxTransactionData& data, const OfxAccount& account, bool cheque) const {
    if (cheque || (data.transactiontype_valid && data.transactiontype == OFX_CHECK)) return PaymentKind::Check;
    if (data.transactiontype_valid && (data.transactiontype == OFX_ATM || data.transactiontype == OFX_CASH))
      return PaymentKind::Cash;
    if (account.type == OfxAccountType::CreditCard) return PaymentKind::Card;
    return PaymentKind::Unstated;
  }

  void add(const OfxTransactionData& data) {
    if (!current) {  // libofx gives no transaction before its account; kept in one of its own if it did
      OfxAccount unknown;
      if (data.account_id_valid) unknown.id = std::string(trimmed(data.account_id));
      accounts.push_back(std::move(unknown));
      current = static_cast<uint32_t>(accounts.size() - 1);
    }
    OfxAccount& account = accounts[*current];
    ++account.count;
    const OfxScannedTransaction* scanned = scan.match(data, aggregates == 0 ? OfxScannedTransaction::kNoAccount : aggregates - 1);

    OfxRows::Row row;
    row.text = rows->texts.size();
    row.account = *current;
    std::string refusal = isTrade(data) ? tradeRefusal(data.invtransactiontype) : std::string();
    const std::string dateRefusal = dateOf(scanned, row);
    const std::string amountRefusal = amountOf(scanned, data, row);
    if (refusal.empty()) refusal = !dateRefusal.empty() ? dateRefusal : amountRefusal;

    const std::string name = data.name_valid ? textOf(data.name, encoding) : std::string();
    const std::string memo = data.memo_valid ? textOf(data.memo, encoding) : std::string();
    std::string reference;
    const bool cheque = data.check_number_valid && !trimmed(data.check_number).empty();
    if (cheque) reference = textOf(data.check_number, encoding);
    else if (data.reference_number_valid) reference = textOf(data.reference_number, encoding);
    row.kind = kindOf(data, account, cheque);

    addText(row, OfxRows::Concept, memo.empty() ? name : memo);
    addText(row, OfxRows::Payee, name);
    addText(row, OfxRows::Reference, reference);
    addText(row, OfxRows::BankId, data.fi_id_valid ? textOf(data.fi_id, encoding) : std::string());
    addText(row, OfxRows::Counterparty, scanned ? toUtf8(scanned->counterpartyAccount, encoding) : std::string());
    addText(row, OfxRows::Refusal, refusal);
    rows->rows.push_back(row);
  }
};

int onAccount(const struct OfxAccountData data, void* parse) {
  static_cast<Parse*>(parse)->aggregate(data);
  return 0;
}

int onTransaction(const struct OfxTransactionData data, void* parse) {
  static_cast<Parse*>(parse)->add(data);
  return 0;
}

class OfxReader final : public TransactionReader {
 public:
  OfxReader(std::shared_ptr<const OfxRows> rows, uint32_t account, int64_t fileSize,
            std::optional<StatedBalance> closing)
      : rows_(std::move(rows)), account_(account), fileSize_(fileSize), closing_(closing) {}

  bool next(Transaction& out) override {
    const auto& rows = rows_->rows;
    while (position_ < rows.size() && rows[position_].account != account_) ++position_;
    if (position_ == rows.size()) return false;
    const OfxRows::Row& row = rows[position_++];
    size_t at = row.text;
    auto text = [&](OfxRows::Text which) {
      std::string_view t(rows_->texts.data() + at, row.lengths[which]);
      at += row.lengths[which];
      return std::string(t);
    };
    out.clear();
    out.ordinal = static_cast<int64_t>(position_);
    out.date = row.date;
    out.cents = row.cents;
    out.conceptText = text(OfxRows::Concept);
    out.payee = text(OfxRows::Payee);
    out.reference = text(OfxRows::Reference);
    out.bankId = text(OfxRows::BankId);
    out.counterpartyAccount = text(OfxRows::Counterparty);
    out.refusal = text(OfxRows::Refusal);
    out.valueDate = row.valueDate;
    out.kind = row.kind;
    return true;
  }

  const std::string& failure() const override { return failure_; }
  // The share of the file's rows passed, as a share of its bytes.
  int64_t bytesRead() const override {
    const size_t count = rows_->rows.size();
    return count == 0 ? fileSize_ : fileSize_ * static_cast<int64_t>(position_) / static_cast<int64_t>(count);
  }
  int64_t totalBytes() const override { return fileSize_; }
  std::optional<StatedBalance> closingBalance() const override { return closing_; }

 private:
  std::shared_ptr<const OfxRows> rows_;
  uint32_t account_;
  int64_t fileSize_;
  std::optional<StatedBalance> closing_;
  size_t position_ = 0;
  std::string failure_;
};

}  // namespace

const char* accountTypeName(OfxAccountType type) {
  switch (type) {
    case OfxAccountType::Checking: return "Cuenta corriente";
    case OfxAccountType::Savings: return "Cuenta de ahorro";
    case OfxAccountType::MoneyMarket: return "Cuenta del mercado monetario";
    case OfxAccountType::CreditLine: return "Línea de crédito";
    case OfxAccountType::CashManagement: return "Cuenta de gestión de efectivo";
    case OfxAccountType::CreditCard: return "Tarjeta de crédito";
    case OfxAccountType::Investment: return "Cuenta de inversión";
    case OfxAccountType::Retirement: return "Plan de jubilación";
    case OfxAccountType::Unknown: return "Cuenta";
  }
  return "Cuenta";
}

OfxStatement::OfxStatement(const StatementFile& file) : rows_(std::make_shared<OfxRows>()), size_(file.size) {
  if (!endsWithClosingTag(file.path, failure_)) return;
  Utf8Copy copy;
  if (file.encoding != Encoding::Utf8 && headerSaysUtf8(file) && !copy.make(file, failure_)) return;
  const std::string& parsed = copy.path().empty() ? file.path : copy.path();
  OfxScan scanned = scanOfx(file);
  if (!scanned.failure.empty()) {
    failure_ = scanned.failure;
    return;
  }
  Parse parse(file.encoding, std::move(scanned));
  {
    std::lock_guard<std::mutex> hold(libofxLock());
    silenceLibofx();
    LibofxContextPtr context = libofx_get_new_context();
    ofx_set_account_cb(context, onAccount, &parse);
    ofx_set_transaction_cb(context, onTransaction, &parse);
    // Its result says only whether the SGML parser complained of anything;
    // a complete file with a stray element is still read.
    (void)libofx_proc_file(context, parsed.c_str(), OFX);
    libofx_free_context(context);
  }
  if (parse.accounts.empty()) {
    failure_ = "El archivo OFX no tiene ningún extracto de cuenta que se pueda leer.";
    return;
  }
  parse.rows->texts.shrink_to_fit();
  parse.rows->rows.shrink_to_fit();
  accounts_ = std::move(parse.accounts);
  rows_ = std::move(parse.rows);
}

std::unique_ptr<TransactionReader> OfxStatement::reader(size_t account) const {
  const std::optional<StatedBalance> closing = account < accounts_.size() ? accounts_[account].closingBalance : std::nullopt;
  return std::make_unique<OfxReader>(rows_, static_cast<uint32_t>(account), size_, closing);
}

std::string OfxStatement::accountLabel(size_t account) const {
  if (account >= accounts_.size()) return {};
  const OfxAccount& a = accounts_[account];
  auto alike = [&](const OfxAccount& b) { return b.number == a.number && b.type == a.type && b.currency == a.currency; };
  std::string typeName = accountTypeName(a.type);
  if (!typeName.empty()) typeName[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(typeName[0])));
  std::string label = (a.number.empty() ? std::string("(sin número)") : a.number) + ", " + typeName;
  if (!a.currency.empty()) label += ", " + a.currency;
  label += ", " + std::to_string(a.count) + (a.count == 1 ? " movimiento" : " movimientos");
  const auto twins = std::count_if(accounts_.begin(), accounts_.end(), alike);
  if (twins < 2) return label;
  const auto sameBank = std::count_if(accounts_.begin(), accounts_.end(),
                                      [&](const OfxAccount& b) { return alike(b) && b.bank == a.bank; });
  if (sameBank < 2 && !a.bank.empty()) return label + ", banco " + a.bank;
  const auto place = std::count_if(accounts_.begin(), accounts_.begin() + static_cast<ptrdiff_t>(account), alike) + 1;
  return label + ", la " + std::to_string(place) + ".ª del archivo";
}

}  // namespace fin::statements
