// SPDX-License-Identifier: GPL-3.0-or-later
// A statement's line the register already holds is proposed as what it is,
// not imported again: the other half of a transfer recorded from another
// account (the same amount, within 3 days, each half matched once), and an
// occurrence a template posted (within 10 % and 5 days).
#include <gtest/gtest.h>

#include "data/rules/transfers.h"
#include "imports/import_fixture.h"
#include "imports/import_log.h"
#include "scheduled/scheduled_fixture.h"

namespace fin {
namespace {

using test::day;
using test::tx;

TEST(ImportMatching, TransferHalvesAndPostedOccurrencesAreNotImportedTwice) {
  test::ImportFixture f;
  const std::string account = "0123456789012";
  test::addAccounts(f.context, {account, "5555-AHORRO"});
  test::addRecordNamed(f.context, TableId::CateEgre, ceg::DESCRIPCION, "Renta");
  // From the savings account into this one, typed in the transfer form.
  transfers::Link link;
  ASSERT_TRUE(transfers::writeTransfer(f.context, {.date = day(2026, 12, 2), .amount = 100000,
                                                   .description = "Del ahorro", .fromAccount = "5555-AHORRO",
                                                   .toAccount = account},
                                       link));
  // The rent a template posted on 1 December.
  test::addTemplate(f.context, {.description = "Renta", .amount = 850000, .account = account, .category = "Renta",
                                .rule = "FREQ=MONTHLY;BYMONTHDAY=1", .start = day(2026, 12, 1)});
  scheduled::PostingRun run;
  ASSERT_TRUE(scheduled::postDue(f.context, day(2026, 12, 1), run));
  ASSERT_EQ(run.posted, 1);

  struct Case {
    statements::Transaction line;
    std::string_view state;
    std::string reason;  // a part of MIM:MOTIVO
  };
  const Case cases[] = {
      {tx(day(2026, 12, 9), 100000, "Traspaso recibido, una semana tarde"), imports::row::kFresh, ""},
      {tx(day(2026, 12, 4), -100000, "Sale por el importe del traspaso"), imports::row::kFresh, ""},
      {tx(day(2026, 12, 4), 100000, "Traspaso recibido"), imports::row::kDuplicate, "mitad del traspaso «Del ahorro»"},
      {tx(day(2026, 12, 4), 100000, "Otro de igual importe"), imports::row::kFresh, ""},
      {tx(day(2026, 12, 2), -950000, "Renta con un 12 % más"), imports::row::kFresh, ""},
      {tx(day(2026, 12, 3), -860000, "Renta con la comisión"), imports::row::kDuplicate,
       "operación programada «Renta» del 01/12/2026"},
      {tx(day(2026, 12, 3), -850000, "Renta de nuevo"), imports::row::kFresh, ""},
  };
  std::vector<statements::Transaction> lines;
  for (const Case& c : cases) lines.push_back(c.line);
  auto session = f.preview(lines, account);
  ASSERT_EQ(f.lastPreview, Step::State::Done);
  std::vector<Record> rows;
  for (Record& r : f.records(TableId::MovImportados))
    if (r.integer(mim::IMPORTACION) == session->importId()) rows.push_back(r);
  ASSERT_EQ(rows.size(), std::size(cases));
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(cases[i].line.conceptText);
    EXPECT_EQ(rows[i].text(mim::ESTADO), cases[i].state);
    if (!cases[i].reason.empty()) {
      EXPECT_NE(rows[i].text(mim::MOTIVO).find(cases[i].reason), std::string::npos) << rows[i].text(mim::MOTIVO);
    }
    EXPECT_EQ(rows[i].integer(mim::OPERACION), 0) << "nothing the import could take back";
  }
  // Imported: the register gains the five new lines only.
  const size_t before = f.records(TableId::Operacio).size();
  ASSERT_EQ(f.write(*session), Step::State::Done);
  EXPECT_EQ(f.records(TableId::Operacio).size(), before + 5);
}

}  // namespace
}  // namespace fin
