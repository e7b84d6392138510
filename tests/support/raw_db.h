// SPDX-License-Identifier: GPL-3.0-or-later
// A plain SQLite connection on one of the program's files, as another tool
// (or a damaged disk) would use it; our collation is registered on it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

struct sqlite3;

namespace fin::test {

class RawDb {
 public:
  explicit RawDb(const std::filesystem::path& path);
  ~RawDb();
  RawDb(const RawDb&) = delete;
  RawDb& operator=(const RawDb&) = delete;

  // The SQLite result code of running `sql`.
  int exec(const std::string& sql);
  // The first column of the first row, or -1 when there is none.
  int64_t scalar(const std::string& sql);
  // The same, as text ("" when there is none).
  std::string text(const std::string& sql);
  sqlite3* get() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

// `s` as an SQL string literal.
std::string sqlText(const std::string& s);

// A damaged disk: overwrites page `page` (numbered from 1) of a database
// file with garbage. The file must not be open.
void overwritePage(const std::filesystem::path& file, int64_t page);

// The page number and the number of cells of a leaf page of `tree` (a
// table or an index), the `nth` in page order, read with the dbstat table.
struct LeafPage {
  int64_t page = 0;
  int64_t cells = 0;
};
LeafPage leafPage(const std::filesystem::path& file, const std::string& tree, int nth);

// The root page of `tree`, and the first interior page below it (0 when
// the tree has none), read with the dbstat table.
int64_t rootPage(const std::filesystem::path& file, const std::string& tree);
int64_t interiorPage(const std::filesystem::path& file, const std::string& tree);

// A page written where another belongs: copies page `from` over page `to`.
void copyPage(const std::filesystem::path& file, int64_t from, int64_t to);

}  // namespace fin::test
