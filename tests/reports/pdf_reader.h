// SPDX-License-Identifier: GPL-3.0-or-later
// What a PDF file holds, read back with poppler's tools: its text, its
// words with their boxes, and its document information (pages, paper, title).
#pragma once

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <string>

namespace fin::test {

inline std::string commandOutput(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  EXPECT_TRUE(p.waitForFinished(30000)) << program.toStdString();
  return p.readAllStandardOutput().toStdString();
}

inline std::string pdfText(const std::filesystem::path& pdf) {
  return commandOutput("pdftotext", {"-layout", QString::fromStdString(pdf.string()), "-"});
}

// Every word as XHTML: <word xMin="..." yMin="..." xMax="..." yMax="...">text</word>, in points.
inline std::string pdfWordBoxes(const std::filesystem::path& pdf) {
  return commandOutput("pdftotext", {"-bbox", QString::fromStdString(pdf.string()), "-"});
}

inline std::string pdfInfo(const std::filesystem::path& pdf) {
  return commandOutput("pdfinfo", {QString::fromStdString(pdf.string())});
}

}  // namespace fin::test
