// SPDX-License-Identifier: GPL-3.0-or-later
// The program's collation FIN_NOCASE as a loadable SQLite extension, so that
// SQLite's own tools can read, search, check and repair the data files:
//
//   sqlite3 kovar07.tps
//   sqlite> .load /usr/lib/x86_64-linux-gnu/finanzas/finanzas_nocase
//   sqlite> PRAGMA integrity_check;
//
// The rule is the very code the program uses (data/codecs/collation.cpp).
#include <sqlite3ext.h>

#include "data/codecs/collation.h"

SQLITE_EXTENSION_INIT1

// The entry point SQLite derives from the file name "finanzas_nocase"; the
// only symbol the library exports.
extern "C" __attribute__((visibility("default"))) int sqlite3_finanzasnocase_init(sqlite3* db, char** /*error*/,
                                                                                  const sqlite3_api_routines* api) {
  SQLITE_EXTENSION_INIT2(api);
  return sqlite3_create_collation_v2(db, fin::collation::kCollationName, SQLITE_UTF8, nullptr,
                                     fin::collation::compareSqliteText, nullptr);
}
