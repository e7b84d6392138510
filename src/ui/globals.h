// SPDX-License-Identifier: GPL-3.0-or-later
// The process-wide values: the user's name, the working date and whether
// access was granted. One instance for the whole process, written only on
// the main thread before the main window is shown. Windows show and edit
// them through their fields as GLO:NOMBRE, GLO:FECHA and GLO:ACCESO.
#pragma once

#include <cstdint>
#include <string>

#include "data/codecs/date.h"
#include "ui/value_binding.h"

namespace fin::ui {

struct Globals {
  std::string nombre;  // GLO:NOMBRE, 60 characters, blank at start
  Date fecha;          // GLO:FECHA, the working date given to new operations; no date at start
  uint8_t acceso = 0;  // GLO:ACCESO, 1 once access was granted
};

Globals& globals();

// The globals as values a window's field binds (`.field = glo::FECHA()`).
namespace glo {
SharedValue NOMBRE();
SharedValue FECHA();
SharedValue ACCESO();
}  // namespace glo

}  // namespace fin::ui
