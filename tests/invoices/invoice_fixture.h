// SPDX-License-Identifier: GPL-3.0-or-later
// What the invoice tests share: the fixtures' paths and bytes, a fixture
// read (failing the test when it is refused), and zips written with libzip.
#pragma once

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "invoices/cfdi.h"

namespace fin::invoices::test {

inline std::string fixture(const std::string& name) { return std::string(FINANZAS_INVOICE_FIXTURES) + "/" + name; }

inline std::string bytesOf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline std::string fixtureBytes(const std::string& name) { return bytesOf(fixture(name)); }

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// The fixture read; fails the test (and gives an empty Cfdi) when refused.
inline Cfdi readFixture(const std::string& name) {
  CfdiReading reading = readCfdi(fixtureBytes(name));
  EXPECT_TRUE(reading.ok()) << name << ": " << reading.refusal;
  return reading.cfdi.value_or(Cfdi{});
}

struct ZipMember {
  std::string name;
  std::string bytes;
};

// Writes a zip of `members` in order; `stored` keeps them uncompressed.
inline void writeZip(const std::filesystem::path& path, const std::vector<ZipMember>& members, bool stored = false) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr) << "zip_open " << error;
  for (const ZipMember& member : members) {
    zip_source_t* source = zip_source_buffer(archive, member.bytes.data(), member.bytes.size(), 0);
    ASSERT_NE(source, nullptr);
    const zip_int64_t index = zip_file_add(archive, member.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    ASSERT_GE(index, 0) << zip_strerror(archive);
    if (stored) {
      ASSERT_EQ(zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0), 0);
    }
  }
  ASSERT_EQ(zip_close(archive), 0);
}

}  // namespace fin::invoices::test
