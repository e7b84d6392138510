// SPDX-License-Identifier: GPL-3.0-or-later
// SQLite's own shell on a generated data directory: with our collation
// loaded as an extension it reads, counts, filters on a key column and
// checks every one of the sixteen files, and gets the program's answers.
#include <gtest/gtest.h>
#include <stdio.h>

#include <array>
#include <filesystem>
#include <string>

#include "data/access/context.h"
#include "data/rules/demo_register.h"
#include "data/schema/tables.h"
#include "data/kept/text_index.h"
#include "support/raw_db.h"
#include "support/recorded_context.h"
#include "support/recording_presenter.h"
#include "support/temp_dir.h"

namespace fin {
namespace {

constexpr const char* kShell = "/usr/bin/sqlite3";

std::string shellQuoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs the stock shell on `file` with `sql`, the extension loaded or not;
// returns what it printed (errors included) without the last newline.
std::string shell(const std::filesystem::path& file, const std::string& sql, bool withExtension) {
  std::string command = std::string(kShell) + " -batch -bail";
  if (withExtension) command += " -cmd " + shellQuoted(std::string(".load ") + FINANZAS_NOCASE_EXTENSION);
  command += " " + shellQuoted(file.string()) + " " + shellQuoted(sql) + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "popen failed";
  std::string out;
  std::array<char, 4096> buffer{};
  while (size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), n);
  pclose(pipe);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::string quotedName(std::string_view name) { return "\"" + std::string(name) + "\""; }

class SqliteShell : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kShell)) GTEST_SKIP() << "no sqlite3 shell; scripts/install-deps installs it";
    test::RecordedContext ctx(dir.path());
    DemoSize size;
    size.operations = 3000;
    ASSERT_TRUE(generateDemoRegister(ctx, size));
    for (const TableDef& t : allTables()) {  // the tables the demo leaves alone are created too
      TablesInUse open(ctx, {t.id});
      int64_t n = 0;
      ASSERT_TRUE(ctx.file(t.id).reader().countAll(n));
      counts[static_cast<size_t>(t.id)] = n;
    }
  }

  test::TempDir dir;
  std::array<int64_t, kTableCount> counts{};
};

TEST_F(SqliteShell, ReadsCountsFiltersAndChecksEveryFileWithTheExtension) {
  int filtered = 0;
  for (const TableDef& t : allTables()) {
    SCOPED_TRACE(std::string(t.label));
    const auto file = dir / std::string(t.diskName);
    const std::string table = quotedName(t.label);
    EXPECT_EQ(shell(file, "SELECT count(*) FROM " + table, true), std::to_string(counts[static_cast<size_t>(t.id)]));
    EXPECT_EQ(shell(file, "PRAGMA integrity_check", true), "ok");
    if (text_index::indexes(t)) {  // the text index checked against the table by the stock shell
      EXPECT_EQ(shell(file, text_index::integrityCheckSql(t) + "; SELECT 'checked'", true), "checked");
    }

    // A protected table's values are enciphered: no key to filter or sort by.
    if (!t.ownerPassword.empty()) continue;
    // A key column, filtered by a value in other letter case and sorted by
    // its key: the shell gives the program's own answers.
    const KeyDef& key = t.keys.front();
    const FieldDef& field = t.field(key.components.front().field);
    const std::string column = quotedName(field.name);
    const std::string order = "SELECT group_concat(RECNO) FROM (SELECT RECNO FROM " + table + " ORDER BY " + column +
                              ", RECNO LIMIT 5)";
    test::RawDb raw(file);
    EXPECT_EQ(shell(file, order, true), raw.text(order));
    const std::string blank = field.isText() ? "''" : "0";
    const std::string sample =
        raw.text("SELECT lower(" + column + ") FROM " + table + " WHERE " + column + " <> " + blank + " LIMIT 1");
    if (sample.empty()) continue;  // a table the demo leaves empty
    ++filtered;
    const std::string count = "SELECT count(*) FROM " + table + " WHERE " + column + " = " +
                              (field.isText() ? "upper(" + test::sqlText(sample) + ")" : sample);
    EXPECT_GE(raw.scalar(count), 1) << "the value is found whatever its letter case";
    EXPECT_EQ(shell(file, count, true), std::to_string(raw.scalar(count)));
  }
  EXPECT_GE(filtered, 8) << "most tables hold records to filter";
}

TEST_F(SqliteShell, WithoutTheExtensionTheKeysCannotBeUsed) {
  const std::string out = shell(dir / "kovar07.tps", "SELECT count(*) FROM Operacio WHERE CATING = 'x'", false);
  EXPECT_NE(out.find("no such collation sequence: FIN_NOCASE"), std::string::npos) << out;
}

}  // namespace
}  // namespace fin
