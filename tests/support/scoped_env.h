// SPDX-License-Identifier: GPL-3.0-or-later
// An environment variable set (or unset) for a scope; what was there before
// is put back when the scope ends.
#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <optional>

namespace fin::test {

class ScopedEnv {
 public:
  // Sets `name` to `value`, or unsets it when `value` is nullopt.
  ScopedEnv(const char* name, std::optional<QByteArray> value) : name_(name) {
    if (qEnvironmentVariableIsSet(name)) before_ = qgetenv(name);
    set(value);
  }
  ~ScopedEnv() { set(before_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  void set(const std::optional<QByteArray>& value) {
    if (value) qputenv(name_, *value);
    else qunsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<QByteArray> before_;
};

}  // namespace fin::test
