// SPDX-License-Identifier: GPL-3.0-or-later
// The sources of XML files: files, folders and zips, one entry at a time,
// what cannot be handed out told with its reason, and the zip bomb's caps.
#include "invoices/invoice_source.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "invoice_fixture.h"
#include "support/temp_dir.h"

namespace fin::invoices {
namespace {

namespace fs = std::filesystem;
using test::bytesOf;
using test::fixture;
using test::fixtureBytes;
using test::writeFile;
using test::writeZip;

struct Entry {
  std::string name;     // the member, or the path's file name
  std::string refusal;  // empty when handed out
  std::string bytes;
};

std::vector<Entry> drain(std::vector<std::string> paths, SourceLimits limits = {}) {
  InvoiceSource source(std::move(paths), limits);
  std::vector<Entry> entries;
  XmlFile file;
  while (source.next(file)) {
    // A refused entry never carries bytes.
    EXPECT_TRUE(file.ok() || file.bytes.empty()) << file.displayName();
    entries.push_back({.name = file.member.empty() ? fs::path(file.path).filename().string() : file.member,
                       .refusal = file.refusal, .bytes = file.bytes});
  }
  return entries;
}

std::vector<std::string> namesOf(const std::vector<Entry>& entries) {
  std::vector<std::string> names;
  for (const Entry& entry : entries) names.push_back(entry.name);
  return names;
}

TEST(InvoiceSource, HandsOutEachFileGivenEvenTheSameOneTwice) {
  const std::string sale = fixture("venta_ppd.xml");
  const std::vector<Entry> entries = drain({sale, fixture("compra.xml"), sale});
  ASSERT_EQ(namesOf(entries), (std::vector<std::string>{"venta_ppd.xml", "compra.xml", "venta_ppd.xml"}));
  EXPECT_EQ(entries[0].bytes, fixtureBytes("venta_ppd.xml"));
  // The same file twice: two entries, and the reader gives the same UUID for both,
  // so the caller's duplicate check has what it needs.
  const CfdiReading first = readCfdi(entries[0].bytes);
  const CfdiReading again = readCfdi(entries[2].bytes);
  ASSERT_TRUE(first.ok() && again.ok());
  EXPECT_EQ(first.cfdi->uuid, again.cfdi->uuid);
}

TEST(InvoiceSource, TellsAFileThatCannotBeReadAndGoesOn) {
  fin::test::TempDir dir;
  writeFile(dir / "grande.xml", std::string(5000, ' '));
  const std::vector<Entry> entries =
      drain({(dir / "no_existe.xml").string(), (dir / "grande.xml").string(), fixture("compra.xml")},
            {.maxXmlBytes = 4000, .maxZipBytes = 1 << 20});
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].refusal, "No se puede abrir el archivo: no existe");
  EXPECT_EQ(entries[1].refusal, "El archivo tiene más de 4000 bytes: no es un CFDI");
  EXPECT_TRUE(entries[2].refusal.empty());
}

TEST(InvoiceSource, WalksAFolderForItsXmlFilesInPathOrder) {
  fin::test::TempDir dir;
  const std::string xml = fixtureBytes("venta_pue.xml");
  writeFile(dir / "2026" / "03" / "F1.xml", xml);
  writeFile(dir / "2026" / "03" / "F1.pdf", "%PDF-1.4");
  writeFile(dir / "2026" / "04" / "F2.XML", xml);
  writeFile(dir / "A0.xml", xml);
  writeFile(dir / "notas.txt", "nada");
  fs::create_directories(dir / "vacia");
  fs::create_directory_symlink(dir.path(), dir / "2026" / "bucle");  // a loop, never followed
  const std::vector<Entry> entries = drain({dir.path().string()});
  EXPECT_EQ(namesOf(entries), (std::vector<std::string>{"F1.xml", "F2.XML", "A0.xml"}));
  for (const Entry& entry : entries) EXPECT_EQ(entry.bytes, xml) << entry.name;
}

TEST(InvoiceSource, ReadsAZipMemberByMemberAndRefusesItsOtherFiles) {
  fin::test::TempDir dir;
  const std::string sale = fixtureBytes("venta_pue.xml");
  const std::string purchase = fixtureBytes("compra.xml");
  const std::vector<test::ZipMember> members = {
      {.name = "facturas/", .bytes = ""},
      {.name = "facturas/F1.xml", .bytes = sale},
      {.name = "facturas/F1.pdf", .bytes = "%PDF-1.4 representación impresa"},
      {.name = "F2.XML", .bytes = purchase},
  };
  writeZip(dir / "descarga.zip", members);
  writeZip(dir / "descarga_sat", members);  // no extension: told by its first bytes
  for (const char* name : {"descarga.zip", "descarga_sat"}) {
    SCOPED_TRACE(name);
    const std::vector<Entry> entries = drain({(dir / name).string()});
    ASSERT_EQ(namesOf(entries), (std::vector<std::string>{"facturas/F1.xml", "facturas/F1.pdf", "F2.XML"}));
    EXPECT_EQ(entries[0].bytes, sale);
    EXPECT_EQ(entries[1].refusal, "No es un archivo XML: se deja de lado");
    EXPECT_EQ(entries[2].bytes, purchase);
    EXPECT_TRUE(readCfdi(entries[2].bytes).ok());
  }
}

TEST(InvoiceSource, TellsADamagedZipAndGoesOnWithTheNextPath) {
  fin::test::TempDir dir;
  const std::string sale = fixtureBytes("venta_pue.xml");
  writeFile(dir / "basura.zip", "esto no es un zip, aunque lo diga su nombre");
  writeZip(dir / "entero.zip", {{.name = "F1.xml", .bytes = sale}, {.name = "F2.xml", .bytes = sale}});
  const std::string whole = bytesOf(dir / "entero.zip");
  writeFile(dir / "cortado.zip", whole.substr(0, whole.size() / 2));
  // A member kept uncompressed with one byte of its data changed: its CRC no longer matches.
  writeZip(dir / "alterado.zip", {{.name = "F1.xml", .bytes = sale}, {.name = "F2.xml", .bytes = sale}}, true);
  std::string altered = bytesOf(dir / "alterado.zip");
  const size_t data = 30 + 6;  // the first local header, then the name "F1.xml"; libzip writes no extra field here
  ASSERT_EQ(altered.substr(30, 6), "F1.xml");
  altered[data + 100] ^= 0x20;
  writeFile(dir / "alterado.zip", altered);

  const std::vector<Entry> entries =
      drain({(dir / "basura.zip").string(), (dir / "cortado.zip").string(), (dir / "alterado.zip").string(),
             fixture("compra.xml")});
  ASSERT_EQ(namesOf(entries), (std::vector<std::string>{"basura.zip", "cortado.zip", "F1.xml", "F2.xml", "compra.xml"}));
  EXPECT_EQ(entries[0].refusal, "No se puede abrir el ZIP: no es un archivo ZIP");
  EXPECT_EQ(entries[1].refusal.substr(0, 25), "No se puede abrir el ZIP:") << entries[1].refusal;
  EXPECT_EQ(entries[2].refusal, "No se puede leer del ZIP: su contenido está dañado (la suma de control no coincide)");
  EXPECT_EQ(entries[3].bytes, sale);
  EXPECT_TRUE(entries[4].refusal.empty());
}

TEST(InvoiceSource, CapsEachMemberAndTheWholeZipAgainstABomb) {
  fin::test::TempDir dir;
  const std::string sale = fixtureBytes("venta_pue.xml");
  // 11 MiB of spaces inflate from a few kilobytes.
  writeZip(dir / "bomba.zip", {{.name = "bomba.xml", .bytes = std::string((11 << 20), ' ')},
                               {.name = "F1.xml", .bytes = sale}});
  std::vector<Entry> entries = drain({(dir / "bomba.zip").string()});
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].refusal, "Descomprimido tendría más de 10 MiB: no es un CFDI");
  EXPECT_EQ(entries[1].bytes, sale);

  // Five members, and room for three in all: the other two are refused as one entry.
  std::vector<test::ZipMember> many;
  for (int i = 1; i <= 5; ++i) many.push_back({.name = "F" + std::to_string(i) + ".xml", .bytes = sale});
  writeZip(dir / "muchos.zip", many);
  entries = drain({(dir / "muchos.zip").string(), fixture("compra.xml")},
                  {.maxXmlBytes = kMaxCfdiBytes, .maxZipBytes = 3 * sale.size()});
  ASSERT_EQ(namesOf(entries), (std::vector<std::string>{"F1.xml", "F2.xml", "F3.xml", "muchos.zip", "compra.xml"}));
  EXPECT_EQ(entries[3].refusal,
            "Los miembros restantes del ZIP no se leen: descomprimido tendría más de " +
                std::to_string(3 * sale.size()) + " bytes");
  EXPECT_TRUE(entries[4].refusal.empty());
}

// Writes a little-endian 32-bit number into `bytes` at `at`.
void put32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

TEST(InvoiceSource, NeverHoldsMoreThanTheCapWhenAZipLiesAboutItsSizes) {
  fin::test::TempDir dir;
  writeZip(dir / "mentira.zip", {{.name = "F1.xml", .bytes = std::string(3 << 20, ' ')}});
  std::string zip = bytesOf(dir / "mentira.zip");
  // Both headers claim 100 bytes inflated; the member really inflates to 3 MiB.
  put32(zip, 22, 100);
  const size_t central = zip.find(std::string("PK\x01\x02", 4));
  ASSERT_NE(central, std::string::npos);
  put32(zip, central + 24, 100);
  writeFile(dir / "mentira.zip", zip);
  const std::vector<Entry> entries = drain({(dir / "mentira.zip").string()}, {.maxXmlBytes = 1 << 20, .maxZipBytes = 1 << 30});
  ASSERT_EQ(entries.size(), 1u);
  // Caught while inflating, at one byte past the cap, whatever the headers said.
  EXPECT_EQ(entries[0].refusal, "Descomprimido tiene más de 1 MiB: no es un CFDI");
  EXPECT_TRUE(entries[0].bytes.empty());
}

}  // namespace
}  // namespace fin::invoices
