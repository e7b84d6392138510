// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/salvage_command.h"

#include <cstdio>

#include "data/recovery/table_repair.h"

namespace fin::app {

int salvageOnTerminal(const std::filesystem::path& dataDir, const std::filesystem::path& file) {
  const std::filesystem::path damaged = file.is_absolute() ? file : dataDir / file;
  const std::filesystem::path salvaged = damaged.string() + ".recuperado";
  TableRepair::Salvage result;
  const Status s = salvageIntoNewFile(damaged, salvaged, result);
  if (!s) {
    std::fprintf(stderr, "No se pudo recuperar %s: %s\n", damaged.c_str(), s.errorText().c_str());
    return 1;
  }
  std::printf("%s: %s.\nLos registros recuperados están en %s\n", damaged.c_str(),
              TableRepair::describe(result).c_str(), salvaged.c_str());
  return 0;
}

}  // namespace fin::app
