// SPDX-License-Identifier: GPL-3.0-or-later
// A count as the windows say it: "1 operación", "3 operaciones".
#pragma once

#include <QString>
#include <cstdint>

namespace fin::ui {

inline QString counted(int64_t n, const char* one, const char* many) {
  return QString::number(n) + " " + QString::fromUtf8(n == 1 ? one : many);
}

}  // namespace fin::ui
