// SPDX-License-Identifier: GPL-3.0-or-later
#include "imports/statement_choice.h"

#include "data/codecs/cp1252.h"
#include "data/rules/account_naming.h"
#include "imports/survey_job.h"
#include "statements/camt_statement.h"
#include "statements/norma43_statement.h"

namespace fin::imports {

std::unique_ptr<statements::TransactionReader> openTransactions(const StatementChoice& choice) {
  switch (choice.file.format) {
    case statements::Format::Ofx: return choice.ofx->reader(choice.fileAccount);
    case statements::Format::Qif: return statements::openQifReader(choice.file, choice.qif);
    case statements::Format::Csv: return statements::openCsvReader(choice.file, choice.csv);
    case statements::Format::Norma43: return statements::openNorma43Reader(choice.file, choice.fileAccount);
    case statements::Format::Camt053: return statements::openCamtReader(choice.file, choice.fileAccount);
    case statements::Format::Spreadsheet:
      return statements::openSpreadsheetReader(choice.file.path, choice.sheet, choice.csv);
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

// Which of a file's accounts to read: the only one, or the one the user picks.
std::optional<size_t> pickAccount(const std::vector<FileAccount>& accounts, ImportQuestions& questions) {
  if (accounts.size() == 1) return 0;
  return questions.fileAccount(accounts);
}

std::string movements(int64_t count) { return std::to_string(count) + (count == 1 ? " movimiento" : " movimientos"); }

// A whole-file survey run to its end; false when cancelled or when the file failed.
template <typename Survey>
bool surveyWhole(Survey& survey, ImportQuestions& questions) {
  SurveyJob<Survey> job(survey);
  if (!questions.survey(job)) return false;
  if (!survey.failure().empty()) {
    questions.refuse(survey.failure());
    return false;
  }
  return true;
}

// The number of the file's account chosen (what names the register's
// account), or nullopt when the import cannot go on. The formats below hold
// accounts of their own: the one to read is chosen before the register's.

// An OFX file: parsed, and the account to read chosen when it holds several.
std::optional<std::string> settleOfx(StatementChoice& choice, ImportQuestions& questions) {
  auto ofx = std::make_shared<statements::OfxStatement>(choice.file);
  if (!ofx->failure().empty()) {
    questions.refuse(ofx->failure());
    return std::nullopt;
  }
  std::vector<FileAccount> accounts;
  for (size_t i = 0; i < ofx->accounts().size(); ++i)
    accounts.push_back({.label = ofx->accountLabel(i), .id = ofx->accounts()[i].number});
  const std::optional<size_t> picked = pickAccount(accounts, questions);
  if (!picked) return std::nullopt;
  choice.fileAccount = *picked;
  choice.ofx = std::move(ofx);
  return accounts[*picked].id;
}

// A Norma 43 file: surveyed whole for its accounts and the warnings of its
// balances and counts. An account is named by its ten digits, which the
// register's number (a CCC or an IBAN) ends with.
std::optional<std::string> settleNorma43(StatementChoice& choice, ImportQuestions& questions) {
  statements::Norma43Survey survey(choice.file);
  if (!surveyWhole(survey, questions)) return std::nullopt;
  std::vector<FileAccount> accounts;
  for (const statements::Norma43Account& a : survey.accounts())
    accounts.push_back({.label = a.displayNumber() + " (" + (a.name.empty() ? "" : a.name + ", ") + movements(a.count) + ")",
                        .id = a.number});
  const std::optional<size_t> picked = pickAccount(accounts, questions);
  if (!picked) return std::nullopt;
  if (!survey.warnings().empty()) questions.tell(survey.warnings());
  choice.fileAccount = *picked;
  return accounts[*picked].id;
}

// A camt.053 file: surveyed whole for its accounts (by IBAN) and warnings.
std::optional<std::string> settleCamt(StatementChoice& choice, ImportQuestions& questions) {
  statements::CamtSurvey survey(choice.file);
  if (!surveyWhole(survey, questions)) return std::nullopt;
  std::vector<FileAccount> accounts;
  for (const statements::CamtAccount& a : survey.accounts())
    accounts.push_back({.label = a.id + " (" + (a.name.empty() ? "" : a.name + ", ") + a.currency + ", " +
                                 movements(a.count) + ")",
                        .id = a.id});
  const std::optional<size_t> picked = pickAccount(accounts, questions);
  if (!picked) return std::nullopt;
  if (!survey.warnings().empty()) questions.tell(survey.warnings());
  choice.fileAccount = *picked;
  return accounts[*picked].id;
}

// A QIF file: surveyed whole; its account chosen when it holds several, the
// order of its dates asked when they cannot tell.
bool settleQif(StatementChoice& choice, ImportQuestions& questions) {
  statements::QifSurvey survey(choice.file);
  if (!surveyWhole(survey, questions)) return false;
  if (survey.accounts().size() > 1) {
    std::vector<FileAccount> accounts;
    for (const statements::QifAccount& a : survey.accounts())
      accounts.push_back({.label = (a.name.empty() ? "(sin nombre)" : a.name) + " (" + a.type + ", " +
                                   movements(a.count) + ")",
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

// The columns of a table (a CSV file, a sheet) whose sample is `sample` and
// whose data rows `survey` reads: the layout remembered for the account
// when `fits` says it fits the file, else the one the header's names give.
std::optional<statements::CsvLayout> settleColumns(const statements::CsvSample& sample,
                                                   std::optional<statements::CsvLayout> remembered, bool fits,
                                                   statements::CsvSurvey& survey, ImportQuestions& questions) {
  const statements::CsvLayout proposed = fits ? *remembered : sample.layout;
  if (!surveyWhole(survey, questions)) return std::nullopt;
  return questions.csvColumns(sample, survey, proposed, fits);
}

bool settleCsv(StatementChoice& choice, const std::string& account, const LayoutMemory& memory,
               ImportQuestions& questions) {
  const statements::CsvSample sample = statements::sampleCsv(choice.file);
  if (!sample.failure.empty()) {
    questions.refuse(sample.failure);
    return false;
  }
  const std::optional<statements::CsvLayout> remembered = memory(account, statements::Format::Csv);
  const bool fits = remembered && remembered->columns == sample.layout.columns &&
                    remembered->separator == sample.layout.separator;
  statements::CsvSurvey survey(choice.file, fits ? *remembered : sample.layout);
  const std::optional<statements::CsvLayout> chosen = settleColumns(sample, remembered, fits, survey, questions);
  if (!chosen) return false;
  choice.csv = *chosen;
  return true;
}

// A bank's spreadsheet: its sheet and header row found, then its columns
// mapped as a CSV file's are.
bool settleSpreadsheet(StatementChoice& choice, const std::string& account, const LayoutMemory& memory,
                       ImportQuestions& questions) {
  statements::SpreadsheetSample sample = statements::sampleSpreadsheet(choice.file.path);
  if (!sample.failure.empty()) {
    questions.refuse(sample.failure);
    return false;
  }
  const std::optional<statements::CsvLayout> remembered = memory(account, statements::Format::Spreadsheet);
  const bool fits = remembered && remembered->columns == sample.layout.columns;
  statements::CsvSurvey survey(statements::spreadsheetDataRows(choice.file.path, sample));
  const std::optional<statements::CsvLayout> chosen = settleColumns(sample, remembered, fits, survey, questions);
  if (!chosen) return false;
  choice.csv = *chosen;
  choice.sheet = std::move(sample);
  return true;
}

// The account number of the file's own account, for the formats that hold
// accounts; an empty number for those that do not; nullopt when refused.
std::optional<std::string> settleFileAccount(StatementChoice& choice, ImportQuestions& questions) {
  switch (choice.file.format) {
    case statements::Format::Ofx: return settleOfx(choice, questions);
    case statements::Format::Norma43: return settleNorma43(choice, questions);
    case statements::Format::Camt053: return settleCamt(choice, questions);
    default: return std::string();
  }
}

// How the transactions are read, once the register's account is known.
bool settleReading(StatementChoice& choice, const std::string& account, const LayoutMemory& memory,
                   ImportQuestions& questions) {
  switch (choice.file.format) {
    case statements::Format::Qif: return settleQif(choice, questions);
    case statements::Format::Csv: return settleCsv(choice, account, memory, questions);
    case statements::Format::Spreadsheet: return settleSpreadsheet(choice, account, memory, questions);
    default: return true;
  }
}

}  // namespace

std::optional<SettledStatement> settleStatement(const statements::StatementFile& file,
                                                const std::vector<std::string>& accounts,
                                                const LayoutMemory& remembered, ImportQuestions& questions) {
  SettledStatement settled;
  settled.choice.file = file;
  const std::optional<std::string> fileNumber = settleFileAccount(settled.choice, questions);
  if (!fileNumber) return std::nullopt;
  const std::optional<size_t> account = questions.registerAccount(accounts, registerAccountNamed(*fileNumber, accounts));
  if (!account) return std::nullopt;
  settled.account = accounts[*account];
  if (!settleReading(settled.choice, settled.account, remembered, questions)) return std::nullopt;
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
