// SPDX-License-Identifier: GPL-3.0-or-later
// A bank identity (FITID) repeated inside one file: a transaction of its
// own unless it is identical in every value; and the same file imported
// again finds every transaction already imported.
#include <gtest/gtest.h>

#include "imports/import_fixture.h"
#include "imports/import_log.h"

namespace fin {
namespace {

using test::day;
using test::tx;

struct RowSeen {
  std::string state;
  std::string reason;
  friend bool operator==(const RowSeen&, const RowSeen&) = default;
};

std::ostream& operator<<(std::ostream& out, const RowSeen& r) { return out << r.state << " «" << r.reason << "»"; }

std::vector<RowSeen> rowsOf(test::ImportFixture& f, int64_t importId) {
  std::vector<RowSeen> rows;
  for (const Record& r : f.records(TableId::MovImportados))
    if (r.integer(mim::IMPORTACION) == importId) rows.push_back({r.text(mim::ESTADO), r.text(mim::MOTIVO)});
  return rows;
}

const std::string kRepeated = "FITID repetido en el archivo con otros datos: se importa como movimiento aparte";

TEST(BankIdentity, AnIdentityMetAgainWithOtherValuesIsATransactionOfItsOwn) {
  test::ImportFixture f;
  // A sample file that numbers every transaction 0000, and one line given twice whole.
  const std::vector<statements::Transaction> file{
      tx(day(2026, 3, 1), -1000, "Pan", "", "0000"),
      tx(day(2026, 3, 2), -2500, "Leche", "", "0000"),
      tx(day(2026, 3, 2), -2500, "Leche", "", "0000"),
      tx(day(2026, 3, 3), 90000, "Nómina", "Empresa", "0000"),
  };
  auto session = f.preview(file);
  ASSERT_EQ(f.lastPreview, Step::State::Done);
  EXPECT_EQ(rowsOf(f, session->importId()), (std::vector<RowSeen>{{"NUEVA", ""},
                                                                  {"NUEVA", kRepeated},
                                                                  {"DUPLICADA", ""},
                                                                  {"NUEVA", kRepeated}}));
  ASSERT_EQ(f.write(*session), Step::State::Done);
  EXPECT_EQ(f.records(TableId::Operacio).size(), 3u);

  auto again = f.preview(file);  // the same file once more: nothing new in it
  for (const RowSeen& r : rowsOf(f, again->importId())) EXPECT_EQ(r.state, "DUPLICADA") << r;
}

// Without a bank identity, equal transactions of one file are told apart by
// their order (two coffees of one day are two), counted in memory.
TEST(BankIdentity, EqualTransactionsWithoutAnIdentityAreEachImportedOnce) {
  test::ImportFixture f;
  const std::vector<statements::Transaction> file{
      tx(day(2026, 3, 1), -150, "Café"), tx(day(2026, 3, 1), -150, "Café"), tx(day(2026, 3, 1), -150, "CAFÉ")};
  const int64_t first = f.import(file);
  ASSERT_NE(first, 0);
  EXPECT_EQ(f.records(TableId::Operacio).size(), 3u);
  auto again = f.preview(file);
  EXPECT_EQ(rowsOf(f, again->importId()),
            (std::vector<RowSeen>{{"DUPLICADA", ""}, {"DUPLICADA", ""}, {"DUPLICADA", ""}}));
}

}  // namespace
}  // namespace fin
