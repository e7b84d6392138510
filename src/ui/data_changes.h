// SPDX-License-Identifier: GPL-3.0-or-later
// Records written behind the lists' backs — an import's operations, an
// import taken back — are announced here, and every open list over that
// table reloads (its rows, order and totals), so that what the user sees is
// what the files hold without any other action. A list's own forms need
// none of this: the list refreshes itself after them.
//
// GUI thread only.
#pragma once

#include <QObject>

#include "data/schema/schema.h"

namespace fin::ui {

class DataChanges final : public QObject {
  Q_OBJECT

 public:
  // The one instance of the program.
  static DataChanges& instance();
  // Announces that records of `table` were written.
  static void tell(TableId table) { emit instance().written(table); }

 signals:
  void written(TableId table);
};

}  // namespace fin::ui
