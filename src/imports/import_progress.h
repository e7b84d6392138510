// SPDX-License-Identifier: GPL-3.0-or-later
// A long step of an import (reading a statement, writing its operations)
// run in a small window of its own: a text, the progress bar and
// "Cancelar", closing by itself when the work ends.
#pragma once

#include <QString>
#include <memory>

#include "data/access/context.h"
#include "data/long_job.h"

namespace fin::imports {

// Runs `job` to its end; true when it completed, false when it failed (the
// job told the user why) or the user cancelled it.
bool runWithProgress(Context& context, const QString& title, const QString& text, std::shared_ptr<LongJob> job);

}  // namespace fin::imports
