// SPDX-License-Identifier: GPL-3.0-or-later
// A whole import as `finanzas --importar` makes it, into a data directory
// holding only the bank account, each figure beside its floor measured in
// the same iteration on the same file:
//
// - OFX of 500 transactions: the file sniffed, its questions settled (the
//   account proposed from its number), parsed through libofx, previewed and
//   written (every transaction an operation, its row in the log and its
//   bank text), against libofx's own parse of the same file with a callback
//   that only counts the transactions.
// - CSV of 100,000 rows: the file sniffed and surveyed, its columns taken
//   from the header's names, and the preview built to its end (every row of
//   MovImportados written in one transaction), against libcsv alone parsing
//   the file once; the goal is absolute (3 s), the floor says how much of it
//   the file's mere parse takes.
//
// Besides the time, the processor time of ours (the process's, over the
// import): the difference is what the import waits for the disk's syncs.
//
// Every iteration works in a data directory of its own, made before the
// clock starts. The files are generated once into the temporary directory.
#include <benchmark/benchmark.h>
#include <csv.h>
#include <libofx/libofx.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_register.h"
#include "data/access/context.h"
#include "data/schema/tables.h"
#include "imports/import_preview.h"
#include "imports/import_session.h"
#include "imports/import_writer.h"
#include "imports/statement_choice.h"
#include "statements/statement_file.h"

namespace fin::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kAccount = "051234567892";

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The processor time of the whole process so far, in seconds: what the work
// took besides its waits for the disk.
double processorSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

[[noreturn]] void die(const std::string& why) {
  std::fprintf(stderr, "bench_statement_import: %s\n", why.c_str());
  std::exit(1);
}

std::string twoDigits(int n) { return std::string(1, static_cast<char>('0' + n / 10)) + static_cast<char>('0' + n % 10); }

std::string amountText(int64_t cents, char mark) {
  const int64_t magnitude = cents < 0 ? -cents : cents;
  return (cents < 0 ? "-" : "") + std::to_string(magnitude / 100) + mark + twoDigits(static_cast<int>(magnitude % 100));
}

// An OFX 1 statement of `count` transactions of the account, with memos
// longer than a concept holds.
std::filesystem::path ofxFile(int64_t count) {
  const auto path =
      std::filesystem::temp_directory_path() / ("finanzas-bench-import-" + std::to_string(count) + ".ofx");
  if (std::filesystem::exists(path)) return path;
  std::ofstream out(path, std::ios::binary);
  out << "OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\nSECURITY:NONE\r\nENCODING:USASCII\r\nCHARSET:1252\r\n"
         "COMPRESSION:NONE\r\nOLDFILEUID:NONE\r\nNEWFILEUID:NONE\r\n\r\n<OFX>\r\n<BANKMSGSRSV1>\r\n<STMTTRNRS>\r\n"
         "<TRNUID>1\r\n<STATUS>\r\n<CODE>0\r\n<SEVERITY>INFO\r\n</STATUS>\r\n<STMTRS>\r\n<CURDEF>EUR\r\n"
         "<BANKACCTFROM>\r\n<BANKID>0049\r\n<ACCTID>"
      << kAccount
      << "\r\n<ACCTTYPE>CHECKING\r\n</BANKACCTFROM>\r\n<BANKTRANLIST>\r\n<DTSTART>20260101\r\n<DTEND>20261231\r\n";
  int64_t balance = 0;
  for (int64_t i = 0; i < count; ++i) {
    const int64_t day = i * 365 / count;
    const std::string date =
        "2026" + twoDigits(static_cast<int>(1 + day / 31 % 12)) + twoDigits(static_cast<int>(1 + day % 28));
    const int64_t cents = (i % 7 == 0 ? 1 : -1) * (100 + i * 7919 % 250000);
    balance += cents;
    out << "<STMTTRN>\r\n<TRNTYPE>" << (i % 7 == 0 ? "CREDIT" : i % 11 == 0 ? "ATM" : "DEBIT") << "\r\n<DTPOSTED>"
        << date << "\r\n<TRNAMT>" << amountText(cents, '.') << "\r\n<FITID>" << date << i << "\r\n<NAME>Comercio "
        << i % 97 << "\r\n<MEMO>Compra con tarjeta 4B*" << i << " en el establecimiento " << i % 97
        << " de la calle Mayor\r\n</STMTTRN>\r\n";
  }
  out << "</BANKTRANLIST>\r\n<LEDGERBAL>\r\n<BALAMT>" << amountText(balance, '.') << "\r\n<DTASOF>20261231\r\n"
      << "</LEDGERBAL>\r\n</STMTRS>\r\n</STMTTRNRS>\r\n</BANKMSGSRSV1>\r\n</OFX>\r\n";
  if (!out) die("cannot write " + path.string());
  return path;
}

// A Spanish bank's export: a header, then `rows` rows over a year.
std::filesystem::path csvFile(int64_t rows) {
  const auto path =
      std::filesystem::temp_directory_path() / ("finanzas-bench-import-" + std::to_string(rows) + ".csv");
  if (std::filesystem::exists(path)) return path;
  std::ofstream out(path, std::ios::binary);
  out << "Fecha;F. valor;Concepto;Importe;Saldo;Referencia\n";
  int64_t balance = 0;
  for (int64_t i = 0; i < rows; ++i) {
    const int64_t day = i * 365 / rows;
    const int month = static_cast<int>(1 + day / 31 % 12), dayOfMonth = static_cast<int>(1 + day % 28);
    const std::string date = twoDigits(dayOfMonth) + "/" + twoDigits(month) + "/2026";
    const int64_t cents = (i % 7 == 0 ? 1 : -1) * (100 + i * 7919 % 250000);
    balance += cents;
    out << date << ';' << date << ";\"Compra número " << i << "; tienda\";" << amountText(cents, ',') << ';'
        << amountText(balance, ',') << ";REF-" << i << '\n';
  }
  if (!out) die("cannot write " + path.string());
  return path;
}

// --- the floors ------------------------------------------------------------

int countTransaction(const struct OfxTransactionData, void* count) {
  ++*static_cast<int64_t*>(count);
  return 0;
}

int64_t libofxParse(const std::filesystem::path& path) {
  for (int* flag : {&ofx_PARSER_msg, &ofx_DEBUG_msg, &ofx_DEBUG1_msg, &ofx_DEBUG2_msg, &ofx_DEBUG3_msg, &ofx_DEBUG4_msg,
                    &ofx_DEBUG5_msg, &ofx_STATUS_msg, &ofx_INFO_msg, &ofx_WARNING_msg, &ofx_ERROR_msg, &ofx_show_position})
    *flag = 0;
  int64_t count = 0;
  LibofxContextPtr context = libofx_get_new_context();
  ofx_set_transaction_cb(context, countTransaction, &count);
  (void)libofx_proc_file(context, path.c_str(), OFX);
  libofx_free_context(context);
  return count;
}

// libcsv alone over the file, in blocks of 256 KiB; the rows after the header.
int64_t libcsvRows(const std::filesystem::path& path) {
  csv_parser parser;
  if (csv_init(&parser, 0) != 0) die("csv_init");
  csv_set_delim(&parser, ';');
  int64_t rows = 0;
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) die("cannot open " + path.string());
  std::string block(256 * 1024, '\0');
  auto onRow = [](int, void* n) { ++*static_cast<int64_t*>(n); };
  for (size_t got; (got = std::fread(block.data(), 1, block.size(), in)) > 0;)
    if (csv_parse(&parser, block.data(), got, nullptr, onRow, &rows) != got) die("libcsv failed");
  csv_fini(&parser, nullptr, onRow, &rows);
  csv_free(&parser);
  std::fclose(in);
  return rows - 1;
}

// --- ours --------------------------------------------------------------------

// The answers of the command line: the file's first account, the account
// its number proposes, the header's columns; anything else is a failure.
class Answers : public imports::ImportQuestions {
 public:
  void refuse(const std::string& why) override { die("refused: " + why); }
  bool survey(LongJob& job) override { return runToEnd(job).state == Step::State::Done; }
  std::optional<size_t> fileAccount(const std::vector<imports::FileAccount>&) override { return 0; }
  std::optional<size_t> registerAccount(const std::vector<std::string>& accounts,
                                        std::optional<size_t> proposed) override {
    if (accounts.size() != 1) die("the register should hold one account");
    return proposed.value_or(0);  // a CSV file names none
  }
  std::optional<statements::DateOrder> dateOrder() override { die("the dates' order was asked"); }
  std::optional<statements::CsvLayout> csvColumns(const statements::CsvSample&, const statements::CsvSurvey&,
                                                  const statements::CsvLayout& proposed, bool) override {
    return proposed;
  }
};

// A data directory holding only the bank account, written to the disk.
std::filesystem::path freshDirectory() {
  const auto dir = std::filesystem::temp_directory_path() / "finanzas-bench-statement-import";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  SilentPresenter presenter;
  Messages messages(presenter);
  Context context(dir, messages);
  TablesInUse open(context, {TableId::CuenBanc});
  FileAccess& accounts = context.file(TableId::CuenBanc);
  accounts.buffer().clear();
  if (!accounts.buffer().setText(cba::NUMERO, kAccount) || !accounts.insert()) die("cannot store the account");
  return dir;
}

// The file settled, previewed and, with `write`, written; the session's counts.
imports::ImportCounts importFile(const std::filesystem::path& dir, const std::filesystem::path& path, bool write) {
  SilentPresenter presenter;
  Messages messages(presenter);
  Context context(dir, messages);
  const statements::SniffResult sniffed = statements::sniffStatement(path.string());
  if (!sniffed.file) die("not a statement: " + sniffed.refusal);
  Answers answers;
  std::optional<imports::SettledStatement> settled = imports::settleStatement(
      *sniffed.file, imports::registerAccounts(context), [](const std::string&) { return std::nullopt; }, answers);
  if (!settled) die("not settled");
  imports::ImportSession session(context, {.file = path,
                                           .format = sniffed.file->format,
                                           .account = settled->account,
                                           .day = *Date::fromYmd(2026, 12, 13)});
  std::unique_ptr<statements::TransactionReader> reader = imports::openTransactions(settled->choice);
  imports::PreviewBuilder preview(session, *reader);
  if (runToEnd(preview).state != Step::State::Done) die("the preview failed: " + preview.failure());
  if (write) {
    imports::ImportWriter writer(session);
    if (runToEnd(writer).state != Step::State::Done) die("the write failed");
  }
  if (presenter.shown != 0) die("a message was shown");
  return session.counts();
}

void BM_ImportOfx(benchmark::State& state) {
  const int64_t count = state.range(0);
  const std::filesystem::path path = ofxFile(count);
  double ours = 0, floor = 0, processor = 0;
  for (auto _ : state) {
    const std::filesystem::path dir = freshDirectory();
    const double cpu = processorSeconds();
    auto start = Clock::now();
    const imports::ImportCounts counts = importFile(dir, path, true);
    const double elapsed = seconds(Clock::now() - start);
    processor += processorSeconds() - cpu;
    start = Clock::now();
    const int64_t parsed = libofxParse(path);
    const double floorElapsed = seconds(Clock::now() - start);
    if (counts.written != count || parsed != count)
      die("written " + std::to_string(counts.written) + ", libofx " + std::to_string(parsed));
    ours += elapsed;
    floor += floorElapsed;
    state.SetIterationTime(elapsed);
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["ours_s"] = ours / n;
  state.counters["floor_s"] = floor / n;
  state.counters["ratio"] = ours / floor;
  state.counters["ours_cpu_s"] = processor / n;
  state.counters["cpu_ratio"] = processor / floor;
  state.counters["file_KiB"] = static_cast<double>(std::filesystem::file_size(path)) / 1024.0;
}
BENCHMARK(BM_ImportOfx)->Arg(500)->ArgNames({"transactions"})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_PreviewCsv(benchmark::State& state) {
  const int64_t rows = state.range(0);
  const std::filesystem::path path = csvFile(rows);
  double ours = 0, floor = 0, processor = 0;
  for (auto _ : state) {
    const std::filesystem::path dir = freshDirectory();
    const double cpu = processorSeconds();
    auto start = Clock::now();
    const imports::ImportCounts counts = importFile(dir, path, false);
    const double elapsed = seconds(Clock::now() - start);
    processor += processorSeconds() - cpu;
    start = Clock::now();
    const int64_t parsed = libcsvRows(path);
    const double floorElapsed = seconds(Clock::now() - start);
    if (counts.rows != rows || counts.fresh != rows || parsed != rows)
      die("previewed " + std::to_string(counts.fresh) + " new of " + std::to_string(counts.rows) + ", libcsv " +
          std::to_string(parsed));
    ours += elapsed;
    floor += floorElapsed;
    state.SetIterationTime(elapsed);
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["ours_s"] = ours / n;
  state.counters["floor_s"] = floor / n;
  state.counters["ratio"] = ours / floor;
  state.counters["ours_cpu_s"] = processor / n;
  state.counters["file_MiB"] = static_cast<double>(std::filesystem::file_size(path)) / (1024.0 * 1024.0);
}
BENCHMARK(BM_PreviewCsv)->Arg(100000)->ArgNames({"rows"})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace fin::bench

BENCHMARK_MAIN();
