// SPDX-License-Identifier: GPL-3.0-or-later
// A report on paper and in PDF: the text a PDF holds (read back with
// pdftotext), a page range sent to a printer, and what a failed write
// leaves behind — staged for real: a folder the writing process may not
// write to, and a file-size limit that fills the "disk" mid-write.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QPrinter>
#include <filesystem>
#include <fstream>

#include "reports/pdf_reader.h"
#include "ui/picture.h"
#include "reports/report_fixture.h"
#include "reports/report_output.h"
#include "support/files.h"
#include "support/scoped_env.h"

namespace fin::test {
namespace {

using reports::Report;
using reports::ReportJob;

// Runs `child` in a forked process and returns its exit code (-1 when it did not exit).
int inChildProcess(const std::function<int()>& child) {
  const pid_t pid = fork();
  if (pid == 0) _exit(child());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ReportOutput : public ReportFixture {
 protected:
  // Receivable documents over `pages` pages of ReporteCXC on Letter paper (20 to a page).
  std::shared_ptr<const reports::ReportDocument> receivables(int pages, reports::Paper paper = reports::kLetter) {
    addMany(TableId::cxc, 20 * pages, [](Record& r, int i) {
      ASSERT_TRUE(r.setText(cxc::REFERENCIA, "Ref-" + std::to_string(1000 + i)));
      ASSERT_TRUE(r.setText(cxc::DEUDOR, "Cliente Núñez " + std::to_string(i)));
      r.setDate(cxc::FECHA, *Date::fromYmd(2026, 1 + i % 12, 1 + i % 28));
      ASSERT_TRUE(r.setDecimal(cxc::IMPORTE, 123456 + i));
    });
    const ReportRun r = run(Report::ReporteCXC, {}, paper);
    EXPECT_EQ(r.outcome, ReportJob::Outcome::Ready);
    return r.doc;
  }

  std::filesystem::path out() { return dir.path() / "salida"; }

  void SetUp() override { std::filesystem::create_directories(out()); }
};

TEST_F(ReportOutput, ThePdfHoldsEveryPageAndItsText) {
  const auto doc = receivables(2);
  ASSERT_EQ(doc->pageCount(), 3);  // 40 documents: 20, 20 and the totals line
  const auto pdf = out() / "Cuentas por cobrar.pdf";
  ASSERT_TRUE(reports::savePdf(*doc, QString::fromStdString(pdf.string())));
  EXPECT_EQ(filesIn(out()), std::vector<std::string>{"Cuentas por cobrar.pdf"});
  const std::string info = pdfInfo(pdf);
  EXPECT_NE(info.find("Pages:           3"), std::string::npos) << info;
  EXPECT_NE(info.find("612 x 792 pts (letter)"), std::string::npos) << info;
  EXPECT_NE(info.find("Title:           Cuentas por cobrar\n"), std::string::npos) << info;
  const std::string text = pdfText(pdf);
  for (const char* expected : {"Cuentas por cobrar", "Ana María Pérez", "Referencia", "No. Factura", "Vencimiento",
                               "Cliente Núñez 0", "Ref-1000", "1,234.56", "Sumas:"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected;
  EXPECT_EQ(text.find("Sumas:"), text.rfind("Sumas:"));
}

// The same register printed under each convention: every amount and sum in
// the user's own separators, the same digits.
TEST_F(ReportOutput, AmountsArePrintedWithTheUsersSeparators) {
  struct Case {
    ui::NumberSeparators separators;
    std::vector<const char*> amounts;  // one document's amount and the sum of the twenty
  } cases[] = {{ui::kPointDecimals, {"1,234.56", "24,693.10"}}, {ui::kCommaDecimals, {"1.234,56", "24.693,10"}}};
  addMany(TableId::cxc, 20, [](Record& r, int i) {
    ASSERT_TRUE(r.setText(cxc::REFERENCIA, "Ref-" + std::to_string(1000 + i)));
    ASSERT_TRUE(r.setDecimal(cxc::IMPORTE, 123456 + i));
  });
  for (const Case& c : cases) {
    ui::setNumberSeparators(c.separators);
    const ReportRun r = run(Report::ReporteCXC, {}, reports::kLetter);
    ui::setNumberSeparators(ui::kPointDecimals);
    ASSERT_EQ(r.outcome, ReportJob::Outcome::Ready);
    const auto pdf = out() / (std::string("cxc-") + c.separators.decimal + ".pdf");
    ASSERT_TRUE(reports::savePdf(*r.doc, QString::fromStdString(pdf.string())));
    const std::string text = pdfText(pdf);
    for (const char* amount : c.amounts) EXPECT_NE(text.find(amount), std::string::npos) << amount << "\n" << text;
  }
}

// A4 is narrower than the 8.5 inches the layouts are drawn for: the page is
// scaled to its width and runs down its whole height, so it holds more rows.
TEST_F(ReportOutput, AnA4PdfHoldsTheLetterPageScaledToItsWidthAndMoreRows) {
  const auto doc = receivables(2, reports::kA4);
  ASSERT_EQ(doc->pageCount(), 2);  // 40 documents: 22 and 18 with the totals line
  EXPECT_EQ(bandsOfKind(*doc, reports::BandKind::Detail).size(), 40u);
  EXPECT_EQ(bands(*doc, 0).size(), 1u + 22u);
  const auto pdf = out() / "a4.pdf";
  ASSERT_TRUE(reports::savePdf(*doc, QString::fromStdString(pdf.string())));
  const std::string info = pdfInfo(pdf);
  EXPECT_NE(info.find("595 x 842 pts (A4)"), std::string::npos) << info;
  // The rightmost word ends inside the paper, with a margin of at least 0.2 inches.
  const std::string bbox = pdfWordBoxes(pdf);
  double right = 0;
  for (size_t at = bbox.find("xMax=\""); at != std::string::npos; at = bbox.find("xMax=\"", at + 1))
    right = std::max(right, std::stod(bbox.substr(at + 6)));
  EXPECT_LT(right, 595 - 0.2 * 72) << "points";
  EXPECT_GT(right, 595 - 0.5 * 72) << "points: the page fills the width";
}

TEST(Paper, TheDefaultPrintersPaperElseTheLocalesLetterWhereItIsUsedA4Elsewhere) {
  struct Case {
    std::optional<QPageSize> printer;
    const char* locale;
    reports::Paper paper;
  };
  const reports::Paper legal{.width = 8500, .height = 14000};
  const std::vector<Case> cases = {
      {std::nullopt, "es_ES.UTF-8", reports::kA4},      {std::nullopt, "es_MX.UTF-8", reports::kLetter},
      {std::nullopt, "en_US", reports::kLetter},        {std::nullopt, "es_CO", reports::kLetter},
      {std::nullopt, "es_DO", reports::kLetter},        {std::nullopt, "es_HN", reports::kLetter},
      {std::nullopt, "es_PR", reports::kLetter},        {std::nullopt, "fr_CA", reports::kLetter},
      {std::nullopt, "fil_PH", reports::kLetter},       {std::nullopt, "es_AR", reports::kA4},
      {std::nullopt, "es_PE", reports::kA4},            {std::nullopt, "pt_BR", reports::kA4},
      {std::nullopt, "C", reports::kA4},                {QPageSize(QPageSize::A4), "es_MX", reports::kA4},
      {QPageSize(QPageSize::Letter), "es_ES", reports::kLetter},
      {QPageSize(QPageSize::Legal), "es_ES", legal},    {QPageSize(), "es_CL", reports::kLetter},
  };
  for (const Case& c : cases)
    EXPECT_EQ(reports::paperFor(c.printer, QLocale(c.locale)), c.paper)
        << c.locale << (c.printer ? " with a printer" : "");
}

// The paper's locale is read as the C library reads it, whatever locale the program formats its texts in.
TEST(Paper, TheLocaleForPaperIsLcAllElseLcPaperElseLang) {
  ScopedEnv all("LC_ALL", std::nullopt);
  ScopedEnv paper("LC_PAPER", "es_MX.UTF-8");
  ScopedEnv lang("LANG", "es_ES.UTF-8");
  EXPECT_EQ(reports::paperLocale().territory(), QLocale::Mexico);
  all.set("es_AR.UTF-8");
  EXPECT_EQ(reports::paperLocale().territory(), QLocale::Argentina);
  all.set(std::nullopt);
  paper.set(std::nullopt);
  EXPECT_EQ(reports::paperLocale().territory(), QLocale::Spain);
}

TEST_F(ReportOutput, APrinterReceivesTheChosenPagesOnly) {
  const auto doc = receivables(2);
  const auto pdf = out() / "impreso.pdf";
  QPrinter printer(QPrinter::HighResolution);
  reports::setUpPrinter(printer, doc->paper());
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(pdf.string()));
  ASSERT_TRUE(reports::printPages(*doc, printer, 1, 1));
  EXPECT_NE(pdfInfo(pdf).find("Pages:           1"), std::string::npos);
  const std::string text = pdfText(pdf);
  EXPECT_EQ(text.find("Ref-1000 "), std::string::npos);  // page 1's first document is not there
  EXPECT_NE(text.find("Cuentas por cobrar"), std::string::npos);
  EXPECT_EQ(text.find("Sumas:"), std::string::npos);
}

TEST_F(ReportOutput, AFolderThatCannotBeWrittenLeavesNothingAndSaysWhy) {
  const auto doc = receivables(1);
  const auto locked = out() / "bloqueada";
  std::filesystem::create_directories(locked);
  chmod(dir.path().c_str(), 0755);
  chmod(out().c_str(), 0755);
  chmod(locked.c_str(), 0555);
  const int code = inChildProcess([&] {
    if (geteuid() == 0 && setuid(65534) != 0) return 10;  // root writes anywhere: write as nobody
    const Status s = reports::savePdf(*doc, QString::fromStdString((locked / "reporte.pdf").string()));
    if (s) return 11;
    return s.errorText().rfind("No se pudo crear el archivo «", 0) == 0 ? 0 : 12;
  });
  chmod(locked.c_str(), 0755);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(filesIn(locked).empty());
}

TEST_F(ReportOutput, ADiskThatFillsUpMidWriteLeavesTheFormerFileAsItWas) {
  const auto doc = receivables(10);
  const auto pdf = out() / "reporte.pdf";
  std::ofstream(pdf) << "el reporte de ayer";
  const int code = inChildProcess([&] {
    signal(SIGXFSZ, SIG_IGN);  // writes beyond the limit fail with EFBIG, as on a full disk
    const rlimit limit{.rlim_cur = 8 * 1024, .rlim_max = 8 * 1024};  // ten pages need several times that
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
    const Status s = reports::savePdf(*doc, QString::fromStdString(pdf.string()));
    if (s) return 11;
    return s.errorText().rfind("No se pudo guardar el archivo «", 0) == 0 ? 0 : 12;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(filesIn(out()), std::vector<std::string>{"reporte.pdf"});
  EXPECT_TRUE(contents(pdf) == "el reporte de ayer");
}

TEST_F(ReportOutput, WritingStoppedByTheCallerLeavesNothing) {
  const auto doc = receivables(2);
  int pagesSeen = 0;
  const Status s = reports::savePdf(*doc, QString::fromStdString((out() / "parcial.pdf").string()), [&](int done) {
    pagesSeen = done;
    return done < 2;
  });
  EXPECT_EQ(s.code(), Code::Cancelled);
  EXPECT_EQ(pagesSeen, 2);
  EXPECT_TRUE(filesIn(out()).empty());
}

}  // namespace
}  // namespace fin::test
