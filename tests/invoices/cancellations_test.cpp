// SPDX-License-Identifier: GPL-3.0-or-later
// The list of cancelled UUIDs: a plain list, a table with a UUID column, the
// SAT's metadata with its status, and the file read a slice at a time.
#include "invoices/cancellations.h"

#include <gtest/gtest.h>

#include "invoice_fixture.h"
#include "support/temp_dir.h"

namespace fin::invoices {
namespace {

constexpr const char* kA = "7C9E6679-7425-40DE-944B-E07FC1F90AE7";
constexpr const char* kB = "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";
constexpr const char* kC = "D2A1C3E4-5F60-4718-9A2B-3C4D5E6F7081";

std::vector<std::string> sorted(const std::unordered_set<std::string>& uuids) {
  std::vector<std::string> out(uuids.begin(), uuids.end());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(CancellationList, ReadsEachShape) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> uuids;  // sorted
    std::vector<std::string> skipped;
  } cases[] = {
      {"one a line, with a byte order mark, CR LF, blanks and a stray line",
       "\xEF\xBB\xBF" "7c9e6679-7425-40de-944b-e07fc1f90ae7\r\n\r\n  0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D  \r\nhola\r\n",
       {kB, kA}, {"línea 4: «hola» no es un UUID"}},
      {"one a line under a heading", "UUID\n7C9E6679-7425-40DE-944B-E07FC1F90AE7\n", {kA}, {}},
      {"a table with quoted cells",
       "RFC Emisor;\"Folio Fiscal\";Total\nMIE150301K2A;\"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d\";\"1;392.00\"\nMIE150301K2A\n",
       {kB}, {"línea 3: no llega a la columna del UUID"}},
      {"the SAT's metadata: only the cancelled count",
       "Uuid~RfcEmisor~NombreEmisor~RfcReceptor~Monto~Estatus~FechaCancelacion\n"
       "7C9E6679-7425-40DE-944B-E07FC1F90AE7~MIE150301K2A~MI EMPRESA~CLI990731Q85~11600.00~1~\n"
       "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D~MIE150301K2A~MI EMPRESA~CLI990731Q85~1392.00~0~2026-03-20 10:00:00\n"
       "D2A1C3E4-5F60-4718-9A2B-3C4D5E6F7081~MIE150301K2A~MI EMPRESA~CLI990731Q85~0.00~Cancelado~2026-04-21\n"
       "A1B2C3D4-E5F6-4789-8ABC-DEF012345678~MIE150301K2A~MI EMPRESA~CLI990731Q85~5.00~En proceso~\n",
       {kB, kC}, {"línea 5: el estatus «en proceso» no dice si está cancelado"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CancelledUuids list = readCancellationList(c.text);
    ASSERT_TRUE(list.ok()) << list.refusal;
    EXPECT_EQ(sorted(list.uuids), c.uuids);
    EXPECT_EQ(list.skipped, c.skipped);
  }
}

TEST(CancellationList, RefusesATableWithoutAUuidColumn) {
  const CancelledUuids list = readCancellationList("RFC,Total\nMIE150301K2A," + std::string(kA) + "\n");
  EXPECT_FALSE(list.ok());
  EXPECT_EQ(list.refusal, "La lista no tiene una columna «UUID» ni «Folio fiscal» en su primera línea");
  EXPECT_TRUE(list.uuids.empty());
}

TEST(CancellationList, ContainsAnswersInAnyCase) {
  const CancelledUuids list = readCancellationList(std::string(kA) + "\n");
  EXPECT_TRUE(list.contains("7c9e6679-7425-40de-944b-e07fc1f90ae7"));
  EXPECT_TRUE(list.contains(kA));
  EXPECT_FALSE(list.contains(kB));
  EXPECT_FALSE(list.contains("no es un uuid"));
}

TEST(CancellationFile, ReadsALongFileInSlicesAndRefusesALineBeyondTheCap) {
  fin::test::TempDir dir;
  std::string text = "UUID,Estatus\n";
  for (int i = 0; i < 5000; ++i) {
    char uuid[40];
    std::snprintf(uuid, sizeof uuid, "%08X-0000-4000-8000-%012X", i, i);
    text += std::string(uuid) + "," + (i % 2 == 0 ? "0" : "1") + "\n";
  }
  text += "00000000-0000-4000-8000-FFFFFFFFFFFF,0";  // the last line without its end
  test::writeFile(dir / "cancelados.csv", text);
  const CancelledUuids list = readCancellationFile((dir / "cancelados.csv").string());
  ASSERT_TRUE(list.ok()) << list.refusal;
  EXPECT_EQ(list.uuids.size(), 2501u);
  EXPECT_TRUE(list.contains("00001386-0000-4000-8000-000000001386"));   // 4998
  EXPECT_FALSE(list.contains("00001387-0000-4000-8000-000000001387"));  // 4999, vigente
  EXPECT_TRUE(list.contains("00000000-0000-4000-8000-FFFFFFFFFFFF"));
  EXPECT_TRUE(list.skipped.empty());

  test::writeFile(dir / "enorme.txt", std::string(kA) + "\n" + std::string(kMaxListLineBytes + 10, 'x'));
  const CancelledUuids huge = readCancellationFile((dir / "enorme.txt").string());
  EXPECT_EQ(huge.refusal, "La lista de cancelados tiene una línea de más de 64 KiB: no es una lista");
  EXPECT_TRUE(huge.uuids.empty());

  EXPECT_EQ(readCancellationFile((dir / "no_existe.csv").string()).refusal,
            "No existe el archivo de la lista de cancelados");
}

}  // namespace
}  // namespace fin::invoices
