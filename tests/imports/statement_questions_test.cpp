// SPDX-License-Identifier: GPL-3.0-or-later
// The questions the import engine asks before it reads a statement, and
// what it makes of the answers: the window and the command line only answer.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "imports/statement_choice.h"
#include "statements/statement_file.h"
#include "support/temp_dir.h"

namespace fin::imports {
namespace {

std::string fixture(const std::string& name) { return std::string(FINANZAS_STATEMENT_FIXTURES) + "/" + name; }

// Answers from a script and writes down what was asked.
class ScriptedQuestions : public ImportQuestions {
 public:
  std::vector<std::string> asked;
  std::vector<std::string> refusals;
  std::optional<size_t> fileAnswer = 0;
  std::optional<size_t> accountAnswer = 0;
  std::optional<size_t> proposedAccount;
  std::vector<FileAccount> fileAccounts;
  bool rememberedLayout = false;

  std::vector<std::string> told;

  void refuse(const std::string& why) override { refusals.push_back(why); }
  void tell(const std::vector<std::string>& warnings) override { told.insert(told.end(), warnings.begin(), warnings.end()); }
  bool survey(LongJob& job) override {
    asked.push_back("survey");
    return runToEnd(job).state == Step::State::Done;
  }
  std::optional<size_t> fileAccount(const std::vector<FileAccount>& accounts) override {
    asked.push_back("fileAccount");
    fileAccounts = accounts;
    return fileAnswer;
  }
  std::optional<size_t> registerAccount(const std::vector<std::string>&, std::optional<size_t> proposed) override {
    asked.push_back("registerAccount");
    proposedAccount = proposed;
    return accountAnswer;
  }
  std::optional<statements::DateOrder> dateOrder() override {
    asked.push_back("dateOrder");
    return statements::DateOrder::DayMonthYear;
  }
  std::optional<statements::CsvLayout> csvColumns(const statements::CsvSample&, const statements::CsvSurvey&,
                                                  const statements::CsvLayout& proposed, bool remembered) override {
    asked.push_back("csvColumns");
    rememberedLayout = remembered;
    return proposed;
  }
};

std::optional<SettledStatement> settle(const std::string& name, ScriptedQuestions& questions,
                                       const std::vector<std::string>& accounts,
                                       LayoutMemory memory = [](const std::string&, statements::Format) { return std::nullopt; }) {
  const statements::SniffResult sniffed = statements::sniffStatement(fixture(name));
  EXPECT_TRUE(sniffed.file) << sniffed.refusal;
  if (!sniffed.file) return std::nullopt;
  return settleStatement(*sniffed.file, accounts, memory, questions);
}

const std::vector<std::string> kAccounts{"ES21 0000 1111", "0049 1500 0512 3456 7892"};

TEST(StatementQuestions, EachFormatAsksOnlyWhatItsFileCannotTell) {
  struct Case {
    std::string file;
    std::vector<std::string> asked;
  };
  const std::vector<Case> cases{
      {"ofx1_bank_1252.ofx", {"registerAccount"}},
      {"ofx1_two_accounts.ofx", {"fileAccount", "registerAccount"}},
      {"qif_bank_mdy.qif", {"registerAccount", "survey"}},
      {"csv_semicolon_1252.csv", {"registerAccount", "survey", "csvColumns"}},
      {"n43_two_accounts.n43", {"survey", "fileAccount", "registerAccount"}},
      {"camt053_batch.xml", {"survey", "registerAccount"}},
      {"xlsx_bank.xlsx", {"registerAccount", "survey", "csvColumns"}},
      {"xls_bank_1900.xls", {"registerAccount", "survey", "csvColumns"}},
  };
  for (const Case& c : cases) {
    ScriptedQuestions questions;
    questions.accountAnswer = 1;
    const std::optional<SettledStatement> settled = settle(c.file, questions, kAccounts);
    ASSERT_TRUE(settled) << c.file;
    EXPECT_EQ(questions.asked, c.asked) << c.file;
    EXPECT_EQ(settled->account, kAccounts[1]) << c.file;
    EXPECT_TRUE(questions.refusals.empty()) << c.file;
  }
}

TEST(StatementQuestions, TheAccountAnOfxFileNamesIsProposed) {
  ScriptedQuestions questions;
  ASSERT_TRUE(settle("ofx1_bank_1252.ofx", questions, kAccounts));
  EXPECT_EQ(questions.proposedAccount, 1u) << "its ACCTID is the second account's number";

  ScriptedQuestions second;
  second.fileAnswer = 1;  // the card
  ASSERT_TRUE(settle("ofx1_two_accounts.ofx", second, kAccounts));
  ASSERT_EQ(second.fileAccounts.size(), 2u);
  EXPECT_TRUE(second.fileAccounts[0].isNumber);
  EXPECT_EQ(second.proposedAccount, std::nullopt) << "no account of the register is the card";
}

TEST(StatementQuestions, TheAccountANorma43OrCamtFileNamesIsProposed) {
  ScriptedQuestions norma43;
  ASSERT_TRUE(settle("n43_two_accounts.n43", norma43, kAccounts));
  ASSERT_EQ(norma43.fileAccounts.size(), 2u);
  EXPECT_EQ(norma43.fileAccounts[0].label, "0049 1500 1234567892 (Cuenta nómina, 3 movimientos)");
  EXPECT_EQ(norma43.fileAccounts[1].label, "2100 0418 4502000513 (Ahorro, 1 movimiento)");
  EXPECT_EQ(norma43.proposedAccount, 1u) << "the register's number ends with the file's ten digits";
  EXPECT_TRUE(norma43.told.empty()) << "its balances and counts add up";

  ScriptedQuestions savings;
  savings.fileAnswer = 1;
  ASSERT_TRUE(settle("n43_two_accounts.n43", savings, kAccounts));
  EXPECT_EQ(savings.proposedAccount, std::nullopt);

  ScriptedQuestions camt;
  ASSERT_TRUE(settle("camt053_batch.xml", camt, kAccounts));
  EXPECT_EQ(camt.proposedAccount, 1u) << "the IBAN ends with the register's account number";
}

TEST(StatementQuestions, WhatTheReadingFoundAmissIsToldAndTheImportGoesOn) {
  fin::test::TempDir dir;
  // The fixture's first account with a closing balance one cent off.
  std::ifstream in(fixture("n43_two_accounts.n43"), std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t closing = text.find("00000000239433");
  ASSERT_NE(closing, std::string::npos);
  text.replace(closing, 14, "00000000239434");
  const auto path = dir.path() / "off.n43";
  std::ofstream(path, std::ios::binary) << text;
  const statements::SniffResult sniffed = statements::sniffStatement(path.string());
  ASSERT_TRUE(sniffed.file) << sniffed.refusal;
  ScriptedQuestions questions;
  ASSERT_TRUE(settleStatement(*sniffed.file, kAccounts, [](const std::string&, statements::Format) { return std::nullopt; },
                              questions));
  ASSERT_EQ(questions.told.size(), 1u);
  EXPECT_NE(questions.told[0].find("0049 1500 1234567892"), std::string::npos) << questions.told[0];
  EXPECT_NE(questions.told[0].find("saldo"), std::string::npos) << questions.told[0];
}

TEST(StatementQuestions, AQifFileWithSeveralAccountsAsksWhichByName) {
  ScriptedQuestions questions;
  ASSERT_TRUE(settle("qif_dmy_accounts_1252.qif", questions, kAccounts));
  ASSERT_GE(questions.fileAccounts.size(), 2u);
  EXPECT_FALSE(questions.fileAccounts[0].isNumber);
  EXPECT_EQ(questions.fileAccounts[0].id, "Cuenta corriente");
}

TEST(StatementQuestions, ALayoutRememberedForTheAccountIsProposedWhenItFitsTheFile) {
  const statements::CsvSample sample = statements::sampleCsv(*statements::sniffStatement(fixture("csv_semicolon_1252.csv")).file);
  ASSERT_TRUE(sample.failure.empty());
  const LayoutMemory remembers = [&](const std::string& account,
                                    statements::Format format) -> std::optional<statements::CsvLayout> {
    if (account != kAccounts[1] || format != statements::Format::Csv) return std::nullopt;
    return sample.layout;
  };
  ScriptedQuestions questions;
  questions.accountAnswer = 1;
  ASSERT_TRUE(settle("csv_semicolon_1252.csv", questions, kAccounts, remembers));
  EXPECT_TRUE(questions.rememberedLayout);

  ScriptedQuestions other;  // another account remembers nothing
  ASSERT_TRUE(settle("csv_semicolon_1252.csv", other, kAccounts, remembers));
  EXPECT_FALSE(other.rememberedLayout);
}

TEST(StatementQuestions, AQuestionLeftUnansweredEndsTheImport) {
  ScriptedQuestions noAccount;
  noAccount.accountAnswer = std::nullopt;
  EXPECT_FALSE(settle("csv_semicolon_1252.csv", noAccount, kAccounts));
  EXPECT_EQ(noAccount.asked, std::vector<std::string>{"registerAccount"}) << "nothing read after the account";

  ScriptedQuestions noFileAccount;
  noFileAccount.fileAnswer = std::nullopt;
  EXPECT_FALSE(settle("ofx1_two_accounts.ofx", noFileAccount, kAccounts));
}

TEST(StatementQuestions, AFileThatCannotBeReadIsRefusedWithItsReason) {
  ScriptedQuestions questions;
  EXPECT_FALSE(settle("ofx1_truncated.ofx", questions, kAccounts));
  ASSERT_EQ(questions.refusals.size(), 1u);
  EXPECT_FALSE(questions.refusals[0].empty());
  EXPECT_TRUE(questions.asked.empty()) << "nothing asked about a file that cannot be read";
}

}  // namespace
}  // namespace fin::imports
