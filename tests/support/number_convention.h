// SPDX-License-Identifier: GPL-3.0-or-later
// The program's number convention (1.234,56 or 1,234.56) for the length of
// a test, put back as it was afterwards.
#pragma once

#include "ui/picture.h"

namespace fin::test {

class NumberConvention {
 public:
  explicit NumberConvention(ui::NumberSeparators use) : before_(ui::numberSeparators()) {
    ui::setNumberSeparators(use);
  }
  ~NumberConvention() { ui::setNumberSeparators(before_); }
  NumberConvention(const NumberConvention&) = delete;
  NumberConvention& operator=(const NumberConvention&) = delete;

 private:
  ui::NumberSeparators before_;
};

}  // namespace fin::test
