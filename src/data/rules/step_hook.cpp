// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/rules/step_hook.h"

namespace fin {
namespace {

StepHook& installed() {
  static StepHook hook;
  return hook;
}

}  // namespace

void setStepHook(StepHook hook) { installed() = std::move(hook); }

void reachedStep(std::string_view step) {
  if (installed()) installed()(step);
}

}  // namespace fin
