// SPDX-License-Identifier: GPL-3.0-or-later
// `finanzas --importar CARPETA|ZIP|ARCHIVO [--rfc RFC]` run as the real
// program on electronic invoices: told by their content (no --cuenta), the
// business's RFC given once and kept, what went where printed, what was
// refused said on stderr, and the exit status.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>
#include <zip.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/raw_db.h"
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
  const std::filesystem::path own = std::filesystem::path(FINANZAS_SOURCE_DIR) / "tests/einvoices/fixtures" / name;
  if (std::filesystem::exists(own)) return own;
  return std::filesystem::path(FINANZAS_SOURCE_DIR) / "tests/invoices/fixtures" / name;
}

class InvoiceImportCommand : public ::testing::Test {
 protected:
  ProgramRun run(const std::string& arguments) {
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

  // A folder of fixtures, as the user keeps the year's invoices.
  std::filesystem::path folderOf(std::initializer_list<const char*> names) {
    const auto folder = out / "facturas";
    std::filesystem::create_directories(folder / "2026");
    for (const char* n : names) std::filesystem::copy_file(fixture(n), folder / "2026" / n);
    return folder;
  }

  int64_t count(const char* file, const char* sql) {
    test::RawDb db(data / file);
    return db.scalar(sql);
  }

  test::TempDir data;
  test::TempDir out;
};

TEST_F(InvoiceImportCommand, ImportsAFolderWithTheRfcGivenOnceAndFindsItImportedTheSecondTime) {
  const auto folder = folderOf({"venta_ppd.xml", "pago_1.xml", "compra.xml", "otra_empresa.xml"});
  ProgramRun none = run("--importar " + quoted(folder.string()));
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_NE(none.errors.find("los libros no tienen el RFC de la empresa; indíquelo con --rfc RFC"), std::string::npos)
      << none.errors;

  ProgramRun first = run("--importar " + quoted(folder.string()) + " --rfc MIE150301K2A");
  EXPECT_EQ(first.exitCode, 0) << first.errors;
  EXPECT_EQ(first.output,
            "Se importaron de facturas: 2 documentos y 2 operaciones escritos (0 duplicadas, 1 rechazada).\n"
            "  compra.xml: factura 778 a Cuentas por pagar de JUANA GÓMEZ PÉREZ, 4766.67 (acreedor nuevo)\n"
            "  pago_1.xml: recibo de pagos de CLIENTE UNO, 5800.00 a Cuentas por cobrar\n"
            "  venta_ppd.xml: factura B-2045 a Cuentas por cobrar de CLIENTE UNO, 11600.00 (deudor nuevo)\n");
  EXPECT_NE(first.errors.find("  otra_empresa.xml: rechazado: esta factura no es de la empresa RFC MIE150301K2A"),
            std::string::npos)
      << first.errors;
  EXPECT_EQ(count("kovar04.tps", "SELECT count(*) FROM cxc"), 1);
  EXPECT_EQ(count("kovar05.tps", "SELECT count(*) FROM cxp"), 1);
  EXPECT_EQ(count("kovar07.tps", "SELECT count(*) FROM Operacio"), 2);
  EXPECT_EQ(count("EMPRESA", "SELECT count(*) FROM Empresa WHERE RFC = 'MIE150301K2A'"), 1);

  // The RFC is the books' own now; another one is refused.
  ProgramRun other = run("--importar " + quoted(folder.string()) + " --rfc GOPJ8002294K9");
  EXPECT_EQ(other.exitCode, 1);
  EXPECT_NE(other.errors.find("los libros son de la empresa RFC MIE150301K2A, no de GOPJ8002294K9"), std::string::npos);

  ProgramRun second = run("--importar " + quoted(folder.string()));
  EXPECT_EQ(second.exitCode, 0) << second.errors;
  EXPECT_EQ(second.output.substr(0, second.output.find('\n')),
            "Se importaron de facturas: 0 documentos y 0 operaciones escritos (3 duplicadas, 1 rechazada).");
  EXPECT_EQ(count("kovar07.tps", "SELECT count(*) FROM Operacio"), 2);
}

TEST_F(InvoiceImportCommand, RecognisesTheSatsZipAndRefusesWhatCannotBeImported) {
  const auto zip = out / "descarga.zip";
  int error = 0;
  zip_t* archive = zip_open(zip.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr);
  for (const char* name : {"sin_timbre.xml", "version_22.xml", "otra_empresa.xml"}) {
    const std::string path = fixture(name).string();
    zip_source_t* source = zip_source_file(archive, path.c_str(), 0, -1);
    ASSERT_GE(zip_file_add(archive, name, source, ZIP_FL_ENC_UTF_8), 0);
  }
  ASSERT_EQ(zip_close(archive), 0);
  ProgramRun r = run("--importar " + quoted(zip.string()) + " --rfc MIE150301K2A");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.output, "");
  for (const char* said : {"descarga.zip › sin_timbre.xml: rechazado: La factura no está timbrada",
                           "descarga.zip › version_22.xml: rechazado: Versión de CFDI desconocida",
                           "No se importó nada: ningún archivo es una factura de la empresa RFC MIE150301K2A"})
    EXPECT_NE(r.errors.find(said), std::string::npos) << said << "\n" << r.errors;
  EXPECT_FALSE(std::filesystem::exists(data / "kovar04.tps") &&
               count("kovar04.tps", "SELECT count(*) FROM cxc") != 0);

  ProgramRun account = run("--importar " + quoted(fixture("venta_pue.xml").string()) + " --cuenta 123");
  EXPECT_EQ(account.exitCode, 1);
  EXPECT_NE(account.errors.find("las facturas electrónicas no van a una cuenta"), std::string::npos);
}

}  // namespace
}  // namespace fin
