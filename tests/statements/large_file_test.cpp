// SPDX-License-Identifier: GPL-3.0-or-later
// A statement far larger than memory should ever hold is read as a stream:
// the survey and the reader go through a CSV file of 200 MB and a QIF file of
// 100 MB, generated here and removed after, while the process's peak memory
// barely moves.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "statements/csv_statement.h"
#include "statements/qif_statement.h"
#include "statements/reading.h"
#include "support/temp_dir.h"

namespace fin::statements {
namespace {

constexpr int64_t kMegabyte = 1024 * 1024;
constexpr int64_t kMemorySlack = 24LL * 1024 * 1024;  // what reading may add to the peak: a few blocks and rows

int64_t peakResidentBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<int64_t>(usage.ru_maxrss) * 1024;
}

// What a generated file holds, to check what was read.
struct Written {
  int64_t transactions = 0;
  int64_t cents = 0;
};

// Writes records of `record(i, cents, out)` until the file passes `size` bytes.
template <class Record>
Written generate(const std::filesystem::path& path, int64_t size, const std::string& head, Record record) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  EXPECT_TRUE(out);
  std::fputs(head.c_str(), out);
  Written w;
  std::string text;
  for (int64_t bytes = static_cast<int64_t>(head.size()); bytes < size;) {
    text.clear();
    const int64_t cents = (w.transactions % 2 == 0 ? -1 : 1) * (w.transactions % 1000003);
    record(w.transactions, cents, text);
    std::fwrite(text.data(), 1, text.size(), out);
    bytes += static_cast<int64_t>(text.size());
    ++w.transactions;
    w.cents += cents;
  }
  std::fclose(out);
  return w;
}

void appendNumber(std::string& out, int64_t n) {
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

void appendAmount(std::string& out, int64_t cents, char mark) {
  if (cents < 0) out += '-';
  appendNumber(out, std::llabs(cents) / 100);
  out += mark;
  out += static_cast<char>('0' + std::llabs(cents) % 100 / 10);
  out += static_cast<char>('0' + std::llabs(cents) % 10);
}

// Days up to 28 and every month: the order is day first.
std::string date(int64_t i) {
  std::string text = "00/00/2026";
  const int day = static_cast<int>(1 + i % 28), month = static_cast<int>(1 + i % 12);
  text[0] = static_cast<char>('0' + day / 10);
  text[1] = static_cast<char>('0' + day % 10);
  text[3] = static_cast<char>('0' + month / 10);
  text[4] = static_cast<char>('0' + month % 10);
  return text;
}

Written drain(TransactionReader& reader) {
  Written read;
  Transaction t;
  while (reader.next(t)) {
    ++read.transactions;
    read.cents += t.cents;
    EXPECT_EQ(t.refusal, "") << t.line;
  }
  EXPECT_EQ(reader.failure(), "");
  EXPECT_EQ(reader.bytesRead(), reader.totalBytes());
  return read;
}

TEST(LargeStatement, ACsvOf200MegabytesIsReadWithFlatMemory) {
  fin::test::TempDir dir;
  const auto path = dir / "large.csv";
  const Written written =
      generate(path, 200 * kMegabyte, "Fecha;Concepto;Importe;Saldo\n", [](int64_t i, int64_t cents, std::string& out) {
        out += date(i);
        out += ";\"Compra número ";
        appendNumber(out, i);
        out += "; tienda\";";
        appendAmount(out, cents, ',');
        out += ";0,00\n";
      });
  const StatementFile file = test::sniffed(path.string());
  const int64_t before = peakResidentBytes();

  CsvSample sample = sampleCsv(file);
  ASSERT_EQ(sample.failure, "");
  CsvSurvey survey(file, sample.layout);
  survey.finish();
  EXPECT_EQ(survey.dataRows(), written.transactions);
  EXPECT_EQ(survey.conventionsFor(sample.layout).dateOrder.order, DateOrder::DayMonthYear);
  auto reader = openCsvReader(file, sample.layout);
  const Written read = drain(*reader);

  EXPECT_EQ(read.transactions, written.transactions);
  EXPECT_EQ(read.cents, written.cents);
  EXPECT_LT(peakResidentBytes() - before, kMemorySlack);
}

TEST(LargeStatement, AQifOf100MegabytesIsReadWithFlatMemory) {
  fin::test::TempDir dir;
  const auto path = dir / "large.qif";
  const Written written = generate(path, 100 * kMegabyte, "!Type:Bank\n", [](int64_t i, int64_t cents, std::string& out) {
    out += "D" + date(i) + "\nT";
    appendAmount(out, cents, '.');
    out += "\nPTienda ";
    appendNumber(out, i % 977);
    out += "\nMCompra ";
    appendNumber(out, i);
    out += "\nLComida\n^\n";
  });
  const StatementFile file = test::sniffed(path.string());
  const int64_t before = peakResidentBytes();

  QifSurvey survey(file);
  survey.finish();
  ASSERT_EQ(survey.failure(), "");
  EXPECT_EQ(survey.transactions(), written.transactions);
  auto reader = openQifReader(file, {.dateOrder = *survey.dateOrder().order, .decimals = *survey.decimals().mark, .account = {}});
  const Written read = drain(*reader);

  EXPECT_EQ(read.transactions, written.transactions);
  EXPECT_EQ(read.cents, written.cents);
  EXPECT_LT(peakResidentBytes() - before, kMemorySlack);
}

}  // namespace
}  // namespace fin::statements
