// SPDX-License-Identifier: GPL-3.0-or-later
// The rebuild of derived amounts: what each amount holds afterwards, and
// that a rebuild that cannot finish stores nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include "recalc/recalculation.h"
#include "support/raw_db.h"
#include "recalc/recalc_fixture.h"

namespace fin::test {
namespace {

using recalc::Rebuild;
using recalc::Recalculation;

constexpr int64_t kStale = 123456;  // an amount left by an earlier rebuild, before the changes since

// --- the four amounts an operation names directly ---

struct Direct {
  Recalculation which;
  TableId target;
  FieldId name;
  FieldId amount;
  // Fills the operation's naming field and the amount it adds.
  void (*fill)(Op& op, const std::string& name, int64_t amount);
};

std::ostream& operator<<(std::ostream& os, const Direct& d) {
  return os << recalc::procedureName(d.which);
}

void toReceivable(Op& op, const std::string& n, int64_t a) { op.abonocxc = n, op.ingreso = a, op.egreso = 7; }
void toPayable(Op& op, const std::string& n, int64_t a) { op.abonocxp = n, op.egreso = a, op.ingreso = 7; }
void toIncome(Op& op, const std::string& n, int64_t a) { op.cating = n, op.ingreso = a, op.egreso = 7; }
void toExpense(Op& op, const std::string& n, int64_t a) { op.categr = n, op.egreso = a, op.ingreso = 7; }

class DirectAmounts : public RecalcFixture, public ::testing::WithParamInterface<Direct> {
 protected:
  Op op(const std::string& name, int64_t amount, bool dated = true, std::string tipo = "INGRESO") {
    Op o{.dated = dated, .tipo = std::move(tipo)};
    GetParam().fill(o, name, amount);
    return o;
  }
  void addTarget(const std::string& name) {
    const Direct& d = GetParam();
    add(d.target, d.name, name, {{d.amount, kStale}});
  }
  Amounts rebuilt() {
    const Direct& d = GetParam();
    Rebuild rebuild(ctx, d.which);
    EXPECT_TRUE(rebuild.run());
    EXPECT_EQ(rebuild.pass(), Rebuild::Pass::Done);
    return amounts(d.target, d.name, d.amount);
  }
  int64_t of(const Amounts& a, const std::string& name) { return a.at(name).first; }
};

TEST_P(DirectAmounts, EachTargetHoldsTheSumOfTheDatedOperationsThatNameIt) {
  for (const char* name : {"F-1", "f-2", "F-3", "F-4"}) addTarget(name);
  addOperations({
      op("F-1", 10000),                    // counts
      op("f-1   ", 5025),                  // another letter case, trailing spaces
      op("F-1", 100000, false),            // no date: never counts
      op("F-1", 1000, true, "EGRESO"),     // the kind of operation is not looked at
      op("F-2", -3000),                    // negative amounts add as they are
      op("F-9", 77700),                    // names no record
      op("", 88800),                       // names nothing
      op("F-3", 0),                        // zero: the target still ends rebuilt
  });
  const Amounts a = rebuilt();
  EXPECT_EQ(of(a, "F-1"), 16025);
  EXPECT_EQ(of(a, "f-2"), -3000);
  EXPECT_EQ(of(a, "F-3"), 0);
  EXPECT_EQ(of(a, "F-4"), 0) << "named by no operation: back to zero";
  EXPECT_TRUE(presenter.boxes.empty());
}

TEST_P(DirectAmounts, AnOperationCountsOnceItIsGivenADateAndTwiceInARowIsTheSame) {
  addTarget("Renta");
  addOperations({op("Renta", 2500), op("renta", 4000, false)});
  const Amounts first = rebuilt();
  EXPECT_EQ(of(first, "Renta"), 2500);
  EXPECT_EQ(rebuilt(), first);

  {
    TablesInUse open(ctx, {TableId::Operacio});
    FileAccess& f = ctx.file(TableId::Operacio);
    ASSERT_TRUE(f.buffer().setInteger(ope::ID, 2));
    ASSERT_TRUE(f.fetch(ope::KEYID));
    f.buffer().setDate(ope::FECHA, *Date::fromYmd(2024, 5, 1));
    ASSERT_TRUE(ctx.relation(TableId::Operacio).update());
  }
  EXPECT_EQ(of(rebuilt(), "Renta"), 6500);
}

TEST_P(DirectAmounts, AnEmptyRegisterLeavesEveryAmountZero) {
  addTarget("A");
  addTarget("B");
  const Amounts a = rebuilt();
  EXPECT_EQ(of(a, "A"), 0);
  EXPECT_EQ(of(a, "B"), 0);
}

// A transfer between two of the user's accounts, or an opening balance, is
// neither income nor expense: the category totals leave it out, while a
// document it names (as an old operation linked by hand may) still counts it.
TEST_P(DirectAmounts, TransfersAndOpeningBalancesCountOnlyOutsideTheCategories) {
  addTarget("X");
  Op transfer = op("X", 500);
  transfer.forma = "TRASPASO";
  Op opening = op("X", 70000);
  opening.forma = "APERTURA";
  addOperations({op("X", 2), transfer, opening});
  const bool category = GetParam().which == Recalculation::IncomeCategories ||
                        GetParam().which == Recalculation::ExpenseCategories;
  EXPECT_EQ(of(rebuilt(), "X"), category ? 2 : 2 + 500 + 70000);
}

INSTANTIATE_TEST_SUITE_P(
    Recalculations, DirectAmounts,
    ::testing::Values(Direct{Recalculation::Receivables, TableId::cxc, cxc::REFERENCIA, cxc::ABONOS, toReceivable},
                      Direct{Recalculation::Payables, TableId::cxp, cxp::REFERENCIA, cxp::ABONOS, toPayable},
                      Direct{Recalculation::IncomeCategories, TableId::CateIngr, cin::DESCRIPCION,
                             cin::TOTALINGRESOS, toIncome},
                      Direct{Recalculation::ExpenseCategories, TableId::CateEgre, ceg::DESCRIPCION,
                             ceg::TOTALEGRESOS, toExpense}),
    [](const auto& info) { return std::string(recalc::procedureName(info.param.which)); });

// --- debtors and creditors: through their documents ---

struct Owners {
  Recalculation which;
  TableId owners;
  TableId documents;
  FieldId name, debe, haber;
  void (*fill)(Op& op, const std::string& reference, int64_t amount);
};

class OwnerAmounts : public RecalcFixture, public ::testing::WithParamInterface<Owners> {
 protected:
  static constexpr const char* kLong = "Nombre de un deudor de 35 letras xx";  // longer than a document's 30

  Op op(const std::string& reference, int64_t amount, bool dated = true) {
    Op o{.dated = dated};
    GetParam().fill(o, reference, amount);
    return o;
  }
  void addOwner(const std::string& name) {
    const Owners& o = GetParam();
    add(o.owners, o.name, name, {{o.debe, kStale}, {o.haber, kStale}});
  }
  void addStandardBook() {
    const Owners& o = GetParam();
    for (const char* name : {"Ana Pérez", "Beto", kLong, ""}) addOwner(name);
    addDocument(o.documents, "R1", "ana pérez  ", 100000, 1);
    addDocument(o.documents, "R2", "Ana Pérez", 50000, 1);
    addDocument(o.documents, "R3", "Desconocido", 7000, 1);
    addDocument(o.documents, "R4", std::string(kLong).substr(0, 30), 99900, 1);
    addDocument(o.documents, "R5", "BETO", 2000, 1);
    addDocument(o.documents, "", "Beto", 300, 1);  // no reference: charged, never paid
  }
  Amounts rebuilt() {
    const Owners& o = GetParam();
    Rebuild rebuild(ctx, o.which);
    EXPECT_TRUE(rebuild.run());
    EXPECT_EQ(rebuild.pass(), Rebuild::Pass::Done);
    return amounts(o.owners, o.name, o.debe, o.haber);
  }
};

TEST_P(OwnerAmounts, ChargedIsTheirDocumentsAndPaidTheDatedOperationsOnThem) {
  addStandardBook();
  addOperations({
      op("r1", 30000),          // another letter case
      op("R2", 10000),
      op("R2", 500000, false),  // no date
      op("R3", 4000),           // a document of no known owner
      op("R4", 1100),           // the long name's document: its owner is never found
      op("R9", 6000),           // no such document
      op("R5", -500),           // negative
      op("", 9900),             // names nothing
  });
  const Amounts a = rebuilt();
  EXPECT_EQ(a.at("Ana Pérez"), std::make_pair(int64_t{150000}, int64_t{40000}));
  EXPECT_EQ(a.at("Beto"), std::make_pair(int64_t{2300}, int64_t{-500}));
  EXPECT_EQ(a.at(kLong), std::make_pair(int64_t{0}, int64_t{0}));
  EXPECT_EQ(a.at(""), std::make_pair(int64_t{0}, int64_t{0}));
  EXPECT_EQ(rebuilt(), a) << "twice in a row";
  EXPECT_TRUE(presenter.boxes.empty());
}

TEST_P(OwnerAmounts, AnEmptyRegisterLeavesTheDocumentTotalsCharged) {
  addStandardBook();
  const Amounts a = rebuilt();
  EXPECT_EQ(a.at("Ana Pérez"), std::make_pair(int64_t{150000}, int64_t{0}));
  EXPECT_EQ(a.at("Beto"), std::make_pair(int64_t{2300}, int64_t{0}));
}

TEST_P(OwnerAmounts, APaymentOnADeletedDocumentCountsForNoOne) {
  const Owners& o = GetParam();
  addStandardBook();
  addOperations({op("R1", 30000), op("R2", 10000)});
  {
    TablesInUse open(ctx, {o.documents});
    FileAccess& f = ctx.file(o.documents);
    ASSERT_TRUE(f.buffer().setText(o.documents == TableId::cxc ? cxc::REFERENCIA : cxp::REFERENCIA, "R1"));
    ASSERT_TRUE(f.fetch(o.documents == TableId::cxc ? cxc::KEYREFERENCIA : cxp::KEYREFERENCIA));
    ASSERT_TRUE(ctx.relation(o.documents).remove());
  }
  EXPECT_EQ(rebuilt().at("Ana Pérez"), std::make_pair(int64_t{50000}, int64_t{10000}));
}

void payReceivable(Op& op, const std::string& r, int64_t a) { op.abonocxc = r, op.ingreso = a, op.egreso = 3; }
void payPayable(Op& op, const std::string& r, int64_t a) { op.abonocxp = r, op.egreso = a, op.ingreso = 3; }

INSTANTIATE_TEST_SUITE_P(Recalculations, OwnerAmounts,
                         ::testing::Values(Owners{Recalculation::Debtors, TableId::Deudores, TableId::cxc,
                                                  deu::NOMBRE, deu::DEBE, deu::HABER, payReceivable},
                                           Owners{Recalculation::Creditors, TableId::Acree, TableId::cxp,
                                                  acr::NOMBRE, acr::DEBE, acr::HABER, payPayable}),
                         [](const auto& info) { return std::string(recalc::procedureName(info.param.which)); });

// --- bank accounts: money in by the account, money out by its first 10 characters ---

class AccountAmounts : public RecalcFixture {
 protected:
  void addAccount(const std::string& number) {
    add(TableId::CuenBanc, cba::NUMERO, number, {{cba::DEBE, kStale}, {cba::HABER, kStale}});
  }
  Amounts rebuilt(Rebuild::Unmatched* unmatched = nullptr) {
    Rebuild rebuild(ctx, Recalculation::BankAccounts);
    EXPECT_TRUE(rebuild.run());
    EXPECT_EQ(rebuild.pass(), Rebuild::Pass::Done);
    if (unmatched) *unmatched = rebuild.unmatched();
    return amounts(TableId::CuenBanc, cba::NUMERO, cba::DEBE, cba::HABER);
  }
};

TEST_F(AccountAmounts, IncomesByTheAccountAndExpensesByTheFirstTenCharacters) {
  for (const char* number : {"Ñandú-01", "0123456789-A", "0123456789-B", "55501", "Sin movimientos"})
    addAccount(number);
  struct Row {
    const char* why;
    Op op;
  };
  const Row rows[] = {
      {"an income to its account", {.ingresocuenta = "Ñandú-01", .ingreso = 10000, .egreso = 1}},
      {"the keys fold case and accents' pairs", {.ingresocuenta = "ñANDÚ-01  ", .ingreso = 2500}},
      {"no date: left out", {.dated = false, .ingresocuenta = "Ñandú-01", .ingreso = 900000}},
      {"an expense by the number's first 10", {.cuentaegresos = "ñandú-01", .ingreso = 3, .egreso = 4000}},
      {"a short number is its own prefix", {.cuentaegresos = "55501", .egreso = 700}},
      {"two numbers share the prefix: neither", {.cuentaegresos = "0123456789", .egreso = 55500}},
      {"an income still tells them apart", {.ingresocuenta = "0123456789-b", .ingreso = 1200}},
      {"an income and an expense at once", {.ingresocuenta = "55501", .cuentaegresos = "55501", .ingreso = 80,
                                             .egreso = 30, .tipo = "EGRESO"}},
      {"names no account", {.ingresocuenta = "Cerrada", .ingreso = 4400}},
      {"an expense of no account", {.cuentaegresos = "9999", .egreso = 4400}},
      {"no account at all", {.ingreso = 100, .egreso = 100}},
      {"a transfer counts for its account", {.ingresocuenta = "55501", .ingreso = 1000000, .forma = "TRASPASO"}},
      {"an opening balance too", {.ingresocuenta = "0123456789-A", .ingreso = 5, .forma = "APERTURA"}},
  };
  for (const Row& row : rows) addOperations({row.op});
  Rebuild::Unmatched unmatched;
  const Amounts a = rebuilt(&unmatched);
  EXPECT_EQ(a.at("Ñandú-01"), std::make_pair(int64_t{12500}, int64_t{4000}));
  EXPECT_EQ(a.at("0123456789-A"), std::make_pair(int64_t{5}, int64_t{0}));
  EXPECT_EQ(a.at("0123456789-B"), std::make_pair(int64_t{1200}, int64_t{0}));
  EXPECT_EQ(a.at("55501"), std::make_pair(int64_t{1000080}, int64_t{730}));
  EXPECT_EQ(a.at("Sin movimientos"), std::make_pair(int64_t{0}, int64_t{0})) << "a stale amount reset to zero";
  EXPECT_EQ(unmatched.ambiguous, 1);
  EXPECT_EQ(unmatched.namingNothing, 2);
  EXPECT_EQ(rebuilt(), a) << "twice in a row";
  EXPECT_TRUE(presenter.boxes.empty());
}

// --- the progress a window shows ---

TEST_F(RecalcFixture, TheBarRunsOverTheTargetThenOverTheRegister) {
  for (const char* name : {"A", "B", "C"}) add(TableId::CateIngr, cin::DESCRIPCION, name);
  addOperations({{.cating = "A", .ingreso = 1}, {.cating = "B", .ingreso = 2}, {.dated = false, .ingreso = 3},
                 {.ingreso = 4}, {.cating = "a", .ingreso = 5}});
  Rebuild rebuild(ctx, Recalculation::IncomeCategories);
  ASSERT_TRUE(rebuild.start());
  EXPECT_EQ(rebuild.pass(), Rebuild::Pass::Reset);
  EXPECT_EQ(rebuild.bound(), 3);
  ASSERT_TRUE(rebuild.step(2));
  EXPECT_EQ(rebuild.done(), 2) << "one step of the bar per record read";
  while (rebuild.pass() == Rebuild::Pass::Reset) ASSERT_TRUE(rebuild.step(2));
  EXPECT_EQ(rebuild.pass(), Rebuild::Pass::Operations);
  EXPECT_EQ(rebuild.bound(), 5) << "every operation, dated or not";
  while (rebuild.pass() == Rebuild::Pass::Operations) ASSERT_TRUE(rebuild.step(2));
  EXPECT_EQ(rebuild.done(), 4) << "the operation without a date is never read";
  while (!rebuild.finished()) ASSERT_TRUE(rebuild.step(2));
  const Amounts a = amounts(TableId::CateIngr, cin::DESCRIPCION, cin::TOTALINGRESOS);
  EXPECT_EQ(a.at("A").first, 6);
  EXPECT_EQ(a.at("B").first, 2);
  EXPECT_EQ(a.at("C").first, 0);
}

// --- all or nothing ---

// A total beyond its 11-digit field is refused before anything is written.
struct Overflow {
  Recalculation which;
  const char* field;
};

class Overflows : public RecalcFixture, public ::testing::WithParamInterface<Overflow> {};

TEST_P(Overflows, ATotalBeyondElevenDigitsIsToldAndNothingIsStored) {
  constexpr int64_t kLargest = 999999999;  // a single amount's 9 digits
  add(TableId::Deudores, deu::NOMBRE, "Chico", {{deu::DEBE, kStale}, {deu::HABER, kStale}});
  add(TableId::Deudores, deu::NOMBRE, "Grande", {{deu::DEBE, kStale}, {deu::HABER, kStale}});
  add(TableId::CateIngr, cin::DESCRIPCION, "Chica", {{cin::TOTALINGRESOS, kStale}});
  add(TableId::CateIngr, cin::DESCRIPCION, "Grande", {{cin::TOTALINGRESOS, kStale}});
  add(TableId::CuenBanc, cba::NUMERO, "Chica", {{cba::DEBE, kStale}, {cba::HABER, kStale}});
  add(TableId::CuenBanc, cba::NUMERO, "Grande", {{cba::DEBE, kStale}, {cba::HABER, kStale}});
  addDocument(TableId::cxc, "P", "Chico", 1);
  for (int i = 0; i < 101; ++i) {  // 101 × 999 999 999 > 99 999 999 999
    addDocument(TableId::cxc, "G" + std::to_string(i), "Grande", kLargest);
    addOperations({{.cating = "Grande", .cuentaegresos = "Grande", .ingreso = kLargest, .egreso = kLargest},
                   {.cating = "Chica", .ingresocuenta = "Chica", .ingreso = 1}});
  }
  Rebuild rebuild(ctx, GetParam().which);
  const Status s = rebuild.run();
  EXPECT_FALSE(s);
  EXPECT_TRUE(s.reported());
  EXPECT_EQ(rebuild.pass(), Rebuild::Pass::Failed);
  ASSERT_EQ(presenter.numbers(), std::vector<uint16_t>{msg::AmountsNotRebuilt});
  EXPECT_NE(presenter.boxes[0].text.find(GetParam().field), std::string::npos) << presenter.boxes[0].text;
  EXPECT_NE(presenter.boxes[0].text.find("«Grande»"), std::string::npos) << presenter.boxes[0].text;
  for (const auto& [name, values] : amounts(TableId::Deudores, deu::NOMBRE, deu::DEBE, deu::HABER))
    EXPECT_EQ(values, std::make_pair(kStale, kStale)) << name;
  for (const auto& [name, values] : amounts(TableId::CateIngr, cin::DESCRIPCION, cin::TOTALINGRESOS))
    EXPECT_EQ(values.first, kStale) << name;
  for (const auto& [name, values] : amounts(TableId::CuenBanc, cba::NUMERO, cba::DEBE, cba::HABER))
    EXPECT_EQ(values, std::make_pair(kStale, kStale)) << name;
}

INSTANTIATE_TEST_SUITE_P(Fields, Overflows,
                         ::testing::Values(Overflow{Recalculation::IncomeCategories, "CIN:TOTALINGRESOS"},
                                           Overflow{Recalculation::Debtors, "DEU:DEBE"},
                                           Overflow{Recalculation::BankAccounts, "CBA:HABER"}),
                         [](const auto& info) { return std::string(recalc::procedureName(info.param.which)); });

// Many receivables, each with a stale amount, and one payment on each.
class ManyDocuments : public RecalcFixture {
 protected:
  static constexpr int kDocuments = 3000;
  void SetUp() override {
    {
      TablesInUse open(ctx, {TableId::cxc});
      FileAccess& f = ctx.file(TableId::cxc);
      ASSERT_TRUE(f.beginBatch());
      for (int i = 0; i < kDocuments; ++i) {
        f.buffer().clear();
        ASSERT_TRUE(f.buffer().setText(cxc::REFERENCIA, "D" + std::to_string(i)));
        ASSERT_TRUE(f.buffer().setDecimal(cxc::ABONOS, kStale + i));
        ASSERT_TRUE(f.insert());
      }
      ASSERT_TRUE(f.commitBatch());
    }
    TablesInUse open(ctx, {TableId::Operacio});
    FileAccess& f = ctx.file(TableId::Operacio);
    ASSERT_TRUE(f.beginBatch());
    for (int i = 0; i < kDocuments; ++i) {
      f.buffer().clear();
      ASSERT_TRUE(f.buffer().setInteger(ope::ID, i + 1));
      f.buffer().setDate(ope::FECHA, *Date::fromYmd(2024, 1, 1));
      ASSERT_TRUE(f.buffer().setText(ope::ABONOCXC, "d" + std::to_string(i)));
      ASSERT_TRUE(f.buffer().setDecimal(ope::INGRESO, i));
      ASSERT_TRUE(f.insert());
    }
    ASSERT_TRUE(f.commitBatch());
  }
  // The amounts as a plain tool reads them from the file.
  int64_t staleLeft() {
    RawDb raw(dir / "kovar04.tps");
    return raw.scalar("SELECT count(*) FROM cxc WHERE ABONOS = " + std::to_string(kStale) +
                      " + CAST(substr(REFERENCIA, 2) AS INTEGER)");
  }
  int64_t rebuiltLeft() {
    RawDb raw(dir / "kovar04.tps");
    return raw.scalar("SELECT count(*) FROM cxc WHERE ABONOS = CAST(substr(REFERENCIA, 2) AS INTEGER)");
  }
};

// Runs `body` in a child process; returns its pid.
template <typename F>
pid_t spawn(F body) {
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  return pid;
}

int waitFor(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Stepped as a window steps it: the first slice only starts (the bar shows
// the first pass from 0), and a cancel while writing stores nothing, tells
// nothing and lets go of the tables and the lock.
TEST_F(ManyDocuments, ARebuildCancelledWhileWritingStoresNothingAndLetsTheTablesGo) {
  TablesInUse window(ctx, recalc::tablesOf(Recalculation::Receivables));  // held as its window holds them
  Rebuild rebuild(ctx, Recalculation::Receivables);
  const Step first = rebuild.stepFor(std::chrono::hours(1));
  EXPECT_EQ(first.state, Step::State::Running);
  EXPECT_EQ(rebuild.pass(), Rebuild::Pass::Reset);
  EXPECT_EQ(first.position, 0);
  EXPECT_EQ(first.bound, kDocuments);
  while (rebuild.written() == 0) {
    ASSERT_TRUE(rebuild.stepFor(std::chrono::microseconds(1)).running());
  }
  ASSERT_EQ(rebuild.pass(), Rebuild::Pass::Store);
  ASSERT_LT(rebuild.written(), static_cast<size_t>(kDocuments)) << "cancelled half way";
  rebuild.cancel();
  EXPECT_EQ(rebuild.pass(), Rebuild::Pass::Cancelled);
  EXPECT_FALSE(rebuild.stepFor(std::chrono::hours(1)).running());
  EXPECT_EQ(rebuild.pass(), Rebuild::Pass::Cancelled) << "no slice after a cancel";
  EXPECT_EQ(staleLeft(), kDocuments);
  EXPECT_TRUE(presenter.boxes.empty());
  EXPECT_FALSE(ctx.file(TableId::cxc).inBatch()) << "rolled back";
  for (TableId t : {TableId::cxc, TableId::Operacio}) {
    EXPECT_EQ(ctx.file(t).useCount(), 1) << "the window's own use only";
    EXPECT_FALSE(ctx.file(t).quickScanOn());
  }
  Rebuild again(ctx, Recalculation::Receivables);
  EXPECT_EQ(runToEnd(again).state, Step::State::Done) << "the lock was let go";
  EXPECT_EQ(rebuiltLeft(), kDocuments);
}

// Runs a rebuild in another process and kills it once it has written
// `written` amounts (not yet committed).
void killRebuildAfter(const std::filesystem::path& dir, Recalculation which, size_t written) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = spawn([&] {
    test::RecordedContext c(dir);
    Rebuild rebuild(c, which);
    if (!rebuild.start()) return 2;
    while (rebuild.written() < written)
      if (!rebuild.step(100) || rebuild.finished()) return 3;
    char x = 'x';
    if (write(ready[1], &x, 1) != 1) return 4;
    pause();  // killed here, the amounts written but not committed
    return 0;
  });
  char x = 0;
  ASSERT_EQ(read(ready[0], &x, 1), 1) << "the child never got half-way";
  kill(child, SIGKILL);
  EXPECT_EQ(waitFor(child), -1);
}

TEST_F(ManyDocuments, ARebuildKilledWhileWritingLeavesEveryAmountAsItWas) {
  killRebuildAfter(dir.path(), Recalculation::Receivables, kDocuments / 2);

  EXPECT_EQ(staleLeft(), kDocuments) << "every amount as before";
  Rebuild again(ctx, Recalculation::Receivables);
  EXPECT_TRUE(again.run()) << "the dead rebuild's lock is gone";
  EXPECT_EQ(rebuiltLeft(), kDocuments);
  EXPECT_TRUE(presenter.boxes.empty());
}

TEST_F(RecalcFixture, AnAccountRebuildKilledHalfWayLeavesEveryAccountAsItWas) {
  constexpr int kAccounts = 2000;
  {
    TablesInUse open(ctx, {TableId::CuenBanc, TableId::Operacio});
    FileAccess& accounts = ctx.file(TableId::CuenBanc);
    FileAccess& ops = ctx.file(TableId::Operacio);
    ASSERT_TRUE(accounts.beginBatch());
    ASSERT_TRUE(ops.beginBatch());
    for (int i = 0; i < kAccounts; ++i) {
      const std::string number = "C" + std::to_string(i);
      accounts.buffer().clear();
      ASSERT_TRUE(accounts.buffer().setText(cba::NUMERO, number));
      ASSERT_TRUE(accounts.buffer().setDecimal(cba::DEBE, kStale));
      ASSERT_TRUE(accounts.buffer().setDecimal(cba::HABER, kStale));
      ASSERT_TRUE(accounts.insert());
      ops.buffer().clear();
      ASSERT_TRUE(ops.buffer().setInteger(ope::ID, i + 1));
      ops.buffer().setDate(ope::FECHA, *Date::fromYmd(2024, 1, 1));
      ASSERT_TRUE(ops.buffer().setText(ope::INGRESOCUENTA, number));
      ASSERT_TRUE(ops.buffer().setText(ope::CUENTABANCARIAEGRESOS, number));
      ASSERT_TRUE(ops.buffer().setDecimal(ope::INGRESO, i));
      ASSERT_TRUE(ops.buffer().setDecimal(ope::EGRESO, 2 * i));
      ASSERT_TRUE(ops.insert());
    }
    ASSERT_TRUE(accounts.commitBatch());
    ASSERT_TRUE(ops.commitBatch());
  }
  const auto countWhere = [&](const std::string& condition) {
    RawDb raw(dir.path() / std::string(tableDef(TableId::CuenBanc).diskName));
    return raw.scalar("SELECT count(*) FROM CuenBanc WHERE " + condition);
  };
  const std::string stale = "DEBE = " + std::to_string(kStale) + " AND HABER = " + std::to_string(kStale);
  const std::string rebuilt = "DEBE = CAST(substr(NUMERO, 2) AS INTEGER) AND HABER = 2 * DEBE";

  killRebuildAfter(dir.path(), Recalculation::BankAccounts, kAccounts / 2);
  EXPECT_EQ(countWhere(stale), kAccounts) << "every account amount as before";
  Rebuild again(ctx, Recalculation::BankAccounts);
  EXPECT_TRUE(again.run());
  EXPECT_EQ(countWhere(rebuilt), kAccounts);
}

// A second process that holds the write lock of a file until it is killed.
pid_t holdWriteLock(const std::filesystem::path& file) {
  int locked[2];
  EXPECT_EQ(pipe(locked), 0);
  pid_t pid = spawn([&] {
    sqlite3* db = nullptr;
    char ok = sqlite3_open(file.c_str(), &db) == SQLITE_OK &&
              sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (write(locked[1], &ok, 1) != 1) return 2;
    pause();
    return 0;
  });
  char ok = 0;
  EXPECT_EQ(read(locked[0], &ok, 1), 1);
  EXPECT_EQ(ok, 1) << "the other process could not take the lock";
  return pid;
}

TEST_F(ManyDocuments, ATargetLockedByAnotherCopyIsToldAndNothingChanges) {
  const pid_t holder = holdWriteLock(dir / "kovar04.tps");
  Rebuild rebuild(ctx, Recalculation::Receivables);
  const Status s = rebuild.run();
  kill(holder, SIGKILL);
  waitFor(holder);
  EXPECT_EQ(s.code(), Code::Locked);
  EXPECT_EQ(rebuild.pass(), Rebuild::Pass::Failed);
  EXPECT_EQ(presenter.numbers(), (std::vector<uint16_t>{msg::TransactionError, msg::AmountsNotRebuilt}));
  EXPECT_NE(presenter.boxes.back().text.find("kovar04.tps"), std::string::npos) << presenter.boxes.back().text;
  EXPECT_EQ(staleLeft(), kDocuments);
}

// The store refuses one write half-way (a full disk would, or a damaged
// page): the writes before it are rolled back with it.
TEST_F(ManyDocuments, AWriteRefusedHalfWayStoresNoAmount) {
  {
    RawDb raw(dir / "kovar04.tps");
    ASSERT_EQ(raw.exec("CREATE TRIGGER refuse BEFORE UPDATE OF ABONOS ON cxc WHEN NEW.REFERENCIA = 'D2000' "
                       "BEGIN SELECT RAISE(ABORT, 'disco lleno'); END"),
              SQLITE_OK);
  }
  Rebuild rebuild(ctx, Recalculation::Receivables);
  const Status s = rebuild.run();
  EXPECT_FALSE(s);
  EXPECT_GT(rebuild.written(), 1000u) << "it failed half-way, not at the start";
  EXPECT_EQ(presenter.numbers(), (std::vector<uint16_t>{msg::UpdateError, msg::AmountsNotRebuilt}));
  EXPECT_NE(presenter.boxes.back().text.find("restricción"), std::string::npos) << presenter.boxes.back().text;
  EXPECT_EQ(staleLeft(), kDocuments);
}

}  // namespace
}  // namespace fin::test
