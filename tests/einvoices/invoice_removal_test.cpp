// SPDX-License-Identifier: GPL-3.0-or-later
// Imported invoices taken out again: an import taken back ("Deshacer"), a
// cancelled invoice (by its cancellation list or by hand), and what a
// program killed in the middle of a write, an undo or a cancellation leaves,
// settled at the next start. Kills are real: a child process is stopped
// with SIGKILL at a chosen step.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "data/recovery/backup.h"
#include "data/schema/tables.h"
#include "einvoices/invoice_fixture.h"
#include "einvoices/invoice_removal.h"
#include "invoices/cancellations.h"
#include "support/raw_db.h"

namespace fin {
namespace {

using test::InvoiceFixture;
using test::ymd;

const std::vector<std::string> kYear = {"venta_ppd.xml", "pago_1.xml", "venta_pue.xml", "compra_ppd.xml",
                                        "pago_recibido.xml", "nota_ppd.xml"};

TEST(InvoiceUndo, TakesAnImportOutAndLetsItBeImportedAgain) {
  InvoiceFixture f;
  const auto before = f.books();
  const int64_t id = f.import(kYear);
  ASSERT_NE(id, 0);
  EXPECT_EQ(f.records(TableId::cxc).size(), 2u);
  EXPECT_EQ(f.records(TableId::Operacio).size(), 4u);  // PUE, pago_1, pago_recibido, the note
  einvoices::RemovalCounts counts;
  ASSERT_TRUE(einvoices::undoInvoiceImport(f.context, id, counts));
  EXPECT_EQ(counts.documents, 3);
  EXPECT_EQ(counts.operations, 4);
  EXPECT_EQ(counts.kept, 0);
  EXPECT_EQ(f.books(), before);
  for (const Record& r : f.rowsOf(id)) EXPECT_EQ(r.text(fac::ESTADO), "DESHECHA");
  EXPECT_TRUE(f.records(TableId::PagosCfdi).empty());
  const Record log = f.records(TableId::ImportFacturas).back();
  EXPECT_EQ(log.text(ifa::ESTADO), "DESHECHA");
  EXPECT_EQ(log.integer(ifa::DESHECHAS), 7);
  EXPECT_FALSE(std::filesystem::exists(f.dir / "cfdi/2026/04/7C9E6679-7425-40DE-944B-E07FC1F90AE7.xml"));

  auto again = f.preview(kYear);
  EXPECT_EQ(again->counts().fresh, 6);
  ASSERT_EQ(f.write(*again), Step::State::Done);
  EXPECT_EQ(f.records(TableId::Operacio).size(), 4u);
}

TEST(InvoiceUndo, KeepsWhatTheUserChangedAndReleasesLaterPayments) {
  InvoiceFixture f;
  const int64_t sales = f.import({"venta_ppd.xml", "venta_pue.xml"});
  const int64_t receipts = f.import({"pago_1.xml"});
  ASSERT_NE(sales, 0);
  ASSERT_NE(receipts, 0);
  {  // the user gives the PUE sale a due date of their own
    TablesInUse open(f.context, {TableId::cxc});
    FileAccess& documents = f.context.file(TableId::cxc);
    documents.buffer().clear();
    ASSERT_TRUE(documents.buffer().setText(cxc::REFERENCIA, "A-101"));
    ASSERT_TRUE(documents.fetch(cxc::KEYREFERENCIA));
    documents.buffer().setDate(cxc::VENCIMIENTO, ymd(2026, 6, 30));
    ASSERT_TRUE(f.context.relation(TableId::cxc).update());
  }
  einvoices::RemovalCounts counts;
  ASSERT_TRUE(einvoices::undoInvoiceImport(f.context, sales, counts));
  EXPECT_EQ(counts.documents, 1);  // B-2045
  EXPECT_EQ(counts.kept, 1);       // A-101, with its payment
  ASSERT_EQ(f.records(TableId::cxc).size(), 1u);
  EXPECT_EQ(f.records(TableId::cxc).front().text(cxc::REFERENCIA), "A-101");
  // pago_1 paid B-2045: its operation left with the invoice, and it waits again.
  const std::vector<Record> ops = f.records(TableId::Operacio);
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops.front().text(ope::ABONOCXC), "A-101");
  EXPECT_EQ(f.only(TableId::PagosCfdi, pcf::UUID, "D2A1C3E4-5F60-4718-9A2B-3C4D5E6F7081").text(pcf::ESTADO),
            "ESPERA");
  EXPECT_EQ(f.only(TableId::FacturasCfdi, fac::REFERENCIA, "A-101").text(fac::ESTADO), "ESCRITA");
  // The invoice imported again takes the waiting payment back.
  ASSERT_NE(f.import({"venta_ppd.xml"}), 0);
  EXPECT_EQ(f.only(TableId::PagosCfdi, pcf::UUID, "D2A1C3E4-5F60-4718-9A2B-3C4D5E6F7081").text(pcf::ESTADO),
            "APLICADO");
  EXPECT_EQ(f.records(TableId::Operacio).size(), 2u);
}

TEST(InvoiceCancellation, TakesTheInvoiceOutWithItsPaymentsAndKeepsItsXml) {
  InvoiceFixture f;
  ASSERT_NE(f.import({"venta_ppd.xml", "pago_1.xml", "pago_2.xml", "venta_pue.xml"}), 0);
  const invoices::CancelledUuids list = invoices::readCancellationList(
      "UUID,Estatus\n7c9e6679-7425-40de-944b-e07fc1f90ae7,0\n0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D,1\n"
      "11111111-2222-4333-8444-555555555555,0\n");
  ASSERT_TRUE(list.ok()) << list.refusal;
  einvoices::CancellationCounts counts;
  ASSERT_TRUE(einvoices::cancelInvoices(f.context, list.uuids, counts));
  EXPECT_EQ(counts.cancelled, 1);
  EXPECT_EQ(counts.notImported, 1);
  EXPECT_EQ(counts.removed.documents, 1);
  EXPECT_EQ(counts.removed.operations, 2);
  ASSERT_EQ(f.records(TableId::cxc).size(), 1u);
  EXPECT_EQ(f.records(TableId::cxc).front().text(cxc::REFERENCIA), "A-101");
  ASSERT_EQ(f.records(TableId::Operacio).size(), 1u);  // the PUE sale's own payment
  EXPECT_EQ(f.only(TableId::FacturasCfdi, fac::UUID, "7C9E6679-7425-40DE-944B-E07FC1F90AE7").text(fac::ESTADO),
            "CANCELADA");
  for (const Record& part : f.records(TableId::PagosCfdi)) {
    if (part.text(pcf::DOCUMENTO) != "7C9E6679-7425-40DE-944B-E07FC1F90AE7") continue;
    EXPECT_EQ(part.text(pcf::ESTADO), "ANULADO");
    EXPECT_EQ(part.integer(pcf::OPERACION), 0);
  }
  EXPECT_TRUE(std::filesystem::exists(f.dir / "cfdi/2026/04/7C9E6679-7425-40DE-944B-E07FC1F90AE7.xml"));
  // Cancelled twice: nothing more; imported again: a duplicate.
  ASSERT_TRUE(einvoices::cancelInvoices(f.context, list.uuids, counts));
  EXPECT_EQ(counts.already, 1);
  auto again = f.preview({"venta_ppd.xml"});
  EXPECT_EQ(f.rowsOf(again->importId()).front().text(fac::ESTADO), "DUPLICADA");
}

TEST(InvoiceCancellation, OfAReceiptTakesOutOnlyItsOwnPayments) {
  InvoiceFixture f;
  ASSERT_NE(f.import({"venta_ppd.xml", "pago_1.xml", "pago_2.xml"}), 0);
  einvoices::CancellationCounts counts;
  ASSERT_TRUE(einvoices::cancelInvoices(f.context, {"E3B2D4F5-6071-4829-AB3C-4D5E6F708192"}, counts));
  EXPECT_EQ(counts.removed.operations, 1);
  EXPECT_EQ(counts.removed.documents, 0);
  const std::vector<Record> ops = f.records(TableId::Operacio);
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops.front().date(ope::FECHA), ymd(2026, 4, 20));
}

// Runs the write of `names` in a child process, stepping it until `stop`
// says so, then kills it there; true when it was killed as staged.
bool killTheWrite(InvoiceFixture& f, const std::vector<std::string>& names,
                  const std::function<bool(const Step&, int steps)>& stop) {
  int ready[2];
  if (pipe(ready) != 0) return false;
  const pid_t child = fork();
  if (child == 0) {
    test::RecordingPresenter presenter;
    Messages messages(presenter);
    Context context(f.dir.path(), messages);
    einvoices::InvoiceSession session(
        context, {.paths = InvoiceFixture::paths(names), .rfc = test::kBusinessRfc, .day = ymd(2026, 12, 13)});
    einvoices::InvoicePreview preview(session);
    if (runToEnd(preview).state != Step::State::Done) _exit(10);
    einvoices::InvoiceWriter writer(session);
    for (int steps = 1;; ++steps) {
      const Step step = writer.stepFor(std::chrono::microseconds(1));
      if (!step.running()) _exit(11);
      if (stop(step, steps)) break;
    }
    (void)!write(ready[1], "k", 1);
    for (;;) pause();
  }
  close(ready[1]);
  char c = 0;
  const bool reached = read(ready[0], &c, 1) == 1;
  close(ready[0]);
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  return reached && WIFSIGNALED(status);
}

// Once everything is written (the step whose position reaches its bound),
// the write commits one table a step (FacturasCfdi, PagosCfdi, RfcTerceros,
// Deudores, Acree, cxc, cxp, Operacio): killed after any number of them,
// the settling finds the books as they were and the import FALLIDA.
TEST(InvoiceKilledWrite, IsTakenOutWhateverCommitItWasKilledAfter) {
  for (int commits = 0; commits <= 7; ++commits) {
    SCOPED_TRACE(commits);
    InvoiceFixture f;
    ASSERT_NE(f.import({"venta_pue.xml"}), 0);
    const auto before = f.books();
    const std::vector<std::string> files = {"venta_ppd.xml", "pago_1.xml", "compra_ppd.xml", "pago_recibido.xml"};
    int sinceWritten = -1;
    ASSERT_TRUE(killTheWrite(f, files, [&](const Step& step, int) {
      if (sinceWritten >= 0) ++sinceWritten;
      else if (step.bound > 0 && step.position == step.bound) sinceWritten = 0;
      return sinceWritten == commits;
    }));
    EXPECT_EQ(f.records(TableId::ImportFacturas).back().text(ifa::ESTADO), "ESCRIBIENDO");
    ASSERT_TRUE(einvoices::settleUnfinishedInvoiceWork(f.context));
    EXPECT_EQ(f.records(TableId::ImportFacturas).back().text(ifa::ESTADO), "FALLIDA");
    EXPECT_EQ(f.books(), before);
    for (const Record& part : f.records(TableId::PagosCfdi)) EXPECT_NE(part.integer(pcf::IMPORTACION), 2);
    // The files may be imported again.
    auto again = f.preview(files);
    EXPECT_EQ(again->counts().fresh, 4);
  }
}

TEST(InvoiceKilledWrite, ThatLandedWholeOnlyMissesItsMarkAndIsDone) {
  InvoiceFixture f;
  const int64_t id = f.import({"venta_ppd.xml", "pago_1.xml"});
  ASSERT_NE(id, 0);
  const auto after = f.books();
  {  // as a program that ended between its last commit and its last mark
    test::RawDb db(f.dir / "IMPFACT");
    ASSERT_EQ(db.exec("UPDATE ImportFacturas SET ESTADO = 'ESCRIBIENDO'"), 0);
  }
  ASSERT_TRUE(einvoices::settleUnfinishedInvoiceWork(f.context));
  EXPECT_EQ(f.records(TableId::ImportFacturas).back().text(ifa::ESTADO), "HECHA");
  EXPECT_EQ(f.books(), after);
}

TEST(InvoiceKilledWrite, AnUndoOrACancellationCutShortIsFinishedByTheSettling) {
  InvoiceFixture f;
  const int64_t id = f.import({"venta_ppd.xml", "pago_1.xml", "venta_pue.xml"});
  ASSERT_NE(id, 0);
  {  // as programs that ended right after marking
    test::RawDb log(f.dir / "IMPFACT");
    ASSERT_EQ(log.exec("UPDATE ImportFacturas SET ESTADO = 'DESHACIENDO'"), 0);
  }
  ASSERT_TRUE(einvoices::settleUnfinishedInvoiceWork(f.context));
  EXPECT_EQ(f.records(TableId::ImportFacturas).back().text(ifa::ESTADO), "DESHECHA");
  EXPECT_TRUE(f.records(TableId::cxc).empty());
  EXPECT_TRUE(f.records(TableId::Operacio).empty());

  ASSERT_NE(f.import({"venta_ppd.xml", "pago_1.xml"}), 0);
  {
    test::RawDb rows(f.dir / "FACTCFDI");
    ASSERT_EQ(rows.exec("UPDATE FacturasCfdi SET ESTADO = 'CANCELANDO' WHERE UUID = "
                        "'7C9E6679-7425-40DE-944B-E07FC1F90AE7' AND ESTADO = 'ESCRITA'"),
              0);
  }
  ASSERT_TRUE(einvoices::settleUnfinishedInvoiceWork(f.context));
  EXPECT_TRUE(f.records(TableId::cxc).empty());
  EXPECT_TRUE(f.records(TableId::Operacio).empty());
  EXPECT_EQ(f.only(TableId::FacturasCfdi, fac::ESTADO, "CANCELADA").text(fac::UUID),
            "7C9E6679-7425-40DE-944B-E07FC1F90AE7");
}

TEST(InvoiceKeptFiles, AreInTheDaysBackup) {
  InvoiceFixture f;
  ASSERT_NE(f.import({"venta_ppd.xml"}), 0);
  backup::Outcome outcome;
  ASSERT_TRUE(backup::backUpDaily(f.dir.path(), ymd(2026, 12, 14), outcome));
  const auto copy = outcome.folder / "cfdi/2026/04/7C9E6679-7425-40DE-944B-E07FC1F90AE7.xml";
  ASSERT_TRUE(std::filesystem::exists(copy));
  EXPECT_EQ(test::fileBytes(copy), test::fileBytes(test::invoiceFixture("venta_ppd.xml")));
  // Taken back, the file goes from the data; the backup keeps its copy.
  einvoices::RemovalCounts counts;
  ASSERT_TRUE(einvoices::undoInvoiceImport(f.context, 1, counts));
  EXPECT_FALSE(std::filesystem::exists(f.dir / "cfdi/2026/04/7C9E6679-7425-40DE-944B-E07FC1F90AE7.xml"));
  EXPECT_TRUE(std::filesystem::exists(copy));
}

}  // namespace
}  // namespace fin
