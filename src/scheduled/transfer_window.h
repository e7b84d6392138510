// SPDX-License-Identifier: GPL-3.0-or-later
// The transfer form "Traspaso": from account, to account, date, amount and
// concept. "Aceptar" writes the pair and its link in one step
// (data/rules/transfers.h); for a pair already written it rewrites both
// halves. A refusal of the values (the same account twice, an amount of
// zero) is said with its reason and the form stays open.
//
// The register reaches a transfer through either half: UpdateOperacioHalf
// opens this form for a change, and deletes both halves for a deletion.
#pragma once

#include "data/access/context.h"
#include "ui/window.h"

namespace fin::scheduled {

// A new transfer (Request::Insert or None).
ui::Response UpdateTraspaso(Context& context, ui::Request request = ui::Request::Insert);

// For the operation current in the register's buffer, a half of a transfer:
// Change opens the transfer form on the pair, Delete asks and deletes both
// halves and the link. nullopt when the operation is no half of a settled
// transfer (the caller's ordinary form then serves); View is left to it too.
std::optional<ui::Response> UpdateOperacioHalf(Context& context, ui::Request request);

// "Enlazar como traspaso": the operation at record `recno` of the register and a
// counterpart the user picks among those that can make one transfer with it
// (the other side, the same amount, another account, within 7 days, not
// yet a transfer) become one transfer; every other field stays as it was.
// Completed when linked; a refusal is said with its reason.
ui::Response LinkAsTransfer(Context& context, int64_t recno);

// The declaration (for the declaration checks).
ui::WindowDecl traspasoWindowDecl();

}  // namespace fin::scheduled
