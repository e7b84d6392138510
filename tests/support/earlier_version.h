// SPDX-License-Identifier: GPL-3.0-or-later
// A register's file made back into one of the version before the sums of
// the transfers and the sums by month (both came with version 5), as a
// program of that version left it.
#pragma once

#include <sqlite3.h>

#include <gtest/gtest.h>

#include "support/raw_db.h"

namespace fin::test {

inline void makeVersion4(RawDb& raw) {
  ASSERT_EQ(raw.exec("DROP TRIGGER Operacio_traspasos_baja; DROP TRIGGER Operacio_traspasos_cambio;"
                     "DROP TABLE Operacio_traspasos;"
                     "DROP TRIGGER Operacio_meses_baja; DROP TRIGGER Operacio_meses_cambio;"
                     "DROP TABLE Operacio_meses; DROP TABLE Operacio_meses_hasta;"
                     "PRAGMA user_version = 4"),
            SQLITE_OK);
}

}  // namespace fin::test
