// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench_register.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "data/codecs/collation.h"
#include "data/access/context.h"
#include "data/rules/demo_register.h"
#include "data/store/store_file.h"

namespace fin::bench {

std::filesystem::path generatedTable(const std::string& name, TableId table, int count,
                                     const std::function<void(Record&, int)>& fill) {
  const auto dir = std::filesystem::temp_directory_path() / name;
  if (std::filesystem::exists(dir / "generated")) return dir;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  SilentPresenter presenter;
  Messages messages(presenter);
  Context ctx(dir, messages);
  TablesInUse open(ctx, {table});
  FileAccess& f = ctx.file(table);
  (void)f.beginBatch();
  for (int i = 0; i < count; ++i) {
    f.buffer().clear();
    fill(f.buffer(), i);
    (void)f.insert();
  }
  (void)f.commitBatch();
  std::ofstream(dir / "generated") << "ok\n";
  return dir;
}

Status generateRegister(const std::filesystem::path& dir, int64_t operations, int64_t receivables) {
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  SilentPresenter presenter;
  Messages messages(presenter);
  Context ctx(dir, messages);
  DemoSize size;
  size.operations = operations;
  size.receivables = receivables;
  size.payables = receivables / 2;
  size.years = 10;
  return generateDemoRegister(ctx, size);
}

std::filesystem::path registerDir(int64_t operations, int64_t receivables) {
  std::filesystem::path dir;
  if (const char* env = std::getenv("FINANZAS_BENCH_DIR"))
    dir = env;
  else
    dir = std::filesystem::temp_directory_path() / ("finanzas-bench-" + std::to_string(operations));
  const auto done = dir / "generated";
  if (std::filesystem::exists(done)) return dir;
  std::fprintf(stderr, "generating %lld operations in %s ...\n", static_cast<long long>(operations), dir.c_str());
  if (!generateRegister(dir, operations, receivables)) {
    std::fprintf(stderr, "generation failed\n");
    std::exit(1);
  }
  std::ofstream(done) << "ok\n";
  return dir;
}

Utf8Fold::Utf8Fold() {
  for (int b = 0; b < 256; ++b) table_[b] = static_cast<uint8_t>(b);
  for (int b = 0; b < 0x80; ++b) table_[b] = collation::foldByte(static_cast<uint8_t>(b));
  // 0xC3 b is U+00C0 + (b - 0x80), the Windows-1252 byte b + 0x40.
  for (int b = 0x80; b < 0xC0; ++b) table_[b] = static_cast<uint8_t>(collation::foldByte(static_cast<uint8_t>(b + 0x40)) - 0x40);
}

void Utf8Fold::fold(std::string_view text, std::string& out) const {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  out.assign(text);
  for (size_t i = 0; i < out.size(); ++i) {
    const auto b = static_cast<uint8_t>(out[i]);
    if (b < 0x80) {
      out[i] = static_cast<char>(table_[b]);
    } else if (b == 0xC3 && i + 1 < out.size()) {
      ++i;
      const auto next = static_cast<uint8_t>(out[i]);
      if (next >= 0x80 && next < 0xC0) out[i] = static_cast<char>(table_[next]);
    }
  }
}

bool FoldedRun::in(std::string_view text) {
  fold_.fold(text, buffer_);
  return memmem(buffer_.data(), buffer_.size(), run_.data(), run_.size()) != nullptr;
}

std::string trigramQuery(std::string_view runUtf8) {
  std::vector<size_t> starts;  // where each character begins
  for (size_t i = 0; i < runUtf8.size(); ++i)
    if ((static_cast<uint8_t>(runUtf8[i]) & 0xC0) != 0x80) starts.push_back(i);
  starts.push_back(runUtf8.size());
  std::string query;
  for (size_t c = 0; c + 3 < starts.size(); ++c) {
    if (!query.empty()) query += " AND ";
    query += '"';
    for (char ch : runUtf8.substr(starts[c], starts[c + 3] - starts[c])) query += ch == '"' ? std::string(2, ch) : std::string(1, ch);
    query += '"';
  }
  return query;
}

std::string accountNumber(int account) {
  char number[32];  // 14 characters for the accounts 0 to 99
  if (account % 2 == 0)
    std::snprintf(number, sizeof number, "Cta%07d%04d", 1000000 + 7919 * account, account);
  else
    std::snprintf(number, sizeof number, "%010lld%04d", 5520000000LL + 104729LL * account, account);
  return number;
}

namespace {

// Runs `sql` on `db`; a failure ends the program, since the data set would be wrong.
void mustRun(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK) return;
  std::fprintf(stderr, "%s: %s\n", sql.c_str(), error ? error : "?");
  std::exit(1);
}

}  // namespace

std::filesystem::path accountsRegisterDir() {
  const std::filesystem::path source = registerDir();
  std::filesystem::path dir = source;
  dir += "-accounts";
  const auto done = dir / "accounts";
  if (std::filesystem::exists(done)) return dir;
  std::fprintf(stderr, "rewriting the accounts of a copy of the register in %s ...\n", dir.c_str());
  std::filesystem::remove_all(dir);
  std::filesystem::copy(source, dir, std::filesystem::copy_options::recursive);

  sqlite3* db = nullptr;
  if (sqlite3_open_v2((dir / "kovar03.tps").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "cannot open the accounts' file\n");
    std::exit(1);
  }
  Connection::registerCollation(db);
  mustRun(db, "ATTACH '" + (dir / "kovar07.tps").string() + "' AS ops");
  mustRun(db, "CREATE TEMP TABLE account (i INTEGER PRIMARY KEY, number TEXT NOT NULL)");
  std::string rows;
  for (int i = 0; i < kAccounts; ++i) rows += (i ? ",(" : "(") + std::to_string(i) + ",'" + accountNumber(i) + "')";
  mustRun(db, "INSERT INTO temp.account VALUES " + rows);
  mustRun(db, "BEGIN IMMEDIATE");
  mustRun(db, "DELETE FROM CuenBanc");
  mustRun(db,
          "INSERT INTO CuenBanc (NUMERO, BANCO, TIPO) SELECT number, CASE i % 2 WHEN 0 THEN 'Banco del Sur' ELSE "
          "'Caja Popular' END, CASE i % 2 WHEN 0 THEN 'Cheques' ELSE 'Ahorro' END FROM temp.account ORDER BY i");
  // The account of an operation: its record number times a number prime to 100, modulo 100.
  mustRun(db,
          "UPDATE ops.Operacio SET "
          "INGRESOCUENTA = CASE WHEN INGRESOCUENTA = '' THEN '' ELSE (SELECT CASE Operacio.RECNO % 3 "
          "WHEN 0 THEN upper(number) WHEN 1 THEN lower(number) ELSE number END FROM temp.account "
          "WHERE i = Operacio.RECNO * 7919 % 100) END, "
          "CUENTABANCARIAEGRESOS = CASE WHEN CUENTABANCARIAEGRESOS = '' THEN '' ELSE (SELECT CASE Operacio.RECNO % 2 "
          "WHEN 0 THEN lower(substr(number, 1, 10)) ELSE substr(number, 1, 10) END FROM temp.account "
          "WHERE i = Operacio.RECNO * 7919 % 100) END");
  mustRun(db, "COMMIT");
  mustRun(db, "PRAGMA main.wal_checkpoint(TRUNCATE); PRAGMA ops.wal_checkpoint(TRUNCATE)");
  sqlite3_close(db);
  std::ofstream(done) << "ok\n";
  return dir;
}

}  // namespace fin::bench
