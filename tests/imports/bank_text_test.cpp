// SPDX-License-Identifier: GPL-3.0-or-later
// The bank's whole text of an imported operation: kept beside it in the same
// write, found by a search of the concept, taken out by "Deshacer", and never
// left to name an operation that takes a freed number later.
#include <gtest/gtest.h>

#include <unordered_set>

#include "imports/bank_text.h"
#include "imports/import_fixture.h"
#include "imports/import_undo.h"

namespace fin {
namespace {

using test::day;
using test::tx;

// A pharmacy's name past the 40 characters the concept keeps.
const std::string kLongMemo = "COMPRA TARJ. 4B*1234 EL 03/01 EN FARMACIA LOS ALAMOS SUC. 12 MADRID";

struct StoredText {
  int64_t operation;
  int64_t import;
  std::string text;
  bool operator==(const StoredText&) const = default;
};

std::vector<StoredText> texts(test::ImportFixture& f) {
  std::vector<StoredText> out;
  for (const Record& r : f.records(TableId::TextosBanco))
    out.push_back({r.integer(txb::OPERACION), r.integer(txb::IMPORTACION), r.text(txb::TEXTO)});
  return out;
}

std::string bankText(test::ImportFixture& f, int64_t id) {
  std::string text;
  EXPECT_TRUE(imports::bankTextOfOperation(f.context, id, text));
  return text;
}

TEST(BankText, TheWholeTextIsKeptBesideTheCutConcept) {
  test::ImportFixture f;
  const int64_t import = f.import({tx(day(2024, 1, 3), -1250, kLongMemo, "FARMACIA LOS ALAMOS"),
                                   tx(day(2024, 1, 4), 90000, "NOMINA ENERO", "ACME SA"),
                                   tx(day(2024, 1, 5), -300, "", "Café Central")});
  ASSERT_NE(import, 0);
  const std::vector<Record> ops = f.records(TableId::Operacio);
  ASSERT_EQ(ops.size(), 3u);
  // The concept is cut as before; the text is whole (its payee is in it already).
  EXPECT_EQ(ops[0].text(ope::CONCEPTO), kLongMemo.substr(0, 40));
  EXPECT_EQ(ops[0].decimal(ope::EGRESO), 1250);
  EXPECT_EQ(texts(f), (std::vector<StoredText>{{1, import, kLongMemo},
                                               {2, import, "ACME SA — NOMINA ENERO"},
                                               {3, import, "Café Central"}}));
  EXPECT_EQ(bankText(f, 1), kLongMemo);
  EXPECT_EQ(bankText(f, 3), "Café Central");
  EXPECT_EQ(bankText(f, 4), "");  // no such operation
}

TEST(BankText, OnlyTheTickedRowsThatBecomeOperationsKeepAText) {
  test::ImportFixture f;
  auto session = f.preview({tx(day(2024, 1, 3), -1250, kLongMemo), tx(day(2024, 1, 4), 0, "IMPORTE CERO"),
                            tx(day(2024, 1, 5), -700, "OTRA COMPRA")});
  // The preview keeps what the concept cannot hold, and only that.
  ASSERT_NE(session->bankText(1), nullptr);
  EXPECT_EQ(*session->bankText(1), kLongMemo);
  EXPECT_EQ(session->bankText(3), nullptr);
  ASSERT_EQ(f.write(*session), Step::State::Done);
  EXPECT_EQ(texts(f), (std::vector<StoredText>{{1, session->importId(), kLongMemo},
                                               {2, session->importId(), "OTRA COMPRA"}}));
}

TEST(BankText, ASearchOfTheConceptFindsAWordOnlyTheBankTextHolds) {
  test::ImportFixture f;
  ASSERT_NE(f.import({tx(day(2024, 1, 3), -1250, kLongMemo), tx(day(2024, 1, 6), -400, "FARMACIA CENTRAL"),
                      tx(day(2024, 1, 7), -800, "GASOLINERA")}),
            0);
  struct Case {
    std::string pattern;
    std::unordered_set<int64_t> found;
  } cases[] = {
      {"*alamos*", {1}},                      // past the concept's 40 characters
      {"*farmacia*", {1, 2}},                 // in both
      {"*farmacia los alamos suc*", {1}},     // letter case as the keys fold it
      {"*ALAMOS SUC. 99*", {}},               // not there
      {"GASOLINERA", {3}},                    // a whole text, no wildcard
      {"*la*", {1}},                          // too short for the index: read whole
  };
  for (const Case& c : cases) {
    std::unordered_set<int64_t> ids;
    ASSERT_TRUE(imports::operationsWhoseBankTextMatches(f.context, c.pattern, ids));
    EXPECT_EQ(ids, c.found) << c.pattern;
  }
}

TEST(BankText, UndoRemovesTheTextsOfTheOperationsItTakesOut) {
  test::ImportFixture f;
  const int64_t first = f.import({tx(day(2024, 1, 3), -1250, kLongMemo, {}, "A1")});
  const int64_t second = f.import({tx(day(2024, 2, 3), -990, "SEGUNDA COMPRA DE FEBRERO", {}, "B1"),
                                   tx(day(2024, 2, 4), -110, "TERCERA", {}, "B2")});
  ASSERT_NE(second, 0);
  imports::UndoCounts counts;
  ASSERT_TRUE(imports::undoImport(f.context, second, counts));
  EXPECT_EQ(counts.removed, 2);
  EXPECT_EQ(texts(f), (std::vector<StoredText>{{1, first, kLongMemo}}));
  std::unordered_set<int64_t> ids;
  ASSERT_TRUE(imports::operationsWhoseBankTextMatches(f.context, "*SEGUNDA*", ids));
  EXPECT_TRUE(ids.empty());
}

// A text of a number no operation has (a write that ended between its two
// commits) is gone before the number is taken: the new operation gets its own.
TEST(BankText, ATextLeftUnderAFreeNumberNeverNamesTheOperationThatTakesIt) {
  test::ImportFixture f;
  ASSERT_NE(f.import({tx(day(2024, 1, 3), -1250, "PRIMERA", {}, "A1")}), 0);
  {
    TablesInUse open(f.context, {TableId::TextosBanco});
    FileAccess& file = f.context.file(TableId::TextosBanco);
    ASSERT_TRUE(file.beginBatch());
    ASSERT_TRUE(imports::keepBankText(f.context, 2, 99, "TEXTO HUERFANO"));
    ASSERT_TRUE(file.commitBatch());
  }
  const int64_t second = f.import({tx(day(2024, 2, 3), -990, "SEGUNDA", {}, "B1")});
  ASSERT_NE(second, 0);
  EXPECT_EQ(bankText(f, 2), "SEGUNDA");
  EXPECT_EQ(texts(f).size(), 2u);
}

TEST(BankText, TheTextIsTheConceptAfterAPayeeItDoesNotHold) {
  struct Case {
    std::string memo;
    std::string payee;
    std::string whole;
  } cases[] = {
      {"RECIBO LUZ", "IBERDROLA", "IBERDROLA — RECIBO LUZ"},
      {"PAGO IBERDROLA RECIBO", "IBERDROLA", "PAGO IBERDROLA RECIBO"},
      {"", "IBERDROLA", "IBERDROLA"},
      {"  RECIBO  ", "", "RECIBO"},
      {"", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(imports::bankTextOf(tx(day(2024, 1, 1), -1, c.memo, c.payee)), c.whole);
}

}  // namespace
}  // namespace fin
