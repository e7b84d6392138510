// SPDX-License-Identifier: GPL-3.0-or-later
// Transfers between the user's own accounts: the pair and its link written,
// changed and deleted together; the totals of income and expense without
// them, the accounts' balances with them; two existing operations linked;
// and what a program killed between the two files' commits leaves, settled.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>

#include "data/access/view.h"
#include "data/rules/transfers.h"
#include "support/killed_at_step.h"
#include "support/raw_db.h"
#include "support/recording_presenter.h"
#include "support/small_books.h"
#include "support/temp_dir.h"

namespace fin {
namespace {

using test::addMovement;
using test::balanceOf;
using test::Movement;
using test::ymd;

// The checking account's number is longer than ten characters; the expense half stores it cut to
// its first ten, "1111-CHEQU", as the first test checks.
constexpr const char* kChecking = "1111-CHEQUES";
constexpr const char* kSavings = "2222-AHORRO";
constexpr const char* kCard = "3333-TARJETA";

// Each test gets a fresh directory, a context whose messages go to a recording presenter, the
// register and the links held open for the whole test, and the three accounts.
class Transfers : public ::testing::Test {
 protected:
  // Members are built in declaration order, which this list relies on: messages needs presenter,
  // ctx needs dir and messages, and open needs ctx.
  Transfers() : messages(presenter), ctx(dir.path(), messages), open(ctx, {TableId::Operacio, TableId::Traspasos}) {
    test::addAccounts(ctx, {kChecking, kSavings, kCard});
  }

  // A transfer dated 2026-03-02 from checking to savings unless other accounts are given; tests
  // change date or description on the returned copy.
  transfers::TransferValues values(int64_t amount, const char* from = kChecking, const char* to = kSavings) const {
    return {.date = ymd(2026, 3, 2), .amount = amount, .description = "Ahorro del mes", .fromAccount = from,
            .toAccount = to};
  }

  // A failed read is recorded as a test failure that names the id, and the record is returned
  // anyway.
  Record operation(int64_t id) {
    Record r(TableId::Operacio);
    int64_t recno = 0;
    EXPECT_TRUE(transfers::readOperation(ctx, id, r, recno)) << "operation " << id;
    return r;
  }
  // The same read, but a failure here is the answer: it proves a half is gone.
  bool exists(int64_t id) {
    Record r(TableId::Operacio);
    int64_t recno = 0;
    return transfers::readOperation(ctx, id, r, recno).isOk();
  }
  // Holds the table open only for the count, so the count sees what earlier writes committed.
  int64_t count(TableId table) {
    TablesInUse open(ctx, {table});
    int64_t n = 0;
    EXPECT_TRUE(ctx.file(table).reader().countAll(n));
    return n;
  }

  // The main window's three totals, which leave transfers and opening balances out.
  std::vector<int64_t> totals() {
    // The view runs over the register in date order and only its sums are used.
    TablesInUse open(ctx, {TableId::Operacio});
    View view(ctx.file(TableId::Operacio), ope::KEYFECHA);
    // Three sums, each a list of field and sign: income, expense, and income minus expense.
    view.setSums({SumTerm{{{ope::INGRESO.index, 1}}}, SumTerm{{{ope::EGRESO.index, 1}}},
                  SumTerm{{{ope::INGRESO.index, 1}, {ope::EGRESO.index, -1}}}});
    // The table's first kept subset is what the sums skip; the tests show transfer halves drop out
    // of the totals through it.
    view.setSumsLeaveOut(&tableDef(TableId::Operacio).keptSubsets[0]);
    EXPECT_TRUE(view.reload());
    return view.sums();
  }

  test::TempDir dir;
  test::RecordingPresenter presenter;
  Messages messages;
  Context ctx;
  // Held for the fixture's lifetime, so every write in a test finds both files open.
  TablesInUse open;
};

// Amounts are in hundredths, as the refusal "900.00 y 899.99" for 90000 and 89999 shows.
TEST_F(Transfers, APairIsWrittenLinkedAndLeftOutOfTheTotalsButNotOutOfTheBalances) {
  addMovement(ctx, {.date = ymd(2026, 3, 1), .income = true, .amount = 3000000, .account = kChecking,
                    .category = "Sueldo"});
  addMovement(ctx, {.date = ymd(2026, 3, 1), .amount = 50000, .account = kChecking, .category = "Luz"});
  transfers::Link link;
  ASSERT_TRUE(transfers::writeTransfer(ctx, values(1000000), link));

  const Record expense = operation(link.expenseId);
  const Record income = operation(link.incomeId);
  EXPECT_EQ(expense.text(ope::TIPO), "EGRESO");
  EXPECT_EQ(income.text(ope::TIPO), "INGRESO");
  // Both halves share the form TRASPASO, the description and the date, and neither carries a
  // category.
  for (const Record* half : {&expense, &income}) {
    EXPECT_EQ(half->text(ope::FORMA), "TRASPASO");
    EXPECT_EQ(half->text(ope::CONCEPTO), "Ahorro del mes");
    EXPECT_EQ(half->date(ope::FECHA), ymd(2026, 3, 2));
    EXPECT_TRUE(half->text(ope::CATING).empty() && half->text(ope::CATEGR).empty());
  }
  EXPECT_EQ(expense.decimal(ope::EGRESO), 1000000);
  EXPECT_EQ(expense.text(ope::CUENTABANCARIAEGRESOS), "1111-CHEQU");
  EXPECT_EQ(income.decimal(ope::INGRESO), 1000000);
  EXPECT_EQ(income.text(ope::INGRESOCUENTA), kSavings);
  // Either half leads to the same link, which names the same pair.
  for (int64_t half : {link.expenseId, link.incomeId}) {
    std::optional<transfers::Link> found;
    ASSERT_TRUE(transfers::findLinkOf(ctx, half, found));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->id, link.id);
    EXPECT_EQ(found->expenseId, link.expenseId);
    EXPECT_EQ(found->incomeId, link.incomeId);
  }

  // The transfer leaves the totals: income 3000000, expense 50000, net 3000000 - 50000 = 2950000.
  // The balances count it: checking 3000000 - 50000 - 1000000 = 1950000, savings 1000000.
  EXPECT_EQ(totals(), (std::vector<int64_t>{3000000, 50000, 2950000})) << "neither income nor expense";
  EXPECT_EQ(balanceOf(ctx, kChecking), 3000000 - 50000 - 1000000);
  EXPECT_EQ(balanceOf(ctx, kSavings), 1000000);
}

// changeTransfer gets the link and both halves as the form read them; the change moves the
// destination from savings to the card.
TEST_F(Transfers, AChangeOfEitherHalfChangesBoth) {
  transfers::Link link;
  ASSERT_TRUE(transfers::writeTransfer(ctx, values(1000000), link));
  const Record expense = operation(link.expenseId);
  const Record income = operation(link.incomeId);
  transfers::TransferValues changed = values(250000, kChecking, kCard);
  changed.date = ymd(2026, 3, 9);
  changed.description = "Pago de la tarjeta";
  ASSERT_TRUE(transfers::changeTransfer(ctx, link, expense, income, changed));
  for (int64_t id : {link.expenseId, link.incomeId}) {
    const Record half = operation(id);
    EXPECT_EQ(half.date(ope::FECHA), ymd(2026, 3, 9));
    EXPECT_EQ(half.text(ope::CONCEPTO), "Pago de la tarjeta");
    // Each half holds the amount in only one of the two fields, so their sum is the amount.
    EXPECT_EQ(half.decimal(ope::INGRESO) + half.decimal(ope::EGRESO), 250000);
  }
  EXPECT_EQ(balanceOf(ctx, kSavings), 0);
  EXPECT_EQ(balanceOf(ctx, kCard), 250000);
  // Checking is touched only by the changed transfer in this test, so it falls to -250000.
  EXPECT_EQ(balanceOf(ctx, kChecking), -250000);
  std::optional<transfers::Link> found;
  ASSERT_TRUE(transfers::findLinkOf(ctx, link.incomeId, found));
  EXPECT_EQ(found->id, link.id);

  // The form's copy is now stale: the second change is refused whole.
  const Record before = operation(link.expenseId);
  // expense and income are still the copies read before the first change, so they no longer match
  // the stored halves. The call fails with Code::Changed, shows msg::TransferChanged through the
  // presenter, and writes nothing.
  const Status s = transfers::changeTransfer(ctx, link, expense, income, values(1));
  EXPECT_EQ(s.code(), Code::Changed);
  EXPECT_EQ(presenter.numbers(), std::vector<uint16_t>{msg::TransferChanged});
  EXPECT_EQ(operation(link.expenseId), before);
}

TEST_F(Transfers, ADeletionRemovesBothHalvesAndTheLink) {
  const int64_t kept = addMovement(ctx, {.date = ymd(2026, 3, 1), .income = true, .amount = 700, .account = kCard});
  transfers::Link link;
  ASSERT_TRUE(transfers::writeTransfer(ctx, values(1000000), link));
  ASSERT_TRUE(transfers::deleteTransfer(ctx, link));
  EXPECT_FALSE(exists(link.expenseId));
  EXPECT_FALSE(exists(link.incomeId));
  EXPECT_TRUE(exists(kept));
  EXPECT_EQ(count(TableId::Traspasos), 0);
  // Only the card's 700 is left: no expense, and net 700.
  EXPECT_EQ(totals(), (std::vector<int64_t>{700, 0, 700}));
}

TEST_F(Transfers, ValuesThatMakeNoTransferAreRefusedWithTheirReason) {
  // These two accounts match in their first ten characters. An expense names its account by ten
  // characters, so either is refused as origin, yet either may be a destination.
  test::addAccounts(ctx, {"4444-000001", "4444-000002"});  // their first 10 characters are the same
  struct Case {
    transfers::TransferValues values;
    const char* reason;
  };
  const Case cases[] = {
      {values(1000, kChecking, kChecking), "El traspaso es a la misma cuenta: elija otra cuenta de destino."},
      {values(1000, kChecking, "1111-cheques  "), "El traspaso es a la misma cuenta: elija otra cuenta de destino."},
      {values(0), "El importe del traspaso debe ser mayor que cero."},
      {values(-5), "El importe del traspaso debe ser mayor que cero."},
      {values(1000, "", kSavings), "Elija la cuenta de origen."},
      {values(1000, kChecking, ""), "Elija la cuenta de destino."},
      {values(1000, "9999", kSavings), "La cuenta 9999 no existe."},
      {values(1000, "4444-000001", kSavings),
       "Otra cuenta empieza con los mismos 10 caracteres que la cuenta de origen 4444-000001: el egreso no la "
       "distinguiría."},
      {{.amount = 1000, .fromAccount = kChecking, .toAccount = kSavings}, "Escriba la fecha del traspaso."},
  };
  // Each case is refused with Code::Invalid and its reason in the status; the second case shows
  // that case and trailing spaces are ignored when accounts are compared.
  for (const Case& c : cases) {
    transfers::Link link;
    const Status s = transfers::writeTransfer(ctx, c.values, link);
    EXPECT_EQ(s.code(), Code::Invalid) << c.reason;
    EXPECT_EQ(s.errorText(), c.reason);
  }
  // No refused case wrote to the register or showed a box.
  EXPECT_EQ(count(TableId::Operacio), 0);
  EXPECT_TRUE(presenter.boxes.empty()) << "a refusal is the caller's to show";
  // The destination's characters may be shared: an income names its whole number.
  transfers::Link link;
  EXPECT_TRUE(transfers::writeTransfer(ctx, values(1000, kChecking, "4444-000002"), link));
}

// The expense and the income have equal amounts, in different accounts and on different days.
TEST_F(Transfers, TwoExistingOperationsAreLinkedAsOne) {
  const int64_t out = addMovement(ctx, {.date = ymd(2026, 4, 1), .amount = 90000, .account = kChecking,
                                        .category = "Varios", .forma = "CHEQUE"});
  const int64_t in = addMovement(ctx, {.date = ymd(2026, 4, 2), .income = true, .amount = 90000,
                                       .account = kSavings, .category = "Otros"});
  // Before linking both count: 90000 in, 90000 out, net 0; after linking both drop out, leaving 0,
  // 0, 0.
  EXPECT_EQ(totals(), (std::vector<int64_t>{90000, 90000, 0}));
  transfers::Link link;
  // The income is passed first, yet the link still places each operation in its role: out as
  // expense, in as income.
  ASSERT_TRUE(transfers::linkAsTransfer(ctx, in, out, link));
  EXPECT_EQ(link.expenseId, out);
  EXPECT_EQ(link.incomeId, in);
  EXPECT_EQ(operation(out).text(ope::FORMA), "TRASPASO");
  EXPECT_EQ(operation(in).text(ope::FORMA), "TRASPASO");
  EXPECT_EQ(operation(in).date(ope::FECHA), ymd(2026, 4, 2)) << "every other field as it was";
  EXPECT_EQ(totals(), (std::vector<int64_t>{0, 0, 0}));
  transfers::Link again;
  // Linking the pair again, in the other argument order, is refused with a message that names the
  // operation out.
  EXPECT_EQ(transfers::linkAsTransfer(ctx, out, in, again).errorText(),
            "La operación " + std::to_string(out) + " ya es parte de un traspaso.");
}

// Each case below pairs out with an operation that breaks one rule, or with a missing id or
// itself.
TEST_F(Transfers, OperationsThatAreNoPairAreNotLinked) {
  const int64_t out = addMovement(ctx, {.date = ymd(2026, 4, 1), .amount = 90000, .account = kChecking});
  const int64_t out2 = addMovement(ctx, {.date = ymd(2026, 4, 1), .amount = 90000, .account = kSavings});
  const int64_t inSame = addMovement(ctx, {.date = ymd(2026, 4, 1), .income = true, .amount = 90000,
                                           .account = kChecking});
  const int64_t inOther = addMovement(ctx, {.date = ymd(2026, 4, 1), .income = true, .amount = 89999,
                                            .account = kSavings});
  const int64_t opening = addMovement(ctx, {.date = ymd(2026, 1, 1), .income = true, .amount = 90000,
                                            .account = kSavings, .forma = "APERTURA"});
  struct Case {
    int64_t a, b;
    std::string reason;
  };
  const Case cases[] = {
      {out, out2, "Un traspaso une un egreso de una cuenta con un ingreso en otra: elija un egreso y un ingreso."},
      {out, inSame, "Las dos operaciones son de la misma cuenta."},
      {out, inOther, "Los importes difieren (900.00 y 899.99): un traspaso sale y llega por el mismo importe."},
      {out, opening, "Un saldo inicial no es parte de un traspaso."},
      {out, 999, "La operación 999 ya no existe."},
      {out, out, "Elija dos operaciones distintas."},
  };
  for (const Case& c : cases) {
    transfers::Link link;
    const Status s = transfers::linkAsTransfer(ctx, c.a, c.b, link);
    EXPECT_EQ(s.code(), Code::Invalid);
    EXPECT_EQ(s.errorText(), c.reason);
  }
  EXPECT_EQ(count(TableId::Traspasos), 0);
  // The refusals leave FORMA as addMovement wrote it; with no forma given, that is DEPOSITO here.
  EXPECT_EQ(operation(out).text(ope::FORMA), "DEPOSITO");
}

// A program killed between the commits of the register and of the links
// leaves a mark; the next program settles it so that every pair has its
// link, no link names a pair that is not there, and a deletion begun ends.
// Meanwhile a new operation takes the first free number, which may be one
// the killed write had marked or freed: the settling leaves it alone.
TEST(TransfersKilled, AKillBetweenTheTwoFilesIsSettled) {
  // Each case gives the step at which the other copy is killed, whether it was deleting a pair
  // written beforehand, and the counts that settling must leave.
  struct Case {
    const char* step;
    bool deleting;
    int64_t operationsAfter;  // the pair's, and the newcomer
    int64_t linksAfter;
  };
  const Case cases[] = {
      {"traspaso:marcado", false, 1, 0},   // the link marked, the pair never written
      {"traspaso:escrito", false, 3, 1},   // the pair written, the mark not cleared
      {"traspaso:borrando", true, 1, 0},   // the deletion marked: it is finished
      {"traspaso:borrado", true, 1, 0},    // the pair removed, the link not
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    // Each case has its own directory and context, so one kill's leftovers never reach the next
    // case.
    test::TempDir dir;
    test::RecordingPresenter presenter;
    Messages messages(presenter);
    Context ctx(dir.path(), messages);
    test::addAccounts(ctx, {kChecking, kSavings, kCard});
    const transfers::TransferValues pair{.date = ymd(2026, 3, 2), .amount = 1000000, .description = "Ahorro",
                                         .fromAccount = kChecking, .toAccount = kSavings};
    transfers::Link link;
    // A deletion needs a finished pair, so it is written before the kill.
    if (c.deleting) {
      ASSERT_TRUE(transfers::writeTransfer(ctx, pair, link));
    }
    // The callback runs with a context of its own and is ended at the named step, so its status is
    // never looked at.
    ASSERT_TRUE(test::killAtStep(dir.path(), c.step, [&](Context& other) {
      transfers::Link l;
      if (c.deleting) {
        (void)transfers::deleteTransfer(other, link);
      } else {
        (void)transfers::writeTransfer(other, pair, l);
      }
    }));
    // Added before settling, the newcomer may take a number the killed write had marked or freed;
    // the checks below show settling neither removes it nor links it.
    const int64_t newcomer = addMovement(ctx, {.date = ymd(2026, 5, 1), .income = true, .amount = 1, .account = kCard});
    ASSERT_TRUE(transfers::settleUnfinishedTransfers(ctx));
    // Both files are read straight by SQL: the register from kovar07.tps, the links from TRASPASO.
    test::RawDb operations(dir.path() / "kovar07.tps");
    EXPECT_EQ(operations.scalar("SELECT count(*) FROM Operacio"), c.operationsAfter);
    EXPECT_EQ(operations.scalar("SELECT count(*) FROM Operacio WHERE ID = " + std::to_string(newcomer)), 1);
    test::RawDb links(dir.path() / "TRASPASO");
    EXPECT_EQ(links.scalar("SELECT count(*) FROM Traspasos"), c.linksAfter);
    // ESTADO holds the mark; once settled, every row's is empty.
    EXPECT_EQ(links.scalar("SELECT count(*) FROM Traspasos WHERE ESTADO <> ''"), 0) << "no mark is left";
    EXPECT_EQ(links.scalar("SELECT count(*) FROM Traspasos WHERE EGRESO = " + std::to_string(newcomer) +
                           " OR INGRESO = " + std::to_string(newcomer)),
              0);
    // Where the pair survived, its link is found from the expense half and savings holds the
    // amount.
    if (c.linksAfter == 1) {
      std::optional<transfers::Link> found;
      ASSERT_TRUE(transfers::findLinkOf(ctx, links.scalar("SELECT EGRESO FROM Traspasos"), found));
      ASSERT_TRUE(found.has_value());
      EXPECT_EQ(balanceOf(ctx, kSavings), 1000000);
    }
  }
}

TEST(TransfersKilled, AKillWhileLinkingIsSettled) {
  // At "enlace:marcado" settling undoes the link; at "enlace:escrito" it keeps it. Either way both
  // operations are TRASPASO and linked, or neither is.
  for (const char* step : {"enlace:marcado", "enlace:escrito"}) {
    SCOPED_TRACE(step);
    test::TempDir dir;
    test::RecordingPresenter presenter;
    Messages messages(presenter);
    Context ctx(dir.path(), messages);
    test::addAccounts(ctx, {kChecking, kCard});
    const int64_t out = addMovement(ctx, {.date = ymd(2026, 4, 1), .amount = 500, .account = kChecking});
    const int64_t in = addMovement(ctx, {.date = ymd(2026, 4, 1), .income = true, .amount = 500, .account = kCard});
    ASSERT_TRUE(test::killAtStep(dir.path(), step, [&](Context& other) {
      transfers::Link l;
      (void)transfers::linkAsTransfer(other, out, in, l);
    }));
    ASSERT_TRUE(transfers::settleUnfinishedTransfers(ctx));
    const bool linked = std::string(step) == "enlace:escrito";
    std::optional<transfers::Link> found;
    ASSERT_TRUE(transfers::findLinkOf(ctx, out, found));
    EXPECT_EQ(found.has_value(), linked);
    test::RawDb operations(dir.path() / "kovar07.tps");
    EXPECT_EQ(operations.scalar("SELECT count(*) FROM Operacio WHERE FORMA = 'TRASPASO'"), linked ? 2 : 0);
    EXPECT_EQ(test::RawDb(dir.path() / "TRASPASO").scalar("SELECT count(*) FROM Traspasos"), linked ? 1 : 0);
  }
}

// Two copies writing transfers at the same moment take turns with the
// register's lock: every pair gets numbers of its own and its link.
TEST_F(Transfers, TwoCopiesWritingAtOnceNeverShareANumber) {
  // Two forked children each write 15 transfers through a context of their own while the parent's
  // fixture context stays open.
  constexpr int kEach = 15;
  pid_t children[2];
  for (pid_t& child : children) {
    // In the child, fork returns 0, so only the child runs this block, with its own presenter,
    // messages and context.
    child = fork();
    if (child == 0) {
      test::RecordingPresenter p;
      Messages m(p);
      Context other(dir.path(), m);
      int written = 0;
      for (int i = 0; i < kEach; ++i) {
        transfers::Link l;
        if (transfers::writeTransfer(other, values(100 + i), l)) ++written;
      }
      // _exit skips destructors and exit handlers, so the child never tears down the fixture
      // objects it inherited, such as the temporary directory. It exits with 0 only if all 15
      // writes succeeded.
      _exit(written == kEach ? 0 : 1);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // 2 children × 15 transfers × 2 halves = 60 operations and 30 links, none of them marked.
  EXPECT_EQ(count(TableId::Operacio), 4 * kEach);
  test::RawDb links(dir.path() / "TRASPASO");
  EXPECT_EQ(links.scalar("SELECT count(*) FROM Traspasos WHERE ESTADO = ''"), 2 * kEach);
  // 30 distinct expense ids plus 30 distinct income ids make 60, so no operation number is shared.
  EXPECT_EQ(links.scalar("SELECT count(DISTINCT EGRESO) + count(DISTINCT INGRESO) FROM Traspasos"), 4 * kEach);
  // Each child sends 100 through 114 to savings, which is 15 × 100 + 15 × 14 / 2 = 1605; two
  // children give 3210.
  EXPECT_EQ(balanceOf(ctx, kSavings), 2 * (kEach * 100 + kEach * (kEach - 1) / 2));
}

}  // namespace
}  // namespace fin
