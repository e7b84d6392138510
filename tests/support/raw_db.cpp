// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/raw_db.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>

#include "data/store/store_file.h"

namespace fin::test {

RawDb::RawDb(const std::filesystem::path& path) {
  EXPECT_EQ(sqlite3_open(path.c_str(), &db_), SQLITE_OK);
  Connection::registerCollation(db_);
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

std::string sqlText(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("''") : std::string(1, c);
  return q + "'";
}

namespace {

// The page size, with the write-ahead log merged into the file first.
int64_t pageSizeOf(const std::filesystem::path& file) {
  RawDb raw(file);
  EXPECT_EQ(raw.exec("PRAGMA wal_checkpoint(TRUNCATE)"), SQLITE_OK);
  return raw.scalar("PRAGMA page_size");
}

void writePage(const std::filesystem::path& file, int64_t page, const std::string& bytes) {
  std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
  ASSERT_TRUE(f);
  f.seekp((page - 1) * static_cast<int64_t>(bytes.size()));
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(f);
}

int64_t dbstatPage(const std::filesystem::path& file, const std::string& tree, const char* where) {
  RawDb raw(file);
  sqlite3_stmt* st = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(raw.get(),
                               (std::string("SELECT pageno FROM dbstat WHERE name = ?1 AND ") + where +
                                " ORDER BY pageno LIMIT 1")
                                   .c_str(),
                               -1, &st, nullptr),
            SQLITE_OK);
  sqlite3_bind_text(st, 1, tree.c_str(), -1, SQLITE_TRANSIENT);
  const int64_t page = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
  sqlite3_finalize(st);
  return page;
}

}  // namespace

void overwritePage(const std::filesystem::path& file, int64_t page) {
  const int64_t pageSize = pageSizeOf(file);
  ASSERT_GT(pageSize, 0);
  writePage(file, page, std::string(static_cast<size_t>(pageSize), '\xA5'));
}

void copyPage(const std::filesystem::path& file, int64_t from, int64_t to) {
  const int64_t pageSize = pageSizeOf(file);
  ASSERT_GT(pageSize, 0);
  std::string bytes(static_cast<size_t>(pageSize), '\0');
  {
    std::ifstream in(file, std::ios::binary);
    in.seekg((from - 1) * pageSize);
    ASSERT_TRUE(in.read(bytes.data(), pageSize));
  }
  writePage(file, to, bytes);
}

int64_t rootPage(const std::filesystem::path& file, const std::string& tree) {
  return dbstatPage(file, tree, "path = '/'");
}

int64_t interiorPage(const std::filesystem::path& file, const std::string& tree) {
  return dbstatPage(file, tree, "pagetype = 'internal' AND path <> '/'");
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
