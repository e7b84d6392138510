// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/data_changes.h"

namespace fin::ui {

DataChanges& DataChanges::instance() {
  static DataChanges changes;
  return changes;
}

}  // namespace fin::ui
