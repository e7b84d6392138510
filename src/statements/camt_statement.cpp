// SPDX-License-Identifier: GPL-3.0-or-later
#include "statements/camt_statement.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "statements/input_file.h"
#include "statements/text_encoding.h"
#include "statements/value_parsers.h"
#include "statements/xml_pull.h"

namespace fin::statements {
namespace {

using namespace std::string_view_literals;

constexpr std::string_view kNamespacePrefix = "urn:iso:std:iso:20022:tech:xsd:camt.053.";
constexpr std::array<std::string_view, 3> kVersions = {"001.02", "001.04", "001.08"};

std::string quoted(std::string_view text) { return "«" + std::string(text) + "»"; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The date part of an xs:date or xs:dateTime as written ("2026-01-05",
// "2026-01-05T23:30:00+01:00"); nullopt when it is no day.
std::optional<Date> isoDate(std::string_view text) {
  text = trimmed(text);
  if (text.size() < 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  for (size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u}) {
    if (!isDigit(text[i])) return std::nullopt;
  }
  if (text.size() > 10 && text[10] != 'T' && text[10] != 'Z' && text[10] != '+' && text[10] != '-') return std::nullopt;
  auto n = [&](size_t from, size_t length) {
    int value = 0;
    for (size_t i = from; i < from + length; ++i) value = value * 10 + (text[i] - '0');
    return value;
  };
  return Date::fromYmd(n(0, 4), n(5, 2), n(8, 2));
}

struct AmountText {
  int64_t cents = 0;
  std::string refusal;
};

// An amount as the schema writes it: digits, a point and decimals, no sign,
// no grouping. Exact in hundredths or refused.
AmountText readXmlAmount(std::string_view written) {
  const std::string_view text = trimmed(written);
  if (text.empty()) return {0, "Falta el importe"};
  const size_t point = text.find('.');
  const std::string_view units = text.substr(0, point);
  const std::string_view decimals = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  const bool digitsOnly = !units.empty() && std::all_of(units.begin(), units.end(), isDigit) &&
                          std::all_of(decimals.begin(), decimals.end(), isDigit) &&
                          (point == std::string_view::npos || !decimals.empty());
  if (!digitsOnly) return {0, "El importe " + quoted(text) + " no es un número"};
  if (decimals.size() > 2 && decimals.find_first_not_of('0', 2) != std::string_view::npos)
    return {0, "El importe " + quoted(text) + " tiene más de dos decimales"};
  if (units.size() > 15) return {0, "El importe " + quoted(text) + " es demasiado grande"};
  int64_t cents = 0;
  for (char c : units) cents = cents * 10 + (c - '0');
  for (size_t i = 0; i < 2; ++i) cents = cents * 10 + (i < decimals.size() ? decimals[i] - '0' : 0);
  return {cents, {}};
}

std::string spanishAmount(int64_t cents) {
  const bool negative = cents < 0;
  uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(cents) : static_cast<uint64_t>(cents);
  std::string units = std::to_string(magnitude / 100);
  for (int at = static_cast<int>(units.size()) - 3; at > 0; at -= 3) units.insert(static_cast<size_t>(at), ".");
  magnitude %= 100;
  return (negative ? "-" : "") + units + "," + static_cast<char>('0' + magnitude / 10) + static_cast<char>('0' + magnitude % 10);
}

class FileBytes final : public ByteSource {
 public:
  explicit FileBytes(const StatementFile& file) {
    if (!file_.open(file.path) || !file_.seek(file.textStart)) failed_ = true;
  }
  int64_t read(char* into, size_t capacity) override { return failed_ ? -1 : file_.read(into, capacity); }
  std::string failure() const override { return file_.failure(); }
  int64_t size() const { return file_.size(); }

 private:
  InputFile file_;
  bool failed_ = false;
};

}  // namespace

bool looksLikeCamt053(std::string_view head) {
  if (head.starts_with("\xEF\xBB\xBF")) head.remove_prefix(3);
  const size_t first = head.find_first_not_of(" \t\r\n");
  const size_t root = head.find("Document");
  if (first == std::string_view::npos || head[first] != '<' || root == std::string_view::npos) return false;
  const size_t end = head.find('>', root);
  return end != std::string_view::npos && head.substr(root, end - root).find(kNamespacePrefix) != std::string_view::npos;
}

// The events of a camt.053 file turned into items: a statement's account,
// each transaction, a statement's end. The survey and the reader share it.
class CamtScanner {
 public:
  enum class Item : uint8_t { Account, Transaction, StatementEnd, End, Failed };

  explicit CamtScanner(const StatementFile& file) : bytes_(file), xml_(bytes_, "El archivo XML") {}

  Item next();

  size_t accountIndex() const { return account_; }
  const CamtAccount& account() const { return accounts_[account_]; }
  Transaction& transaction() { return ready_[readyPosition_ - 1]; }
  // The statement just ended: its balances.
  const std::optional<StatedBalance>& statementOpening() const { return opening_; }
  const std::optional<StatedBalance>& statementClosing() const { return closing_; }
  const std::string& version() const { return version_; }
  const std::string& failure() const { return failure_; }
  const std::vector<std::string>& warnings() const { return warnings_; }
  const std::vector<int64_t>& warningAccounts() const { return warningAccounts_; }
  const std::vector<CamtAccount>& accounts() const { return accounts_; }
  int64_t bytesRead() const { return xml_.bytesRead(); }
  int64_t totalBytes() const { return bytes_.size(); }

 private:
  struct Detail {
    std::string amount, amountCurrency, txAmount, txAmountCurrency, sign;
    std::string creditor, debtor, creditorAccount, debtorAccount;
    std::string remittance, additional, endToEnd;
    void clear() {
      for (std::string* s : {&amount, &amountCurrency, &txAmount, &txAmountCurrency, &sign, &creditor, &debtor,
                             &creditorAccount, &debtorAccount, &remittance, &additional, &endToEnd})
        s->clear();
    }
  };
  struct Balance {
    std::string type, amount, sign, date;
  };

  // True when the path ends with `tail` (the current element last).
  bool at(std::initializer_list<std::string_view> tail) const {
    if (tail.size() > path_.size()) return false;
    return std::equal(tail.begin(), tail.end(), path_.end() - static_cast<std::ptrdiff_t>(tail.size()));
  }
  static bool oneOf(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
  }

  Item fail(std::string why) {
    failure_ = std::move(why);
    failed_ = true;
    return Item::Failed;
  }
  void warn(std::string text, bool aboutAccount) {
    warnings_.push_back(aboutAccount ? "Cuenta " + accounts_[account_].id + ": " + text : std::move(text));
    warningAccounts_.push_back(aboutAccount ? static_cast<int64_t>(account_) : -1);
  }

  std::optional<Item> start(const XmlEvent& e);
  std::optional<Item> end(const XmlEvent& e);
  void onStatementText(const XmlEvent& e);
  void onEntryText(const XmlEvent& e);
  void onDetailText(const XmlEvent& e);
  std::optional<Item> enterAccount(int64_t line);
  void endBalance();
  void endEntry();
  void fillTransaction(Transaction& t, const Detail* detail, size_t index, size_t details);
  Item endStatement();

  FileBytes bytes_;
  XmlPull xml_;
  std::vector<std::string> path_;
  size_t depth_ = 0;
  size_t entryDepth_ = 0, detailDepth_ = 0, statementDepth_ = 0;  // where the open Ntry, TxDtls, Stmt are; 0 when none
  bool rootSeen_ = false;
  bool failed_ = false;
  std::string version_;

  // The statement being read.
  std::string accountId_, accountCurrency_, accountName_;
  bool accountKnown_ = false;
  bool statementEndPending_ = false;  // a statement without entries ended: its account was given first
  int64_t statementLine_ = 0;
  Balance balance_;
  std::string firstBalanceCurrency_;
  std::optional<StatedBalance> opening_, closing_;
  int64_t bookedSum_ = 0, unreadBooked_ = 0;
  std::string pendingCurrency_;  // the Ccy of the Amt being read

  // The entry being read.
  int64_t entryLine_ = 0;
  std::string amount_, amountCurrency_, sign_, status_, bookingDate_, valueDate_, reference_, additionalInfo_;
  std::vector<Detail> details_;
  size_t detailCount_ = 0;

  std::vector<CamtAccount> accounts_;
  size_t account_ = 0;
  std::vector<Transaction> ready_;
  size_t readyCount_ = 0, readyPosition_ = 0;
  int64_t ordinal_ = 0;

  std::string failure_;
  std::vector<std::string> warnings_;
  std::vector<int64_t> warningAccounts_;
};

CamtScanner::Item CamtScanner::next() {
  if (failed_) return Item::Failed;
  if (statementEndPending_) {
    statementEndPending_ = false;
    return endStatement();
  }
  if (readyPosition_ < readyCount_) {
    ++readyPosition_;
    return Item::Transaction;
  }
  XmlEvent e;
  while (xml_.next(e)) {
    const std::optional<Item> item = e.kind == XmlEvent::Kind::Start ? start(e) : end(e);
    if (item) return *item;
  }
  if (!xml_.failure().empty()) return fail(xml_.failure());
  if (!rootSeen_) return fail("El archivo XML no tiene ningún elemento.");
  return Item::End;
}

std::optional<CamtScanner::Item> CamtScanner::start(const XmlEvent& e) {
  if (!rootSeen_) {
    rootSeen_ = true;
    if (e.name != "Document" || e.ns.substr(0, kNamespacePrefix.size()) != kNamespacePrefix)
      return fail("El archivo XML no es un extracto camt.053: su documento es " + quoted(e.name) +
                  (e.ns.empty() ? std::string(" sin espacio de nombres") : " de " + quoted(e.ns)) + ".");
    version_ = std::string(e.ns.substr(kNamespacePrefix.size()));
    if (std::find(kVersions.begin(), kVersions.end(), version_) == kVersions.end())
      return fail("El extracto camt.053 es de la versión " + quoted(version_) +
                  ", que no se lee; se leen las versiones 001.02, 001.04 y 001.08.");
  }
  if (path_.size() <= depth_) path_.emplace_back();
  path_[depth_++].assign(e.name);
  path_.resize(depth_);
  if (e.name == "Amt") pendingCurrency_ = std::string(e.attribute("Ccy").value_or(""));
  if (e.name == "Stmt" && at({"BkToCstmrStmt", "Stmt"})) {
    statementDepth_ = depth_;
    statementLine_ = e.line;
    accountId_.clear();
    accountCurrency_.clear();
    accountName_.clear();
    firstBalanceCurrency_.clear();
    accountKnown_ = false;
    opening_.reset();
    closing_.reset();
    bookedSum_ = unreadBooked_ = 0;
  } else if (e.name == "Bal" && at({"Stmt", "Bal"})) {
    balance_ = Balance{};
  } else if (e.name == "Ntry" && at({"Stmt", "Ntry"})) {
    entryDepth_ = depth_;
    entryLine_ = e.line;
    for (std::string* s : {&amount_, &amountCurrency_, &sign_, &status_, &bookingDate_, &valueDate_, &reference_, &additionalInfo_})
      s->clear();
    detailCount_ = 0;
    if (!accountKnown_) return enterAccount(e.line);
  } else if (e.name == "TxDtls" && entryDepth_ > 0 && at({"Ntry", "NtryDtls", "TxDtls"})) {
    detailDepth_ = depth_;
    if (details_.size() == detailCount_) details_.emplace_back();
    details_[detailCount_++].clear();
  }
  return std::nullopt;
}

std::optional<CamtScanner::Item> CamtScanner::end(const XmlEvent& e) {
  std::optional<Item> item;
  if (entryDepth_ > 0) {
    if (detailDepth_ > 0) onDetailText(e);
    else onEntryText(e);
    if (depth_ == detailDepth_) detailDepth_ = 0;
    if (depth_ == entryDepth_) {
      entryDepth_ = 0;
      endEntry();
      if (readyCount_ > 0) {
        readyPosition_ = 1;
        item = Item::Transaction;
      }
    }
  } else if (statementDepth_ > 0) {
    onStatementText(e);
    if (at({"Stmt", "Bal"})) endBalance();
    if (depth_ == statementDepth_) {
      statementDepth_ = 0;
      if (accountKnown_) {
        item = endStatement();
      } else {
        item = enterAccount(statementLine_);
        statementEndPending_ = item == Item::Account;
      }
    }
  }
  --depth_;
  path_.resize(depth_);
  return item;
}

void CamtScanner::onStatementText(const XmlEvent& e) {
  if (!oneOf(e.name, {"IBAN", "Id", "Ccy", "Nm", "Cd", "Amt", "CdtDbtInd", "Dt", "DtTm"})) return;
  if (at({"Stmt", "Acct", "Id", "IBAN"}) || at({"Stmt", "Acct", "Id", "Othr", "Id"})) accountId_ = trimmed(e.text);
  else if (at({"Stmt", "Acct", "Ccy"})) accountCurrency_ = trimmed(e.text);
  else if (at({"Stmt", "Acct", "Nm"})) accountName_ = trimmed(e.text);
  else if (at({"Bal", "Tp", "CdOrPrtry", "Cd"})) balance_.type = trimmed(e.text);
  else if (at({"Stmt", "Bal", "Amt"})) {
    balance_.amount = trimmed(e.text);
    if (firstBalanceCurrency_.empty()) firstBalanceCurrency_ = pendingCurrency_;
  } else if (at({"Stmt", "Bal", "CdtDbtInd"})) balance_.sign = trimmed(e.text);
  else if (at({"Bal", "Dt", "Dt"}) || at({"Bal", "Dt", "DtTm"})) balance_.date = trimmed(e.text);
}

void CamtScanner::onEntryText(const XmlEvent& e) {
  if (!oneOf(e.name, {"Amt", "CdtDbtInd", "Sts", "Cd", "Dt", "DtTm", "AcctSvcrRef", "AddtlNtryInf"})) return;
  const std::string_view text = trimmed(e.text);
  if (at({"Stmt", "Ntry", "Amt"})) {
    amount_ = text;
    amountCurrency_ = pendingCurrency_;
  } else if (at({"Stmt", "Ntry", "CdtDbtInd"})) sign_ = text;
  else if (at({"Stmt", "Ntry", "Sts"}) || at({"Ntry", "Sts", "Cd"})) {
    if (!text.empty()) status_ = text;
  } else if (at({"Ntry", "BookgDt", "Dt"}) || at({"Ntry", "BookgDt", "DtTm"})) bookingDate_ = text;
  else if (at({"Ntry", "ValDt", "Dt"}) || at({"Ntry", "ValDt", "DtTm"})) valueDate_ = text;
  else if (at({"Stmt", "Ntry", "AcctSvcrRef"})) reference_ = text;
  else if (at({"Stmt", "Ntry", "AddtlNtryInf"})) additionalInfo_ = text;
}

void CamtScanner::onDetailText(const XmlEvent& e) {
  if (detailCount_ == 0 || !oneOf(e.name, {"Amt", "CdtDbtInd", "Nm", "IBAN", "Id", "Ustrd", "AddtlTxInf", "EndToEndId"})) return;
  Detail& d = details_[detailCount_ - 1];
  const std::string_view text = trimmed(e.text);
  auto party = [&](std::string_view role) {
    return at({"RltdPties", role, "Nm"}) || at({"RltdPties", role, "Pty", "Nm"});
  };
  auto account = [&](std::string_view role) {
    return at({"RltdPties", role, "Id", "IBAN"}) || at({"RltdPties", role, "Id", "Othr", "Id"});
  };
  if (at({"NtryDtls", "TxDtls", "Amt"})) {
    d.amount = text;
    d.amountCurrency = pendingCurrency_;
  } else if (at({"TxDtls", "AmtDtls", "TxAmt", "Amt"})) {
    d.txAmount = text;
    d.txAmountCurrency = pendingCurrency_;
  } else if (at({"NtryDtls", "TxDtls", "CdtDbtInd"})) d.sign = text;
  else if (party("Cdtr")) d.creditor = text;
  else if (party("Dbtr")) d.debtor = text;
  else if (account("CdtrAcct")) d.creditorAccount = text;
  else if (account("DbtrAcct")) d.debtorAccount = text;
  else if (at({"TxDtls", "RmtInf", "Ustrd"})) {
    if (!text.empty() && !d.remittance.empty()) d.remittance += ' ';
    d.remittance += text;
  } else if (at({"NtryDtls", "TxDtls", "AddtlTxInf"})) d.additional = text;
  else if (at({"TxDtls", "Refs", "EndToEndId"})) d.endToEnd = text == "NOTPROVIDED" ? std::string_view() : text;
}

// The statement's account, once its Acct (and balances) are known: the
// file's accounts are its distinct identities and currencies.
std::optional<CamtScanner::Item> CamtScanner::enterAccount(int64_t line) {
  accountKnown_ = true;
  if (accountId_.empty())
    return fail("El extracto de la línea " + std::to_string(line) + " no dice su cuenta (Acct/Id).");
  if (accountCurrency_.empty()) accountCurrency_ = firstBalanceCurrency_;
  const auto same = [&](const CamtAccount& a) { return a.id == accountId_ && a.currency == accountCurrency_; };
  const auto found = std::find_if(accounts_.begin(), accounts_.end(), same);
  account_ = static_cast<size_t>(found - accounts_.begin());
  if (found == accounts_.end())
    accounts_.push_back(CamtAccount{.id = accountId_, .currency = accountCurrency_, .name = accountName_, .count = 0,
                                    .statements = 0, .opening = std::nullopt, .closing = std::nullopt});
  ++accounts_[account_].statements;
  return Item::Account;
}

void CamtScanner::endBalance() {
  if (balance_.type != "OPBD" && balance_.type != "CLBD") return;
  const AmountText amount = readXmlAmount(balance_.amount);
  const std::optional<Date> date = isoDate(balance_.date);
  if (!amount.refusal.empty() || !date || (balance_.sign != "CRDT" && balance_.sign != "DBIT")) {
    warnings_.push_back("El saldo " + balance_.type + " del extracto de la línea " + std::to_string(statementLine_) +
                        " no se lee: " + quoted(balance_.amount) + " " + quoted(balance_.sign) + " " +
                        quoted(balance_.date) + ".");
    warningAccounts_.push_back(-1);
    return;
  }
  const StatedBalance stated{.date = *date, .cents = balance_.sign == "DBIT" ? -amount.cents : amount.cents};
  if (balance_.type == "OPBD" && !opening_) opening_ = stated;
  if (balance_.type == "CLBD") closing_ = stated;
}

void CamtScanner::fillTransaction(Transaction& t, const Detail* d, size_t index, size_t details) {
  t.clear();
  t.ordinal = ++ordinal_;
  t.line = entryLine_;
  auto refuse = [&](std::string why) {
    if (t.refusal.empty()) t.refusal = std::move(why);
  };
  if (status_ != "BOOK") {
    refuse(status_ == "PDNG"   ? "El apunte está pendiente (PDNG): aún no está contabilizado"
           : status_.empty()   ? std::string("El apunte no dice su estado (Sts)")
                               : "El apunte no está contabilizado: su estado es " + quoted(status_));
  }
  const bool batch = details > 1;
  std::string_view amount = amount_, currency = amountCurrency_, sign = sign_;
  if (batch) {
    amount = !d->amount.empty() ? d->amount : d->txAmount;
    currency = !d->amount.empty() ? d->amountCurrency : d->txAmountCurrency;
    if (!d->sign.empty()) sign = d->sign;
    if (amount.empty()) refuse("El detalle " + std::to_string(index + 1) + " del lote no tiene importe");
  }
  const AmountText read = readXmlAmount(amount);
  if (!amount.empty() || !batch) {
    if (!read.refusal.empty()) refuse(read.refusal);
    else if (read.cents > kMaxCents) refuse("El importe " + quoted(amount) + " supera 9.999.999,99");
  }
  if (sign != "CRDT" && sign != "DBIT") refuse("El indicador de cargo o abono " + quoted(sign) + " no es CRDT ni DBIT");
  t.cents = sign == "DBIT" ? -read.cents : read.cents;
  if (!currency.empty() && !accountCurrency_.empty() && currency != accountCurrency_)
    refuse("El importe está en " + std::string(currency) + " y la cuenta en " + accountCurrency_);
  if (const std::optional<Date> date = isoDate(bookingDate_)) t.date = *date;
  else refuse(bookingDate_.empty() ? std::string("Falta la fecha de contabilización (BookgDt)")
                                   : "La fecha " + quoted(bookingDate_) + " no existe");
  if (!valueDate_.empty()) {
    if (const std::optional<Date> value = isoDate(valueDate_)) t.valueDate = *value;
    else refuse("La fecha valor " + quoted(valueDate_) + " no existe");
  }
  t.bankId = batch && !reference_.empty() ? reference_ + "/" + std::to_string(index + 1) : reference_;
  if (d) {
    const bool moneyOut = sign == "DBIT";
    t.payee = moneyOut ? d->creditor : d->debtor;
    t.counterpartyAccount = moneyOut ? d->creditorAccount : d->debtorAccount;
    t.conceptText = !d->remittance.empty() ? d->remittance : d->additional;
    t.reference = d->endToEnd;
  }
  if (t.conceptText.empty()) t.conceptText = additionalInfo_;
}

void CamtScanner::endEntry() {
  const size_t transactions = std::max<size_t>(detailCount_, 1);
  if (ready_.size() < transactions) ready_.resize(transactions);
  for (size_t i = 0; i < transactions; ++i)
    fillTransaction(ready_[i], detailCount_ > 0 ? &details_[i] : nullptr, i, detailCount_);
  readyCount_ = transactions;
  accounts_[account_].count += static_cast<int64_t>(transactions);

  if (status_ != "BOOK") return;
  const AmountText entry = readXmlAmount(amount_);
  if (!entry.refusal.empty() || (sign_ != "CRDT" && sign_ != "DBIT")) {
    ++unreadBooked_;
    return;
  }
  const int64_t signedEntry = sign_ == "DBIT" ? -entry.cents : entry.cents;
  bookedSum_ += signedEntry;
  if (detailCount_ < 2) return;
  int64_t details = 0;
  for (size_t i = 0; i < detailCount_; ++i) {
    if (ready_[i].refusal.empty() || ready_[i].cents != 0) details += ready_[i].cents;
  }
  if (details != signedEntry)
    warn("el lote de la línea " + std::to_string(entryLine_) + " suma " + spanishAmount(details) + " en sus detalles y " +
             spanishAmount(signedEntry) + " en el apunte.",
         true);
}

CamtScanner::Item CamtScanner::endStatement() {
  const std::string where = " (extracto de la línea " + std::to_string(statementLine_) + ")";
  if (unreadBooked_ > 0) {
    warn("no se puede comprobar el saldo final" + where + ": " + std::to_string(unreadBooked_) +
             " apuntes tienen un importe que no se lee.",
         true);
  } else if (opening_ && closing_ && opening_->cents + bookedSum_ != closing_->cents) {
    warn("el saldo final " + spanishAmount(closing_->cents) + where + " no es el saldo inicial " +
             spanishAmount(opening_->cents) + " más los apuntes (" + spanishAmount(bookedSum_) + "), que dan " +
             spanishAmount(opening_->cents + bookedSum_) + ": faltan o sobran apuntes.",
         true);
  }
  CamtAccount& a = accounts_[account_];
  if (!a.opening) a.opening = opening_;
  if (closing_) a.closing = closing_;
  return Item::StatementEnd;
}

// ---- Survey ----

CamtSurvey::CamtSurvey(const StatementFile& file) : scanner_(std::make_unique<CamtScanner>(file)) {}
CamtSurvey::~CamtSurvey() = default;

bool CamtSurvey::advance(int64_t bytes) {
  if (done_) return false;
  const int64_t until = scanner_->bytesRead() + bytes;
  while (scanner_->bytesRead() < until || bytes <= 0) {
    switch (scanner_->next()) {
      case CamtScanner::Item::Account:
      case CamtScanner::Item::Transaction:
      case CamtScanner::Item::StatementEnd: break;
      case CamtScanner::Item::Failed: failure_ = scanner_->failure(); [[fallthrough]];
      case CamtScanner::Item::End:
        accounts_ = scanner_->accounts();
        if (failure_.empty() && accounts_.empty()) failure_ = "El extracto camt.053 no tiene ninguna cuenta (Stmt).";
        done_ = true;
        return false;
    }
  }
  return true;
}

void CamtSurvey::finish() {
  while (advance(1 << 20)) {
  }
}

int64_t CamtSurvey::bytesRead() const { return done_ ? scanner_->totalBytes() : scanner_->bytesRead(); }
int64_t CamtSurvey::totalBytes() const { return scanner_->totalBytes(); }
const std::string& CamtSurvey::version() const { return scanner_->version(); }
const std::vector<std::string>& CamtSurvey::warnings() const { return scanner_->warnings(); }

// ---- Reader ----

CamtReader::CamtReader(const StatementFile& file, size_t account)
    : scanner_(std::make_unique<CamtScanner>(file)), account_(account) {}
CamtReader::~CamtReader() = default;

bool CamtReader::next(Transaction& out) {
  while (!finished_) {
    const CamtScanner::Item item = scanner_->next();
    const bool mine = scanner_->accountIndex() == account_;
    switch (item) {
      case CamtScanner::Item::Account: break;
      case CamtScanner::Item::Transaction:
        if (!mine) break;
        std::swap(out, scanner_->transaction());
        return true;
      case CamtScanner::Item::StatementEnd:
        if (!mine) break;
        if (!opening_) opening_ = scanner_->statementOpening();
        if (scanner_->statementClosing()) closing_ = scanner_->statementClosing();
        break;
      case CamtScanner::Item::Failed:
        failure_ = scanner_->failure();
        finished_ = true;
        break;
      case CamtScanner::Item::End:
        if (account_ >= scanner_->accounts().size())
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

int64_t CamtReader::bytesRead() const { return finished_ ? scanner_->totalBytes() : scanner_->bytesRead(); }
int64_t CamtReader::totalBytes() const { return scanner_->totalBytes(); }

std::optional<StatedBalance> CamtReader::closingBalance() const {
  if (!finished_ || !failure_.empty()) return std::nullopt;
  return closing_;
}

std::unique_ptr<CamtReader> openCamtReader(const StatementFile& file, size_t account) {
  return std::make_unique<CamtReader>(file, account);
}

}  // namespace fin::statements
