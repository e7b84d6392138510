// SPDX-License-Identifier: GPL-3.0-or-later
// Whether a file's schema is the one its table's definition makes: its
// version, and every index and every structure kept beside the table (as
// the file's version holds them) with the very SQL the definition gives.
// The store asks at every opening; the repair asks what is damaged.
#pragma once

#include "data/status.h"
#include "data/store/connection.h"
#include "data/store/kept_structure.h"
#include "data/store/table_sql.h"

namespace fin::schema_check {

// PRAGMA user_version, read through a statement that is reset before the
// caller can close the file.
Status readVersion(Connection& db, int& version);

// Whether `objects` are in the file with the SQL they are made with. False
// (the failure recorded in `db`) when the schema cannot be read.
bool objectsMatch(Connection& db, const std::vector<SchemaObject>& objects, bool& match);

// Whether every key is an index with the definition's SQL and every
// structure the file's version holds has its own schema objects, whether
// or not an opening uses it (a file opened to be repaired uses none). False
// (the failure recorded in `db`) when the schema cannot be read.
bool keysMatch(Connection& db, const TableSql& sql, const KeptStructures& kept, bool& match);

}  // namespace fin::schema_check
