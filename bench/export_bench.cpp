// SPDX-License-Identifier: GPL-3.0-or-later
// The export of the register of 1,000,000 operations to a CSV file, as the
// main window's "Exportar..." writes it: the view by date page by page, the
// window's six columns (Fecha, Tipo, Forma, Concepto, Ingresos, Egresos),
// the file staged beside its name and written to the disk before it takes it.
// Beside it, its raw floor: one prepared statement of the sqlite3 C API
// reading only those six columns in the same order, each row written as
// the same cells through the same CSV writer to a file, written to the disk
// as well. The ratio shows what the store, the view and the job add.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include "bench_register.h"
#include "raw_sqlite.h"
#include "data/access/context.h"
#include "data/store/store_file.h"
#include "data/schema/tables.h"
#include "data/access/view.h"
#include "ledger/browse_operacio.h"
#include "ui/csv_export.h"
#include "ui/list_format.h"

namespace fin::bench {
namespace {

const std::filesystem::path kTarget = std::filesystem::temp_directory_path() / "finanzas-bench-export.csv";
constexpr ui::CsvStyle kStyle{.separator = ';', .decimal = ','};

// The columns of the main window's list, as its export takes them.
std::vector<ui::ExportColumn> mainWindowColumns() {
  const ui::BrowseDecl browse = ledger::operacioList().browse;
  const std::vector<ui::ListColumn> formats = *ui::parseListFormat(browse.format);
  std::vector<ui::ExportColumn> columns;
  for (size_t i = 0; i < formats.size(); ++i)
    columns.push_back({formats[i].header, browse.columns[i], *ui::Picture::parse(formats[i].picture)});
  return columns;
}

void BM_ExportRegister(benchmark::State& state) {
  SilentPresenter presenter;
  Messages messages(presenter);
  Context ctx(registerDir(), messages);
  TablesInUse open(ctx, {TableId::Operacio});
  View view(ctx.file(TableId::Operacio), ope::KEYFECHA);
  if (!view.reload()) state.SkipWithError("read failed");
  int64_t rows = 0;
  for (auto _ : state) {
    ui::CsvExport job(messages, std::make_unique<ui::ViewRows>(view, mainWindowColumns()), kTarget, kStyle);
    if (runToEnd(job).state != Step::State::Done) state.SkipWithError("export failed");
    rows = job.rowsWritten();
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["MiB"] = static_cast<double>(std::filesystem::file_size(kTarget)) / (1 << 20);
  std::filesystem::remove(kTarget);
}
BENCHMARK(BM_ExportRegister)->Unit(benchmark::kMillisecond)->Iterations(3);


void BM_ExportRegisterRaw(benchmark::State& state) {
  sqlite3* db = nullptr;
  sqlite3_open_v2((registerDir() / "kovar07.tps").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  Connection::registerCollation(db);
  sqlite3_exec(db, "PRAGMA cache_size = -32768", nullptr, nullptr, nullptr);  // as the store sets for long work
  int64_t rows = 0;
  for (auto _ : state) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT FECHA, TIPO, FORMA, CONCEPTO, INGRESO, EGRESO FROM Operacio WHERE FECHA <> 0 "
                       "ORDER BY FECHA, RECNO",
                       -1, &st, nullptr);
    const int fd = ::open(kTarget.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ui::CsvWriter out(kStyle);
    out.bytes() += ui::CsvWriter::kByteOrderMark;
    for (const char* title : {"Fecha", "Tipo", "Forma", "Concepto", "Ingresos", "Egresos"}) out.text(title);
    out.endRow();
    bool written = fd >= 0;
    auto flush = [&] {
      written = written && ::write(fd, out.bytes().data(), out.bytes().size()) == static_cast<ssize_t>(out.bytes().size());
      out.bytes().clear();
    };
    while (sqlite3_step(st) == SQLITE_ROW) {
      out.date(Date::fromStored(static_cast<uint32_t>(sqlite3_column_int64(st, 0))).value_or(Date()));
      for (int text = 1; text <= 3; ++text) out.text(textOf(st, text));
      for (int amount = 4; amount <= 5; ++amount) {  // @n12.2b: zero is blank
        const int64_t units = sqlite3_column_int64(st, amount);
        if (units == 0) out.empty();
        else out.number(units, 2);
      }
      out.endRow();
      if (out.bytes().size() >= (1 << 20)) flush();
    }
    flush();
    written = written && ::fsync(fd) == 0;
    ::close(fd);
    sqlite3_finalize(st);
    if (!written) state.SkipWithError("write failed");
    rows = out.rows() - 1;
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["MiB"] = static_cast<double>(std::filesystem::file_size(kTarget)) / (1 << 20);
  std::filesystem::remove(kTarget);
  sqlite3_close(db);
}
BENCHMARK(BM_ExportRegisterRaw)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace fin::bench
