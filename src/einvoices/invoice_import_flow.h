// SPDX-License-Identifier: GPL-3.0-or-later
// "Importar facturas (CFDI)...": electronic invoices into the books, step
// by step. The business's RFC first (asked in "Datos de la empresa" when the
// books have none); then the files — XML files and the SAT's zips, or a
// whole folder; then the preview (invoice_preview_window.h), where
// "Importar" writes. A preview that cannot be made is told (message 110)
// and nothing is written.
#pragma once

#include <QString>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "data/access/context.h"
#include "data/long_job.h"
#include "ui/request.h"

class QWidget;

namespace fin::einvoices {

// Where the files to import are asked for: a platform piece with a Qt
// implementation (a list of choices, then the file or folder dialog) and a
// test double.
class InvoicePathChooser {
 public:
  virtual ~InvoicePathChooser() = default;
  // The files (XML or zip) or the one folder chosen; nullopt when the user cancelled.
  virtual std::optional<std::vector<std::filesystem::path>> choosePaths(QWidget* parent) = 0;
};

// Installs `chooser` (nullptr: the Qt one); the caller keeps it alive while installed.
void setInvoicePathChooser(InvoicePathChooser* chooser);

ui::Response ImportarFacturas(Context& context, ui::Request request = ui::Request::None);

// The same from the files on (the paths chosen).
ui::Response importInvoices(Context& context, const std::vector<std::filesystem::path>& paths);

// Runs `job` to its end in a small window of its own (a text, the progress
// bar and "Cancelar"); true when it completed.
bool runInvoiceJob(Context& context, const QString& text, std::shared_ptr<LongJob> job);

}  // namespace fin::einvoices
