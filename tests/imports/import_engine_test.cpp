// SPDX-License-Identifier: GPL-3.0-or-later
// The import engine: what a preview makes of each transaction, what the write
// stores, duplicates found again, taking an import back, and the register
// left as it was by a lock, a full disk or a kill.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <fstream>
#include <thread>

#include "imports/import_log.h"
#include "imports/unfinished_imports.h"
#include "imports/import_undo.h"
#include "imports/import_fixture.h"
#include "support/held_write_lock.h"
#include "support/raw_db.h"

namespace fin {
namespace {

using test::day;
using test::tx;


// The rows of an import by their place in the file.
std::vector<Record> rowsOf(test::ImportFixture& f, int64_t importId) {
  std::vector<Record> out;
  for (Record& r : f.records(TableId::MovImportados))
    if (r.integer(mim::IMPORTACION) == importId) out.push_back(r);
  return out;
}

std::optional<Record> operation(test::ImportFixture& f, int64_t id) {
  for (Record& r : f.records(TableId::Operacio))
    if (r.integer(ope::ID) == id) return r;
  return std::nullopt;
}

TEST(ImportEngine, StoresEveryFieldOfIncomesAndExpenses) {
  test::ImportFixture f;
  auto salary = tx(day(2026, 11, 30), 2500000, "Nómina noviembre", "ACME S.A.", "FIT-1");
  salary.reference = "REF-000123456";  // cut to 10
  auto cheque = tx(day(2026, 12, 1), -150000, "Renta del local", "Inmobiliaria Sur", "FIT-2");
  cheque.kind = statements::PaymentKind::Check;
  cheque.reference = "4711";
  auto card = tx(day(2026, 12, 2), -4599, "", "Súper La Estrella", "FIT-3");  // no memo: the payee is the description
  card.kind = statements::PaymentKind::Card;
  auto cash = tx(day(2026, 12, 3), -2000, "Retiro de efectivo con un concepto de más de cuarenta letras");
  cash.kind = statements::PaymentKind::Cash;
  const int64_t id = f.import({salary, cheque, card, cash});
  ASSERT_NE(id, 0);

  struct Expected {
    int64_t opId;
    const char *fecha, *tipo, *forma, *concepto, *beneficiario, *categoria, *cuenta, *comprobante;
    int64_t ingreso, egreso;
  };
  const Expected expected[] = {
      {1, "2026-11-30", "INGRESO", "DEPOSITO", "Nómina noviembre", "ACME S.A.", "", "0123456789012", "REF-000123", 2500000, 0},
      {2, "2026-12-01", "EGRESO", "CHEQUE", "Renta del local", "Inmobiliaria Sur", "", "0123456789", "4711", 0, 150000},
      {3, "2026-12-02", "EGRESO", "TC", "Súper La Estrella", "Súper La Estrella", "", "0123456789", "", 0, 4599},
      {4, "2026-12-03", "EGRESO", "EFECTIVO", "Retiro de efectivo con un concepto de más", "", "", "0123456789", "", 0, 2000},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.opId);
    std::optional<Record> op = operation(f, e.opId);
    ASSERT_TRUE(op);
    const Date d = op->date(ope::FECHA);
    char date[20];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", d.year(), d.month(), d.day());
    EXPECT_EQ(std::string(date), e.fecha);
    EXPECT_EQ(op->text(ope::TIPO), e.tipo);
    EXPECT_EQ(op->text(ope::FORMA), e.forma);
    EXPECT_EQ(op->text(ope::CONCEPTO), std::string(e.concepto).substr(0, 41));
    EXPECT_EQ(op->text(ope::BENEFICIARIO), e.beneficiario);
    EXPECT_EQ(op->decimal(ope::INGRESO), e.ingreso);
    EXPECT_EQ(op->decimal(ope::EGRESO), e.egreso);
    const bool income = e.ingreso != 0;
    EXPECT_EQ(op->text(income ? ope::INGRESOCUENTA : ope::CUENTABANCARIAEGRESOS), e.cuenta);
    EXPECT_EQ(op->text(income ? ope::CUENTABANCARIAEGRESOS : ope::INGRESOCUENTA), "");
    EXPECT_EQ(op->text(income ? ope::COMPROBANTEINGRESOS : ope::COMPROBANTEGASTOS), e.comprobante);
    EXPECT_EQ(op->text(income ? ope::CATING : ope::CATEGR), e.categoria);
    EXPECT_EQ(op->text(ope::ABONOCXC), "");
    EXPECT_EQ(op->text(ope::ABONOCXP), "");
  }
  // The description of 59 letters is cut to the field's 40.
  EXPECT_EQ(operation(f, 4)->text(ope::CONCEPTO), "Retiro de efectivo con un concepto de má");

  const std::vector<Record> log = f.records(TableId::Importaciones);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].integer(imp::ID), id);
  EXPECT_EQ(log[0].text(imp::ESTADO), "HECHA");
  EXPECT_EQ(log[0].text(imp::ARCHIVO), "extracto.ofx");
  EXPECT_EQ(log[0].text(imp::FORMATO), "OFX");
  EXPECT_EQ(log[0].text(imp::CUENTA), "0123456789012");
  EXPECT_EQ(log[0].date(imp::FECHA), day(2026, 12, 13));
  EXPECT_EQ(log[0].integer(imp::FILAS), 4);
  EXPECT_EQ(log[0].integer(imp::NUEVAS), 4);
  EXPECT_EQ(log[0].integer(imp::ESCRITAS), 4);
  const std::vector<Record> rows = rowsOf(f, id);
  ASSERT_EQ(rows.size(), 4u);
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].integer(mim::FILA), static_cast<int64_t>(i + 1));
    EXPECT_EQ(rows[i].integer(mim::OPERACION), static_cast<int64_t>(i + 1));
    EXPECT_EQ(rows[i].text(mim::HUELLA), imports::fingerprint(*operation(f, static_cast<int64_t>(i + 1))));
  }
  EXPECT_EQ(rows[0].text(mim::CLAVE), "F:FIT-1");
  EXPECT_TRUE(f.presenter.boxes.empty());
}

TEST(ImportEngine, RefusesWhatTheRegisterCannotHoldRowByRow) {
  struct Case {
    const char* name;
    statements::Transaction t;
    const char* reason;  // empty: imported
  };
  auto refusedByReader = tx(Date(), 0, "");
  refusedByReader.refusal = "La fecha 31/02/2026 no existe";
  const Case cases[] = {
      {"the reader's own reason", refusedByReader, "La fecha 31/02/2026 no existe"},
      {"no date", tx(Date(), -100, "Sin fecha"), "La operación no tiene fecha"},
      {"zero", tx(day(2026, 1, 2), 0, "Nada"), "El importe es cero"},
      {"too large", tx(day(2026, 1, 2), -1000000000, "Mucho"), "El importe 10000000.00 pasa de 9999999.99"},
      {"the largest", tx(day(2026, 1, 2), 999999999, "Justo"), ""},
      {"a character beyond Windows-1252", tx(day(2026, 1, 2), -100, "Café ☕ del día"),
       "El concepto tiene un carácter que el registro no guarda: «☕»"},
      {"in the payee", tx(day(2026, 1, 2), -100, "Pago", "Łódź Sp."),
       "El beneficiario tiene un carácter que el registro no guarda: «Ł»"},
      {"Windows-1252's own € and ñ", tx(day(2026, 1, 2), -100, "Año nuevo 5 €"), ""},
  };
  std::vector<statements::Transaction> rows;
  for (const Case& c : cases) rows.push_back(c.t);
  test::ImportFixture f;
  auto session = f.preview(rows);
  ASSERT_EQ(f.lastPreview, Step::State::Done);
  const std::vector<Record> stored = rowsOf(f, session->importId());
  ASSERT_EQ(stored.size(), std::size(cases));
  int64_t refused = 0;
  for (size_t i = 0; i < stored.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const bool isRefused = *cases[i].reason != '\0';
    refused += isRefused;
    EXPECT_EQ(stored[i].text(mim::ESTADO), isRefused ? "RECHAZADA" : "NUEVA");
    EXPECT_EQ(stored[i].text(mim::IMPORTAR), isRefused ? "No" : "Sí");
    // The reason keeps what Windows-1252 holds of it; the rest shows as "?".
    std::string reason = cases[i].reason;
    for (const char* glyph : {"☕", "Ł"})
      if (size_t at = reason.find(glyph); at != std::string::npos) reason.replace(at, std::string(glyph).size(), "?");
    EXPECT_EQ(stored[i].text(mim::MOTIVO), reason);
  }
  EXPECT_EQ(session->counts().refused, refused);
  EXPECT_EQ(session->counts().fresh, static_cast<int64_t>(std::size(cases)) - refused);
  ASSERT_EQ(f.write(*session), Step::State::Done);
  EXPECT_EQ(f.records(TableId::Operacio).size(), std::size(cases) - static_cast<size_t>(refused));
}

TEST(ImportEngine, ASecondImportFindsTheSameBankTransactions) {
  test::ImportFixture f;
  const auto coffee = tx(day(2026, 12, 5), -3500, "CAFETERIA CENTRAL");
  const int64_t first = f.import({tx(day(2026, 12, 4), -1000, "Comisión", "", "20261204001"), coffee, coffee,
                                  tx(day(2026, 12, 6), 50000, "Transferencia recibida")});
  ASSERT_NE(first, 0);

  // The same file again: everything is a duplicate, unticked, and nothing is written.
  auto again = f.preview({tx(day(2026, 12, 4), -1000, "Comisión", "", "20261204001"), coffee, coffee,
                          tx(day(2026, 12, 6), 50000, "TRANSFERENCIA RECIBIDA")});
  EXPECT_EQ(again->counts().duplicates, 4);
  EXPECT_EQ(again->counts().fresh, 0);
  ASSERT_EQ(f.write(*again), Step::State::Done);
  EXPECT_EQ(f.records(TableId::Operacio).size(), 4u);

  // A later statement that overlaps: a third equal coffee that day is new, and
  // so is the same FITID in another letter case or into another account.
  auto later = f.preview({coffee, coffee, coffee, tx(day(2026, 12, 4), -1000, "Comisión", "", "20261204ABC"),
                          tx(day(2026, 12, 7), -1000, "Comisión", "", "20261204abc")});
  const std::vector<Record> rows = rowsOf(f, later->importId());
  std::vector<std::string> states;
  for (const Record& r : rows) states.push_back(r.text(mim::ESTADO));
  EXPECT_EQ(states, (std::vector<std::string>{"DUPLICADA", "DUPLICADA", "NUEVA", "NUEVA", "NUEVA"}));
  later.reset();  // given up

  auto otherAccount = f.preview({coffee}, "99887766");
  EXPECT_EQ(otherAccount->counts().fresh, 1);

  // The same FITID twice in one file: the second is a duplicate.
  auto twice = f.preview({tx(day(2026, 12, 8), -1, "A", "", "X1"), tx(day(2026, 12, 8), -1, "A", "", "X1")}, "55");
  EXPECT_EQ(twice->counts().fresh, 1);
  EXPECT_EQ(twice->counts().duplicates, 1);
}

TEST(ImportEngine, UndoRestoresTheRegisterExactly) {
  test::ImportFixture f;
  ASSERT_NE(f.import({tx(day(2026, 10, 1), 1000, "Depósito anterior")}, "111"), 0);
  const auto before = f.dump(TableId::Operacio);
  const int64_t id = f.import({tx(day(2026, 12, 1), -500, "Uno", "", "A1"), tx(day(2026, 12, 2), 700, "Dos", "", "A2"),
                               tx(day(2026, 12, 3), -900, "Tres", "", "A3")});
  ASSERT_NE(id, 0);
  ASSERT_EQ(f.dump(TableId::Operacio).size(), 4u);

  imports::UndoCounts counts;
  ASSERT_TRUE(imports::undoImport(f.context, id, counts));
  EXPECT_EQ(counts.removed, 3);
  EXPECT_EQ(counts.kept, 0);
  EXPECT_EQ(f.dump(TableId::Operacio), before);
  const std::vector<Record> log = f.records(TableId::Importaciones);
  EXPECT_EQ(log.back().text(imp::ESTADO), "DESHECHA");
  EXPECT_EQ(log.back().integer(imp::DESHECHAS), 3);
  for (const Record& r : rowsOf(f, id)) EXPECT_EQ(r.integer(mim::OPERACION), 0);

  // Taken back, the same transactions are new again; an import undone cannot be undone twice.
  auto again = f.preview({tx(day(2026, 12, 1), -500, "Uno", "", "A1")});
  EXPECT_EQ(again->counts().fresh, 1);
  EXPECT_FALSE(imports::undoImport(f.context, id, counts));
}

TEST(ImportEngine, UndoKeepsTheOperationsChangedSince) {
  test::ImportFixture f;
  const int64_t id = f.import({tx(day(2026, 12, 1), -500, "Uno"), tx(day(2026, 12, 2), -600, "Dos"),
                               tx(day(2026, 12, 3), -700, "Tres")});
  ASSERT_NE(id, 0);
  {  // the user corrects the second one's description in its form
    TablesInUse open(f.context, {TableId::Operacio});
    FileAccess& ops = f.context.file(TableId::Operacio);
    ASSERT_TRUE(ops.buffer().setInteger(ope::ID, 2));
    ASSERT_TRUE(ops.fetch(ope::KEYID));
    ASSERT_TRUE(ops.buffer().setText(ope::CONCEPTO, "Dos, corregido"));
    ASSERT_TRUE(f.context.relation(TableId::Operacio).update());
  }
  imports::UndoCounts counts;
  ASSERT_TRUE(imports::undoImport(f.context, id, counts));
  EXPECT_EQ(counts.removed, 2);
  EXPECT_EQ(counts.kept, 1);
  const std::vector<Record> left = f.records(TableId::Operacio);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].text(ope::CONCEPTO), "Dos, corregido");
}

TEST(ImportEngine, APreviewGivenUpOrAFileThatFailsLeavesNothing) {
  test::ImportFixture f;
  f.preview({tx(day(2026, 12, 1), -500, "Uno"), tx(day(2026, 12, 2), -600, "Dos")}).reset();
  EXPECT_TRUE(f.records(TableId::Importaciones).empty());
  EXPECT_TRUE(f.records(TableId::MovImportados).empty());

  auto session = std::make_unique<imports::ImportSession>(f.context, f.source());
  test::ListedStatement truncated({tx(day(2026, 12, 1), -500, "Uno")}, "el archivo OFX termina antes de cerrar sus etiquetas");
  imports::PreviewBuilder builder(*session, truncated);
  EXPECT_EQ(runToEnd(builder).state, Step::State::Failed);
  ASSERT_EQ(f.presenter.numbers(), std::vector<uint16_t>{msg::NotImported});
  EXPECT_EQ(f.presenter.boxes[0].text,
            "No se importó extracto.ofx: el archivo OFX termina antes de cerrar sus etiquetas. No se escribió nada en el "
            "registro.");
  session.reset();
  EXPECT_TRUE(f.records(TableId::Importaciones).empty());
  EXPECT_TRUE(f.records(TableId::MovImportados).empty());
  EXPECT_TRUE(f.records(TableId::Operacio).empty());
}

// A statement whose file is rewritten while it is being read.
class ChangingStatement : public test::ListedStatement {
 public:
  ChangingStatement(std::filesystem::path file, std::vector<statements::Transaction> rows)
      : ListedStatement(std::move(rows)), file_(std::move(file)) {}
  bool next(statements::Transaction& out) override {
    if (++calls_ == 2) std::ofstream(file_, std::ios::app) << "una línea más";
    return ListedStatement::next(out);
  }

 private:
  std::filesystem::path file_;
  int calls_ = 0;
};

TEST(ImportEngine, AFileThatChangesWhileItIsReadIsNotImported) {
  test::ImportFixture f;
  imports::ImportSession session(f.context, f.source());
  ChangingStatement statement(session.source().file, {tx(day(2026, 12, 1), -1, "A"), tx(day(2026, 12, 2), -2, "B")});
  imports::PreviewBuilder builder(session, statement);
  EXPECT_EQ(runToEnd(builder).state, Step::State::Failed);
  EXPECT_NE(builder.failure().find("cambió mientras se leía"), std::string::npos);
  EXPECT_TRUE(f.records(TableId::MovImportados).empty());
}

// Runs `body` in a child process; its exit code.
template <typename F>
int inChild(F body) {
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ImportEngine, TheRegisterHeldByAnotherCopyWritesNothingAndMayBeTriedAgain) {
  test::ImportFixture f;
  auto session = f.preview({tx(day(2026, 12, 1), -500, "Uno")});
  test::HeldWriteLock other(f.dir / "kovar07.tps");
  ASSERT_TRUE(other.held());
  EXPECT_EQ(f.write(*session), Step::State::Failed);
  EXPECT_EQ(f.presenter.numbers(), std::vector<uint16_t>{msg::TransactionError});
  EXPECT_TRUE(f.records(TableId::Operacio).empty());
  other.release();
  EXPECT_EQ(f.write(*session), Step::State::Done);
  EXPECT_EQ(f.records(TableId::Operacio).size(), 1u);
}

std::vector<statements::Transaction> many(int count) {
  std::vector<statements::Transaction> rows;
  for (int i = 0; i < count; ++i)
    rows.push_back(tx(day(2026, 1 + i % 12, 1 + i % 28), -(100 + i), "Movimiento " + std::to_string(i), "",
                      "FIT" + std::to_string(i)));
  return rows;
}

TEST(ImportEngine, AFullDiskDuringTheWriteRollsBack) {
  test::ImportFixture f;
  ASSERT_NE(f.import({tx(day(2026, 1, 1), 1000, "Saldo")}, "111"), 0);
  const auto before = f.dump(TableId::Operacio);
  const int code = inChild([&] {
    test::RecordedContext context(f.dir.path());
    imports::ImportSession session(context, f.source());
    test::ListedStatement statement(many(20000));
    imports::PreviewBuilder builder(session, statement);
    if (runToEnd(builder).state != Step::State::Done) return 10;
    signal(SIGXFSZ, SIG_IGN);  // writes beyond the limit fail with EFBIG, as on a full disk
    struct stat st {};
    stat((f.dir / "kovar07.tps").c_str(), &st);
    const rlimit limit{.rlim_cur = static_cast<rlim_t>(st.st_size) + 64 * 1024,
                       .rlim_max = static_cast<rlim_t>(st.st_size) + 64 * 1024};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 11;
    imports::ImportWriter writer(session);
    return runToEnd(writer).state == Step::State::Failed ? 0 : 12;
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(imports::settleUnfinishedImports(f.context));
  EXPECT_EQ(f.dump(TableId::Operacio), before);
  const std::vector<Record> log = f.records(TableId::Importaciones);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log.back().text(imp::ESTADO), "FALLIDA");
  for (const Record& r : rowsOf(f, log.back().integer(imp::ID))) ASSERT_EQ(r.integer(mim::OPERACION), 0);
}

TEST(ImportEngine, AKillDuringTheWriteLeavesTheRegisterAsBefore) {
  test::ImportFixture f;
  ASSERT_NE(f.import({tx(day(2026, 1, 1), 1000, "Saldo")}, "111"), 0);
  const auto before = f.dump(TableId::Operacio);
  int writing[2];
  ASSERT_EQ(pipe(writing), 0);
  const pid_t child = fork();
  if (child == 0) {
    test::RecordedContext context(f.dir.path());
    imports::ImportSession session(context, f.source());
    test::ListedStatement statement(many(30000));
    imports::PreviewBuilder builder(session, statement);
    if (runToEnd(builder).state != Step::State::Done) _exit(10);
    imports::ImportWriter writer(session);
    Step step = writer.stepFor(std::chrono::milliseconds(1));  // marks the log and takes the lock
    step = writer.stepFor(std::chrono::milliseconds(1));       // some operations, not committed
    char c = 'w';
    (void)!write(writing[1], &c, 1);
    while (step.running()) step = writer.stepFor(std::chrono::milliseconds(1));  // killed long before the end
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(writing[0], &c, 1), 1);
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));

  EXPECT_EQ(f.records(TableId::Importaciones).back().text(imp::ESTADO), "ESCRIBIENDO");
  ASSERT_TRUE(imports::settleUnfinishedImports(f.context));
  EXPECT_EQ(f.dump(TableId::Operacio), before);
  const std::vector<Record> log = f.records(TableId::Importaciones);
  EXPECT_EQ(log.back().text(imp::ESTADO), "FALLIDA");
  for (const Record& r : rowsOf(f, log.back().integer(imp::ID))) ASSERT_EQ(r.integer(mim::OPERACION), 0);
  // The same transactions are not taken for imported: a new preview finds them new.
  auto again = f.preview(many(3));
  EXPECT_EQ(again->counts().fresh, 3);
}

TEST(ImportEngine, AWriteWhoseLogWasNotFinishedIsFoundComplete) {
  test::ImportFixture f;
  const int64_t id = f.import({tx(day(2026, 12, 1), -500, "Uno"), tx(day(2026, 12, 2), -600, "Dos")});
  ASSERT_NE(id, 0);
  {  // as a program that ended between storing the operations and marking the import
    test::RawDb db(f.dir / "IMPORTAC");
    ASSERT_EQ(db.exec("UPDATE Importaciones SET ESTADO = 'ESCRIBIENDO', ESCRITAS = 0"), 0);
  }
  ASSERT_TRUE(imports::settleUnfinishedImports(f.context));
  const Record log = f.records(TableId::Importaciones).back();
  EXPECT_EQ(log.text(imp::ESTADO), "HECHA");
  EXPECT_EQ(log.integer(imp::ESCRITAS), 2);
  EXPECT_EQ(f.records(TableId::Operacio).size(), 2u);
}

TEST(ImportEngine, ProposesTheCategoryLearnedFromTheRegister) {
  test::ImportFixture f;
  {
    TablesInUse open(f.context, {TableId::Operacio});
    FileAccess& ops = f.context.file(TableId::Operacio);
    struct Op {
      const char *tipo, *concepto, *beneficiario, *categoria;
    };
    const Op typed[] = {{"EGRESO", "COMPRA TARJ 1234 MERCADONA VALENCIA", "", "Alimentos"},
                        {"EGRESO", "COMPRA TARJ 9876 MERCADONA CENTRO", "", "Alimentos"},
                        {"EGRESO", "Gasolinera Repsol", "REPSOL", "Gasolina"},
                        {"EGRESO", "Pago", "REPSOL", "Transporte"},
                        {"EGRESO", "Pago", "repsol", "Gasolina"},
                        {"INGRESO", "Nómina", "ACME", "Sueldo"}};
    for (const Op& o : typed) {
      ASSERT_TRUE(ops.prime());
      ASSERT_TRUE(ops.buffer().setText(ope::TIPO, o.tipo));
      ops.buffer().setDate(ope::FECHA, day(2026, 1, 1));
      ASSERT_TRUE(ops.buffer().setText(ope::CONCEPTO, o.concepto));
      ASSERT_TRUE(ops.buffer().setText(ope::BENEFICIARIO, o.beneficiario));
      ASSERT_TRUE(ops.buffer().setText(std::string(o.tipo) == "INGRESO" ? ope::CATING : ope::CATEGR, o.categoria));
      ASSERT_TRUE(ops.insert());
    }
  }
  auto session = f.preview({tx(day(2026, 12, 1), -1000, "COMPRA TARJ 5555 MERCADONA ALZIRA"),
                            tx(day(2026, 12, 1), -1000, "Cualquier cosa", "Repsol"),
                            tx(day(2026, 12, 1), 1000, "Nómina", "Otra empresa"),
                            tx(day(2026, 12, 1), -1000, "Nómina"),  // an expense: incomes do not count
                            tx(day(2026, 12, 1), -1000, "Algo nunca visto")});
  std::vector<std::string> proposed;
  for (const Record& r : rowsOf(f, session->importId())) proposed.push_back(r.text(mim::CATEGORIA));
  EXPECT_EQ(proposed, (std::vector<std::string>{"Alimentos", "Gasolina", "Sueldo", "", ""}));
}

}  // namespace
}  // namespace fin
