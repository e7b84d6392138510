// SPDX-License-Identifier: GPL-3.0-or-later
// `finanzas --exportar TABLA ARCHIVO` run as the real program: a whole
// table in the order of its first key, every field a column, in the user's
// number convention; each refusal said in Spanish on stderr with a non-zero
// exit and no file; and, where LibreOffice is installed, the file read by a
// spreadsheet with its amounts as numbers and its dates as dates.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <iterator>
#include <regex>

#include "data/access/context.h"
#include "data/schema/tables.h"
#include "support/files.h"
#include "support/raw_db.h"
#include "support/recorded_context.h"
#include "support/recording_presenter.h"
#include "support/temp_dir.h"

namespace fin {
namespace {

struct ProgramRun {
  int exitCode = -1;
  std::string output;  // stdout
  std::string errors;  // stderr
};

using test::contents;

std::string quoted(const std::string& s) { return "'" + s + "'"; }

ProgramRun run(const std::string& command, const std::filesystem::path& errorsFile) {
  ProgramRun r;
  FILE* pipe = popen((command + " 2>" + quoted(errorsFile.string())).c_str(), "r");
  if (!pipe) return r;
  std::array<char, 4096> buffer{};
  while (size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) r.output.append(buffer.data(), n);
  const int status = pclose(pipe);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.errors = contents(errorsFile);
  return r;
}

Date ymd(int y, int m, int d) { return *Date::fromYmd(y, m, d); }

class ExportCommand : public ::testing::Test {
 protected:
  ProgramRun exportTable(const std::string& arguments) {
    return run(std::string(FINANZAS_PROGRAM) + " --data-dir " + quoted(data.path().string()) + " --exportar " +
                   arguments,
               out / "stderr.txt");
  }

  void addOperation(const char* concepto, Date fecha, const char* cuentaEgresos, int64_t ingreso, int64_t egreso) {
    test::RecordedContext ctx(data.path());
    TablesInUse open(ctx, {TableId::Operacio});
    FileAccess& f = ctx.file(TableId::Operacio);
    ASSERT_TRUE(f.prime());
    ASSERT_TRUE(f.buffer().setText(ope::TIPO, egreso ? "EGRESO" : "INGRESO"));
    ASSERT_TRUE(f.buffer().setText(ope::CONCEPTO, concepto));
    f.buffer().setDate(ope::FECHA, fecha);
    ASSERT_TRUE(f.buffer().setText(ope::CUENTABANCARIAEGRESOS, cuentaEgresos));
    ASSERT_TRUE(f.buffer().setDecimal(ope::INGRESO, ingreso));
    ASSERT_TRUE(f.buffer().setDecimal(ope::EGRESO, egreso));
    ASSERT_TRUE(f.insert());
  }

  void addDocument(const char* ref, const char* concepto, Date fecha, int64_t importe) {
    test::RecordedContext ctx(data.path());
    TablesInUse open(ctx, {TableId::cxc});
    Record& r = ctx.file(TableId::cxc).buffer();
    r.clear();
    ASSERT_TRUE(r.setText(cxc::REFERENCIA, ref));
    ASSERT_TRUE(r.setText(cxc::CONCEPTO, concepto));
    r.setDate(cxc::FECHA, fecha);
    ASSERT_TRUE(r.setDecimal(cxc::IMPORTE, importe));
    ASSERT_TRUE(ctx.file(TableId::cxc).insert());
  }

  void useDecimalComma() { std::ofstream(data / "kovar.INI") << "[Formato]\nDecimales=coma\n"; }

  test::TempDir data;
  test::TempDir out;
};

// Operacio's first key is the expense account, which leaves the incomes
// (no account) out: they follow the expenses, in the order they were stored.
TEST_F(ExportCommand, WritesEveryRecordInTheOrderOfTheFirstKey) {
  addOperation("Sueldo", ymd(2026, 1, 31), "", 2500000, 0);
  addOperation("Luz", ymd(2026, 2, 3), "B-222", 0, 85050);
  addOperation("Venta", ymd(2026, 2, 4), "", 1999, 0);
  addOperation("Renta; \"depto\"", ymd(2026, 2, 1), "A-111", 0, 700000);
  useDecimalComma();
  const auto file = out / "operaciones.csv";
  const ProgramRun r = exportTable("ope " + quoted(file.string()));
  EXPECT_EQ(r.exitCode, 0) << r.errors;
  EXPECT_EQ(r.output, "Se exportaron 4 registros de Operacio a " + file.string() + "\n");
  EXPECT_EQ(contents(file),
            "\xEF\xBB\xBF"
            "ID;FECHA;TIPO;FORMA;CONCEPTO;CATING;CATEGR;INGRESOCUENTA;ABONOCXC;ABONOCXP;INGRESO;EGRESO;"
            "BENEFICIARIO;CUENTABANCARIAEGRESOS;COMPROBANTEGASTOS;COMPROBANTEINGRESOS\r\n"
            "4;01/02/2026;EGRESO;EFECTIVO;\"Renta; \"\"depto\"\"\";;;;;;0,00;7000,00;;A-111;;\r\n"
            "2;03/02/2026;EGRESO;EFECTIVO;Luz;;;;;;0,00;850,50;;B-222;;\r\n"
            "1;31/01/2026;INGRESO;EFECTIVO;Sueldo;;;;;;25000,00;0,00;;;;\r\n"
            "3;04/02/2026;INGRESO;EFECTIVO;Venta;;;;;;19,99;0,00;;;;\r\n");
}

TEST_F(ExportCommand, RefusesWhatItCannotExportAndLeavesNoFile) {
  addDocument("F-1", "Uno", ymd(2026, 1, 1), 100);
  test::TempDir empty;
  struct Case {
    const char* what;
    std::string arguments;
    int exitCode;
    std::string says;
  } cases[] = {
      {"a table the program does not have", "Nada " + quoted((out / "a.csv").string()), 1,
       "No hay ninguna tabla «Nada». Las tablas son: Operacio (OPE), "},
      {"a table kept enciphered", "configur " + quoted((out / "b.csv").string()), 1,
       "La tabla configur se guarda cifrada y no se exporta."},
      {"a folder that is not there", "cxc " + quoted((out / "no-existe" / "c.csv").string()), 1,
       "Exportación no Realizada: No se pudo exportar a " + (out / "no-existe" / "c.csv").string() +
           ".  Error: la carpeta no existe (2)."},
      {"no file after the table", "cxc", 2, "--exportar espera la tabla y el archivo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramRun r = exportTable(c.arguments);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_NE(r.errors.find(c.says), std::string::npos) << r.errors;
    EXPECT_TRUE(r.output.empty()) << r.output;
  }
  // Data that are not there are not created by an export.
  const ProgramRun none = run(std::string(FINANZAS_PROGRAM) + " --data-dir " + quoted(empty.path().string()) +
                                  " --exportar cxc " + quoted((out / "d.csv").string()),
                              out / "stderr.txt");
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_NE(none.errors.find("No hay datos que exportar"), std::string::npos) << none.errors;
  EXPECT_TRUE(std::filesystem::is_empty(empty.path()));
  for (const auto& e : std::filesystem::directory_iterator(out.path()))
    EXPECT_EQ(e.path().filename(), "stderr.txt") << "left behind: " << e.path();
}

// Another program holds the register locked (a tool in exclusive mode): the
// export waits once, says so and writes nothing.
TEST_F(ExportCommand, ARegisterHeldLockedIsSaidAndNothingIsWritten) {
  addDocument("F-1", "Uno", ymd(2026, 1, 1), 100);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    test::RawDb raw(data / "kovar04.tps");
    if (raw.exec("PRAGMA locking_mode = EXCLUSIVE") != 0) _exit(2);
    if (raw.exec("BEGIN EXCLUSIVE; UPDATE cxc SET CONCEPTO = 'a medias'") != 0) _exit(3);
    char c = 'x';
    if (write(ready[1], &c, 1) != 1) _exit(4);
    pause();
    _exit(0);
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  const auto file = out / "cxc.csv";
  const ProgramRun r = exportTable("cxc " + quoted(file.string()));
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.errors.find("bloqueada por otro usuario"), std::string::npos) << r.errors;
  EXPECT_FALSE(std::filesystem::exists(file));
}

// A spreadsheet reads the file as the user means it: amounts as numbers
// (with the decimal comma, negative ones too), dates as dates, a text with
// the separator as one text.
TEST_F(ExportCommand, ASpreadsheetReadsTheAmountsAsNumbersAndTheDatesAsDates) {
  if (std::system("command -v soffice >/dev/null 2>&1") != 0) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
  addDocument("F-1", "Renta; local", ymd(2026, 1, 15), 123456);
  addDocument("F-2", "Nota de crédito", ymd(2026, 12, 31), -50000);
  useDecimalComma();
  const auto file = out / "cxc.csv";
  ASSERT_EQ(exportTable("CXC " + quoted(file.string())).exitCode, 0);
  // ';' (59) between cells, '"' (34) around texts, UTF-8 (76), from line 1, the Spanish (Spain) locale (3082).
  const ProgramRun converted =
      run("HOME=" + quoted(out.path().string()) + " soffice -env:UserInstallation=file://" + out.path().string() +
              "/perfil --headless --infilter='CSV:59,34,76,1,,3082' --convert-to fods --outdir " +
              quoted(out.path().string()) + " " + quoted(file.string()),
          out / "soffice.txt");
  ASSERT_EQ(converted.exitCode, 0) << converted.output << converted.errors;
  const std::string sheet = contents(out / "cxc.fods");
  ASSERT_FALSE(sheet.empty()) << converted.output << converted.errors;
  for (const char* cell : {R"(office:value-type="float" office:value="1234.56")",
                           R"(office:value-type="float" office:value="-500")",
                           R"(office:value-type="date" office:date-value="2026-01-15")",
                           R"(office:value-type="date" office:date-value="2026-12-31")"})
    EXPECT_NE(sheet.find(cell), std::string::npos) << cell;
  EXPECT_NE(sheet.find("<text:p>Renta; local</text:p>"), std::string::npos);
  EXPECT_NE(sheet.find("<text:p>Nota de crédito</text:p>"), std::string::npos) << "the accents read as UTF-8";
}

}  // namespace
}  // namespace fin
