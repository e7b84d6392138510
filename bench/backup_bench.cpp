// SPDX-License-Identifier: GPL-3.0-or-later
// The daily backup on the register of 1,000,000 operations, beside two raw
// floors measured in the same run on the same files: a plain copy of them
// (as cp makes it) and SQLite's backup API alone, without the journal change
// and the integrity check of each copy. The check's own cost is measured too.
//
// The backups go into respaldos/ inside the register's directory and are
// removed after each iteration.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "bench_register.h"
#include "data/recovery/backup.h"
#include "data/store/store_file.h"
#include "data/schema/tables.h"

namespace fin::bench {
namespace {

const Date kDay = *Date::fromYmd(2026, 12, 11);

std::filesystem::path scratchFolder(const std::filesystem::path& dir) { return dir / "respaldos-bench"; }

// The register's data files (the tables it never used have none).
std::vector<std::filesystem::path> dataFiles(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> files;
  for (const TableDef& t : allTables())
    if (std::filesystem::exists(dir / std::string(t.diskName))) files.push_back(dir / std::string(t.diskName));
  return files;
}

// Runs `copyOne(from, to)` for every data file of the register into a fresh folder.
template <typename CopyOne>
void copyEveryFile(benchmark::State& state, CopyOne copyOne) {
  const std::filesystem::path dir = registerDir();
  const std::filesystem::path out = scratchFolder(dir);
  int64_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(out);
    std::filesystem::create_directory(out);
    bytes = 0;
    state.ResumeTiming();
    for (const std::filesystem::path& from : dataFiles(dir)) {
      if (!copyOne(from, out / from.filename())) state.SkipWithError(from.c_str());
      bytes += static_cast<int64_t>(std::filesystem::file_size(from));
    }
  }
  std::filesystem::remove_all(out);
  state.counters["MiB"] = static_cast<double>(bytes) / (1 << 20);
}

// What the program does at close: backup API, journal change, integrity
// check, dated folder, for every data file.
void BM_DailyBackup(benchmark::State& state) {
  const std::filesystem::path dir = registerDir();
  const std::filesystem::path root = dir / backup::kFolder;
  const int files = static_cast<int>(dataFiles(dir).size());
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(root);
    state.ResumeTiming();
    backup::Outcome outcome;
    const Status s = backup::backUpDaily(dir, kDay, outcome);
    if (!s || outcome.files != files) state.SkipWithError(s.errorText().c_str());
  }
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_DailyBackup)->Unit(benchmark::kMillisecond)->Iterations(3);

// The next day's backup when no file was written since: every file carried
// from the day before as a copy of its own (byte for byte, its checksum and
// the data file's compared with those recorded), none copied through SQLite
// nor checked with integrity_check. Its floor is BM_RawFileCopy.
void BM_DailyBackupNothingChanged(benchmark::State& state) {
  const std::filesystem::path dir = registerDir();
  const std::filesystem::path root = dir / backup::kFolder;
  const int files = static_cast<int>(dataFiles(dir).size());
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(root);
    backup::Outcome before;
    if (!backup::backUpDaily(dir, kDay, before)) state.SkipWithError("the day before");
    state.ResumeTiming();
    backup::Outcome outcome;
    const Status s = backup::backUpDaily(dir, *Date::fromYmd(2026, 12, 12), outcome);
    if (!s || outcome.carried != files) state.SkipWithError("not every file carried");
  }
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_DailyBackupNothingChanged)->Unit(benchmark::kMillisecond)->Iterations(3);

// How long a stop takes to end the backup while `kovar07.tps` is being
// copied: through SQLite's backup API on the first day (`carried:0`, the
// floor), byte for byte from the day before on the next (`carried:1`).
void BM_StopDuringTheCopy(benchmark::State& state) {
  const bool carried = state.range(0) == 1;
  const std::filesystem::path dir = registerDir();
  const std::filesystem::path root = dir / backup::kFolder;
  const Date day = *Date::fromYmd(2026, 12, 12);
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(root);
    backup::Outcome before;
    if (carried && !backup::backUpDaily(dir, kDay, before)) state.SkipWithError("the day before");
    backup::StopSignal signal;
    Status ended;
    std::thread backup([&] {
      backup::Outcome outcome;
      ended = backup::backUpDaily(dir, day, outcome, signal);
    });
    // Under way: a fifth of the register's largest file written.
    const auto partial = root / (".2026-12-12.parcial-" + std::to_string(::getpid())) / "kovar07.tps";
    const uintmax_t size = std::filesystem::file_size(dir / "kovar07.tps");
    std::error_code ec;
    while (!std::filesystem::exists(partial, ec) || std::filesystem::file_size(partial, ec) < size / 5)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    state.ResumeTiming();
    signal.request();
    backup.join();
    state.PauseTiming();
    if (ended.code() != Code::Cancelled) state.SkipWithError("not stopped during the copy");
    state.ResumeTiming();
  }
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_StopDuringTheCopy)->ArgName("carried")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Raw floor: the files copied byte for byte.
void BM_RawFileCopy(benchmark::State& state) {
  copyEveryFile(state, [](const std::filesystem::path& from, const std::filesystem::path& to) {
    return std::filesystem::copy_file(from, to);
  });
}
BENCHMARK(BM_RawFileCopy)->Unit(benchmark::kMillisecond)->Iterations(3);

// Raw floor: SQLite's online backup API alone.
void BM_RawBackupApi(benchmark::State& state) {
  copyEveryFile(state, [](const std::filesystem::path& from, const std::filesystem::path& to) {
    sqlite3* source = nullptr;
    sqlite3* copy = nullptr;
    sqlite3_open_v2(from.c_str(), &source, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_open_v2(to.c_str(), &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite3_backup* job = sqlite3_backup_init(copy, "main", source, "main");
    const bool done = job && sqlite3_backup_step(job, -1) == SQLITE_DONE;
    sqlite3_backup_finish(job);
    sqlite3_close(copy);
    sqlite3_close(source);
    return done;
  });
}
BENCHMARK(BM_RawBackupApi)->Unit(benchmark::kMillisecond)->Iterations(3);

// The check alone: PRAGMA integrity_check of the sixteen files as they are.
void BM_IntegrityCheckOnly(benchmark::State& state) {
  const std::filesystem::path dir = registerDir();
  for (auto _ : state) {
    for (const std::filesystem::path& file : dataFiles(dir)) {
      sqlite3* db = nullptr;
      sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
      Connection::registerCollation(db);
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(db, "PRAGMA integrity_check(1)", -1, &st, nullptr);
      if (sqlite3_step(st) != SQLITE_ROW ||
          std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) != "ok")
        state.SkipWithError(file.c_str());
      sqlite3_finalize(st);
      sqlite3_close(db);
    }
  }
}
BENCHMARK(BM_IntegrityCheckOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace fin::bench

BENCHMARK_MAIN();
