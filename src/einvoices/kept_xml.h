// SPDX-License-Identifier: GPL-3.0-or-later
// The CFDI files kept in the data directory: every imported invoice's XML,
// byte for byte, as cfdi/AAAA/MM/UUID.xml (the year and month of its date),
// for the five years the law asks a business to keep them. The daily
// backup copies the folder with the tables (data/recovery/backup.h).
//
// A file is written under a temporary name beside its place and renamed
// into it, so no half file ever bears a UUID's name; the files of one
// import are put to the disk together (syncKeptFiles) before the import's
// records that name them are committed. Folders are made 0700 and files
// 0600, as the rest of the data.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "data/codecs/date.h"
#include "data/status.h"

namespace fin::einvoices {

// "cfdi/2026/04/7C9E6679-7425-40DE-944B-E07FC1F90AE7.xml": where the CFDI
// of `uuid` dated `date` is kept, relative to the data directory.
[[nodiscard]] std::string keptPath(std::string_view uuid, Date date);

// Writes `bytes` as the kept file `relative` (replacing one already there),
// without waiting for the disk. On failure nothing is left under its name
// but what was there; the Status tells why in Spanish.
[[nodiscard]] Status writeKeptFile(const std::filesystem::path& dataDir, const std::string& relative,
                                   std::string_view bytes);

// Puts every kept file written so far, and their names, on the disk.
[[nodiscard]] Status syncKeptFiles(const std::filesystem::path& dataDir);

// Removes a kept file (an import taken back); a file already gone is no failure.
void removeKeptFile(const std::filesystem::path& dataDir, const std::string& relative);

// The bytes of a kept file; Code::NotFound when it is not there.
[[nodiscard]] Status readKeptFile(const std::filesystem::path& dataDir, const std::string& relative,
                                  std::string& bytes);

}  // namespace fin::einvoices
