// SPDX-License-Identifier: GPL-3.0-or-later
#include "receivables/cxc.h"

#include "data/schema/tables.h"
#include "masterdata/debtors_creditors.h"
#include "receivables/documents.h"
#include "reports/report_windows.h"

namespace fin::receivables {

using namespace fin::ui;

namespace {

const DocumentKind& receivable() {
  static const DocumentKind k{
      .table = TableId::cxc,
      .partyTable = TableId::Deudores,
      .f = {cxc::REFERENCIA, cxc::DEUDOR, cxc::FECHA, cxc::VENCIMIENTO, cxc::NOFACTURA, cxc::CONCEPTO, cxc::IMPORTE,
            cxc::ABONOS, cxc::NOTAS, cxc::KEYREFERENCIA, cxc::KEYDEUDOR, cxc::KEYFECHA},
      .prefix = "CXC",
      .listProcedure = "Browsecxc",
      .title = "Cuentas por cobrar",
      .listTip = "Cuentas por cobrar registradas",
      .format = "84L(2)|M*~Referencia~@s20@126L(2)|M*~Deudor~@s30@47R(1)|M*~Fecha~@d6@47R(1)|M*~Vencimiento~@d6@"
                "44L(2)|M*~No Factura~@s10@80L(2)|M*~Concepto~@s40@52R(1)|M*~Importe~@n12.2@"
                "56R(1)|M*~Abonos~@n-14.2@56R(1)|M*~Saldo~@n-14.2@",
      .searchColumns = "Referencia|@s20|cxc:Referencia|Deudor|@s30|cxc:Deudor|Fecha|@d6|cxc:Fecha|Vencimiento|@d6|"
                       "cxc:Vencimiento|No Factura|@s10|cxc:NoFactura|Concepto|@s40|cxc:Concepto|Importe|@n12.2|"
                       "cxc:Importe|Abonos|@n-14.2|cxc:Abonos|Saldo|@n-14.2|loc:saldo|",
      .tabs = {"Por Referencia", "Por Deudor", "Por Fecha"},
      .printTip = "Imprime el reporte de cuentas por cobrar",
      .print = [](Context& c) { (void)reports::ReporteCXC(c); },
      .sumaImporteTip = "Total de importes",
      .sumaAbonosTip = "Suma de abonos",
      .sumaSaldosTip = "Suma de saldos",
      .formProcedure = "Updatecxc",
      .formCaption = "Form cxc",
      .partyPrompt = "&Deudor:",
      .partyControl = "?CXC:DEUDOR",
      .partyTip = "Nombre del deudor",
      .party = {.table = TableId::Deudores,
                .key = deu::KEYNOMBRE,
                .listField = deu::NOMBRE,
                .format = "160L(2)|M~Nombre~@s40@",
                .columns = {ValueSource::of(deu::NOMBRE)},
                .form = masterdata::UpdateDeudores},
      .fechaTip = "Fecha del docuemnto a cobrar",
      .calendarTip = "Buscar fecha",
      .nofacturaTip = "Número de factura o documento a cobrar",
      .conceptoTip = "Concepto del documento a cobrar",
      .importeTip = "Importe a cobrar",
      .dateRequired = true,
      .notes = false,
      .form = Updatecxc,
  };
  return k;
}

}  // namespace

FormDecl cxcForm() { return documentForm(receivable()); }
ListDecl cxcList() { return documentList(receivable()); }

Response Updatecxc(Context& context, Request request) { return RecordForm(context, cxcForm()).run(request); }
Response Browsecxc(Context& context, Request request) { return ListWindow(context, cxcList()).run(request); }

}  // namespace fin::receivables
