// SPDX-License-Identifier: GPL-3.0-or-later
// The readers of bank statements against the libraries they stand on, each
// floor measured in the same iteration on the same file:
//
// - CSV of 100,000 rows: what an import reads (sampleCsv, the whole-file
//   CsvSurvey, every row through openCsvReader to a Transaction) against
//   libcsv alone parsing the file once in the same blocks, with callbacks
//   that only count cells and rows. Ours reads the file twice (the survey,
//   then the rows) besides the sample: the floor of that is twice libcsv's.
// - OFX of 500 transactions: sniffing, OfxStatement (libofx's parse with our
//   callbacks, and the scan of the file's own text) and every transaction
//   through its reader, against libofx's own parse of the same file with a
//   callback that only counts the transactions (as ofxdump does, without
//   printing).
//
// The files are generated once into the temporary directory and kept.
#include <benchmark/benchmark.h>
#include <csv.h>
#include <libofx/libofx.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "statements/csv_statement.h"
#include "statements/ofx_statement.h"
#include "statements/statement_file.h"

namespace fin::bench {
namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

[[noreturn]] void die(const std::string& why) {
  std::fprintf(stderr, "bench_statements: %s\n", why.c_str());
  std::exit(1);
}

std::string twoDigits(int n) { return std::string(1, static_cast<char>('0' + n / 10)) + static_cast<char>('0' + n % 10); }

std::string amountText(int64_t cents, char mark) {
  const int64_t magnitude = cents < 0 ? -cents : cents;
  return (cents < 0 ? "-" : "") + std::to_string(magnitude / 100) + mark + twoDigits(static_cast<int>(magnitude % 100));
}

// A Spanish bank's export: a header, then `rows` rows over a year in
// ascending date order, with a balance.
std::filesystem::path csvFile(int64_t rows) {
  const auto path = std::filesystem::temp_directory_path() / ("finanzas-bench-statement-" + std::to_string(rows) + ".csv");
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

// An OFX 1 statement of `count` transactions of one checking account.
std::filesystem::path ofxFile(int64_t count) {
  const auto path = std::filesystem::temp_directory_path() / ("finanzas-bench-statement-" + std::to_string(count) + "-read.ofx");
  if (std::filesystem::exists(path)) return path;
  std::ofstream out(path, std::ios::binary);
  out << "OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\nSECURITY:NONE\r\nENCODING:USASCII\r\nCHARSET:1252\r\n"
         "COMPRESSION:NONE\r\nOLDFILEUID:NONE\r\nNEWFILEUID:NONE\r\n\r\n<OFX>\r\n<BANKMSGSRSV1>\r\n<STMTTRNRS>\r\n"
         "<TRNUID>1\r\n<STATUS>\r\n<CODE>0\r\n<SEVERITY>INFO\r\n</STATUS>\r\n<STMTRS>\r\n<CURDEF>EUR\r\n"
         "<BANKACCTFROM>\r\n<BANKID>0049\r\n<ACCTID>00491500051234567892\r\n<ACCTTYPE>CHECKING\r\n</BANKACCTFROM>\r\n"
         "<BANKTRANLIST>\r\n<DTSTART>20260101\r\n<DTEND>20261231\r\n";
  int64_t balance = 0;
  for (int64_t i = 0; i < count; ++i) {
    const int64_t day = i * 365 / count;
    const std::string date = "2026" + twoDigits(static_cast<int>(1 + day / 31 % 12)) + twoDigits(static_cast<int>(1 + day % 28));
    const int64_t cents = (i % 7 == 0 ? 1 : -1) * (100 + i * 7919 % 250000);
    balance += cents;
    out << "<STMTTRN>\r\n<TRNTYPE>" << (i % 7 == 0 ? "CREDIT" : i % 11 == 0 ? "ATM" : "DEBIT") << "\r\n<DTPOSTED>" << date
        << "120000.000[-5:EST]\r\n<TRNAMT>" << amountText(cents, '.') << "\r\n<FITID>" << date << i << "\r\n<NAME>Comercio "
        << i % 97 << "\r\n<MEMO>Compra con tarjeta " << i << "\r\n</STMTTRN>\r\n";
  }
  out << "</BANKTRANLIST>\r\n<LEDGERBAL>\r\n<BALAMT>" << amountText(balance, '.') << "\r\n<DTASOF>20261231\r\n"
      << "</LEDGERBAL>\r\n</STMTRS>\r\n</STMTTRNRS>\r\n</BANKMSGSRSV1>\r\n</OFX>\r\n";
  if (!out) die("cannot write " + path.string());
  return path;
}

statements::StatementFile sniffed(const std::filesystem::path& path, statements::Format format) {
  const statements::SniffResult found = statements::sniffStatement(path.string());
  if (!found.file || found.file->format != format) die("not sniffed as expected: " + path.string() + " " + found.refusal);
  return *found.file;
}

// --- CSV ---------------------------------------------------------------------

// What an import reads of a CSV file; the rows read.
int64_t readCsv(const std::filesystem::path& path) {
  const statements::StatementFile file = sniffed(path, statements::Format::Csv);
  const statements::CsvSample sample = statements::sampleCsv(file);
  if (!sample.failure.empty() || !statements::headerGivesCompleteLayout(sample)) die("the sample failed");
  statements::CsvSurvey survey(file, sample.layout);
  survey.finish();
  if (!survey.failure().empty()) die(survey.failure());
  statements::CsvLayout layout = sample.layout;
  const statements::CsvConventions found = survey.conventionsFor(layout);
  if (found.dateOrder.order) layout.dateOrder = *found.dateOrder.order;
  if (found.decimals.mark) layout.decimals = *found.decimals.mark;
  auto reader = statements::openCsvReader(file, layout);
  statements::Transaction t;
  int64_t rows = 0;
  while (reader->next(t)) {
    if (!t.refusal.empty()) die("row " + std::to_string(t.line) + " refused: " + t.refusal);
    ++rows;
  }
  if (!reader->failure().empty() || !reader->closingBalance()) die("the reading failed");
  return rows;
}

struct CsvCount {
  int64_t cells = 0, rows = 0;
};

// libcsv alone over the file, in blocks as large as the readers' (256 KiB).
int64_t libcsvRows(const std::filesystem::path& path) {
  csv_parser parser;
  if (csv_init(&parser, 0) != 0) die("csv_init");
  csv_set_delim(&parser, ';');
  CsvCount count;
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) die("cannot open " + path.string());
  std::string block(256 * 1024, '\0');
  auto onCell = [](void*, size_t, void* c) { ++static_cast<CsvCount*>(c)->cells; };
  auto onRow = [](int, void* c) { ++static_cast<CsvCount*>(c)->rows; };
  for (size_t got; (got = std::fread(block.data(), 1, block.size(), in)) > 0;) {
    if (csv_parse(&parser, block.data(), got, onCell, onRow, &count) != got) die("libcsv failed");
  }
  csv_fini(&parser, onCell, onRow, &count);
  csv_free(&parser);
  std::fclose(in);
  return count.rows - 1;  // the header
}

void BM_CsvRead(benchmark::State& state) {
  const int64_t rows = state.range(0);
  const std::filesystem::path path = csvFile(rows);
  double ours = 0, floor = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    const int64_t read = readCsv(path);
    const double elapsed = seconds(Clock::now() - start);
    start = Clock::now();
    const int64_t parsed = libcsvRows(path);
    const double floorElapsed = seconds(Clock::now() - start);
    if (read != rows || parsed != rows) die("rows read: " + std::to_string(read) + ", parsed: " + std::to_string(parsed));
    ours += elapsed;
    floor += floorElapsed;
    state.SetIterationTime(elapsed);
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["ours_s"] = ours / n;
  state.counters["floor_s"] = floor / n;
  state.counters["ratio"] = ours / floor;
  state.counters["file_MiB"] = static_cast<double>(std::filesystem::file_size(path)) / (1024.0 * 1024.0);
}
BENCHMARK(BM_CsvRead)->Arg(100000)->ArgNames({"rows"})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// --- OFX ---------------------------------------------------------------------

int64_t readOfx(const std::filesystem::path& path) {
  const statements::OfxStatement statement(sniffed(path, statements::Format::Ofx));
  if (!statement.failure().empty() || statement.accounts().size() != 1) die("the statement failed");
  auto reader = statement.reader(0);
  statements::Transaction t;
  int64_t read = 0;
  while (reader->next(t)) {
    if (!t.refusal.empty()) die("transaction " + std::to_string(t.ordinal) + " refused: " + t.refusal);
    ++read;
  }
  if (!reader->closingBalance()) die("no closing balance");
  return read;
}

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

void BM_OfxRead(benchmark::State& state) {
  const int64_t count = state.range(0);
  const std::filesystem::path path = ofxFile(count);
  double ours = 0, floor = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    const int64_t read = readOfx(path);
    const double elapsed = seconds(Clock::now() - start);
    start = Clock::now();
    const int64_t parsed = libofxParse(path);
    const double floorElapsed = seconds(Clock::now() - start);
    if (read != count || parsed != count) die("read " + std::to_string(read) + ", libofx " + std::to_string(parsed));
    ours += elapsed;
    floor += floorElapsed;
    state.SetIterationTime(elapsed);
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["ours_s"] = ours / n;
  state.counters["floor_s"] = floor / n;
  state.counters["ratio"] = ours / floor;
}
BENCHMARK(BM_OfxRead)->Arg(500)->ArgNames({"transactions"})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace fin::bench

BENCHMARK_MAIN();
