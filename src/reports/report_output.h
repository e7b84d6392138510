// SPDX-License-Identifier: GPL-3.0-or-later
// A report's pages on paper and in a PDF file, drawn by the same routine as
// the preview.
//
// Failures are returned as a Status whose errorText() is the Spanish
// sentence to show the user (these are not store failures and no message of
// the message table names them); Code::Cancelled when the caller stopped
// the writing.
#pragma once

#include <QLocale>
#include <QPageSize>
#include <QPrinter>
#include <QString>
#include <functional>
#include <optional>

#include "data/status.h"
#include "reports/report_document.h"

namespace fin::reports {

// Called after each page written with the pages done so far; returning
// false stops the writing.
using PageProgress = std::function<bool(int pagesDone)>;

// The paper the user prints on: the default printer's when there is one,
// otherwise the paper of the locale (paperLocale()).
Paper userPaper();
// The same choice from its two inputs: Letter in the countries that use it
// (the United States, Canada, Mexico, Central America, Colombia, Venezuela,
// Chile, Bolivia, the Philippines...), A4 elsewhere.
Paper paperFor(const std::optional<QPageSize>& printerPaper, const QLocale& locale);
// The locale that says which paper the user prints on, as the C library
// takes it: LC_ALL, else LC_PAPER, else LANG; the system's when none is set.
QLocale paperLocale();

// savePdf and printPages refuse a document that is not complete (its walk
// still going on, or ended by a failure), writing nothing.
//
// Writes every page to the PDF file `path` (on the document's paper, the
// fonts embedded, the report's title as the document's). The pages go to a temporary file beside `path`, which takes its
// name only once complete: on any failure (the folder cannot be written, the
// disk fills up, the caller stops) nothing is left under `path` — a file
// that was already there stays as it was — and no temporary file remains.
Status savePdf(const ReportDocument& doc, const QString& path, const PageProgress& progress = {});

// Sets `printer` up for the reports (`paper`, portrait, positions from the
// paper's corner): call it before the print dialog is shown.
void setUpPrinter(QPrinter& printer, const Paper& paper);

// Prints pages `first` to `last` (from 0, both included, clamped to the
// document) on `printer` as the print dialog left it; on paper smaller than
// the document's the pages are scaled down to fit it.
Status printPages(const ReportDocument& doc, QPrinter& printer, int first, int last);

}  // namespace fin::reports
