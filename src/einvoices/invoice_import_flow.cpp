// SPDX-License-Identifier: GPL-3.0-or-later
#include "einvoices/invoice_import_flow.h"

#include <QFileDialog>

#include "einvoices/company.h"
#include "einvoices/company_window.h"
#include "einvoices/invoice_preview.h"
#include "einvoices/invoice_preview_window.h"
#include "einvoices/invoice_session.h"
#include "ui/job_runner.h"
#include "ui/platform.h"
#include "ui/window.h"

namespace fin::einvoices {

using namespace fin::ui;

namespace {

const char* const kTitle = "Importar facturas (CFDI)";

class QtPathChooser : public InvoicePathChooser {
 public:
  std::optional<std::vector<std::filesystem::path>> choosePaths(QWidget* parent) override {
    const std::optional<int> how = platform().itemChooser->chooseItem(
        parent, QString::fromUtf8(kTitle), QString::fromUtf8("¿Qué desea importar?"),
        {QString::fromUtf8("Archivos XML o ZIP (la descarga del SAT)..."), QString::fromUtf8("Una carpeta completa...")},
        0);
    if (!how) return std::nullopt;
    std::vector<std::filesystem::path> paths;
    if (*how == 1) {
      const QString folder = QFileDialog::getExistingDirectory(parent, QString::fromUtf8(kTitle), documentsFolder());
      if (folder.isEmpty()) return std::nullopt;
      paths.push_back(folder.toStdString());
      return paths;
    }
    const QStringList files = QFileDialog::getOpenFileNames(
        parent, QString::fromUtf8(kTitle), documentsFolder(),
        QString::fromUtf8("Facturas electrónicas (*.xml *.zip *.XML *.ZIP);;Todos los archivos (*)"));
    if (files.isEmpty()) return std::nullopt;
    for (const QString& f : files) paths.push_back(f.toStdString());
    return paths;
  }
};

InvoicePathChooser* installedChooser = nullptr;

InvoicePathChooser& chooser() {
  static QtPathChooser qt;
  return installedChooser ? *installedChooser : qt;
}

// The business's RFC; asked for in "Datos de la empresa" when the books have none.
std::optional<std::string> companyRfc(Context& context) {
  Company company;
  if (!readCompany(context, company)) return std::nullopt;
  if (company.rfc.empty()) {
    MessageArgs args;
    args.message = "Antes de importar facturas escriba el RFC de la empresa: las que emite son ventas y las que "
                   "recibe, compras.";
    (void)context.messages().raise(msg::CompanyRfc, args);
    if (DatosEmpresa(context) != Response::Completed || !readCompany(context, company)) return std::nullopt;
  }
  if (company.rfc.empty()) return std::nullopt;
  return company.rfc;
}

}  // namespace

void setInvoicePathChooser(InvoicePathChooser* chooser) { installedChooser = chooser; }

bool runInvoiceJob(Context& context, const QString& text, std::shared_ptr<LongJob> job) {
  bool completed = false;
  WindowDecl decl{
      .procedure = "ProgresoFacturas",
      .title = QString::fromUtf8(kTitle),
      .parts = {TextDecl{"?STRING1", text}, ProgressDecl{"?PROGRESO"},
                ButtonDecl{.control = "?CANCELAR", .caption = "Cancelar", .icon = Icon::Cancel,
                           .skipsAcceptance = true}},
      .registers = false,
      .opened =
          [job, &completed](Window& w) {
            w.runner().start(job, {.bar = "?PROGRESO", .cancel = "?CANCELAR"}, [&w, &completed](JobRunner::End end) {
              completed = end == JobRunner::End::Done;
              w.finish(completed ? Response::Completed : Response::Cancelled);
            });
          },
      .minimumWidth = 180,
      .minimumHeight = 40,
  };
  Window(context, std::move(decl)).run();
  return completed;
}

Response importInvoices(Context& context, const std::vector<std::filesystem::path>& paths) {
  const std::optional<std::string> rfc = companyRfc(context);
  if (!rfc) return Response::Cancelled;
  InvoiceSession session(context, {.paths = paths, .rfc = *rfc, .day = today()});
  auto preview = std::make_shared<InvoicePreview>(session);
  if (!runInvoiceJob(context, QString::fromUtf8("Leyendo las facturas..."), preview)) return Response::Cancelled;
  return VistaPreviaFacturas(context, session);
}

Response ImportarFacturas(Context& context, Request) {
  if (!companyRfc(context)) return Response::Cancelled;
  const std::optional<std::vector<std::filesystem::path>> paths = chooser().choosePaths(callerWindow());
  if (!paths) return Response::Cancelled;
  return importInvoices(context, *paths);
}

}  // namespace fin::einvoices
