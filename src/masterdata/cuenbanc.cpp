// SPDX-License-Identifier: GPL-3.0-or-later
#include "masterdata/cuenbanc.h"

#include "data/schema/tables.h"
#include "masterdata/account_register.h"
#include "masterdata/bancos.h"
#include "masterdata/tipo_cban.h"
#include "reports/report_windows.h"
#include "ui/globals.h"

namespace fin::masterdata {

using namespace fin::ui;

namespace {

// A new account's opening balance is kept as one ordinary income of the
// account, dated as given, so that every figure of the account stays a sum
// of the register. A balance without a date would be left out of them all.
bool openingBalanceDated(Window& w) {
  if (w.local("SALDOINICIAL").number() == 0 || !w.local("FECHASALDO").date().isNull()) return true;
  w.messages().tell("Saldo inicial", "Escriba la fecha del saldo inicial.", MessageIcon::Exclamation);
  w.field("?FECHASALDO")->focus();
  return false;
}

Status addOpeningBalance(Window& w) {
  const int64_t amount = w.local("SALDOINICIAL").number();
  if (amount == 0) return Status::ok();
  FileAccess& operations = w.context().file(TableId::Operacio);
  FIN_RETURN_IF_ERROR(operations.prime());  // reserves the operation's number
  Record& op = operations.buffer();
  op.setDate(ope::FECHA, w.local("FECHASALDO").date());
  Status s = op.setText(ope::TIPO, "INGRESO");
  if (s) s = op.setText(ope::FORMA, "DEPOSITO");
  if (s) s = op.setText(ope::CONCEPTO, "Saldo inicial");
  if (s) s = op.setText(ope::INGRESOCUENTA, w.context().buffer(TableId::CuenBanc).text(cba::NUMERO));
  if (s) s = op.setDecimal(ope::INGRESO, amount);
  if (s) s = operations.insert();  // a failure is told by the file layer
  if (!s) (void)operations.cancelPrimed();
  return s;
}

}  // namespace

FormDecl cuenBancForm() {
  // A bank name is copied cut to the 30 characters of CBA:BANCO; the entries show 20 (their picture).
  const LookupDecl banks{.table = TableId::Bancos,
                         .key = ban::KEYNOMBRE,
                         .listField = ban::NOMBRE,
                         .format = "160L(2)|M~Nombre~@s40@",
                         .columns = {ValueSource::of(ban::NOMBRE)},
                         .form = UpdateBancos};
  const LookupDecl types{.table = TableId::TipoCban,
                         .key = tcb::KEYDESCRIPCION,
                         .listField = tcb::DESCRIPCION,
                         .format = "120L(2)|M~Descripción~@s30@",
                         .columns = {ValueSource::of(tcb::DESCRIPCION)},
                         .form = UpdateTipoCban};
  return {.procedure = "UpdateCuenBanc",
          .designedCaption = "Form CuenBanc",
          .table = TableId::CuenBanc,
          .tables = {TableId::CuenBanc, TableId::Operacio},
          .fields = {
              {.field = cba::NUMERO, .prompt = "&Número:", .control = "?CBA:NUMERO", .picture = "@s15",
               .tip = "Número de cuenta", .required = true},
              {.field = cba::BANCO, .prompt = "&Banco:", .control = "?CBA:BANCO", .picture = "@s20",
               .tip = "Nombre del banco", .kind = FieldKind::Lookup, .lookup = banks},
              {.field = cba::TIPO, .prompt = "&Tipo:", .control = "?CBA:TIPO", .picture = "@s20",
               .tip = "Tipo de cuenta", .kind = FieldKind::Lookup, .lookup = types},
              {.field = cba::NOTAS, .prompt = "Notas:", .control = "?CBA:NOTAS", .tip = "Notas o comentarios",
               .readOnlyInView = false, .kind = FieldKind::Notes},
          },
          .opened =
              [](Window& w) {
                w.local("FECHASALDO").setDate(globals().fecha);  // the working date, as a new operation's
                w.showValues();
              },
          .locals = {{"SALDOINICIAL", FieldType::Decimal, 9, 2}, {"FECHASALDO", FieldType::Date}},
          .insertGroup = "Saldo inicial",
          .insertFields = {{.field = local("SALDOINICIAL"), .prompt = "&Importe:", .control = "?SALDOINICIAL",
                            .picture = "@n-13.2", .tip = "Saldo de la cuenta en esa fecha", .takesSign = true,
                            .history = false},
                           {.field = local("FECHASALDO"), .prompt = "&Fecha:", .control = "?FECHASALDO",
                            .picture = "@d6", .tip = "Fecha del saldo inicial", .history = false,
                            .calendar = "?CALENDAR"}},
          .checkInsert = openingBalanceDated,
          .inserted = addOpeningBalance};
}

Response UpdateCuenBanc(Context& context, Request request) { return RecordForm(context, cuenBancForm()).run(request); }

ListDecl cuenBancList() {
  const ValueSource saldo = ValueSource::difference(cba::DEBE, cba::HABER);  // LOC:SALDO
  return {
      .procedure = "BrowseCuenBanc",
      .title = "Cuentas bancarias",
      .browse = {.tip = "Cuentas bancarias",
                 .table = TableId::CuenBanc,
                 .tabs = {{"Por Número", cba::KEYNUMERO}},
                 .format = "65L(2)|M*~Número~@s15@125L(2)|M*~Banco~@s30@80L(2)|M*~Tipo~@s30@56R(1)|M*~Debe~@n-14.2@"
                           "56R(1)|M*~Haber~@n-14.2@56R(1)|M*~Saldo~@n-14.2@",
                 .columns = {ValueSource::of(cba::NUMERO), ValueSource::of(cba::BANCO), ValueSource::of(cba::TIPO),
                             ValueSource::of(cba::DEBE), ValueSource::of(cba::HABER), saldo},
                 .searchColumns = "Número|@s15|cba:Numero|Banco|@s30|cba:Banco|Tipo|@s30|cba:Tipo|Debe|@n-14.2|"
                                  "cba:Debe|Haber|@n-14.2|cba:Haber|Saldo|@n-14.2|loc:saldo|",
                 .named = {{"loc:saldo", saldo}},
                 .form = UpdateCuenBanc,
                 .totals = {{"?LOC:SUMADEBE", "", "Suma el debe", ValueSource::of(cba::DEBE).term()},
                            {"?SUMAHABER", "", "Suma el haber", ValueSource::of(cba::HABER).term()},
                            {"?SUMASALDO", "", "Suma de saldos", saldo.term()}}},
      .buttons = {{"?BUTTON6", "Im&primir", "Imprime el reporte de cuentas bancarias",
                   [](Context& c) { (void)reports::ReporteCuentasBancarias(c); }},
                  {.control = "?MOVIMIENTOS",
                   .caption = "&Movimientos",
                   .tip = "Movimientos de la cuenta, con su saldo",
                   .onSelected = [](Context& c, const ViewRow& account) {
                     (void)BrowseMovimientosCuenta(c, account.record.text(cba::NUMERO));
                   },
                   .icon = Icon::View}},
      .enterMovesFocus = true,
  };
}

Response BrowseCuenBanc(Context& context, Request request) { return ListWindow(context, cuenBancList()).run(request); }

Response BrowseCuenBanc(Context& context, Request request, QString notice) {
  ListDecl decl = cuenBancList();
  decl.notice = std::move(notice);
  return ListWindow(context, std::move(decl)).run(request);
}

}  // namespace fin::masterdata
