// SPDX-License-Identifier: GPL-3.0-or-later
// The text index: what of a pattern it can look for, that it follows every
// write of the program and of other tools (and none that was rolled back or
// cut short by a kill), that an older file receives it, and that the repair
// rebuilds it.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <set>

#include "data/access/context.h"
#include "data/codecs/cp1252.h"
#include "data/rules/criterion.h"
#include "data/rules/demo_register.h"
#include "data/recovery/table_repair.h"
#include "data/schema/tables.h"
#include "data/kept/text_index.h"
#include "support/killed_batch.h"
#include "support/raw_db.h"
#include "support/recorded_context.h"
#include "support/recording_presenter.h"
#include "support/temp_dir.h"

namespace fin {
namespace {

using Probe = TextProbe;

TEST(TextIndex, LooksForTheRunsOfThreeCharactersOrMore) {
  struct Case {
    const char* pattern;
    std::vector<std::string> runs;  // none: the pattern is left to the scan
  } cases[] = {
      {"*súper*", {"súper"}},          {"super*", {"super"}},        {"*cfe 2024*", {"cfe 2024"}},
      {"Co??uter", {"uter"}},          {"*sis*ip*", {"sis"}},        {"ab*cd", {}},
      {"", {}},                        {"*", {}},                    {"???", {}},
      {"pago o'brien*", {"pago o'brien"}}, {"a*bcd*efg", {"bcd", "efg"}}, {"abc", {"abc"}},
  };
  for (const Case& c : cases) {
    const std::optional<Probe> probe = textProbeFor(7, *cp1252::fromUtf8(c.pattern));
    std::vector<std::string> runs;
    if (probe) {
      EXPECT_EQ(probe->field, 7);
      for (const std::string& r : probe->runs) runs.push_back(cp1252::toUtf8(r));
    }
    EXPECT_EQ(runs, c.runs) << c.pattern;
  }
}

class TextIndexStore : public ::testing::Test, protected test::RecordedMessages {
 protected:
  std::filesystem::path operacio() const { return dir / "kovar07.tps"; }
  const TableDef& def() const { return tableDef(TableId::Operacio); }

  static int64_t add(FileAccess& f, std::string_view concept_) {
    EXPECT_TRUE(f.prime());
    EXPECT_TRUE(f.buffer().setText(ope::CONCEPTO, concept_));
    EXPECT_TRUE(f.buffer().setDecimal(ope::INGRESO, 100));
    EXPECT_TRUE(f.insert());
    return f.currentRecno();
  }

  // What the index gives for a pattern, and what a scan matches exactly.
  static std::set<int64_t> candidates(FileAccess& f, std::string_view pattern) {
    const std::optional<Probe> probe = textProbeFor(ope::CONCEPTO.index, *cp1252::fromUtf8(pattern));
    EXPECT_TRUE(probe && f.reader().narrows(&*probe)) << pattern;
    std::set<int64_t> found;
    Record scratch(f.def());
    EXPECT_TRUE(f.reader().scan(
        ope::KEYID, Direction::Forward, nullptr, false, scratch,
        [&](const Record& r, int64_t recno) {
          if (wildcardMatch(r.rawText(ope::CONCEPTO), *cp1252::fromUtf8(pattern))) found.insert(recno);
          return true;
        },
        {}, probe ? &*probe : nullptr));
    return found;
  }
  static std::set<int64_t> scanned(FileAccess& f, std::string_view pattern) {
    std::set<int64_t> found;
    Record scratch(f.def());
    EXPECT_TRUE(f.reader().scan(ope::KEYID, Direction::Forward, nullptr, false, scratch, [&](const Record& r, int64_t recno) {
      if (wildcardMatch(r.rawText(ope::CONCEPTO), *cp1252::fromUtf8(pattern))) found.insert(recno);
      return true;
    }));
    return found;
  }

  // FTS5's own check that the index holds exactly the table's texts.
  int indexCheck() {
    test::RawDb db(operacio());
    return db.exec(text_index::integrityCheckSql(def()));
  }

  test::TempDir dir;
};

TEST_F(TextIndexStore, FollowsEveryWriteOfTheProgramAndNoneRolledBack) {
  Context ctx(dir.path(), messages);
  TablesInUse open(ctx, {TableId::Operacio});
  FileAccess& f = ctx.file(TableId::Operacio);
  const int64_t super = add(f, "Súper del barrio");
  const int64_t other = add(f, "Pago de luz");
  const int64_t third = add(f, "SÚPERMERCADO Ñandú");
  EXPECT_EQ(candidates(f, "*súper*"), (std::set<int64_t>{super, third}));

  // A change of the concept and a deletion.
  ASSERT_TRUE(f.fetchRecno(other));
  ASSERT_TRUE(f.buffer().setText(ope::CONCEPTO, "súper oferta"));
  ASSERT_TRUE(ctx.relation(TableId::Operacio).update());
  ASSERT_TRUE(f.fetchRecno(super));
  ASSERT_TRUE(ctx.relation(TableId::Operacio).remove());
  EXPECT_EQ(candidates(f, "*súper*"), (std::set<int64_t>{other, third}));

  // A batch rolled back leaves nothing in the index.
  ASSERT_TRUE(f.beginBatch());
  for (int i = 0; i < 50; ++i) add(f, "súper perdido");
  f.rollbackBatch();
  EXPECT_EQ(candidates(f, "*perdido*"), std::set<int64_t>{});

  // In one batch: records inserted (their entries wait for the commit), one
  // found by a search before the commit, one changed and one deleted.
  ASSERT_TRUE(f.beginBatch());
  const int64_t found = add(f, "Nuevo súper");
  const int64_t changed = add(f, "Cambiado luego");
  const int64_t gone = add(f, "Borrado luego");
  EXPECT_EQ(candidates(f, "*nuevo*"), std::set<int64_t>{found});
  const int64_t later = add(f, "Tardío súper");
  ASSERT_TRUE(f.fetchRecno(changed));
  ASSERT_TRUE(f.buffer().setText(ope::CONCEPTO, "Cambiado súper"));
  ASSERT_TRUE(ctx.relation(TableId::Operacio).update());
  ASSERT_TRUE(f.fetchRecno(gone));
  ASSERT_TRUE(ctx.relation(TableId::Operacio).remove());
  ASSERT_TRUE(f.commitBatch());
  EXPECT_EQ(candidates(f, "*luego*"), std::set<int64_t>{});
  EXPECT_EQ(candidates(f, "*súper*"), (std::set<int64_t>{other, third, found, later, changed}));
  EXPECT_EQ(indexCheck(), SQLITE_OK);

  // Another copy of the program writes through its own connection.
  {
    Context other(dir.path(), messages);
    TablesInUse openOther(other, {TableId::Operacio});
    add(other.file(TableId::Operacio), "Súper de la otra copia");
  }
  EXPECT_EQ(candidates(f, "*otra copia*").size(), 1u);
  EXPECT_EQ(indexCheck(), SQLITE_OK);
}

// A tool's changes and deletions are kept by the triggers at once; its
// inserts are indexed when the program next opens the file for writing,
// and until then a file opened only to read is searched by scanning.
TEST_F(TextIndexStore, AToolsWritesAreKeptAndItsInsertsIndexedAtTheNextOpen) {
  int64_t changed = 0;
  {
    Context ctx(dir.path(), messages);
    TablesInUse open(ctx, {TableId::Operacio});
    changed = add(ctx.file(TableId::Operacio), "Súper del barrio");
    add(ctx.file(TableId::Operacio), "Pago de luz");
  }
  {
    test::RawDb tool(operacio());
    ASSERT_EQ(tool.exec("UPDATE Operacio SET CONCEPTO = 'Luz' WHERE RECNO = " + std::to_string(changed)), SQLITE_OK);
    ASSERT_EQ(tool.exec("DELETE FROM Operacio WHERE CONCEPTO = 'Pago de luz'"), SQLITE_OK);
    for (int i = 0; i < 3; ++i)
      ASSERT_EQ(tool.exec("INSERT INTO Operacio (ID, CONCEPTO) VALUES (" + std::to_string(900 + i) +
                          ", 'Compra en el súper')"),
                SQLITE_OK);
  }
  const Probe probe{ope::CONCEPTO.index, {*cp1252::fromUtf8("súper")}};
  {
    StoreFile store(def());
    ASSERT_EQ(store.open(operacio().string(), {.readOnly = true}), StoreFile::OpenOutcome::Opened);
    EXPECT_FALSE(store.narrows(&probe)) << "the index lacks the tool's inserts";
  }
  Context ctx(dir.path(), messages);
  TablesInUse open(ctx, {TableId::Operacio});
  FileAccess& f = ctx.file(TableId::Operacio);
  EXPECT_EQ(candidates(f, "*súper*"), scanned(f, "*súper*"));
  EXPECT_EQ(candidates(f, "*súper*").size(), 3u);
  EXPECT_EQ(candidates(f, "*luz*").size(), 1u);
  EXPECT_EQ(indexCheck(), SQLITE_OK);
}

// The index does not say in which of a table's texts a trigram lies: a
// document whose debtor holds the run is a candidate of a search on the
// concept, and the exact match leaves it out.
TEST_F(TextIndexStore, ARunInAnotherIndexedTextIsACandidateTheMatchRefuses) {
  Context ctx(dir.path(), messages);
  TablesInUse open(ctx, {TableId::cxc});
  FileAccess& f = ctx.file(TableId::cxc);
  const std::pair<const char*, const char*> documents[] = {
      {"Súper Norte SA", "Factura de enero"}, {"Luis Pérez", "Venta al súper"}, {"Ana", "Otra venta"}};
  int n = 0;
  for (const auto& [deudor, concepto] : documents) {
    ASSERT_TRUE(f.prime());
    ASSERT_TRUE(f.buffer().setText(cxc::REFERENCIA, "R" + std::to_string(++n)));
    ASSERT_TRUE(f.buffer().setText(cxc::DEUDOR, deudor));
    ASSERT_TRUE(f.buffer().setText(cxc::CONCEPTO, concepto));
    ASSERT_TRUE(f.insert());
  }
  const std::string pattern = *cp1252::fromUtf8("*súper*");
  const std::optional<Probe> probe = textProbeFor(cxc::CONCEPTO.index, pattern);
  ASSERT_TRUE(probe && f.reader().narrows(&*probe));
  std::vector<std::string> candidates, matches;
  Record scratch(f.def());
  ASSERT_TRUE(f.reader().scan(cxc::KEYREFERENCIA, Direction::Forward, nullptr, false, scratch,
                              [&](const Record& r, int64_t) {
                                candidates.push_back(r.text(cxc::REFERENCIA));
                                if (wildcardMatch(r.rawText(cxc::CONCEPTO), pattern)) matches.push_back(r.text(cxc::REFERENCIA));
                                return true;
                              },
                              {}, &*probe));
  EXPECT_EQ(candidates, (std::vector<std::string>{"R1", "R2"}));
  EXPECT_EQ(matches, std::vector<std::string>{"R2"});
}

// The check is a real one: an index that no longer holds the table's texts fails it.
TEST_F(TextIndexStore, TheCheckFindsAnIndexThatDiffersFromTheTable) {
  {
    Context ctx(dir.path(), messages);
    TablesInUse open(ctx, {TableId::Operacio});
    add(ctx.file(TableId::Operacio), "Súper");
  }
  EXPECT_EQ(indexCheck(), SQLITE_OK);
  {
    test::RawDb db(operacio());
    ASSERT_EQ(db.exec("DROP TRIGGER Operacio_texto_cambio"), SQLITE_OK);
    ASSERT_EQ(db.exec("UPDATE Operacio SET CONCEPTO = 'Otra cosa'"), SQLITE_OK);
  }
  EXPECT_NE(indexCheck(), SQLITE_OK);
  StoreFile store(def());
  EXPECT_EQ(store.open(operacio().string()), StoreFile::OpenOutcome::Damaged) << "its trigger is missing";
}

TEST_F(TextIndexStore, AFileWrittenBeforeTheIndexReceivesItWhenFirstOpenedForWriting) {
  std::set<int64_t> expected;
  {
    Context ctx(dir.path(), messages);
    TablesInUse open(ctx, {TableId::Operacio});
    for (int i = 0; i < 300; ++i) {
      const int64_t recno = add(ctx.file(TableId::Operacio), i % 7 ? "Pago " + std::to_string(i) : "Café de olla");
      if (i % 7 == 0) expected.insert(recno);
    }
  }
  {  // as the version before wrote it
    test::RawDb db(operacio());
    for (const char* trigger : {"baja", "cambio"})
      ASSERT_EQ(db.exec(std::string("DROP TRIGGER Operacio_texto_") + trigger), SQLITE_OK);
    ASSERT_EQ(db.exec("DROP TABLE Operacio_texto"), SQLITE_OK);
    for (const char* trigger : {"baja", "cambio"})  // nor the sums, which came later
      ASSERT_EQ(db.exec(std::string("DROP TRIGGER Operacio_sumas_") + trigger), SQLITE_OK);
    ASSERT_EQ(db.exec("DROP TABLE Operacio_sumas"), SQLITE_OK);
    for (const char* trigger : {"baja", "cambio"})  // nor the sums by month
      ASSERT_EQ(db.exec(std::string("DROP TRIGGER Operacio_meses_") + trigger), SQLITE_OK);
    ASSERT_EQ(db.exec("DROP TABLE Operacio_meses"), SQLITE_OK);
    ASSERT_EQ(db.exec("DROP TABLE Operacio_meses_hasta"), SQLITE_OK);
    for (const char* trigger : {"baja", "cambio"})  // nor the sums of the transfers, later still
      ASSERT_EQ(db.exec(std::string("DROP TRIGGER Operacio_traspasos_") + trigger), SQLITE_OK);
    ASSERT_EQ(db.exec("DROP TABLE Operacio_traspasos"), SQLITE_OK);
    ASSERT_EQ(db.exec("PRAGMA user_version = 2"), SQLITE_OK);
  }
  const Probe probe{ope::CONCEPTO.index, {*cp1252::fromUtf8("café")}};
  {
    StoreFile store(def());
    ASSERT_EQ(store.open(operacio().string(), {.readOnly = true}), StoreFile::OpenOutcome::Opened);
    EXPECT_FALSE(store.narrows(&probe)) << "read only, the file is read as it is: by scanning";
    std::set<int64_t> found;
    Record scratch(def());
    ASSERT_TRUE(store.scan(nullptr, Direction::Forward, nullptr, false, scratch, [&](const Record& r, int64_t recno) {
      if (wildcardMatch(r.rawText(ope::CONCEPTO), *cp1252::fromUtf8("*café*"))) found.insert(recno);
      return true;
    }, {}, &probe));
    EXPECT_EQ(found, expected);
  }
  Context ctx(dir.path(), messages);
  TablesInUse open(ctx, {TableId::Operacio});
  EXPECT_EQ(candidates(ctx.file(TableId::Operacio), "*café*"), expected);
  EXPECT_EQ(test::RawDb(operacio()).scalar("PRAGMA user_version"), kSchemaVersion);
  EXPECT_EQ(indexCheck(), SQLITE_OK);
}

// A program killed in the middle of a batch leaves the table and its index
// as they were at the last commit.
TEST_F(TextIndexStore, AKillDuringAWriteLeavesTheIndexAsTheTable) {
  {
    Context ctx(dir.path(), messages);
    TablesInUse open(ctx, {TableId::Operacio});
    add(ctx.file(TableId::Operacio), "Antes del corte");
  }
  ASSERT_TRUE(test::killInTheMiddleOfABatch(dir.path(), 500, 2000, [](FileAccess& f, int i, bool committing) {
    add(f, (committing ? "Compra súper " : "Cortado súper ") + std::to_string(i));
  }));

  EXPECT_EQ(indexCheck(), SQLITE_OK);
  Context ctx(dir.path(), messages);
  TablesInUse open(ctx, {TableId::Operacio});
  FileAccess& f = ctx.file(TableId::Operacio);
  EXPECT_EQ(candidates(f, "*súper*").size(), 500u);
  EXPECT_EQ(candidates(f, "*cortado*").size(), 0u);
  EXPECT_EQ(candidates(f, "*antes*").size(), 1u);
}

// A damaged page of the index costs nothing: the records are all there, so
// the repair finds damaged keys and builds the index again from them.
TEST_F(TextIndexStore, ADamagedIndexPageIsRebuiltByTheRepair) {
  std::set<int64_t> expected;
  int64_t records = 0;
  {
    Context ctx(dir.path(), messages);
    DemoSize size;
    size.operations = 6000;
    size.receivables = 0;
    ASSERT_TRUE(generateDemoRegister(ctx, size));
    TablesInUse open(ctx, {TableId::Operacio});
    expected = scanned(ctx.file(TableId::Operacio), "*pago*");
    ASSERT_TRUE(ctx.file(TableId::Operacio).reader().countAll(records));
  }
  ASSERT_FALSE(expected.empty());
  test::overwritePage(operacio(), test::leafPage(operacio(), "Operacio_texto_data", 1).page);
  EXPECT_NE(indexCheck(), SQLITE_OK);

  TableRepair repair(def(), operacio());
  ASSERT_TRUE(repair.begin());
  TableRepair::Damage damage = TableRepair::Damage::None;
  ASSERT_TRUE(repair.diagnose(damage));
  EXPECT_EQ(damage, TableRepair::Damage::Keys);
  std::filesystem::path copy;
  ASSERT_TRUE(repair.keepCopy(copy));
  ASSERT_TRUE(repair.rebuildKeys());

  EXPECT_EQ(indexCheck(), SQLITE_OK);
  Context ctx(dir.path(), messages);
  TablesInUse open(ctx, {TableId::Operacio});
  FileAccess& f = ctx.file(TableId::Operacio);
  int64_t after = 0;
  ASSERT_TRUE(f.reader().countAll(after));
  EXPECT_EQ(after, records) << "no record is lost";
  EXPECT_EQ(candidates(f, "*pago*"), expected);
}

}  // namespace
}  // namespace fin
