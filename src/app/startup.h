// SPDX-License-Identifier: GPL-3.0-or-later
// Folder app/: the program's start-up and end, the day's backup and the
// list of every declaration. It may include every folder.
//
// The program's entry: start-up in its order, the main window, and the
// release of what start-up prepared, in reverse.
#pragma once

#include <QStringList>
#include <filesystem>
#include <optional>
#include <string>

namespace fin::app {

// --exportar TABLA ARCHIVO
struct ExportRequest {
  std::string table;
  std::filesystem::path file;
};

// --importar ARCHIVO --cuenta NÚMERO (a bank statement), or
// --importar ARCHIVO|CARPETA|ZIP [--rfc RFC] (electronic invoices)
struct ImportRequest {
  std::filesystem::path file;
  std::string account;
  std::string rfc{};
};

struct Arguments {
  std::optional<std::filesystem::path> dataDir;  // --data-dir DIR
  std::optional<int64_t> demoOperations;         // --generate-demo N
  std::optional<std::filesystem::path> salvage;  // --reparar ARCHIVO
  std::optional<ExportRequest> exportTable;      // --exportar TABLA ARCHIVO
  std::optional<ImportRequest> importFile;       // --importar ARCHIVO --cuenta NÚMERO
  bool postScheduled = false;                    // --programadas
  bool help = false;
  bool version = false;
  std::string error;  // a command line the program does not understand
};

// The program's version, as --version prints it ("0.2.0").
const char* programVersion();

Arguments parseArguments(const QStringList& arguments);

// Names the program to the desktop (its desktop entry, its version) and
// loads the Spanish texts. No display name is set: the desktop would append
// it to every window title, which must read exactly as the program writes it.
void configureApplication();

// Loads the toolkit's own Spanish texts (entry menus, print, file and colour
// dialogs) whatever the user's locale: the program speaks Spanish throughout.
// False when Qt's translation files are missing (the texts stay English).
bool installSpanishTranslations();

// Whether the command line asks for work without windows (help, an error, a
// demo register, a salvage, an export).
bool runsWithoutWindows(const Arguments& arguments);
// That work, reporting on the terminal; returns the exit code.
int runWithoutWindows(const Arguments& arguments);
// Runs the program with its main window; returns the process exit code.
int runProgram(const Arguments& arguments);

}  // namespace fin::app
