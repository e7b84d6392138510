// SPDX-License-Identifier: GPL-3.0-or-later
// Finanzas personales: the program's entry.
#include <QApplication>
#include <QCoreApplication>
#include <cstdio>

#include "app/data_directory.h"
#include "app/startup.h"

int main(int argc, char** argv) {
  fin::app::keepNewFilesPrivate();
  if (auto refusal = fin::app::argumentsOutsideLocale(argc, argv)) {
    std::fprintf(stderr, "%s\n", refusal->c_str());
    return 2;
  }
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  const fin::app::Arguments parsed = fin::app::parseArguments(arguments);
  if (fin::app::runsWithoutWindows(parsed)) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("finanzas");
    return fin::app::runWithoutWindows(parsed);
  }
  QApplication app(argc, argv);
  fin::app::configureApplication();
  return fin::app::runProgram(parsed);
}
