// SPDX-License-Identifier: GPL-3.0-or-later
// A demonstration register of `operations` operations written into a fresh
// data directory through the store, as `--generate-demo` writes it, for the
// tests that need files of some size.
#pragma once

#include <cstdint>
#include <filesystem>

#include "data/access/context.h"
#include "data/rules/demo_register.h"
#include "support/recorded_context.h"
#include "support/recording_presenter.h"

namespace fin::test {

inline bool writeDemoRegister(const std::filesystem::path& dir, int64_t operations) {
  test::RecordedContext context(dir);
  DemoSize size;
  size.operations = operations;
  return generateDemoRegister(context, size).isOk();
}

}  // namespace fin::test
