// SPDX-License-Identifier: GPL-3.0-or-later
// Posting scheduled operations: a gap posts each missed occurrence once, a
// clock set back posts nothing again, the asked ones and estimates wait,
// what cannot be posted is listed with why, transfers and documents are
// posted as such, a kill between the two files' commits neither loses nor
// doubles an occurrence, and two copies posting at once post each once.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "data/rules/transfers.h"
#include "scheduled/posting.h"
#include "scheduled_fixture.h"
#include "support/killed_at_step.h"

namespace fin {
namespace {

using scheduled::DueItem;
using scheduled::PostingRun;
using test::addTemplate;
using test::TemplateValues;
using test::ymd;

class Posting : public test::ScheduledBooks {
 protected:
  PostingRun run(Date today) {
    PostingRun r;
    EXPECT_TRUE(scheduled::postDue(ctx, today, r));
    return r;
  }
  std::vector<Date> datesOf(const std::string& concept_) {
    std::vector<Date> dates;
    test::RawDb raw(dir.path() / "kovar07.tps");
    const int64_t n = operationsNamed(concept_);
    for (int64_t i = 0; i < n; ++i)
      dates.push_back(*Date::fromStored(static_cast<uint32_t>(raw.scalar(
          "SELECT FECHA FROM Operacio WHERE CONCEPTO = '" + concept_ + "' ORDER BY FECHA LIMIT 1 OFFSET " +
          std::to_string(i)))));
    return dates;
  }
};

TEST_F(Posting, AGapPostsEachMissedOccurrenceOnceAndAClockSetBackNothing) {
  const int64_t rent = addTemplate(ctx, {.description = "Renta", .category = "Renta"});
  // The last business day before the 1st, three days ahead: 1 February 2026 is a Sunday.
  addTemplate(ctx, {.description = "Luz", .amount = 42000, .category = "Luz", .shift = "ANTES", .notice = 3});
  EXPECT_EQ(test::templateRow(ctx, rent).date(prg::VENCE), ymd(2026, 1, 1));

  EXPECT_EQ(run(ymd(2026, 3, 28)).posted, 3 + 3);
  EXPECT_EQ(datesOf("Renta"), (std::vector<Date>{ymd(2026, 1, 1), ymd(2026, 2, 1), ymd(2026, 3, 1)}));
  EXPECT_EQ(datesOf("Luz"), (std::vector<Date>{ymd(2026, 1, 1), ymd(2026, 1, 30), ymd(2026, 2, 27)}))
      << "the 1st of February and of March are Sundays: the Friday before";
  EXPECT_EQ(run(ymd(2026, 3, 29)).posted, 1) << "Wednesday the 1st of April, three days ahead";
  EXPECT_EQ(datesOf("Luz").back(), ymd(2026, 4, 1));
  const Record row = test::templateRow(ctx, rent);
  EXPECT_EQ(row.date(prg::ULTIMA), ymd(2026, 3, 1));
  EXPECT_EQ(row.date(prg::PROXIMA), ymd(2026, 4, 1));
  EXPECT_EQ(row.date(prg::VENCE), ymd(2026, 4, 1));
  EXPECT_NE(row.integer(prg::PUBLICADA), 0);

  EXPECT_EQ(run(ymd(2026, 3, 29)).posted, 0) << "the same day again";
  EXPECT_EQ(run(ymd(2026, 2, 10)).posted, 0) << "the clock set back";
  EXPECT_EQ(run(ymd(2025, 12, 1)).posted, 0) << "set back past the start";
  EXPECT_EQ(run(ymd(2026, 4, 1)).posted, 1);
  EXPECT_EQ(operationsNamed("Renta"), 4);
  EXPECT_EQ(operationsNamed("Luz"), 4);
}

TEST_F(Posting, AskedOccurrencesAndEstimatesWaitForTheUser) {
  const int64_t gas = addTemplate(ctx, {.description = "Gas", .mode = "PREGUNTAR"});
  const int64_t water = addTemplate(ctx, {.description = "Agua", .amount = 30000, .estimated = true});
  const PostingRun r = run(ymd(2026, 2, 5));
  EXPECT_EQ(r.posted, 0);
  ASSERT_EQ(r.waiting.size(), 4u);
  EXPECT_TRUE(r.waiting[0].waits && r.waiting[0].first && r.waiting[0].problem.empty());
  EXPECT_FALSE(r.waiting[1].first);
  EXPECT_EQ(operationsNamed("Gas") + operationsNamed("Agua"), 0);

  // A later occurrence cannot be posted before the earlier.
  int64_t id = 0;
  EXPECT_EQ(scheduled::postOccurrence(ctx, gas, ymd(2026, 2, 1), {}, id).code(), Code::Changed);
  EXPECT_TRUE(scheduled::skipOccurrence(ctx, gas, ymd(2026, 1, 1)));
  ASSERT_TRUE(scheduled::postOccurrence(ctx, gas, ymd(2026, 2, 1), {.amount = 91234, .date = ymd(2026, 2, 3)}, id));
  Record op(TableId::Operacio);
  int64_t recno = 0;
  ASSERT_TRUE(transfers::readOperation(ctx, id, op, recno));
  EXPECT_EQ(op.decimal(ope::EGRESO), 91234);
  EXPECT_EQ(op.date(ope::FECHA), ymd(2026, 2, 3));
  EXPECT_EQ(operationsNamed("Gas"), 1) << "the skipped one left nothing";
  EXPECT_EQ(scheduled::postOccurrence(ctx, gas, ymd(2026, 2, 1), {}, id).code(), Code::Changed) << "posted already";
  EXPECT_EQ(scheduled::postOccurrence(ctx, water, ymd(2026, 1, 1), {.amount = 0}, id).errorText(),
            "El importe debe ser mayor que cero.");
  ASSERT_TRUE(scheduled::postOccurrence(ctx, water, ymd(2026, 1, 1), {.amount = 28750}, id));
  EXPECT_EQ(run(ymd(2026, 2, 5)).waiting.size(), 1u) << "the estimate of February still waits";
}

TEST_F(Posting, WhatCannotBePostedIsListedWithWhy) {
  struct Case {
    TemplateValues values;
    const char* problem;
  };
  const Case cases[] = {
      {{.description = "A", .account = "9999"}, "La cuenta 9999 ya no existe."},
      {{.description = "B", .category = "Gimnasio"}, "La categoría «Gimnasio» ya no existe."},
      {{.description = "C", .kind = "TRASPASO", .toAccount = "1111-cheques"}, "El traspaso es a la misma cuenta."},
      {{.description = "D", .kind = "TRASPASO", .toAccount = ""}, "Falta la cuenta de destino."},
      {{.description = "E", .kind = "CXP", .document = "RENTA", .party = "Nadie"}, "El acreedor «Nadie» ya no existe."},
      {{.description = "F", .kind = "CXC", .document = "REFERENCIA-LARGA", .party = "Inquilino"},
       "La referencia del documento admite 11 caracteres: cada uno le agrega su fecha."},
      {{.description = "G", .rule = "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=31"},
       "La regla no se repite nunca: el 31 de febrero no existe."},
      {{.description = "H", .rule = "FREQ=MONTHLY;UNTIL=20251231"}, "La fecha final es anterior a la inicial."},
  };
  for (const Case& c : cases) addTemplate(ctx, c.values);
  const PostingRun r = run(ymd(2026, 1, 10));
  EXPECT_EQ(r.posted, 0);
  std::map<std::string, std::string> problems;
  for (const DueItem& item : r.waiting) problems[item.description] = item.problem;
  for (const Case& c : cases) EXPECT_EQ(problems[c.values.description], c.problem) << c.values.description;
  EXPECT_EQ(scalar("kovar07.tps", "SELECT count(*) FROM Operacio"), 0);

  // The account comes back: the occurrence posts.
  test::addAccounts(ctx, {"9999"});
  EXPECT_EQ(run(ymd(2026, 1, 10)).posted, 1);
  EXPECT_EQ(operationsNamed("A"), 1);
}

TEST_F(Posting, TransfersAndDocumentsArePostedAsSuch) {
  addTemplate(ctx, {.description = "Ahorro", .kind = "TRASPASO", .amount = 200000, .toAccount = "2222-AHORRO",
                    .rule = "FREQ=MONTHLY;BYMONTHDAY=-1"});
  addTemplate(ctx, {.description = "Renta del local", .kind = "CXC", .amount = 1200000, .account = "",
                    .document = "LOCAL", .party = "Inquilino", .term = 10});
  EXPECT_EQ(run(ymd(2026, 2, 28)).posted, 2 + 2);
  EXPECT_EQ(scalar("kovar07.tps", "SELECT count(*) FROM Operacio WHERE FORMA = 'TRASPASO'"), 4);
  EXPECT_EQ(scalar("TRASPASO", "SELECT count(*) FROM Traspasos WHERE ESTADO = ''"), 2);
  EXPECT_EQ(test::balanceOf(ctx, "2222-AHORRO"), 400000);
  EXPECT_EQ(scalar("kovar04.tps", "SELECT count(*) FROM cxc WHERE REFERENCIA IN ('LOCAL-20260101', "
                                  "'LOCAL-20260201') AND DEUDOR = 'Inquilino' AND IMPORTE = 1200000"),
            2);
  EXPECT_EQ(scalar("kovar04.tps", "SELECT VENCIMIENTO FROM cxc WHERE REFERENCIA = 'LOCAL-20260201'"),
            ymd(2026, 2, 11).stored());
}

// A real process killed between the commits posts nothing twice and loses
// nothing: the next run settles the mark and posts what is still due.
TEST(PostingKilled, AKillInTheMiddleOfPostingNeitherLosesNorDoubles) {
  struct Case {
    const char* step;
    TemplateValues values;
  };
  const Case cases[] = {
      {"programada:marcada", {.description = "Op"}},
      {"programada:escrita", {.description = "Op"}},
      {"programada:marcada", {.description = "Tr", .kind = "TRASPASO", .toAccount = "2222-AHORRO"}},
      {"programada:escrita", {.description = "Tr", .kind = "TRASPASO", .toAccount = "2222-AHORRO"}},
      {"traspaso:marcado", {.description = "Tr", .kind = "TRASPASO", .toAccount = "2222-AHORRO"}},
      {"programada:marcada", {.description = "Doc", .kind = "CXP", .document = "RENTA", .party = "Casero"}},
      {"programada:escrita", {.description = "Doc", .kind = "CXP", .document = "RENTA", .party = "Casero"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.step) + " " + c.values.description);
    struct Books : test::ScheduledBooks {
      void TestBody() override {}
    } books;
    addTemplate(books.ctx, c.values);
    const Date today = ymd(2026, 3, 10);
    ASSERT_TRUE(test::killAtStep(books.dir.path(), c.step, [&](Context& other) {
      PostingRun r;
      (void)scheduled::postDue(other, today, r);
    }));
    PostingRun r;
    ASSERT_TRUE(scheduled::postDue(books.ctx, today, r));
    const bool document = c.values.kind == "CXP";
    const int64_t written = document ? books.scalar("kovar05.tps", "SELECT count(*) FROM cxp")
                                     : books.operationsNamed(c.values.description);
    EXPECT_EQ(written, (c.values.kind == "TRASPASO" ? 2 : 1) * 3) << "January, February and March, each once";
    EXPECT_EQ(books.scalar("PROGRAMA", "SELECT count(*) FROM Programadas WHERE ESTADO <> ''"), 0);
    EXPECT_EQ(books.scalar("PROGRAMA", "SELECT ULTIMA FROM Programadas"), ymd(2026, 3, 1).stored());
    if (c.values.kind == "TRASPASO") {
      EXPECT_EQ(books.scalar("TRASPASO", "SELECT count(*) FROM Traspasos WHERE ESTADO = ''"), 3);
      EXPECT_EQ(books.scalar("TRASPASO", "SELECT count(*) FROM Traspasos"), 3);
    }
  }
}

// Two copies of the program posting the same day at the same moment: each
// occurrence is posted once.
TEST_F(Posting, TwoCopiesPostingAtOnceEachOccurrenceOnce) {
  constexpr int kTemplates = 12;
  for (int i = 0; i < kTemplates; ++i)
    addTemplate(ctx, {.description = "T" + std::to_string(i), .kind = i % 4 == 3 ? "TRASPASO" : "OPERACION",
                      .amount = 1000 + i, .toAccount = i % 4 == 3 ? "3333-TARJETA" : ""});
  pid_t children[2];
  for (pid_t& child : children) {
    child = fork();
    if (child == 0) {
      test::RecordingPresenter p;
      Messages m(p);
      Context other(dir.path(), m);
      PostingRun r;
      _exit(scheduled::postDue(other, ymd(2026, 4, 20), r) ? 0 : 1);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int i = 0; i < kTemplates; ++i)
    EXPECT_EQ(operationsNamed("T" + std::to_string(i)), (i % 4 == 3 ? 2 : 1) * 4) << "T" << i;
  EXPECT_EQ(run(ymd(2026, 4, 20)).posted, 0);
}

}  // namespace
}  // namespace fin
