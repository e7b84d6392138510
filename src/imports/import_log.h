// SPDX-License-Identifier: GPL-3.0-or-later
// Folder imports/: bank statements brought into the register. The import
// engine (a preview of what a file would add, the write of what the user
// kept, taking an import back) needs no Qt; the windows that show it are
// beside it. It may include the folders up to recalc/ and statements/.
//
// The import log: the tables Importaciones (one record per import) and
// MovImportados (one per transaction a file held, written or not), and what
// keeps them true to the register when a program ends half-way.
//
// An import goes through these states (IMP:ESTADO):
//   (blank)       its preview is open: the record only reserves the number,
//                 and goes when the program that holds it ends
//   ESCRIBIENDO   its operations are being written
//   HECHA         written: MIM:OPERACION names each operation it wrote
//   FALLIDA       the write failed and was rolled back: nothing was written
//   DESHACIENDO   its operations are being taken out of the register
//   DESHECHA      taken back ("Deshacer")
//
// The log and the register are separate files, so no transaction spans them.
// The write therefore goes in this order: the import is marked ESCRIBIENDO
// and its rows name the operation numbers they will take (the register's
// write lock already held, so that no one else can take those numbers),
// then the operations are stored in one transaction, then the import is
// marked HECHA. A program that ends in between leaves ESCRIBIENDO behind;
// settleUnfinishedImports() (unfinished_imports.h) finds out, under the register's write lock,
// whether the operations are there (each row keeps the fingerprint of its
// operation as written) and marks the import HECHA or FALLIDA accordingly.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "data/access/context.h"
#include "data/codecs/record.h"
#include "data/status.h"

namespace fin::imports {

namespace state {
inline constexpr std::string_view kWriting = "ESCRIBIENDO";
inline constexpr std::string_view kDone = "HECHA";
inline constexpr std::string_view kFailed = "FALLIDA";
inline constexpr std::string_view kUndoing = "DESHACIENDO";
inline constexpr std::string_view kUndone = "DESHECHA";
}  // namespace state

// What became of one transaction of a file (MIM:ESTADO).
namespace row {
inline constexpr std::string_view kFresh = "NUEVA";
inline constexpr std::string_view kDuplicate = "DUPLICADA";
inline constexpr std::string_view kRefused = "RECHAZADA";
}  // namespace row

// Whether a row is ticked to be imported (MIM:IMPORTAR "Sí" or "No").
bool isTicked(const Record& row);
Status setTicked(Record& row, bool ticked);

// The fingerprint of an operation's record as stored: 16 hexadecimal digits
// that change when any of its fields does.
std::string fingerprint(const Record& operation);

// Visits the rows of import `importId` in file order, those stored after the
// record numbered `afterRecno`, at most `limit` of them; `afterRecno` moves
// to the last row visited. The rows of one import are stored in one
// transaction, so they follow each other in record numbers.
using RowVisitor = std::function<Status(const Record& row, int64_t recno)>;
Status visitRows(Context& context, int64_t importId, int64_t& afterRecno, size_t limit, const RowVisitor& visit);

// The import numbered `importId`: its record and its record number.
Status readImport(Context& context, int64_t importId, Record& out, int64_t& recno);

// The operation numbered `id` in the register: its record and record number.
// NotFound when there is none.
Status readOperation(Context& context, int64_t id, Record& out, int64_t& recno);

// Removes the rows of import `importId`, inside the caller's batch of
// MovImportados: a preview given up, or the rows an import number left
// when its preview's program ended and the number is now taken again.
Status removeRowsOfImport(Context& context, int64_t importId);

}  // namespace fin::imports
