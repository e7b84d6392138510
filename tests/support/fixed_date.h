// SPDX-License-Identifier: GPL-3.0-or-later
// A calendar double: remembers the date the calendar was opened on and
// answers with the date a test chose (none: the user cancelled).
#pragma once

#include <optional>

#include "data/codecs/date.h"
#include "ui/platform.h"

namespace fin::test {

class FixedDate : public ui::DatePicker {
 public:
  std::optional<Date> pick(QWidget*, Date initial) override {
    shown = initial;
    return answer;
  }
  Date shown;
  std::optional<Date> answer;
};

}  // namespace fin::test
