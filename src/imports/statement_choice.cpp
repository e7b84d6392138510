// SPDX-License-Identifier: GPL-3.0-or-later
#include "imports/statement_choice.h"

#include "data/codecs/cp1252.h"
#include "data/rules/account_naming.h"

namespace fin::imports {

std::unique_ptr<statements::TransactionReader> openTransactions(const StatementChoice& choice) {
  switch (choice.file.format) {
    case statements::Format::Ofx: return choice.ofx->reader(choice.ofxAccount);
    case statements::Format::Qif: return statements::openQifReader(choice.file, choice.qif);
    case statements::Format::Csv: return statements::openCsvReader(choice.file, choice.csv);
  }
  return nullptr;
}

namespace {

std::string digitsAndLetters(const std::string& number) {
  std::string out;
  for (char c : number)
    if (c != ' ' && c != '-' && c != '.' && c != '/') out.push_back(c);
  return out;
}

}  // namespace

std::optional<size_t> registerAccountNamed(const std::string& ofxNumber, const std::vector<std::string>& accounts) {
  const std::string wanted = digitsAndLetters(ofxNumber);
  if (wanted.empty()) return std::nullopt;
  std::optional<size_t> partial;
  int partials = 0;
  for (size_t i = 0; i < accounts.size(); ++i) {
    const std::string number = digitsAndLetters(accounts[i]);
    if (number.empty()) continue;
    if (number == wanted) return i;
    if (wanted.ends_with(number) || number.ends_with(wanted)) {
      partial = i;
      ++partials;
    }
  }
  return partials == 1 ? partial : std::nullopt;
}

namespace {

// An OFX file: parsed, and the account to read chosen when it holds several.
bool settleOfx(StatementChoice& choice, ImportQuestions& questions) {
  auto ofx = std::make_shared<statements::OfxStatement>(choice.file);
  if (!ofx->failure().empty()) {
    questions.refuse(ofx->failure());
    return false;
  }
  if (ofx->accounts().size() > 1) {
    std::vector<FileAccount> accounts;
    for (size_t i = 0; i < ofx->accounts().size(); ++i)
      accounts.push_back({.label = ofx->accountLabel(i), .id = ofx->accounts()[i].number});
    const std::optional<size_t> picked = questions.fileAccount(accounts);
    if (!picked) return false;
    choice.ofxAccount = *picked;
  }
  choice.ofx = std::move(ofx);
  return true;
}

// A QIF file: surveyed whole; its account chosen when it holds several, the
// order of its dates asked when they cannot tell.
bool settleQif(StatementChoice& choice, ImportQuestions& questions) {
  statements::QifSurvey survey(choice.file);
  SurveyJob<statements::QifSurvey> job(survey);
  if (!questions.survey(job)) return false;
  if (!survey.failure().empty()) {
    questions.refuse(survey.failure());
    return false;
  }
  if (survey.accounts().size() > 1) {
    std::vector<FileAccount> accounts;
    for (const statements::QifAccount& a : survey.accounts())
      accounts.push_back({.label = (a.name.empty() ? "(sin nombre)" : a.name) + " (" + a.type + ", " +
                                   std::to_string(a.count) + " movimientos)",
                          .id = a.name,
                          .isNumber = false});
    const std::optional<size_t> picked = questions.fileAccount(accounts);
    if (!picked) return false;
    choice.qif.account = survey.accounts()[*picked].name;
  }
  const statements::DateOrderFinding dates = survey.dateOrder();
  if (dates.order) choice.qif.dateOrder = *dates.order;
  if (dates.ambiguous) {
    const std::optional<statements::DateOrder> order = questions.dateOrder();
    if (!order) return false;
    choice.qif.dateOrder = *order;
  }
  if (const auto mark = survey.decimals().mark) choice.qif.decimals = *mark;
  return true;
}

// A CSV file: its columns, from the layout remembered for the account when
// it fits the file, else from the header's names.
bool settleCsv(StatementChoice& choice, const std::string& account, const LayoutMemory& memory,
               ImportQuestions& questions) {
  const statements::CsvSample sample = statements::sampleCsv(choice.file);
  if (!sample.failure.empty()) {
    questions.refuse(sample.failure);
    return false;
  }
  const std::optional<statements::CsvLayout> remembered = memory(account);
  const bool fits = remembered && remembered->columns == sample.layout.columns &&
                    remembered->separator == sample.layout.separator;
  const statements::CsvLayout proposed = fits ? *remembered : sample.layout;
  statements::CsvSurvey survey(choice.file, proposed);
  SurveyJob<statements::CsvSurvey> job(survey);
  if (!questions.survey(job)) return false;
  if (!survey.failure().empty()) {
    questions.refuse(survey.failure());
    return false;
  }
  const std::optional<statements::CsvLayout> chosen = questions.csvColumns(sample, survey, proposed, fits);
  if (!chosen) return false;
  choice.csv = *chosen;
  return true;
}

}  // namespace

std::optional<SettledStatement> settleStatement(const statements::StatementFile& file,
                                                const std::vector<std::string>& accounts,
                                                const LayoutMemory& remembered, ImportQuestions& questions) {
  SettledStatement settled;
  settled.choice.file = file;
  std::optional<size_t> proposed;
  if (file.format == statements::Format::Ofx) {
    if (!settleOfx(settled.choice, questions)) return std::nullopt;
    proposed = registerAccountNamed(settled.choice.ofx->accounts()[settled.choice.ofxAccount].number, accounts);
  }
  const std::optional<size_t> account = questions.registerAccount(accounts, proposed);
  if (!account) return std::nullopt;
  settled.account = accounts[*account];
  const bool done = file.format == statements::Format::Qif   ? settleQif(settled.choice, questions)
                    : file.format == statements::Format::Csv ? settleCsv(settled.choice, settled.account, remembered,
                                                                         questions)
                                                             : true;
  if (!done) return std::nullopt;
  return settled;
}

std::vector<std::string> registerAccounts(Context& context) {
  std::vector<std::string> numbers;
  for (const std::string& raw : accountNumbers(context)) {
    std::string number = cp1252::toUtf8(raw);
    number.erase(number.find_last_not_of(' ') + 1);
    numbers.push_back(number);
  }
  return numbers;
}

}  // namespace fin::imports
