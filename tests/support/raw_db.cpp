#include "support/raw_db.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>

#include "data/store_file.h"

namespace fin::test {

RawDb::RawDb(const std::filesystem::path& path) {
  EXPECT_EQ(sqlite3_open(path.c_str(), &db_), SQLITE_OK);
  StoreFile::registerCollation(db_);
  sqlite3_busy_timeout(db_, 5000);
}

RawDb::~RawDb() { sqlite3_close(db_); }

int RawDb::exec(const std::string& sql) { return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr); }

int64_t RawDb::scalar(const std::string& sql) {
  sqlite3_stmt* st = nullptr;
  int64_t v = -1;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
    v = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  return v;
}

std::string RawDb::text(const std::string& sql) {
  sqlite3_stmt* st = nullptr;
  std::string v;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
    const auto* t = sqlite3_column_text(st, 0);
    if (t) v = reinterpret_cast<const char*>(t);
  }
  sqlite3_finalize(st);
  return v;
}

void overwritePage(const std::filesystem::path& file, int64_t page) {
  int64_t pageSize = 0;
  {
    RawDb raw(file);
    ASSERT_EQ(raw.exec("PRAGMA wal_checkpoint(TRUNCATE)"), SQLITE_OK);
    pageSize = raw.scalar("PRAGMA page_size");
  }
  ASSERT_GT(pageSize, 0);
  std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
  ASSERT_TRUE(f);
  f.seekp((page - 1) * pageSize);
  const std::string garbage(static_cast<size_t>(pageSize), '\xA5');
  f.write(garbage.data(), pageSize);
  ASSERT_TRUE(f);
}

LeafPage leafPage(const std::filesystem::path& file, const std::string& tree, int nth) {
  RawDb raw(file);
  LeafPage leaf;
  sqlite3_stmt* st = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(raw.get(),
                               "SELECT pageno, ncell FROM dbstat WHERE name = ?1 AND pagetype = 'leaf' "
                               "ORDER BY pageno LIMIT 1 OFFSET ?2",
                               -1, &st, nullptr),
            SQLITE_OK);
  sqlite3_bind_text(st, 1, tree.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_int(st, 2, nth);
  if (sqlite3_step(st) == SQLITE_ROW) {
    leaf.page = sqlite3_column_int64(st, 0);
    leaf.cells = sqlite3_column_int64(st, 1);
  }
  sqlite3_finalize(st);
  EXPECT_GT(leaf.page, 1) << tree;
  return leaf;
}

}  // namespace fin::test
