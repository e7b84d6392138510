// SPDX-License-Identifier: GPL-3.0-or-later
// The Norma 43 and camt.053 readers over statements of 50,000 movements,
// each beside its floor measured in the same run: the same file read once
// with no transaction built — line by line through the same LineSource for
// Norma 43, and expat's tokens with handlers that only count for camt.053.
// The files are generated into FINANZAS_BENCH_DIR (default /tmp) at the
// first run and kept.
#include <benchmark/benchmark.h>
#include <expat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "statements/camt_statement.h"
#include "statements/line_source.h"
#include "statements/norma43_statement.h"

namespace fin::statements {
namespace {

constexpr int64_t kMovements = 50'000;

std::filesystem::path benchDir() {
  const char* dir = std::getenv("FINANZAS_BENCH_DIR");
  return std::filesystem::path(dir ? dir : "/tmp") / "finanzas-bench-statements";
}

std::string digits(int64_t n, size_t width) {
  std::string text = std::to_string(n);
  return std::string(width - std::min(width, text.size()), '0') + text;
}
std::string padded(std::string text, size_t width) {
  text.resize(width, ' ');
  return text;
}
// AAMMDD of the movement i, through 2026 (days up to 28).
std::string shortDate(int64_t i) { return "26" + digits(1 + i % 12, 2) + digits(1 + i % 28, 2); }
std::string isoDate(int64_t i) { return "2026-" + digits(1 + i % 12, 2) + "-" + digits(1 + i % 28, 2); }
int64_t centsOf(int64_t i) { return 100 + (i * 7919) % 500000; }
bool isDebit(int64_t i) { return i % 3 != 0; }

// One account of kMovements movements, each with two concept lines (a bank's usual).
std::string writeNorma43() {
  const std::filesystem::path path = benchDir() / "norma43_50000.n43";
  if (std::filesystem::exists(path)) return path.string();
  std::filesystem::create_directories(benchDir());
  std::FILE* out = std::fopen(path.c_str(), "wb");
  int64_t balance = 0, debits = 0, debitSum = 0, credits = 0, creditSum = 0;
  std::fputs(("110049123401234567892601012612312000000000000009783" + padded("CUENTA DE PRUEBAS", 26) + "   \r\n").c_str(), out);
  for (int64_t i = 0; i < kMovements; ++i) {
    const int64_t cents = centsOf(i);
    const bool debit = isDebit(i);
    (debit ? debits : credits) += 1;
    (debit ? debitSum : creditSum) += cents;
    balance += debit ? -cents : cents;
    const std::string record = "22    1234" + shortDate(i) + shortDate(i) + "12408" + (debit ? "1" : "2") + digits(cents, 14) +
                               digits(i, 10) + "000000000000" + padded("5540XXXXXXXX3014", 16);
    std::fputs((record + "\r\n").c_str(), out);
    std::fputs(("2301" + padded("COMPRA TARJ. 5540XXXXXXXX3014 MERCADO", 38) + padded("NUMERO " + std::to_string(i), 38) + "\r\n").c_str(), out);
    std::fputs(("2302" + padded("CALLE MAYOR 12 MADRID", 38) + padded("", 38) + "\r\n").c_str(), out);
  }
  std::fputs(("3300491234" "0123456789" + digits(debits, 5) + digits(debitSum, 14) + digits(credits, 5) + digits(creditSum, 14) +
              (balance < 0 ? "1" : "2") + digits(std::llabs(balance), 14) + "978    \r\n").c_str(),
             out);
  std::fputs((padded("88" + std::string(18, '9') + digits(2 + 3 * kMovements, 6), 80) + "\r\n").c_str(), out);
  std::fclose(out);
  return path.string();
}

std::string amountText(int64_t cents) { return std::to_string(cents / 100) + "." + digits(cents % 100, 2); }

// One statement of kMovements entries in 001.08, each with its details as banks fill them.
std::string writeCamt() {
  const std::filesystem::path path = benchDir() / "camt053_50000.xml";
  if (std::filesystem::exists(path)) return path.string();
  std::filesystem::create_directories(benchDir());
  std::FILE* out = std::fopen(path.c_str(), "wb");
  std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.08\">\n"
             "<BkToCstmrStmt><GrpHdr><MsgId>B</MsgId><CreDtTm>2027-01-01T00:00:00</CreDtTm></GrpHdr>\n<Stmt><Id>S</Id>\n"
             "<Acct><Id><IBAN>ES9121000418450200051332</IBAN></Id><Ccy>EUR</Ccy></Acct>\n",
             out);
  for (int64_t i = 0; i < kMovements; ++i) {
    const bool debit = isDebit(i);
    const std::string role = debit ? "Cdtr" : "Dbtr";
    const std::string entry =
        "<Ntry><Amt Ccy=\"EUR\">" + amountText(centsOf(i)) + "</Amt><CdtDbtInd>" + (debit ? "DBIT" : "CRDT") +
        "</CdtDbtInd><Sts><Cd>BOOK</Cd></Sts>\n<BookgDt><Dt>" + isoDate(i) + "</Dt></BookgDt><ValDt><Dt>" + isoDate(i) +
        "</Dt></ValDt><AcctSvcrRef>REF" + std::to_string(i) +
        "</AcctSvcrRef>\n<BkTxCd><Domn><Cd>PMNT</Cd><Fmly><Cd>RCDT</Cd><SubFmlyCd>ESCT</SubFmlyCd></Fmly></Domn></BkTxCd>\n"
        "<NtryDtls><TxDtls><Refs><EndToEndId>E2E" + std::to_string(i) + "</EndToEndId></Refs>\n<RltdPties><" + role +
        "><Pty><Nm>Comercio Número " + std::to_string(i % 997) + "</Nm></Pty></" + role + "><" + role +
        "Acct><Id><IBAN>ES7620770024003102575766</IBAN></Id></" + role +
        "Acct></RltdPties>\n<RmtInf><Ustrd>Factura " + std::to_string(i) + " del mes</Ustrd></RmtInf></TxDtls></NtryDtls>\n"
        "<AddtlNtryInf>Operación de prueba</AddtlNtryInf></Ntry>\n";
    std::fputs(entry.c_str(), out);
  }
  std::fputs("</Stmt></BkToCstmrStmt></Document>\n", out);
  std::fclose(out);
  return path.string();
}

StatementFile fileAt(const std::string& path) {
  return StatementFile{.path = path, .format = Format::Csv, .encoding = Encoding::Windows1252,
                       .size = static_cast<int64_t>(std::filesystem::file_size(path)), .textStart = 0};
}

void BM_Norma43Reader(benchmark::State& state) {
  const StatementFile file = fileAt(writeNorma43());
  for (auto _ : state) {
    Norma43Reader reader(file, 0);
    Transaction t;
    int64_t count = 0, sum = 0;
    while (reader.next(t)) {
      ++count;
      sum += t.cents;
    }
    if (count != kMovements || !reader.failure().empty() || !reader.warnings().empty())
      state.SkipWithError("the reader did not give every movement, or warned");
    benchmark::DoNotOptimize(sum);
  }
  state.counters["bytes"] = static_cast<double>(file.size);
}

void BM_Norma43Floor(benchmark::State& state) {
  const StatementFile file = fileAt(writeNorma43());
  for (auto _ : state) {
    LineSource lines(file);
    std::string_view line;
    int64_t movements = 0;
    while (lines.next(line)) movements += line.size() > 1 && line[0] == '2' && line[1] == '2';
    if (movements != kMovements) state.SkipWithError("the floor did not see every movement");
  }
}

void BM_CamtReader(benchmark::State& state) {
  const StatementFile file = fileAt(writeCamt());
  for (auto _ : state) {
    CamtReader reader(file, 0);
    Transaction t;
    int64_t count = 0, sum = 0;
    while (reader.next(t)) {
      ++count;
      sum += t.cents + static_cast<int64_t>(t.payee.size());
    }
    if (count != kMovements || !reader.failure().empty()) state.SkipWithError("the reader did not give every entry");
    benchmark::DoNotOptimize(sum);
  }
  state.counters["bytes"] = static_cast<double>(file.size);
}

// expat over the same file in the same blocks, its handlers only counting.
void BM_CamtFloor(benchmark::State& state) {
  const StatementFile file = fileAt(writeCamt());
  std::string block(64 * 1024, '\0');
  for (auto _ : state) {
    struct Counts {
      int64_t entries = 0, texts = 0;
    } counts;
    XML_Parser parser = XML_ParserCreateNS(nullptr, '\x01');
    XML_SetUserData(parser, &counts);
    XML_SetElementHandler(
        parser,
        [](void* data, const char* name, const char**) {
          const size_t length = std::strlen(name);
          static_cast<Counts*>(data)->entries += length >= 5 && std::strcmp(name + length - 5, "\x01Ntry") == 0;
        },
        [](void*, const char*) {});
    XML_SetCharacterDataHandler(parser, [](void* data, const char*, int length) { static_cast<Counts*>(data)->texts += length; });
    std::FILE* in = std::fopen(file.path.c_str(), "rb");
    size_t got = 0;
    while ((got = std::fread(block.data(), 1, block.size(), in)) > 0) XML_Parse(parser, block.data(), static_cast<int>(got), XML_FALSE);
    XML_Parse(parser, nullptr, 0, XML_TRUE);
    std::fclose(in);
    XML_ParserFree(parser);
    if (counts.entries != kMovements) state.SkipWithError("the floor did not see every entry");
    benchmark::DoNotOptimize(counts.texts);
  }
}

BENCHMARK(BM_Norma43Floor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Norma43Reader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CamtFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CamtReader)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace fin::statements

BENCHMARK_MAIN();
