// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/invoice_import_command.h"

#include <cstdio>

#include "data/access/context.h"
#include "data/codecs/decimal.h"
#include "data/schema/tables.h"
#include "einvoices/company.h"
#include "einvoices/invoice_log.h"
#include "einvoices/invoice_preview.h"
#include "einvoices/invoice_preview_window.h"
#include "einvoices/invoice_session.h"
#include "einvoices/invoice_writer.h"
#include "ui/platform.h"

namespace fin::app {
namespace {

int fail(const std::string& why) {
  std::fprintf(stderr, "No se importó nada: %s\n", why.c_str());
  return 1;
}

// The business's RFC: the books' own, else the one given (kept as theirs).
std::optional<std::string> booksRfc(Context& context, const std::string& given) {
  einvoices::Company company;
  if (!einvoices::readCompany(context, company)) return std::nullopt;  // told
  const std::string typed = einvoices::typedRfc(given);
  if (!company.rfc.empty()) {
    if (!typed.empty() && typed != company.rfc) {
      fail("los libros son de la empresa RFC " + company.rfc + ", no de " + typed);
      return std::nullopt;
    }
    return company.rfc;
  }
  if (typed.empty()) {
    fail("los libros no tienen el RFC de la empresa; indíquelo con --rfc RFC");
    return std::nullopt;
  }
  Status s = einvoices::storeCompany(context, {.rfc = typed, .name = {}});
  if (!s) {
    if (!s.reported()) fail(s.errorText());
    return std::nullopt;
  }
  return typed;
}

std::string pesos(int64_t cents) { return decimal::toPlainText(cents, 2); }

// What one file went to, a line.
void printRow(const Record& r) {
  const std::string file = r.text(fac::ARCHIVO);
  const std::string state = r.text(fac::ESTADO);
  if (state == einvoices::row::kRefused) {
    std::fprintf(stderr, "  %s: rechazado: %s\n", file.c_str(), r.text(fac::MOTIVO).c_str());
    return;
  }
  if (state == einvoices::row::kDuplicate) {
    std::printf("  %s: duplicado: %s\n", file.c_str(), r.text(fac::MOTIVO).c_str());
    return;
  }
  const einvoices::Books* books = einvoices::booksOf(r.text(fac::TABLA));
  const std::string side = books ? std::string(books->title) : std::string();
  std::string line = "  " + file + ": ";
  const std::string kind = r.text(fac::TIPO);
  if (kind == "I")
    line += "factura " + r.text(fac::REFERENCIA) + " a " + side + " de " + r.text(fac::PARTE) + ", " +
            pesos(r.decimal(fac::IMPORTE));
  else
    line += std::string(kind == "P" ? "recibo de pagos" : "nota de crédito") + " de " + r.text(fac::PARTE) + ", " +
            pesos(r.decimal(fac::IMPORTE)) + " a " + side;
  if (const std::string remark = r.text(fac::AVISO); !remark.empty()) line += " (" + remark + ")";
  if (state != einvoices::row::kWritten) line += " [" + state + "]";
  std::printf("%s\n", line.c_str());
}

}  // namespace

int importInvoicesOnTerminal(const std::filesystem::path& dataDir, Messages& messages,
                             const std::filesystem::path& path, const std::string& rfc) {
  Context context(dataDir, messages);
  const std::optional<std::string> company = booksRfc(context, rfc);
  if (!company) return 1;
  einvoices::InvoiceSession session(context, {.paths = {path}, .rfc = *company, .day = ui::today()});
  einvoices::InvoicePreview preview(session);
  if (runToEnd(preview).state != Step::State::Done) return 1;  // why has been said
  const einvoices::InvoiceCounts& c = session.counts();
  if (c.files == 0) return fail(path.string() + " no tiene archivos XML");
  if (c.fresh == 0 && c.duplicates == 0) {
    einvoices::Rows rows;
    if (einvoices::rowsOfImport(context, session.importId(), rows))
      for (const auto& [r, recno] : rows) printRow(r);
    return fail("ningún archivo es una factura de la empresa RFC " + *company + " que se pueda importar");
  }
  einvoices::InvoiceWriter writer(session);
  if (runToEnd(writer).state != Step::State::Done) return fail("los libros quedaron como estaban");
  std::printf("Se importaron de %s: %s\n", path.filename().c_str(), einvoices::writtenText(c).c_str());
  einvoices::Rows rows;
  if (einvoices::rowsOfImport(context, session.importId(), rows))
    for (const auto& [r, recno] : rows) printRow(r);
  return 0;
}

}  // namespace fin::app
