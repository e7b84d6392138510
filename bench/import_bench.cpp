// SPDX-License-Identifier: GPL-3.0-or-later
// Importing a bank statement into the register of 1,000,000 operations: an
// OFX file of 100,000 transactions (and one of 10,000), each figure beside
// its floor measured in the same iteration.
//
// - Parse and preview: the statement read through OfxStatement and its
//   preview built to Done on a fresh session (every transaction a
//   MovImportados row, its duplicates looked up, its category proposed from
//   what the register learned), against libofx's own parse of the same file
//   with callbacks that only count the transactions. libofx's parse grows
//   with the square of the transactions in one file, so the 100,000 case
//   runs once.
// - The write: ImportWriter to Done after a preview (only the writer timed),
//   against the store's bulk insert of the same operation records (the ones
//   the writer stored, read back) into a copy of the same register:
//   beginBatch, one insert per record, commitBatch.
// - Memory: the growth of the resident set over the import (its peak,
//   VmHWM, against VmRSS before), for ours and for libofx alone.
//
// The register is copied once per run from the generated one into a scratch
// directory, and every iteration works on its own copy of that, synced to
// the disk before anything is timed, so each starts from the same state and
// the generated register is never written.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <libofx/libofx.h>
#include <malloc.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_register.h"
#include "data/access/context.h"
#include "data/codecs/cp1252.h"
#include "data/codecs/date.h"
#include "data/schema/tables.h"
#include "imports/import_preview.h"
#include "imports/import_session.h"
#include "imports/import_writer.h"
#include "imports/statement_choice.h"
#include "statements/ofx_statement.h"
#include "statements/statement_file.h"

namespace fin::bench {
namespace {

using Clock = std::chrono::steady_clock;

// The register's first bank account; the statement's ACCTID.
constexpr const char* kAccount = "04410000000000";
constexpr int64_t kLarge = 100000;
constexpr int64_t kSmall = 10000;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

[[noreturn]] void die(const std::string& why) {
  std::fprintf(stderr, "bench_import: %s\n", why.c_str());
  std::exit(1);
}

// --- the statement ---------------------------------------------------------

// What a transaction of the generated statement looks like. The weights add
// up to 100: 30 incomes, 65 card payments, debits and fees, 5 cheques.
struct Pattern {
  int weight;
  const char* type;     // TRNTYPE
  const char* name;     // NAME (UTF-8 here, Windows-1252 in the file)
  const char* memo;     // MEMO; nullptr: the bank writes none
  bool numbered;        // a number follows the memo (a card, an invoice, a receipt)
  int64_t least, most;  // the amount's magnitude in hundredths
  bool income;
};

const Pattern kPatterns[] = {
    {6, "DIRECTDEP", "ACME S.A.", "Pago de nómina", false, 150000, 450000, true},
    {12, "CREDIT", "Cliente Distribuciones", "Cobro de factura FC-", true, 5000, 300000, true},
    {2, "INT", "Banco del Sur", "Intereses del mes", false, 1, 5000, true},
    {2, "CREDIT", "Inquilino Local 3", "Renta del local", false, 60000, 90000, true},
    {8, "DEP", "Venta de mostrador", nullptr, false, 1500, 80000, true},
    {12, "POS", "MERCADONA", "Compra tarjeta 4521 Mercadona", true, 500, 25000, false},
    {10, "POS", "Súper La Estrella", "Compra del súper", true, 800, 18000, false},
    {8, "POS", "Gasolinera Repsol", "Recarga de gasolina", true, 2000, 9000, false},
    {3, "DEBIT", "Iberdrola Clientes", "Recibo de luz", true, 3000, 20000, false},
    {2, "DEBIT", "Canal de Isabel II", "Recibo de agua", true, 1500, 6000, false},
    {2, "DEBIT", "Naturgy Iberia", "Recibo de gas", true, 2000, 12000, false},
    {3, "DEBIT", "Telefónica de España", "Teléfono e internet", true, 3000, 9000, false},
    {4, "POS", "Farmacia Sánchez", "Compra farmacia", true, 300, 6000, false},
    {5, "POS", "Restaurante El Olivo", "Comida con clientes", false, 2500, 25000, false},
    {2, "PAYMENT", "Colegio San José", "Colegiatura", false, 30000, 60000, false},
    {2, "PAYMENT", "Mapfre Seguros", "Pago de seguro", true, 4000, 90000, false},
    {4, "ATM", "Cajero 0441", "Retiro de efectivo", false, 2000, 40000, false},
    {1, "FEE", "Comisión", "Comisión de mantenimiento 1,50 €", false, 150, 150, false},
    {1, "PAYMENT", "Agencia Tributaria", "Pago de impuestos", true, 10000, 500000, false},
    {3, "POS", "Renfe Viajeros", "Billete de tren", false, 1000, 12000, false},
    {3, "POS", "El Corte Inglés", nullptr, false, 1500, 30000, false},
    {5, "CHECK", "Inmobiliaria Sur", "Renta de la oficina", false, 80000, 150000, false},
};

std::string cp1252Of(const char* utf8) {
  std::optional<std::string> bytes = cp1252::fromUtf8(utf8);
  if (!bytes) die(std::string("not Windows-1252: ") + utf8);
  return *bytes;
}

std::string ymd(Date d) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02d%02d", d.year(), d.month(), d.day());
  return text;
}

std::string amountOf(int64_t cents) {
  const int64_t magnitude = cents < 0 ? -cents : cents;
  char text[32];
  std::snprintf(text, sizeof text, "%s%lld.%02lld", cents < 0 ? "-" : "", static_cast<long long>(magnitude / 100),
                static_cast<long long>(magnitude % 100));
  return text;
}

// An OFX 1 (SGML) statement of `count` transactions of one checking account,
// as a Spanish bank writes it (Windows-1252, CRLF), dated day after day from
// 2 January 2024; written once into the temporary directory and kept.
std::filesystem::path statementFile(int64_t count) {
  const auto path = std::filesystem::temp_directory_path() / ("finanzas-bench-statement-" + std::to_string(count) + ".ofx");
  if (std::filesystem::exists(path)) return path;
  std::fprintf(stderr, "writing a statement of %lld transactions to %s ...\n", static_cast<long long>(count),
               path.c_str());
  auto part = path;
  part += ".part";
  std::ofstream out(part, std::ios::binary);
  const Date first = *Date::fromYmd(2024, 1, 2);
  const int64_t span = 1075;  // days, to 11 December 2026
  const Date last = Date::fromDayCount(first.dayCount() + span - 1);
  out << "OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\nSECURITY:NONE\r\nENCODING:USASCII\r\nCHARSET:1252\r\n"
         "COMPRESSION:NONE\r\nOLDFILEUID:NONE\r\nNEWFILEUID:NONE\r\n\r\n"
         "<OFX>\r\n<SIGNONMSGSRSV1>\r\n<SONRS>\r\n<STATUS>\r\n<CODE>0\r\n<SEVERITY>INFO\r\n</STATUS>\r\n"
         "<DTSERVER>20261212080000\r\n<LANGUAGE>SPA\r\n</SONRS>\r\n</SIGNONMSGSRSV1>\r\n"
         "<BANKMSGSRSV1>\r\n<STMTTRNRS>\r\n<TRNUID>1\r\n<STATUS>\r\n<CODE>0\r\n<SEVERITY>INFO\r\n</STATUS>\r\n"
         "<STMTRS>\r\n<CURDEF>EUR\r\n<BANKACCTFROM>\r\n<BANKID>0441\r\n<ACCTID>"
      << kAccount << "\r\n<ACCTTYPE>CHECKING\r\n</BANKACCTFROM>\r\n<BANKTRANLIST>\r\n<DTSTART>" << ymd(first)
      << "\r\n<DTEND>" << ymd(last) << "\r\n";

  std::vector<size_t> byWeight;
  for (size_t i = 0; i < std::size(kPatterns); ++i) byWeight.insert(byWeight.end(), kPatterns[i].weight, i);
  if (byWeight.size() != 100) die("the patterns' weights do not add up to 100");
  std::vector<std::string> names, memos;
  for (const Pattern& p : kPatterns) {
    names.push_back(cp1252Of(p.name));
    memos.push_back(p.memo ? cp1252Of(p.memo) : std::string());
  }
  std::mt19937_64 rng(20261213);
  int64_t balance = 0;
  int64_t cheque = 4700;
  for (int64_t i = 0; i < count; ++i) {
    const size_t which = byWeight[rng() % byWeight.size()];
    const Pattern& p = kPatterns[which];
    const Date day = Date::fromDayCount(first.dayCount() + i * span / count);
    const int64_t magnitude = p.least + static_cast<int64_t>(rng() % static_cast<uint64_t>(p.most - p.least + 1));
    const int64_t cents = p.income ? magnitude : -magnitude;
    balance += cents;
    char fitid[32];
    std::snprintf(fitid, sizeof fitid, "%s%06lld", ymd(day).c_str(), static_cast<long long>(i + 1));
    out << "<STMTTRN>\r\n<TRNTYPE>" << p.type << "\r\n<DTPOSTED>" << ymd(day) << "\r\n<TRNAMT>" << amountOf(cents)
        << "\r\n<FITID>" << fitid << "\r\n";
    if (std::string_view(p.type) == "CHECK") out << "<CHECKNUM>" << ++cheque << "\r\n";
    out << "<NAME>" << names[which] << "\r\n";
    if (p.memo) {
      out << "<MEMO>" << memos[which];
      if (p.numbered) out << (memos[which].back() == '-' ? "" : " ") << 1000 + rng() % 9000;
      out << "\r\n";
    }
    out << "</STMTTRN>\r\n";
  }
  out << "</BANKTRANLIST>\r\n<LEDGERBAL>\r\n<BALAMT>" << amountOf(balance) << "\r\n<DTASOF>" << ymd(last)
      << "\r\n</LEDGERBAL>\r\n</STMTRS>\r\n</STMTTRNRS>\r\n</BANKMSGSRSV1>\r\n</OFX>\r\n";
  out.close();
  if (!out) die("cannot write " + part.string());
  std::filesystem::rename(part, path);
  return path;
}

// --- the register's copies -------------------------------------------------

std::filesystem::path scratchRoot() { return std::filesystem::temp_directory_path() / "finanzas-bench-import"; }

// Copies the files of `from` into `to` (emptied first) and writes them to
// the disk, so that no commit timed later waits for the copy's own pages.
// SQLite's shared-memory index is left behind; it is rebuilt on opening.
void copyRegister(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::filesystem::remove_all(to);
  std::filesystem::create_directories(to);
  for (const auto& entry : std::filesystem::directory_iterator(from)) {
    if (!entry.is_regular_file() || entry.path().filename().string().ends_with("-shm")) continue;
    const auto target = to / entry.path().filename();
    std::filesystem::copy_file(entry.path(), target);
    const int fd = ::open(target.c_str(), O_RDONLY);
    if (fd < 0 || ::fsync(fd) != 0) die("cannot sync " + target.string());
    ::close(fd);
  }
}

// The generated register, copied once per run.
const std::filesystem::path& baseRegister() {
  static const std::filesystem::path base = [] {
    const auto dir = scratchRoot() / "base";
    copyRegister(registerDir(), dir);
    return dir;
  }();
  return base;
}

// A copy of the register as it was generated, for one iteration.
std::filesystem::path freshRegister(const char* name) {
  const auto dir = scratchRoot() / name;
  copyRegister(baseRegister(), dir);
  return dir;
}

// --- memory ----------------------------------------------------------------

// A line of /proc/self/status in KiB ("VmRSS", "VmHWM").
int64_t statusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(field) + ":";
  while (std::getline(status, line))
    if (line.starts_with(prefix)) return std::stoll(line.substr(prefix.size()));
  die(std::string("no ") + field + " in /proc/self/status");
}

// The resident set's growth from now to its peak, in MiB: start() hands
// freed memory back and resets the peak (VmHWM) to the present.
class Growth {
 public:
  void start() {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    before_ = statusKiB("VmRSS");
    if (statusKiB("VmHWM") > before_ + 1024) die("the peak of the resident set could not be reset");
  }
  double peakMiB() const { return static_cast<double>(statusKiB("VmHWM") - before_) / 1024.0; }

 private:
  int64_t before_ = 0;
};

// --- the floor: libofx alone -----------------------------------------------

int countTransaction(const struct OfxTransactionData, void* count) {
  ++*static_cast<int64_t*>(count);
  return 0;
}

// libofx's own parse of the file, as OfxStatement calls it (its messages off),
// with a callback that only counts the transactions.
int64_t libofxParse(const std::filesystem::path& file) {
  for (int* flag : {&ofx_PARSER_msg, &ofx_DEBUG_msg, &ofx_DEBUG1_msg, &ofx_DEBUG2_msg, &ofx_DEBUG3_msg,
                    &ofx_DEBUG4_msg, &ofx_DEBUG5_msg, &ofx_STATUS_msg, &ofx_INFO_msg, &ofx_WARNING_msg,
                    &ofx_ERROR_msg, &ofx_show_position})
    *flag = 0;
  int64_t count = 0;
  LibofxContextPtr context = libofx_get_new_context();
  ofx_set_transaction_cb(context, countTransaction, &count);
  (void)libofx_proc_file(context, file.c_str(), OFX);
  libofx_free_context(context);
  return count;
}

// --- ours --------------------------------------------------------------------

imports::ImportSource sourceOf(const std::filesystem::path& file) {
  return {.file = file, .format = statements::Format::Ofx, .account = kAccount, .day = *Date::fromYmd(2026, 12, 13)};
}

// The statement read as the import reads it: sniffed, then parsed.
std::shared_ptr<const statements::OfxStatement> parseStatement(const std::filesystem::path& file) {
  const statements::SniffResult sniffed = statements::sniffStatement(file.string());
  if (!sniffed.file || sniffed.file->format != statements::Format::Ofx) die("not sniffed as OFX: " + sniffed.refusal);
  auto ofx = std::make_shared<const statements::OfxStatement>(*sniffed.file);
  if (!ofx->failure().empty()) die(ofx->failure());
  if (ofx->accounts().size() != 1 || ofx->accounts()[0].number != kAccount) die("the statement's account is wrong");
  return ofx;
}

// The statement of the large file, kept for the write once a benchmark parsed it.
std::shared_ptr<const statements::OfxStatement>& parsedLarge() {
  static std::shared_ptr<const statements::OfxStatement> parsed;
  return parsed;
}

// Builds the preview of every transaction of `ofx` in `session`; all must be new.
void preview(imports::ImportSession& session, std::shared_ptr<const statements::OfxStatement> ofx, int64_t count) {
  imports::StatementChoice choice;
  choice.file.format = statements::Format::Ofx;
  choice.ofx = std::move(ofx);
  std::unique_ptr<statements::TransactionReader> reader = imports::openTransactions(choice);
  imports::PreviewBuilder builder(session, *reader);
  if (runToEnd(builder).state != Step::State::Done) die("the preview failed: " + builder.failure());
  const imports::ImportCounts& c = session.counts();
  if (c.rows != count || c.fresh != count)
    die("the preview found " + std::to_string(c.fresh) + " new of " + std::to_string(c.rows) + " rows");
}

void write(imports::ImportSession& session, int64_t count) {
  imports::ImportWriter writer(session);
  if (runToEnd(writer).state != Step::State::Done) die("the write failed");
  if (session.counts().written != count) die("the write stored " + std::to_string(session.counts().written));
}

int64_t highestOperation(Context& context) {
  int64_t highest = 0;
  Record scratch(TableId::Operacio);
  const std::array<uint16_t, 1> fields{ope::ID.index};
  if (!context.file(TableId::Operacio).reader().scan(ope::KEYID, Direction::Backward, nullptr, false, scratch,
                                                      [&](const Record& r, int64_t) {
                                                        highest = r.integer(ope::ID);
                                                        return false;
                                                      },
                                                      fields))
    die("cannot read the register");
  return highest;
}

// The operations numbered after `highest`, as stored, in number order.
std::vector<Record> operationsAfter(Context& context, int64_t highest) {
  std::vector<Record> out;
  Record values(TableId::Operacio);
  values.clear();
  (void)values.setInteger(ope::ID, highest + 1);
  Record scratch(TableId::Operacio);
  if (!context.file(TableId::Operacio).reader().scanFromValues(ope::KEYID, Direction::Forward, values, scratch,
                                                                [&](const Record& r, int64_t) {
                                                                  out.push_back(r);
                                                                  return true;
                                                                }))
    die("cannot read the operations written");
  return out;
}

int64_t operationCount(Context& context) {
  int64_t n = 0;
  if (!context.file(TableId::Operacio).reader().countAll(n)) die("cannot count the register");
  return n;
}

// --- the benchmarks ------------------------------------------------------------

// Parse and preview of the statement of state.range(0) transactions beside
// libofx's own parse; the import is then written, for its memory.
void BM_ParseAndPreview(benchmark::State& state) {
  const int64_t count = state.range(0);
  const std::filesystem::path file = statementFile(count);
  (void)baseRegister();
  double ours = 0, parse = 0, floor = 0, previewMiB = 0, importMiB = 0, floorMiB = 0;
  for (auto _ : state) {
    const std::filesystem::path dir = freshRegister("work");
    SilentPresenter presenter;
    Messages messages(presenter);
    Growth growth;
    {
      Context context(dir, messages);
      growth.start();
      const auto start = Clock::now();
      imports::ImportSession session(context, sourceOf(file));
      std::shared_ptr<const statements::OfxStatement> ofx = parseStatement(file);
      const auto parsed = Clock::now();
      preview(session, ofx, count);
      const double elapsed = seconds(Clock::now() - start);
      parse += seconds(parsed - start);
      const double previewPeak = growth.peakMiB();
      write(session, count);
      const double importPeak = growth.peakMiB();
      if (presenter.shown != 0) die("a message was shown");
      ours += elapsed;
      previewMiB += previewPeak;
      importMiB += importPeak;
      state.SetIterationTime(elapsed);
      if (count == kLarge) parsedLarge() = ofx;
      std::fprintf(stderr, "  ours: parse and preview %.3f s (parse %.3f s), resident +%.1f MiB (+%.1f MiB with the write)\n",
                   elapsed, seconds(parsed - start), previewPeak, importPeak);
    }
    growth.start();
    const auto start = Clock::now();
    const int64_t parsed = libofxParse(file);
    const double elapsed = seconds(Clock::now() - start);
    const double peak = growth.peakMiB();
    if (parsed != count) die("libofx gave " + std::to_string(parsed) + " transactions");
    floor += elapsed;
    floorMiB += peak;
    std::fprintf(stderr, "  floor: libofx %.3f s, resident +%.1f MiB\n", elapsed, peak);
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["floor_s"] = floor / n;
  state.counters["ours_s"] = ours / n;
  state.counters["ours_parse_s"] = parse / n;
  state.counters["ratio"] = ours / floor;
  state.counters["rss_preview_MiB"] = previewMiB / n;
  state.counters["rss_import_MiB"] = importMiB / n;
  state.counters["floor_rss_MiB"] = floorMiB / n;
  state.counters["file_MiB"] = static_cast<double>(std::filesystem::file_size(file)) / (1024.0 * 1024.0);
}
BENCHMARK(BM_ParseAndPreview)->Arg(kSmall)->ArgNames({"transactions"})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ParseAndPreview)->Arg(kLarge)->ArgNames({"transactions"})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The write of the large statement's 100,000 operations after its preview
// (only the writer timed) beside the store's bulk insert of the same records
// into a copy of the register as it was.
void BM_Write(benchmark::State& state) {
  const int64_t count = kLarge;
  const std::filesystem::path file = statementFile(count);
  (void)baseRegister();
  if (!parsedLarge()) {
    std::fprintf(stderr, "parsing the statement of %lld transactions (not timed) ...\n", static_cast<long long>(count));
    parsedLarge() = parseStatement(file);
  }
  double ours = 0, floor = 0, writeMiB = 0, floorMiB = 0;
  for (auto _ : state) {
    SilentPresenter presenter;
    Messages messages(presenter);
    Growth growth;
    std::vector<Record> written;
    {
      Context context(freshRegister("work"), messages);
      imports::ImportSession session(context, sourceOf(file));
      preview(session, parsedLarge(), count);
      const int64_t highest = highestOperation(context);
      growth.start();
      const auto start = Clock::now();
      write(session, count);
      const double elapsed = seconds(Clock::now() - start);
      const double peak = growth.peakMiB();
      ours += elapsed;
      writeMiB += peak;
      state.SetIterationTime(elapsed);
      std::fprintf(stderr, "  ours: the write %.3f s, resident +%.1f MiB\n", elapsed, peak);
      written = operationsAfter(context, highest);
      if (static_cast<int64_t>(written.size()) != count) die("the register does not hold the operations written");
    }
    {
      Context context(freshRegister("floor"), messages);
      TablesInUse open(context, {TableId::Operacio});
      FileAccess& operations = context.file(TableId::Operacio);
      if (!operations.use()) die("cannot open the register");
      const int64_t before = operationCount(context);
      growth.start();
      const auto start = Clock::now();
      Status s = operations.beginBatch();
      for (size_t i = 0; s && i < written.size(); ++i) {
        operations.buffer() = written[i];
        s = operations.insert();
      }
      if (s) s = operations.commitBatch();
      const double elapsed = seconds(Clock::now() - start);
      const double peak = growth.peakMiB();
      if (!s || operationCount(context) != before + count) die("the bulk insert failed");
      floor += elapsed;
      floorMiB += peak;
      std::fprintf(stderr, "  floor: bulk insert %.3f s, resident +%.1f MiB\n", elapsed, peak);
    }
    if (presenter.shown != 0) die("a message was shown");
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["floor_s"] = floor / n;
  state.counters["ours_s"] = ours / n;
  state.counters["ratio"] = ours / floor;
  state.counters["rss_write_MiB"] = writeMiB / n;
  state.counters["floor_rss_MiB"] = floorMiB / n;
}
BENCHMARK(BM_Write)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace fin::bench

BENCHMARK_MAIN();
