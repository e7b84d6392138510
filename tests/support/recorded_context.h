// SPDX-License-Identifier: GPL-3.0-or-later
// A data context whose messages are recorded instead of shown: what a test
// opens on a data directory, and what a child process standing for another
// copy of the program opens on the same one. It is a Context (ctx.file(),
// ctx.messages()) that also holds its presenter (ctx.presenter.boxes, the
// script of answers).
#pragma once

#include <filesystem>

#include "data/access/context.h"
#include "data/schema/messages.h"
#include "support/recording_presenter.h"

namespace fin::test {

// Messages told to a recording presenter: for a test of what lies below a
// context (the store, a backup), as a fixture's base or a member.
struct RecordedMessages {
  RecordingPresenter presenter;
  Messages messages{presenter};
};

// The presenter and its messages are a base, so that they are built before
// the context that uses them and outlive it.
class RecordedContext : private RecordedMessages, public Context {
 public:
  explicit RecordedContext(const std::filesystem::path& dir) : Context(dir, RecordedMessages::messages) {}

  using Context::messages;
  using RecordedMessages::presenter;
};

}  // namespace fin::test
