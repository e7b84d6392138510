// SPDX-License-Identifier: GPL-3.0-or-later
// A cursor of the read face: one statement stepped a few rows at a time
// gives every record of its key once, in order; decodes only what it is
// asked for; is not disturbed by other reads of the file; and goes on after
// its last row when the file's connection is closed under it (a repair),
// leaving no descriptor of the file behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <utility>
#include <vector>

#include "data/access/context.h"
#include "data/schema/tables.h"
#include "support/raw_db.h"
#include "support/recorded_context.h"
#include "support/recording_presenter.h"
#include "support/temp_dir.h"

namespace fin {
namespace {

using Row = std::pair<int64_t, int64_t>;  // the date as stored, the record number

class StoreCursorTest : public ::testing::Test {
 protected:
  StoreCursorTest() : ctx(dir.path()) {}

  // `n` operations whose dates are scattered over two years, many of them
  // shared, so that the key's order is not the order of insertion.
  void addOperations(int n) {
    TablesInUse open(ctx, {TableId::Operacio});
    FileAccess& f = ctx.file(TableId::Operacio);
    ASSERT_TRUE(f.beginBatch());
    for (int i = 0; i < n; ++i) {
      Record& r = f.buffer();
      r.clear();
      r.setDate(ope::FECHA, Date::fromDayCount(Date::fromYmd(2025, 1, 1)->dayCount() + (i * 7919) % 700));
      ASSERT_TRUE(r.setText(ope::CONCEPTO, "Concepto " + std::to_string(i)));
      ASSERT_TRUE(r.setDecimal(ope::INGRESO, i));
      ASSERT_TRUE(f.insert());
    }
    ASSERT_TRUE(f.commitBatch());
  }

  // The key's rows as one plain scan gives them.
  std::vector<Row> scanned() {
    std::vector<Row> out;
    Record scratch(TableId::Operacio);
    EXPECT_TRUE(ctx.file(TableId::Operacio).reader().scan(ope::KEYFECHA, Direction::Forward, nullptr, false, scratch,
                                                          [&](const Record& r, int64_t recno) {
                                                            out.emplace_back(r.number(ope::FECHA.index), recno);
                                                            return true;
                                                          }));
    return out;
  }

  // Reads at most `rows` more rows through `cursor` into `out`; false once the key has ended.
  bool readSome(StoreCursor& cursor, Record& scratch, int rows, std::vector<Row>& out) {
    int given = 0;
    bool ended = false;
    EXPECT_TRUE(ctx.file(TableId::Operacio).reader().scan(
        cursor, scratch,
        [&](const Record& r, int64_t recno) {
          out.emplace_back(r.number(ope::FECHA.index), recno);
          return ++given < rows;
        },
        ended));
    return !ended;
  }

  // Descriptors of this process open on `file`.
  static int descriptorsOn(const std::filesystem::path& file) {
    int n = 0;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
      std::error_code ec;
      n += std::filesystem::read_symlink(fd.path(), ec) == file;
    }
    return n;
  }

  test::TempDir dir;
  test::RecordedContext ctx;
  test::RecordingPresenter& presenter = ctx.presenter;
  Messages& messages = ctx.messages();
};

TEST_F(StoreCursorTest, GivesEveryRecordOnceInKeyOrderWhateverReadsComeBetween) {
  addOperations(3000);
  TablesInUse open(ctx, {TableId::Operacio});
  const std::vector<Row> expected = scanned();
  ASSERT_EQ(expected.size(), 3000u);

  const uint16_t amount[] = {ope::INGRESO.index};
  auto cursor = ctx.file(TableId::Operacio).reader().cursor(ope::KEYFECHA, amount);
  Record scratch(TableId::Operacio);
  ASSERT_TRUE(scratch.setText(ope::CONCEPTO, "sin leer"));
  std::vector<Row> got;
  int64_t amounts = 0;
  while (readSome(*cursor, scratch, 7, got)) {
    amounts += scratch.decimal(ope::INGRESO);
    EXPECT_EQ(scratch.text(ope::CONCEPTO), "sin leer") << "a field not asked for is not decoded";
    // Another read of the same key with the same columns between two slices.
    Record other(TableId::Operacio);
    ASSERT_TRUE(ctx.file(TableId::Operacio).reader().scan(ope::KEYFECHA, Direction::Forward, nullptr, false, other,
                                                          [](const Record&, int64_t) { return false; }, amount));
  }
  EXPECT_EQ(got, expected) << "the key's field is read though not asked for, and no row comes twice";
  EXPECT_GT(amounts, 0);
  std::vector<Row> more;
  EXPECT_FALSE(readSome(*cursor, scratch, 7, more));
  EXPECT_TRUE(more.empty()) << "an ended cursor gives nothing more";
  EXPECT_TRUE(presenter.boxes.empty());
}

TEST_F(StoreCursorTest, StartsAtTheFirstRecordOfTheValuesGiven) {
  addOperations(500);
  TablesInUse open(ctx, {TableId::Operacio});
  std::vector<Row> expected = scanned();
  const int64_t from = Date::fromYmd(2025, 6, 1)->stored();
  std::erase_if(expected, [&](const Row& r) { return r.first < from; });
  ASSERT_FALSE(expected.empty());

  auto cursor = ctx.file(TableId::Operacio).reader().cursor(ope::KEYFECHA);
  Record values(TableId::Operacio);
  values.setDate(ope::FECHA, *Date::fromYmd(2025, 6, 1));
  cursor->startAt(values);
  Record scratch(TableId::Operacio);
  std::vector<Row> got;
  while (readSome(*cursor, scratch, 50, got)) {
  }
  EXPECT_EQ(got, expected);
}

// The file closed under a cursor half way (its last use let go, as a repair
// closes it): the statement goes with the connection, which leaves no
// descriptor open, and once the file is open again the cursor goes on after
// the last row it gave.
TEST_F(StoreCursorTest, GoesOnAfterItsLastRowWhenTheFileWasClosedUnderIt) {
  addOperations(2000);
  const auto file = dir.path() / "kovar07.tps";
  std::vector<Row> expected;
  {
    TablesInUse open(ctx, {TableId::Operacio});
    expected = scanned();
  }
  auto cursor = ctx.file(TableId::Operacio).reader().cursor(ope::KEYFECHA);
  Record scratch(TableId::Operacio);
  std::vector<Row> got;
  {
    TablesInUse open(ctx, {TableId::Operacio});
    ASSERT_TRUE(readSome(*cursor, scratch, 900, got));
    EXPECT_GT(descriptorsOn(file), 0);
  }
  EXPECT_EQ(descriptorsOn(file), 0) << "no statement keeps the closed file open";
  TablesInUse open(ctx, {TableId::Operacio});
  while (readSome(*cursor, scratch, 300, got)) {
  }
  EXPECT_EQ(got, expected);
}

// A damaged page of the key met half way: the keys are rebuilt (a copy of
// the file kept first) and the walk goes on where it was, each row once.
TEST_F(StoreCursorTest, AKeyDamagedHalfWayIsRebuiltAndTheWalkGoesOnWhereItWas) {
  addOperations(6000);
  const auto file = dir.path() / "kovar07.tps";
  std::vector<Row> expected;
  {
    TablesInUse open(ctx, {TableId::Operacio});
    expected = scanned();
  }
  int64_t middleLeaf = 0;
  {
    test::RawDb raw(file);
    middleLeaf = raw.scalar(
        "SELECT pageno FROM dbstat WHERE name = 'KEYFECHA' AND pagetype = 'leaf' ORDER BY path LIMIT 1 OFFSET "
        "(SELECT count(*) / 2 FROM dbstat WHERE name = 'KEYFECHA' AND pagetype = 'leaf')");
  }
  ASSERT_GT(middleLeaf, 1);
  test::overwritePage(file, middleLeaf);

  TablesInUse open(ctx, {TableId::Operacio});
  auto cursor = ctx.file(TableId::Operacio).reader().cursor(ope::KEYFECHA);
  Record scratch(TableId::Operacio);
  std::vector<Row> got;
  ASSERT_TRUE(readSome(*cursor, scratch, 100, got));
  EXPECT_TRUE(presenter.boxes.empty()) << "the damage lies further on";
  while (readSome(*cursor, scratch, 100, got)) {
  }
  EXPECT_EQ(presenter.numbers(), (std::vector<uint16_t>{44}));  // the keys rebuilt, the copy kept: told once
  EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace fin
