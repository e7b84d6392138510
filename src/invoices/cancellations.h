// SPDX-License-Identifier: GPL-3.0-or-later
// The UUIDs of cancelled CFDIs, from a list the user brings (the SAT tells a
// cancellation in its portal, its acknowledgments and its downloads of
// metadata, none of which the program reaches by itself). Two shapes are
// read, told apart by the first line that is not blank:
//   - a plain list: one UUID a line ("UUID" or "Folio fiscal" alone on the
//     first line is taken as a heading);
//   - a table: a heading line cut by ",", ";", a tab, "|" or "~" (the first
//     of these it holds) that names a column "UUID" or "Folio fiscal" (any
//     case, accents or quotes). When it also names a status column
//     ("Estatus", "Estado", "Status"), as the SAT's metadata does for every
//     CFDI, active or not, only the rows whose status says cancelled ("0",
//     "Cancelado", "Cancelada") count; rows saying "1" or "Vigente" are
//     passed over. Cells may be quoted with doubled quotes inside.
// A line that does not give a UUID (or a status understood) is told and
// passed over; the list as a whole is refused only when it cannot be read,
// when a table has no UUID column, or when a line passes kMaxListLineBytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace fin::invoices {

inline constexpr size_t kMaxListLineBytes = 64 * 1024;

struct CancelledUuids {
  std::unordered_set<std::string> uuids;  // upper case
  std::vector<std::string> skipped;       // "línea 4: «abc» no es un UUID", in line order
  std::string refusal;                    // why the list cannot be read at all; `uuids` is then empty
  bool ok() const { return refusal.empty(); }
  // True when `uuid` (any case) is in the list.
  [[nodiscard]] bool contains(std::string_view uuid) const;
};

// Reads a list held in memory (UTF-8, with or without its byte order mark).
[[nodiscard]] CancelledUuids readCancellationList(std::string_view text);

// Reads a list from a file, a slice at a time, so that a large metadata
// download is never held whole.
[[nodiscard]] CancelledUuids readCancellationFile(const std::string& path);

}  // namespace fin::invoices
