// SPDX-License-Identifier: GPL-3.0-or-later
#include "receivables/documents.h"

#include "receivables/invoice_page.h"

namespace fin::receivables {

using namespace fin::ui;

ListDecl documentList(const DocumentKind& k) {
  const DocumentFields& f = k.f;
  const ValueSource saldo = ValueSource::difference(f.importe, f.abonos);  // LOC:SALDO
  return {
      .procedure = k.listProcedure,
      .title = k.title,
      .tables = {k.table, k.partyTable},
      .browse = {.tip = k.listTip,
                 .table = k.table,
                 // While a header order is in force the locator works on the reference, or on the date by date.
                 .tabs = {{.caption = k.tabs[0], .key = f.keyReferencia, .sortedLocator = f.referencia},
                          {.caption = k.tabs[1], .key = f.keyParty, .locator = false, .sortedLocator = f.referencia},
                          {.caption = k.tabs[2], .key = f.keyFecha, .sortedLocator = f.fecha}},
                 .format = k.format,
                 .columns = {ValueSource::of(f.referencia), ValueSource::of(f.party), ValueSource::of(f.fecha),
                             ValueSource::of(f.vencimiento), ValueSource::of(f.nofactura), ValueSource::of(f.concepto),
                             ValueSource::of(f.importe), ValueSource::of(f.abonos), saldo},
                 .searchColumns = k.searchColumns,
                 .named = {{"loc:saldo", saldo}},
                 .form = k.form,
                 .headerSort = true,
                 // Under the columns they sum: Importe, Abonos, Saldo.
                 .totals = {{"?LOC:SUMAIMPORTE", "", k.sumaImporteTip, ValueSource::of(f.importe).term()},
                            {"?LOC:SUMAABONOS", "", k.sumaAbonosTip, ValueSource::of(f.abonos).term()},
                            {"?LOC:SUMASALDOS", "", k.sumaSaldosTip, saldo.term()}},
                 .totalsLabel = TextDecl{"?STRING1", "Sumas:"}},
      .buttons = {{"?BUTTON6", "Im&primir", k.printTip, k.print},
                  // The electronic invoice an imported document came from.
                  {.control = "?VERFACTURA",
                   .caption = "Ver &factura",
                   .tip = "Muestra la factura electrónica (CFDI) del documento",
                   .onSelected = [table = k.table, reference = f.referencia](Context& c, const ViewRow& row) {
                     showInvoiceOf(c, table, row.record.text(reference));
                   },
                   .icon = Icon::View}},
      .hint = {"?STRING2", "Control-F: Buscar"},
  };
}

FormDecl documentForm(const DocumentKind& k) {
  const DocumentFields& f = k.f;
  auto control = [&](const char* name) { return "?" + k.prefix + ":" + name; };
  std::vector<FieldDecl> fields{
      {.field = f.referencia, .prompt = "&Referencia:", .control = control("REFERENCIA"), .picture = "@s20",
       .tip = "Referencia", .required = true},
      {.field = f.party, .prompt = k.partyPrompt, .control = k.partyControl,
       .picture = "@s30", .tip = k.partyTip, .kind = FieldKind::Lookup, .lookup = k.party},
      {.field = f.fecha, .prompt = "&Fecha:", .control = control("FECHA"), .picture = "@d6", .tip = k.fechaTip,
       .required = k.dateRequired, .calendar = "?CALENDAR", .calendarTip = k.calendarTip},
      {.field = f.vencimiento, .prompt = "Vencimiento:", .control = control("VENCIMIENTO"), .picture = "@d6",
       .tip = "Fecha de vencimiento", .calendar = "?CALENDAR:2", .calendarTip = k.calendarTip},
      {.field = f.nofactura, .prompt = "&No Factura:", .control = control("NOFACTURA"), .picture = "@s10",
       .tip = k.nofacturaTip},
      {.field = f.concepto, .prompt = "&Concepto:", .control = control("CONCEPTO"), .picture = "@s40",
       .tip = k.conceptoTip},
      // A credit note is a document too: the amount may be negative.
      {.field = f.importe, .prompt = "&Importe:", .control = control("IMPORTE"), .picture = "@n12.2",
       .tip = k.importeTip, .required = true, .takesSign = true},
  };
  if (k.notes)
    fields.push_back({.field = f.notas, .prompt = "No&tas:", .control = control("NOTAS"), .tip = "Notas o comentarios",
                      .readOnlyInView = false, .kind = FieldKind::Notes});
  return {.procedure = k.formProcedure,
          .designedCaption = k.formCaption,
          .table = k.table,
          .fields = std::move(fields)};
}

}  // namespace fin::receivables
