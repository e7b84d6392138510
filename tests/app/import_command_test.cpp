// SPDX-License-Identifier: GPL-3.0-or-later
// `finanzas --importar ARCHIVO --cuenta NÚMERO` run as the real program: the
// new transactions written and the others listed, a second run finding the
// duplicates, and every refusal said on stderr with nothing written.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <iterator>

#include "data/access/context.h"
#include "data/schema/tables.h"
#include "support/held_write_lock.h"
#include "support/raw_db.h"
#include "support/recorded_context.h"
#include "support/recording_presenter.h"
#include "support/temp_dir.h"

namespace fin {
namespace {

struct ProgramRun {
  int exitCode = -1;
  std::string output;
  std::string errors;
};

std::string quoted(const std::string& s) { return "'" + s + "'"; }

std::filesystem::path fixture(const char* name) {
  return std::filesystem::path(FINANZAS_SOURCE_DIR) / "tests" / "statements" / "fixtures" / name;
}

class ImportCommand : public ::testing::Test {
 protected:
  ImportCommand() {
    test::RecordedContext ctx(data.path());
    TablesInUse open(ctx, {TableId::CuenBanc, TableId::Operacio});
    EXPECT_TRUE(ctx.file(TableId::Operacio).use());  // the register's file, made empty
    FileAccess& f = ctx.file(TableId::CuenBanc);
    f.buffer().clear();
    EXPECT_TRUE(f.buffer().setText(cba::NUMERO, "051234567892"));
    EXPECT_TRUE(f.insert());
  }

  ProgramRun import(const std::string& arguments) {
    ProgramRun r;
    const auto errors = out / "stderr.txt";
    const std::string command = std::string(FINANZAS_PROGRAM) + " --data-dir " + quoted(data.path().string()) + " " +
                                arguments + " 2>" + quoted(errors.string());
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return r;
    std::array<char, 4096> buffer{};
    while (size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) r.output.append(buffer.data(), n);
    const int status = pclose(pipe);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(errors);
    r.errors.assign(std::istreambuf_iterator<char>(in), {});
    return r;
  }

  int64_t operations() {
    test::RawDb db(data / "kovar07.tps");
    return db.scalar("SELECT count(*) FROM Operacio");
  }

  test::TempDir data;
  test::TempDir out;
};

TEST_F(ImportCommand, WritesTheNewTransactionsAndASecondRunFindsThemImported) {
  const std::string ofx = quoted(fixture("ofx1_bank_1252.ofx").string());
  ProgramRun first = import("--importar " + ofx + " --cuenta 051234567892");
  EXPECT_EQ(first.exitCode, 0) << first.errors;
  EXPECT_EQ(first.output,
            "Se importaron 3 operaciones de ofx1_bank_1252.ofx a la cuenta 051234567892 (0 duplicadas, 1 rechazadas).\n");
  EXPECT_NE(first.errors.find("movimiento 4: "), std::string::npos) << first.errors;
  EXPECT_EQ(operations(), 3);

  ProgramRun second = import("--importar " + ofx + " --cuenta 051234567892");
  EXPECT_EQ(second.exitCode, 0) << second.errors;
  EXPECT_EQ(second.output,
            "Se importaron 0 operaciones de ofx1_bank_1252.ofx a la cuenta 051234567892 (3 duplicadas, 1 rechazadas).\n");
  EXPECT_EQ(operations(), 3);
}

TEST_F(ImportCommand, EachRefusalIsSaidAndNothingIsWritten) {
  // A header that names the charges but no amount of money in: the columns
  // are not guessed from what the cells hold.
  const auto chargesOnly = out / "cargos.csv";
  std::ofstream(chargesOnly) << "Fecha;Concepto;Cargo;N.º extracto\n05/12/2026;Luz;45,10;17\n06/12/2026;Agua;12,00;17\n";
  struct Case {
    std::string arguments;
    int exitCode;
    const char* said;
  } const cases[] = {
      {"--importar " + quoted(fixture("ofx1_bank_1252.ofx").string()) + " --cuenta 999", 1,
       "No se importó nada: la cuenta «999» no está en el registro; sus cuentas son 051234567892"},
      {"--importar " + quoted(fixture("image.png").string()) + " --cuenta 051234567892", 1,
       "No se importó nada: El archivo no es un extracto bancario"},
      {"--importar " + quoted(fixture("ofx1_truncated.ofx").string()) + " --cuenta 051234567892", 1,
       "No se importó"},
      {"--importar " + quoted(fixture("ofx1_bank_1252.ofx").string()), 2, "--importar y --cuenta van juntas"},
      {"--importar " + quoted(chargesOnly.string()) + " --cuenta 051234567892", 1,
       "Impórtelo desde el programa para indicar sus columnas"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const ProgramRun run = import(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_NE(run.errors.find(c.said), std::string::npos) << run.errors;
    EXPECT_TRUE(run.output.empty()) << run.output;
  }
  EXPECT_EQ(operations(), 0);
}

// A Spanish bank's Norma 43 file of two accounts: the one whose number
// --cuenta ends with comes in; a camt.053 file and a bank's book too.
TEST_F(ImportCommand, Norma43CamtAndBooksComeInToTheAccountNamed) {
  struct Case {
    const char* file;
    const char* said;
    int64_t total;
  } const cases[] = {
      {"n43_two_accounts.n43",
       "Se importaron 3 operaciones de n43_two_accounts.n43 a la cuenta 051234567892 (0 duplicadas, 0 rechazadas).\n", 3},
      {"camt053_batch.xml",
       "Se importaron 3 operaciones de camt053_batch.xml a la cuenta 051234567892 (0 duplicadas, 1 rechazadas).\n", 6},
      {"xlsx_bank.xlsx",
       "Se importaron 3 operaciones de xlsx_bank.xlsx a la cuenta 051234567892 (0 duplicadas, 0 rechazadas).\n", 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const ProgramRun run = import("--importar " + quoted(fixture(c.file).string()) + " --cuenta 051234567892");
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.output, c.said);
    EXPECT_EQ(operations(), c.total);
  }
  test::RawDb db(data / "kovar07.tps");
  EXPECT_EQ(db.scalar("SELECT sum(INGRESO) - sum(EGRESO) FROM Operacio"), 150000 - 4567 - 6000 - 4567 + 30000 - 3120 + 2500 + 150000);

  // A file with none of its accounts the one named is refused, naming them.
  {
    test::RecordingPresenter presenter;
    Messages messages(presenter);
    Context ctx(data.path(), messages);
    TablesInUse open(ctx, {TableId::CuenBanc});
    FileAccess& f = ctx.file(TableId::CuenBanc);
    f.buffer().clear();
    ASSERT_TRUE(f.buffer().setText(cba::NUMERO, "4444"));
    ASSERT_TRUE(f.insert());
  }
  const ProgramRun other = import("--importar " + quoted(fixture("n43_two_accounts.n43").string()) + " --cuenta 4444");
  EXPECT_EQ(other.exitCode, 1);
  EXPECT_NE(other.errors.find("el archivo tiene las cuentas 1234567892, 4502000513 y ninguna es la 4444"),
            std::string::npos)
      << other.errors;
  EXPECT_EQ(operations(), 9);
}

// Several accounts of one file with the number given: the command line does
// not pick one, and says which they are.
TEST_F(ImportCommand, AFileWithSeveralAccountsOfTheNumberGivenIsNotGuessed) {
  {
    test::RecordingPresenter presenter;
    Messages messages(presenter);
    Context ctx(data.path(), messages);
    TablesInUse open(ctx, {TableId::CuenBanc});
    FileAccess& f = ctx.file(TableId::CuenBanc);
    f.buffer().clear();
    ASSERT_TRUE(f.buffer().setText(cba::NUMERO, "111"));
    ASSERT_TRUE(f.insert());
  }
  const ProgramRun run = import("--importar " + quoted(fixture("ofx1_same_number.ofx").string()) + " --cuenta 111");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.errors.find("varias cuentas que son la 111"), std::string::npos) << run.errors;
  EXPECT_NE(run.errors.find("cuenta corriente, EUR"), std::string::npos) << run.errors;
  EXPECT_EQ(operations(), 0);
}

TEST_F(ImportCommand, TheRegisterHeldByAnotherProgramIsToldAndLeftAsItWas) {
  test::HeldWriteLock other(data / "kovar07.tps");
  ASSERT_TRUE(other.held());
  const ProgramRun run =
      import("--importar " + quoted(fixture("ofx1_bank_1252.ofx").string()) + " --cuenta 051234567892");
  other.release();
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.errors.find("La tabla está bloqueada por otro usuario"), std::string::npos) << run.errors;
  EXPECT_NE(run.errors.find("No se importó nada: el registro quedó como estaba"), std::string::npos) << run.errors;
  EXPECT_EQ(operations(), 0);
}

}  // namespace
}  // namespace fin
