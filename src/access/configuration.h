// SPDX-License-Identifier: GPL-3.0-or-later
// The user's settings: the first record of configur in file order (the
// program uses no other), with the name, the password's hash and whether
// the first-run wizard was finished. The access window, the password change
// and the wizard read and rewrite it through this class.
#pragma once

#include <string>
#include <string_view>

#include "data/access/context.h"

namespace fin::access {

class Configuration {
 public:
  // configur must be open in `context` (the window's tables) while this is used.
  explicit Configuration(Context& context) : context_(context) {}

  // Reads the first record into configur's buffer. NotFound when the table
  // has none; another failure has been shown through the message table.
  Status read();
  bool started() const;  // CFG:INICIADO is 1
  std::string name() const;
  // Whether `typed` is the stored password (letter case counts, trailing spaces do not).
  bool passwordMatches(std::string_view typed) const;

  // Stores `typed` as the new password over the record read. A failure has
  // been shown (the store's message, or a file error when no hash could be
  // made); the stored record is then as it was.
  Status changePassword(std::string_view typed);
  // The wizard's finish: the password, the name and CFG:INICIADO 1, stored
  // over the record read, as changePassword() does.
  Status finishSetUp(std::string_view password, std::string_view name);

 private:
  Record& record() const { return context_.buffer(TableId::configur); }
  Status setPassword(std::string_view typed);
  Status store();

  Context& context_;
};

}  // namespace fin::access
