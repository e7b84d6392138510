// SPDX-License-Identifier: GPL-3.0-or-later
// The page reader on files SQLite wrote: every value kind, payloads that
// spill over chains of overflow pages, deleted rows on freelist pages, page
// sizes from the smallest to the largest and reserved bytes; then garbage
// written over pages, which costs only the rows of those pages.
#include "data/recovery/page_salvage.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <iterator>
#include <map>
#include <random>

#include "support/files.h"
#include "support/raw_db.h"
#include "support/temp_dir.h"

namespace fin {
namespace {

using pages::Value;
using Kind = pages::Value::Kind;

using test::contents;

FileImage imageOf(const std::string& bytes) {
  return {bytes.size(), [&bytes](uint64_t offset, std::span<uint8_t> into) {
            if (offset > bytes.size() || into.size() > bytes.size() - offset) return false;
            std::copy_n(bytes.data() + offset, into.size(), into.data());
            return true;
          }};
}

// The rows of table t (rowid, a, b) that the scan finds, by rowid.
std::map<int64_t, std::vector<Value>> rowsOfT(const std::string& file, pages::ScanReport* report = nullptr) {
  std::map<int64_t, std::vector<Value>> rows;
  const Status s = pages::scanLeafRows(imageOf(file), [&](const pages::Row& row) {
    // The schema's rows have five columns, t's three with a NULL first.
    if (row.values.size() == 3 && row.values[0].kind == Kind::Null) rows[row.rowid] = row.values;
    return true;
  }, report);
  EXPECT_TRUE(s) << s.errorText();
  return rows;
}

class PageSalvage : public ::testing::Test {
 protected:
  std::filesystem::path file() const { return dir / "t.db"; }
  test::TempDir dir;
};

TEST_F(PageSalvage, ReadsEveryValueKindAndOverflowChainsAtEveryPageSize) {
  struct Case {
    int pageSize;
    int reserved;
  } cases[] = {{512, 0}, {4096, 0}, {4096, 32}, {65536, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pageSize) + " bytes a page, " + std::to_string(c.reserved) + " reserved");
    std::filesystem::remove(file());
    {
      test::RawDb raw(file());
      ASSERT_EQ(raw.exec("PRAGMA page_size = " + std::to_string(c.pageSize)), SQLITE_OK);
      int reserve = c.reserved;
      ASSERT_EQ(sqlite3_file_control(raw.get(), "main", SQLITE_FCNTL_RESERVE_BYTES, &reserve), SQLITE_OK);
      ASSERT_EQ(raw.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, a, b)"), SQLITE_OK);
      // Integers of every stored width, both signs, the constants 0 and 1,
      // a real, NULL, blobs, and texts from empty to ten pages long.
      ASSERT_EQ(raw.exec("INSERT INTO t VALUES (1, 0, 1), (2, -1, 127), (3, -129, 32767), (4, -8388609, 8388607), "
                         "(5, -2147483649, 2147483647), (6, -140737488355329, 140737488355327), "
                         "(7, -9223372036854775808, 9223372036854775807), (8, 1.5, NULL), (9, x'00ff', ''), "
                         "(10, 'ñandú', x'')"),
                SQLITE_OK);
      for (int n : {100, 477, 478, 1000, 4061, 4062, 20000, 700000})
        ASSERT_EQ(raw.exec("INSERT INTO t (a, b) VALUES (" + std::to_string(n) + ", substr(hex(randomblob(" +
                           std::to_string(n) + ")), 1, " + std::to_string(n) + "))"),
                  SQLITE_OK);
    }
    pages::ScanReport report;
    const auto rows = rowsOfT(contents(file()), &report);
    test::RawDb raw(file());
    ASSERT_EQ(static_cast<int64_t>(rows.size()), raw.scalar("SELECT count(*) FROM t"));
    EXPECT_EQ(report.unreadableCells, 0);
    const int64_t ints[][2] = {{0, 1}, {-1, 127}, {-129, 32767}, {-8388609, 8388607}, {-2147483649, 2147483647},
                               {-140737488355329, 140737488355327}, {INT64_MIN, INT64_MAX}};
    for (int64_t id = 1; id <= 7; ++id) {
      ASSERT_EQ(rows.at(id)[1].kind, Kind::Integer);
      EXPECT_EQ(rows.at(id)[1].integer, ints[id - 1][0]) << id;
      EXPECT_EQ(rows.at(id)[2].integer, ints[id - 1][1]) << id;
    }
    EXPECT_EQ(rows.at(8)[1].kind, Kind::Real);
    EXPECT_EQ(rows.at(8)[2].kind, Kind::Null);
    EXPECT_EQ(rows.at(9)[1].kind, Kind::Blob);
    EXPECT_EQ(rows.at(9)[1].bytes, std::string("\0\xff", 2));
    EXPECT_EQ(rows.at(9)[2].kind, Kind::Text);
    EXPECT_EQ(rows.at(10)[1].bytes, "ñandú");
    EXPECT_EQ(rows.at(10)[2].kind, Kind::Blob);
    EXPECT_EQ(rows.at(10)[2].bytes, "");
    for (const auto& [id, values] : rows) {
      if (id <= 10) continue;
      const int64_t n = values[1].integer;
      EXPECT_EQ(values[2].bytes, raw.text("SELECT b FROM t WHERE id = " + std::to_string(id))) << n;
      EXPECT_EQ(static_cast<int64_t>(values[2].bytes.size()), n) << n;
    }
  }
}

// Deleted rows stay on pages of the freelist (written back as they were
// when secure_delete is off); they must not come back.
TEST_F(PageSalvage, RowsOnFreelistPagesDoNotComeBack) {
  {
    test::RawDb raw(file());
    ASSERT_EQ(raw.exec("PRAGMA secure_delete = OFF"), SQLITE_OK);
    ASSERT_EQ(raw.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, a, b)"), SQLITE_OK);
    ASSERT_EQ(raw.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
                       "INSERT INTO t SELECT i, i, printf('%.80c', 'r') FROM n"),
              SQLITE_OK);
    ASSERT_EQ(raw.exec("DELETE FROM t WHERE id BETWEEN 1000 AND 3999"), SQLITE_OK);
    ASSERT_GT(raw.scalar("PRAGMA freelist_count"), 10);
  }
  pages::ScanReport report;
  const auto rows = rowsOfT(contents(file()), &report);
  EXPECT_GT(report.freePages, 10);
  EXPECT_EQ(rows.size(), 2000u);
  EXPECT_EQ(rows.count(1000) + rows.count(3999), 0u);
}

// Random bytes written into one page cost at most that page's rows, and the
// reader never reads outside what it was given (the sanitizer build checks).
TEST_F(PageSalvage, GarbageInAPageCostsOnlyItsRows) {
  {
    test::RawDb raw(file());
    ASSERT_EQ(raw.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, a, b)"), SQLITE_OK);
    ASSERT_EQ(raw.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                       "INSERT INTO t SELECT i, i, CASE WHEN i % 100 = 0 THEN zeroblob(9000) ELSE 'texto' END FROM n"),
              SQLITE_OK);
  }
  const test::LeafPage leaf = test::leafPage(file(), "t", 5);
  int64_t mostCells = 0;
  {
    test::RawDb raw(file());
    mostCells = raw.scalar("SELECT max(ncell) FROM dbstat WHERE name = 't' AND pagetype = 'leaf'");
  }
  const std::string sound = contents(file());
  const size_t pageSize = 4096;
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    std::string damaged = sound;
    // Half the rounds strike the leaf, the others any page but the first
    // (an interior page, a leaf, an overflow page); a few bytes or the whole page.
    const size_t page = round % 2 ? static_cast<size_t>(leaf.page) : rng() % (sound.size() / pageSize - 1) + 2;
    const size_t bytes = round % 3 ? 1 + rng() % 16 : pageSize;
    for (size_t i = 0; i < bytes; ++i)
      damaged[(page - 1) * pageSize + (bytes == pageSize ? i : rng() % pageSize)] = static_cast<char>(rng());
    const auto rows = rowsOfT(damaged);
    int64_t kept = 0;
    for (const auto& [id, values] : rows) kept += values[1].kind == Kind::Integer && values[1].integer == id;
    EXPECT_GE(kept, 3000 - (page == static_cast<size_t>(leaf.page) ? leaf.cells : mostCells))
        << "round " << round << ", page " << page;
  }
  EXPECT_FALSE(pages::scanLeafRows(imageOf(sound.substr(0, 50)), [](const pages::Row&) { return true; }));
  std::string notSqlite = sound;
  notSqlite[0] = 'X';
  EXPECT_FALSE(pages::scanLeafRows(imageOf(notSqlite), [](const pages::Row&) { return true; }));
}

}  // namespace
}  // namespace fin
