// SPDX-License-Identifier: GPL-3.0-or-later
#include "receivables/cxp.h"

#include "data/schema/tables.h"
#include "masterdata/debtors_creditors.h"
#include "receivables/documents.h"
#include "reports/report_windows.h"

namespace fin::receivables {

using namespace fin::ui;

namespace {

const DocumentKind& payable() {
  static const DocumentKind k{
      .table = TableId::cxp,
      .partyTable = TableId::Acree,
      .f = {cxp::REFERENCIA, cxp::ACREEDOR, cxp::FECHA, cxp::VENCIMIENTO, cxp::NOFACTURA, cxp::CONCEPTO, cxp::IMPORTE,
            cxp::ABONOS, cxp::NOTAS, cxp::KEYREFERENCIA, cxp::KEYACREEDOR, cxp::KEYFECHA},
      .prefix = "CXP",
      .listProcedure = "Browsecxp",
      .title = "Cuentas por pagar",
      .listTip = "Cuentas por pagar",
      .format = "83L(2)|M*~Referencia~@s20@125L(2)|M*~Acreedor~@s30@47R(2)|M*~Fecha~@d6@49R(2)|M*~Vencimiento~@d6@"
                "44L(2)|M*~No Factura~@s10@99L(2)|M*~Concepto~@s40@52R(1)|M*~Importe~@n12.2@"
                "56R(1)|M*~Abonos~@n-14.2@56R(1)|M*~Saldo~@n-14.2@",
      .searchColumns = "Referencia|@s20|cxp:Referencia|Acreedor|@s30|cxp:Acreedor|Fecha|@d6|cxp:Fecha|Vencimiento|"
                       "@d6|cxp:Vencimiento|No Factura|@s10|cxp:NoFactura|Concepto|@s40|cxp:Concepto|Importe|@n12.2|"
                       "cxp:Importe|Abonos|@n-14.2|cxp:Abonos|Saldo|@n-14.2|loc:saldo|",
      .tabs = {"Por referencia", "Por acreedor", "Por fecha"},
      .printTip = "Imprime el reporte de cuentas por pagar",
      .print = [](Context& c) { (void)reports::ReporteCuentaporpagar(c); },
      .sumaImporteTip = "Suma de importes",
      .sumaAbonosTip = "Suma de abonos",
      .sumaSaldosTip = "Suma de saldos",
      .formProcedure = "Updatecxp",
      .formCaption = "Form cxp",
      .partyPrompt = "A&creedor:",
      .partyControl = "?CXP:ACREEDOR",
      .partyTip = "Nombre del acreedor",
      .party = {.table = TableId::Acree,
                .key = acr::KEYNOMBRE,
                .listField = acr::NOMBRE,
                .format = "160L(2)|M~Nombre~@s40@",
                .columns = {ValueSource::of(acr::NOMBRE)},
                .form = masterdata::UpdateAcree},
      .fechaTip = "Fecha del documento a pagar",
      .calendarTip = "",
      .nofacturaTip = "Número de factura o documento a pagar",
      .conceptoTip = "Concepto del documento a pagar",
      .importeTip = "Importe a pagar",
      .dateRequired = false,
      .notes = true,
      .form = Updatecxp,
  };
  return k;
}

}  // namespace

FormDecl cxpForm() { return documentForm(payable()); }
ListDecl cxpList() { return documentList(payable()); }

Response Updatecxp(Context& context, Request request) { return RecordForm(context, cxpForm()).run(request); }
Response Browsecxp(Context& context, Request request) { return ListWindow(context, cxpList()).run(request); }

}  // namespace fin::receivables
