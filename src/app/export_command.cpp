// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/export_command.h"

#include <QSettings>
#include <cstdio>

#include "data/access/context.h"
#include "data/schema/tables.h"
#include "ui/csv_export.h"
#include "ui/number_convention.h"

namespace fin::app {
namespace {

// "Operacio (OPE), Deudores (DEU), ...": what --exportar takes.
std::string tableNames() {
  std::string names;
  for (const TableDef& t : allTables()) {
    if (!t.ownerPassword.empty()) continue;
    if (!names.empty()) names += ", ";
    names += std::string(t.label) + " (" + std::string(t.prefix) + ")";
  }
  return names;
}

// The table to export, or why there is none.
const TableDef* exportableTable(const std::string& name, const std::filesystem::path& dataDir) {
  const TableDef* def = findTable(name);
  if (!def) {
    std::fprintf(stderr, "No hay ninguna tabla «%s». Las tablas son: %s.\n", name.c_str(), tableNames().c_str());
    return nullptr;
  }
  if (!def->ownerPassword.empty()) {
    std::fprintf(stderr, "La tabla %s se guarda cifrada y no se exporta.\n",
                 std::string(def->label).c_str());
    return nullptr;
  }
  const std::filesystem::path file = dataDir / std::string(def->diskName);
  if (!std::filesystem::is_regular_file(file)) {
    std::fprintf(stderr, "No hay datos que exportar: %s no existe.\n", file.c_str());
    return nullptr;
  }
  return def;
}

}  // namespace

int exportOnTerminal(const std::filesystem::path& dataDir, Messages& messages, const std::string& table,
                     const std::filesystem::path& file) {
  const TableDef* def = exportableTable(table, dataDir);
  if (!def) return 1;
  // Amounts in the user's convention, as the windows write them.
  QSettings settings(QString::fromStdString((dataDir / "kovar.INI").string()), QSettings::IniFormat);
  ui::useNumberConvention(settings);

  Context context(dataDir, messages);
  TablesInUse open(context, {def->id});
  FileAccess& access = context.file(def->id);
  if (!access.use()) return 1;  // why has been said (held locked, cannot be opened...)
  ui::CsvExport job(messages, std::make_unique<ui::TableRows>(access), std::filesystem::absolute(file),
                    ui::csvStyleFor(ui::numberSeparators()));
  (void)runToEnd(job);  // the outcome says how it ended; a failure has been said
  if (job.outcome() != ui::CsvExport::Outcome::Written) return 1;
  std::printf("Se exportaron %lld registros de %s a %s\n", static_cast<long long>(job.rowsWritten()),
              std::string(def->label).c_str(), job.target().c_str());
  return 0;
}

}  // namespace fin::app
