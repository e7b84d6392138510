// SPDX-License-Identifier: GPL-3.0-or-later
// The windows of scheduled operations:
//   BrowseProgramadas  "Operaciones programadas", the templates by
//                      description, each with its next posting day;
//   UpdateProgramadas  the template's form: what it posts (an operation, a
//                      transfer, a receivable or payable document) and its
//                      recurrence chosen in words (schedule/rule_choices.h),
//                      checked before it is stored; the next dates are
//                      computed again on "Aceptar";
//   Pendientes         the occurrences due today (with their notice days):
//                      post, change then post, skip; each with why it cannot
//                      be posted when something is in the way;
//   BrowseFestivos     the holidays the shift to business days avoids, with
//                      the national ones of Spain and Mexico added by year;
//   Prevision          the forecast of an account's balance, or of all, over
//                      the next 90 days (scheduled/forecast.h) as a line
//                      chart and a list, its lowest point marked.
// And what the program does at start and once a day: postDueAtStart.
#pragma once

#include <QString>

#include "data/access/context.h"
#include "scheduled/posting.h"
#include "ui/list_window.h"
#include "ui/record_form.h"

namespace fin::scheduled {

ui::Response BrowseProgramadas(Context& context, ui::Request request = ui::Request::None);
ui::Response UpdateProgramadas(Context& context, ui::Request request);
ui::Response Pendientes(Context& context, ui::Request request = ui::Request::None);
ui::Response BrowseFestivos(Context& context, ui::Request request = ui::Request::None);
ui::Response UpdateFestivos(Context& context, ui::Request request);
ui::Response Prevision(Context& context, ui::Request request = ui::Request::None);

// Posts what is due on `today` by itself and says what it did: the number
// posted and the occurrences left for the user. The holiday table follows
// the year first. A failure of the store has been told.
[[nodiscard]] Status postDueNow(Context& context, Date today, PostingRun& run);

// The status line's words for a run ("Se registraron 3 operaciones
// programadas; 2 esperan en Pendientes"); empty when nothing was due.
QString runSummary(const PostingRun& run);

// The declarations (for the declaration checks).
ui::ListDecl programadasList();
ui::WindowDecl programadaWindowDecl();
ui::WindowDecl pendientesWindowDecl();
ui::ListDecl festivosList();
ui::FormDecl festivosForm();
ui::WindowDecl previsionWindowDecl();

}  // namespace fin::scheduled
