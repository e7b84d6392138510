// SPDX-License-Identifier: GPL-3.0-or-later
// Damaged files, staged for real: pages of a copy of a generated register
// overwritten, an index dropped by another tool, a unique key made
// impossible, the file held open by another connection. The program must
// never make the damage worse: it keeps a dated copy of the damaged file,
// repairs it whole or leaves it as it was, and the next start opens cleanly.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

#include "data/access/context.h"
#include "data/rules/demo_register.h"
#include "data/recovery/table_repair.h"
#include "data/schema/tables.h"
#include "data/access/view.h"
#include "support/files.h"
#include "support/raw_db.h"
#include "support/recorded_context.h"
#include "support/recording_presenter.h"
#include "support/temp_dir.h"

namespace fin {
namespace {

using test::RawDb;

// Enough operations and documents for the trees of Operacio and cxc to have
// interior pages below their roots.
constexpr int64_t kOperations = 30000;
constexpr int64_t kReceivables = 30000;

using test::contents;

// The copies of the damaged file kept beside it.
std::vector<std::filesystem::path> keptCopies(const std::filesystem::path& dir, const std::string& disk) {
  std::vector<std::filesystem::path> copies;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename().string().starts_with(disk + ".antes-de-reparar-")) copies.push_back(e.path());
  return copies;
}

// A key that holds every record (one that skips none).
KeyId keyOfEveryRecord(const TableDef& def) {
  for (uint16_t k = 0; k < def.keys.size(); ++k)
    if (!def.key(k).skipsEmpty()) return KeyId{def.id, k};
  ADD_FAILURE() << def.label << " has no key that holds every record";
  return KeyId{def.id, 0};
}

class RepairTest : public ::testing::Test, protected test::RecordedMessages {
 protected:
  // One register for the whole suite; every test damages a copy of it.
  static void SetUpTestSuite() {
    original_ = std::make_unique<test::TempDir>();
    test::RecordedContext ctx(original_->path());
    DemoSize size;
    size.operations = kOperations;
    size.receivables = kReceivables;
    ASSERT_TRUE(generateDemoRegister(ctx, size));
  }
  static void TearDownTestSuite() { original_.reset(); }

  RepairTest() {
    std::filesystem::copy(original_->path(), dir.path(), std::filesystem::copy_options::recursive);
  }

  std::filesystem::path operacio() const { return dir / "kovar07.tps"; }

  // Opens Operacio in a context of its own, as a start of the program does,
  // and reads every record through a key.
  int64_t readAtStart(test::RecordingPresenter& p) {
    Messages m(p);
    Context ctx(dir.path(), m);
    TablesInUse open(ctx, {TableId::Operacio});
    return walkCount(ctx.file(TableId::Operacio), ope::KEYFECHA);
  }

  // Walks the whole of a key and counts what it meets.
  static int64_t walkCount(FileAccess& f, KeyId key) {
    int64_t n = 0;
    EXPECT_TRUE(f.set(key));
    while (f.next()) ++n;
    return n;
  }

  // A fresh copy of the generated register.
  void copyOriginal() {
    std::filesystem::remove_all(dir.path());
    std::filesystem::copy(original_->path(), dir.path());
    presenter.clear();
  }

  static std::unique_ptr<test::TempDir> original_;
  test::TempDir dir;
};

std::unique_ptr<test::TempDir> RepairTest::original_;

TEST_F(RepairTest, ADamagedTablePageIsSalvagedTheCopyKeptAndTheNextStartIsClean) {
  const test::LeafPage leaf = test::leafPage(operacio(), "Operacio", 100);
  ASSERT_GT(leaf.cells, 0);
  test::overwritePage(operacio(), leaf.page);
  const std::string damaged = contents(operacio());
  int64_t highestRecno = 0;
  {
    RawDb raw(original_->path() / "kovar07.tps");
    highestRecno = raw.scalar("SELECT max(RECNO) FROM Operacio");
  }

  {
    Context ctx(dir.path(), messages);
    TablesInUse open(ctx, {TableId::Operacio});
    FileAccess& f = ctx.file(TableId::Operacio);
    // The walk meets the damage, the repair follows, and the walk goes on.
    EXPECT_EQ(walkCount(f, ope::KEYFECHA), kOperations - leaf.cells) << "every record of a readable page is kept";
    int64_t n = 0;
    ASSERT_TRUE(f.reader().countAll(n));
    EXPECT_EQ(n, kOperations - leaf.cells);
    ASSERT_EQ(presenter.numbers(), (std::vector<uint16_t>{45})) << "told once";
    EXPECT_NE(presenter.boxes[0].text.find("se salvaron " + std::to_string(n) + " registros y se perdieron " +
                                           std::to_string(leaf.cells)),
              std::string::npos)
        << presenter.boxes[0].text;
    // Numbers are never given twice, not even those of the records lost.
    ASSERT_TRUE(f.prime());
    EXPECT_GT(f.currentRecno(), highestRecno);
    ASSERT_TRUE(f.cancelPrimed());
  }
  const auto copies = keptCopies(dir.path(), "kovar07.tps");
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_NE(presenter.boxes[0].text.find(copies[0].string()), std::string::npos) << presenter.boxes[0].text;
  EXPECT_EQ(std::filesystem::file_size(copies[0]), damaged.size()) << "the copy is the damaged file as it was";
  {
    RawDb copy(copies[0]);
    EXPECT_NE(copy.text("PRAGMA integrity_check"), "ok") << "the damage is kept in the copy";
    RawDb repaired(operacio());
    EXPECT_EQ(repaired.text("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(repaired.scalar("SELECT count(*) FROM sqlite_master WHERE type = 'index'"), 7);
  }
  test::RecordingPresenter nextStart;
  EXPECT_EQ(readAtStart(nextStart), kOperations - leaf.cells);
  EXPECT_TRUE(nextStart.boxes.empty());
  EXPECT_EQ(keptCopies(dir.path(), "kovar07.tps").size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(dir / "kovar07.tps.reparando"));
}

// Whatever page of a table's tree is damaged, the repair keeps every row of
// every intact leaf page: only the rows of a damaged leaf are lost. The
// saved rows are the original's, value for value.
TEST_F(RepairTest, EveryRowOfAnIntactLeafPageIsKeptWhateverPageAboveItIsDamaged) {
  enum class Hit { Leaf, Interior, Root, LeafCopiedOverInterior };
  struct Case {
    TableId table;
    Hit hit;
    const char* what;
  } cases[] = {
      {TableId::Operacio, Hit::Leaf, "Operacio: a leaf page overwritten"},
      {TableId::Operacio, Hit::Interior, "Operacio: an interior page overwritten"},
      {TableId::Operacio, Hit::Root, "Operacio: the root page overwritten"},
      {TableId::Operacio, Hit::LeafCopiedOverInterior, "Operacio: a leaf's rows on two pages"},
      {TableId::cxc, Hit::Leaf, "cxc: a leaf page overwritten"},
      {TableId::cxc, Hit::Interior, "cxc: an interior page overwritten"},
      {TableId::cxc, Hit::Root, "cxc: the root page overwritten"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    copyOriginal();
    const TableDef& def = tableDef(c.table);
    const std::string label(def.label);
    const auto file = dir / std::string(def.diskName);
    const auto original = original_->path() / std::string(def.diskName);
    int64_t rows = 0;
    int64_t highestRecno = 0;
    {
      RawDb raw(original);
      rows = raw.scalar("SELECT count(*) FROM " + label);
      highestRecno = raw.scalar("SELECT max(RECNO) FROM " + label);
    }
    const int64_t interior = test::interiorPage(file, label);
    ASSERT_GT(interior, 0) << "a tree of three levels";
    int64_t lost = 0;
    switch (c.hit) {
      case Hit::Leaf: {
        const test::LeafPage leaf = test::leafPage(file, label, 10);
        test::overwritePage(file, leaf.page);
        lost = leaf.cells;
        break;
      }
      case Hit::Interior: test::overwritePage(file, interior); break;
      case Hit::Root: test::overwritePage(file, test::rootPage(file, label)); break;
      case Hit::LeafCopiedOverInterior: test::copyPage(file, test::leafPage(file, label, 10).page, interior); break;
    }
    {
      Context ctx(dir.path(), messages);
      TablesInUse open(ctx, {c.table});
      // The walk meets the damage, the repair follows, and the walk goes on.
      EXPECT_EQ(walkCount(ctx.file(c.table), keyOfEveryRecord(def)), rows - lost);
      ASSERT_EQ(presenter.numbers(), (std::vector<uint16_t>{45}));
      EXPECT_NE(presenter.boxes[0].text.find("se salvaron " + std::to_string(rows - lost) +
                                             " registros y se perdieron " + std::to_string(lost)),
                std::string::npos)
          << presenter.boxes[0].text;
    }
    RawDb repaired(file);
    EXPECT_EQ(repaired.text("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(repaired.scalar("SELECT count(*) FROM sqlite_master WHERE type = 'index'"),
              static_cast<int64_t>(def.keys.size()));
    ASSERT_EQ(repaired.exec("ATTACH " + test::sqlText(original.string()) + " AS original"), SQLITE_OK);
    EXPECT_EQ(repaired.scalar("SELECT count(*) FROM (SELECT * FROM main." + label + " INTERSECT SELECT * FROM original." +
                              label + ")"),
              rows - lost)
        << "every saved row is the original's";
    EXPECT_GE(repaired.scalar("SELECT seq FROM main.sqlite_sequence WHERE name = '" + label + "'"), highestRecno)
        << "no number is given again";
  }
}

// Another tool stored a value of the wrong type in a row; when a damaged
// page makes the file be salvaged, that row does not fit the table and is
// counted among the lost.
TEST_F(RepairTest, ARowThatDoesNotFitTheTableIsCountedAsLost) {
  {
    RawDb raw(operacio());
    ASSERT_EQ(raw.exec("UPDATE Operacio SET CONCEPTO = x'00FF' WHERE RECNO = (SELECT max(RECNO) FROM Operacio)"),
              SQLITE_OK);
  }
  const test::LeafPage leaf = test::leafPage(operacio(), "Operacio", 100);
  test::overwritePage(operacio(), leaf.page);
  {
    Context ctx(dir.path(), messages);
    TablesInUse open(ctx, {TableId::Operacio});
    // In the order of the numbers, the damaged page comes before the row.
    EXPECT_EQ(walkCount(ctx.file(TableId::Operacio), ope::KEYID), kOperations - leaf.cells - 1);
    ASSERT_EQ(presenter.numbers(), (std::vector<uint16_t>{45}));
    EXPECT_NE(presenter.boxes[0].text.find("se perdieron " + std::to_string(leaf.cells + 1)), std::string::npos)
        << presenter.boxes[0].text;
  }
  RawDb repaired(operacio());
  EXPECT_EQ(repaired.scalar("SELECT count(*) FROM Operacio WHERE RECNO = " + std::to_string(kOperations)), 0);
}

// Each repair keeps a copy of the damaged file; only the newest three of a
// file stay, the one just made always among them.
TEST_F(RepairTest, OnlyTheNewestThreeCopiesOfAFileAreKept) {
  const auto old = [&](int day) { return dir / ("kovar07.tps.antes-de-reparar-2020-01-0" + std::to_string(day) + "-120000"); };
  for (int day = 1; day <= 4; ++day) {
    std::ofstream(old(day)) << "copia " << day;
    std::filesystem::last_write_time(old(day), std::filesystem::file_time_type::clock::now() -
                                                   std::chrono::hours(24 * (10 - day)));
  }
  std::ofstream(dir / "BANCOS.antes-de-reparar-2020-01-01-120000") << "copia de otro archivo";
  test::overwritePage(operacio(), test::leafPage(operacio(), "Operacio", 100).page);
  EXPECT_GT(readAtStart(presenter), 0);
  ASSERT_EQ(presenter.numbers(), (std::vector<uint16_t>{45}));
  const std::string told = presenter.boxes[0].text;
  const size_t at = told.find(dir.path().string(), told.find("quedó guardado en "));
  const std::filesystem::path made = told.substr(at, told.rfind('.') - at);
  EXPECT_TRUE(std::filesystem::exists(made)) << presenter.boxes[0].text;
  auto copies = keptCopies(dir.path(), "kovar07.tps");
  std::sort(copies.begin(), copies.end());
  EXPECT_EQ(copies, (std::vector<std::filesystem::path>{old(3), old(4), made}));
  EXPECT_TRUE(std::filesystem::exists(dir / "BANCOS.antes-de-reparar-2020-01-01-120000")) << "another file's copy";
}

// Keeping the copy must not let go of the file: closing a second descriptor
// of it would release every lock SQLite holds on it in this process, and
// another process could write while the repair believes it holds it alone.
TEST_F(RepairTest, TheFileStaysHeldWhileItsCopyIsKept) {
  test::overwritePage(operacio(), test::leafPage(operacio(), "Operacio", 100).page);
  TableRepair repair(tableDef(TableId::Operacio), operacio());
  ASSERT_TRUE(repair.begin());
  std::filesystem::path copy;
  ASSERT_TRUE(repair.keepCopy(copy));
  // Another process (a program of its own: a fork would share this one's
  // view of SQLite's locks) tries to write, without waiting.
  if (!std::filesystem::exists("/usr/bin/sqlite3")) GTEST_SKIP() << "no sqlite3 shell; scripts/install-deps installs it";
  const int status = std::system(("/usr/bin/sqlite3 " + operacio().string() + " 'BEGIN IMMEDIATE' 2>/dev/null").c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), SQLITE_BUSY) << "the other process could write";
}

// No repair can be made while another connection has the file open: the
// walk that meets the damage leaves the file open read-only, and its list
// then totals every record its intact pages hold (the SQL sum stops at the
// damaged page: the totals stayed 0.00), not the sums the file kept.
TEST_F(RepairTest, AReadOnlyOpeningTotalsTheReadableRecords) {
  const test::LeafPage leaf = test::leafPage(operacio(), "Operacio", 100);
  test::overwritePage(operacio(), leaf.page);
  auto other = std::make_unique<RawDb>(operacio());
  // the table, its sequence, seven indices, the text index (its table, four tables of its own, two triggers)
  // the kept sums of every record and of the transfers (each a table and two
  // triggers) and the sums by month (two tables, two triggers)
  ASSERT_EQ(other->scalar("SELECT count(*) FROM sqlite_master"), 26);
  std::vector<int64_t> readOnlySums(2, 0);
  {
    Context ctx(dir.path(), messages);
    TablesInUse open(ctx, {TableId::Operacio});
    FileAccess& f = ctx.file(TableId::Operacio);
    View view(f, ope::KEYFECHA);
    view.setSums({SumTerm{{{ope::INGRESO.index, 1}}}, SumTerm{{{ope::EGRESO.index, 1}}}});
    EXPECT_TRUE(view.reload());
    EXPECT_FALSE(f.isReadOnly()) << "the totals are the kept ones: nothing was walked";
    EXPECT_LT(walkCount(f, ope::KEYFECHA), kOperations) << "the walk stops at the damage";
    EXPECT_TRUE(f.isReadOnly());
    EXPECT_EQ(presenter.numbers(), (std::vector<uint16_t>{46})) << "no repair; the read that met the damage is quiet";
    EXPECT_TRUE(view.reload());
    readOnlySums = view.sums();
  }
  EXPECT_GT(readOnlySums[0], 0);
  other.reset();
  // Once repaired, the file holds exactly the records the read-only list totalled.
  EXPECT_EQ(readAtStart(presenter), kOperations - leaf.cells);
  RawDb repaired(operacio());
  EXPECT_EQ(repaired.scalar("SELECT sum(INGRESO) FROM Operacio"), readOnlySums[0]);
  EXPECT_EQ(repaired.scalar("SELECT sum(EGRESO) FROM Operacio"), readOnlySums[1]);
}

TEST_F(RepairTest, DamagedKeysAreRebuiltAndNothingIsLost) {
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path&)> damage;
  } cases[] = {
      {"an index page overwritten",
       [](const std::filesystem::path& file) {
         test::overwritePage(file, test::leafPage(file, "KEYFECHA", 20).page);
       }},
      {"an index dropped by another tool, and the sums changed by it",
       [](const std::filesystem::path& file) {
         RawDb raw(file);
         ASSERT_EQ(raw.exec("DROP INDEX KEYCATING"), SQLITE_OK);
         ASSERT_EQ(raw.exec("UPDATE Operacio_sumas SET CUENTA = CUENTA + 7, INGRESO = 1"), SQLITE_OK);
       }},
      {"a trigger of the text index dropped by another tool",
       [](const std::filesystem::path& file) {
         RawDb raw(file);
         ASSERT_EQ(raw.exec("DROP TRIGGER Operacio_texto_cambio"), SQLITE_OK);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    copyOriginal();
    c.damage(operacio());
    {
      Context ctx(dir.path(), messages);
      TablesInUse open(ctx, {TableId::Operacio});
      FileAccess& f = ctx.file(TableId::Operacio);
      EXPECT_EQ(walkCount(f, ope::KEYFECHA), kOperations);
      EXPECT_EQ(walkCount(f, ope::KEYCATING), kOperations);
      EXPECT_EQ(presenter.numbers(), (std::vector<uint16_t>{44})) << "told once: nothing lost";
      EXPECT_NE(presenter.boxes.front().text.find("El archivo del registro de operaciones (kovar07.tps)"), std::string::npos);
    }
    EXPECT_EQ(keptCopies(dir.path(), "kovar07.tps").size(), 1u);
    RawDb repaired(operacio());
    EXPECT_EQ(repaired.text("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(repaired.exec("INSERT INTO Operacio_texto(Operacio_texto) VALUES('integrity-check')"), SQLITE_OK);
    const std::string real = "SELECT count(*) || ' ' || sum(INGRESO) || ' ' || sum(EGRESO) FROM Operacio";
    EXPECT_EQ(repaired.text("SELECT CUENTA || ' ' || INGRESO || ' ' || EGRESO FROM Operacio_sumas WHERE CONJUNTO = ''"),
              repaired.text(real))
        << "the repair sums them anew";
    test::RecordingPresenter nextStart;
    EXPECT_EQ(readAtStart(nextStart), kOperations);
    EXPECT_TRUE(nextStart.boxes.empty());
  }
}

// Another connection (another copy of the program, another tool) has the
// file open: it cannot be repaired under it, so nothing is changed and what
// can be read is shown. Once the other lets go, the next start repairs it.
TEST_F(RepairTest, AFileInUseElsewhereIsLeftAsItWasAndOpenedForReading) {
  test::overwritePage(operacio(), test::leafPage(operacio(), "Operacio", 100).page);
  const std::string damaged = contents(operacio());
  auto other = std::make_unique<RawDb>(operacio());
  ASSERT_EQ(other->scalar("SELECT count(*) FROM sqlite_master"), 26)
      << "the table, its sequence, seven indices, the text index's seven objects, the kept sums' six and the "
         "sums by month's four";
  {
    Context ctx(dir.path(), messages);
    TablesInUse open(ctx, {TableId::Operacio});
    FileAccess& f = ctx.file(TableId::Operacio);
    int64_t read = 0;
    ASSERT_TRUE(f.set(ope::KEYID));
    while (f.next()) ++read;
    EXPECT_GT(read, 0) << "what comes before the damage is still read";
    EXPECT_LT(read, kOperations);
    EXPECT_TRUE(f.isReadOnly());
    ASSERT_EQ(presenter.numbers(), (std::vector<uint16_t>{46})) << "no repair; the read that met the damage is quiet";
    EXPECT_NE(presenter.boxes[0].text.find("otra copia del programa"), std::string::npos) << presenter.boxes[0].text;
    f.buffer().clear();
    EXPECT_FALSE(f.insert()) << "nothing is written to it";
  }
  EXPECT_EQ(contents(operacio()), damaged) << "the file is as it was";
  EXPECT_TRUE(keptCopies(dir.path(), "kovar07.tps").empty()) << "no repair, so no copy";
  other.reset();
  test::RecordingPresenter nextStart;
  EXPECT_GT(readAtStart(nextStart), 0);
  EXPECT_EQ(nextStart.numbers(), (std::vector<uint16_t>{45}));
}

// A tool removed the unique key and stored a name twice: the key cannot be
// rebuilt without losing a record. The file stays as it was and opens for
// reading, at this start and at the next.
TEST_F(RepairTest, AKeyThatCannotBeRebuiltLeavesTheFileAsItWasAndReadable) {
  {
    RawDb raw(dir / "BANCOS");
    ASSERT_EQ(raw.exec("DROP INDEX KEYNOMBRE"), SQLITE_OK);
    ASSERT_EQ(raw.exec("INSERT INTO Bancos (NOMBRE) SELECT upper(NOMBRE) FROM Bancos LIMIT 1"), SQLITE_OK);
  }
  int64_t banks = 0;
  {
    RawDb raw(dir / "BANCOS");
    banks = raw.scalar("SELECT count(*) FROM Bancos");
  }
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start);
    presenter.clear();
    Context ctx(dir.path(), messages);
    TablesInUse open(ctx, {TableId::Bancos});
    FileAccess& f = ctx.file(TableId::Bancos);
    int64_t n = 0;
    ASSERT_TRUE(f.reader().countAll(n));
    EXPECT_EQ(n, banks) << "both records of the name are still there";
    EXPECT_TRUE(f.isReadOnly());
    EXPECT_EQ(presenter.numbers(), (std::vector<uint16_t>{46})) << "told once, why in the user's words";
    EXPECT_NE(presenter.boxes[0].text.find("clave que no admite repetidos"), std::string::npos) << presenter.boxes[0].text;
  }
  RawDb raw(dir / "BANCOS");
  EXPECT_EQ(raw.scalar("SELECT count(*) FROM sqlite_master WHERE name = 'KEYNOMBRE'"), 0) << "as it was";
  EXPECT_EQ(raw.text("PRAGMA journal_mode"), "wal");
}

}  // namespace
}  // namespace fin
