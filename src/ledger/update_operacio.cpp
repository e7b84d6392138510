// SPDX-License-Identifier: GPL-3.0-or-later
#include "ledger/update_operacio.h"

#include "ui/globals.h"
#include "data/schema/tables.h"
#include "imports/bank_text.h"
#include "masterdata/categorias.h"
#include "masterdata/cuenbanc.h"
#include "scheduled/transfer_window.h"

namespace fin::ledger {

using namespace fin::ui;

namespace {

const QString kIncome = QStringLiteral("Ingreso:");
const QString kExpense = QStringLiteral("Egreso:");

LookupDecl categories(TableId table, KeyId key, FieldId field, Procedure form) {
  return {.table = table,
          .key = key,
          .listField = field,
          .format = "120L(2)|M~Descripción~@s30@",
          .columns = {ValueSource::of(field)},
          .form = std::move(form)};
}

LookupDecl accounts() {
  return {.table = TableId::CuenBanc,
          .key = cba::KEYNUMERO,
          .listField = cba::NUMERO,
          .format = "60L(2)|M~Número~@s15@",
          .columns = {ValueSource::of(cba::NUMERO)},
          .form = masterdata::UpdateCuenBanc};
}

// Documents are chosen, never added from here.
LookupDecl documents(TableId table, KeyId key, FieldId reference, FieldId amount, int width) {
  return {.table = table,
          .key = key,
          .listField = reference,
          .format = std::to_string(width) + "L(2)|M~Referencia~@s20@48R(1)|M~Importe~@n12.2@",
          .columns = {ValueSource::of(reference), ValueSource::of(amount)}};
}

const char* const kBankText = "TEXTOBANCO";

// A new operation starts on the working date; one that was imported shows
// the bank's whole text, which its concept may hold only the start of.
void opened(Window& form) {
  if (form.request() == Request::Insert) {
    form.context().buffer(TableId::Operacio).setDate(ope::FECHA, ui::globals().fecha);
  } else {
    std::string text;
    if (imports::bankTextOfOperation(form.context(), form.context().buffer(TableId::Operacio).integer(ope::ID), text))
      (void)form.locals().setText(static_cast<uint16_t>(form.locals().def().findField(kBankText)), text);
  }
  form.showValues();
}

// A new operation may take the number of one that was taken out: a bank
// text left under that number is not its own.
Status forgetOldBankText(Window& form) {
  const int64_t id = form.context().buffer(TableId::Operacio).integer(ope::ID);
  return imports::forgetBankTexts(form.context(), std::span<const int64_t>(&id, 1));
}

QStringList optionsOf(std::span<const std::string_view> values) {
  QStringList out;
  for (std::string_view v : values) out << QString::fromUtf8(v.data(), static_cast<qsizetype>(v.size()));
  return out;
}

QString controlOf(FieldId f) { return "?OPE:" + QString::fromUtf8(fieldDef(f).name.data(), fieldDef(f).name.size()); }

// Choosing a side disables and clears the other one; the window opens with both enabled.
void switchSide(Window& form) {
  static const FieldId income[] = {ope::CATING, ope::INGRESOCUENTA, ope::ABONOCXC, ope::INGRESO,
                                   ope::COMPROBANTEINGRESOS};
  static const FieldId expense[] = {ope::CATEGR, ope::ABONOCXP, ope::EGRESO, ope::CUENTABANCARIAEGRESOS,
                                    ope::COMPROBANTEGASTOS};
  Record& record = form.context().buffer(TableId::Operacio);
  const std::string tipo = record.text(ope::TIPO);
  const bool isIncome = tipo == "INGRESO";
  if (!isIncome && tipo != "EGRESO") return;
  for (FieldId f : income) form.enableControl(controlOf(f), isIncome);
  for (FieldId f : expense) form.enableControl(controlOf(f), !isIncome);
  for (FieldId f : isIncome ? expense : income) {
    if (fieldDef(f).isText())
      (void)record.setText(f, "");  // blank always fits
    else
      (void)record.setDecimal(f, 0);
  }
  form.showValues();
}

}  // namespace

FormDecl operacioForm() {
  FormDecl decl;
  decl.procedure = "UpdateOperacio";
  decl.designedCaption = "Form Operacio";
  decl.table = TableId::Operacio;
  decl.tables = {TableId::Operacio, TableId::CateIngr, TableId::CateEgre, TableId::CuenBanc, TableId::cxc,
                 TableId::cxp};
  decl.opened = opened;
  decl.inserted = forgetOldBankText;
  decl.locals = {{kBankText, FieldType::Text, static_cast<uint16_t>(imports::kBankTextWidth)}};
  decl.fields = {
      {.field = ope::TIPO, .prompt = "&Tipo", .control = "?OPE:TIPO", .tip = "Tipo de operación",
       .readOnlyInView = false, .kind = FieldKind::Options, .options = optionsOf(ope::kTipos), .accepted = switchSide},
      {.field = ope::FECHA, .prompt = "Fecha:", .control = "?OPE:FECHA", .picture = "@d6",
       .tip = "Fecha de la operación", .required = true, .calendar = "?CALENDAR"},
      {.field = ope::CONCEPTO, .prompt = "&Concepto:", .control = "?OPE:CONCEPTO", .picture = "@s40",
       .tip = "Concepto de la operación"},
      {.field = ope::FORMA, .prompt = "&Forma", .control = "?OPE:FORMA", .tip = "Forma de pago",
       .kind = FieldKind::Options, .options = optionsOf(ope::kFormas)},

      {.field = ope::INGRESO, .prompt = "I&mporte:", .control = "?OPE:INGRESO", .picture = "@n12.2",
       .tip = "Importe del ingreso", .group = kIncome},
      {.field = ope::CATING, .prompt = "Ca&tegoría:", .control = "?OPE:CATING", .picture = "@s30",
       .tip = "Categoría de ingreso", .kind = FieldKind::Lookup,
       .lookup = categories(TableId::CateIngr, cin::KEYDESCRIPCION, cin::DESCRIPCION, masterdata::UpdateCateIngr),
       .group = kIncome},
      {.field = ope::INGRESOCUENTA, .prompt = "Cuen&ta bancaria:", .control = "?OPE:INGRESOCUENTA",
       .picture = "@s15", .tip = "Cuenta bancaria a la que ingresa el importe", .kind = FieldKind::Lookup,
       .lookup = accounts(), .group = kIncome},
      {.field = ope::ABONOCXC, .prompt = "Abono a cuenta por cobrar:", .control = "?OPE:ABONOCXC",
       .picture = "@s20", .tip = "Documento por cobrar al que se abona", .kind = FieldKind::Lookup,
       .lookup = documents(TableId::cxc, cxc::KEYREFERENCIA, cxc::REFERENCIA, cxc::IMPORTE, 83), .group = kIncome},
      {.field = ope::COMPROBANTEINGRESOS, .prompt = "Comprobante:", .control = "?OPE:COMPROBANTEINGRESOS",
       .picture = "@s10", .tip = "Número de comprobante", .group = kIncome},

      {.field = ope::EGRESO, .prompt = "Im&porte:", .control = "?OPE:EGRESO", .picture = "@n12.2",
       .tip = "Importe del egreso", .group = kExpense},
      {.field = ope::CATEGR, .prompt = "Cate&goría:", .control = "?OPE:CATEGR", .picture = "@s30",
       .tip = "Categoría de egreso", .kind = FieldKind::Lookup,
       .lookup = categories(TableId::CateEgre, ceg::KEYDESCRIPCION, ceg::DESCRIPCION, masterdata::UpdateCateEgre),
       .group = kExpense},
      // The account of an expense keeps the first 10 characters of CBA:NUMERO.
      {.field = ope::CUENTABANCARIAEGRESOS, .prompt = "C&uenta bancaria:", .control = "?OPE:CUENTABANCARIAEGRESOS",
       .picture = "@s15", .tip = "Cuenta de cheques", .kind = FieldKind::Lookup, .lookup = accounts(),
       .group = kExpense},
      {.field = ope::ABONOCXP, .prompt = "Abo&no a cuentas por pagar:", .control = "?OPE:ABONOCXP",
       .picture = "@s20", .tip = "Documento a pagar al que se abona", .kind = FieldKind::Lookup,
       .lookup = documents(TableId::cxp, cxp::KEYREFERENCIA, cxp::REFERENCIA, cxp::IMPORTE, 85), .group = kExpense},
      {.field = ope::COMPROBANTEGASTOS, .prompt = "Comprobante:", .control = "?OPE:COMPROBANTEGASTOS",
       .picture = "@s10", .tip = "Número de comprobante", .group = kExpense},
      {.field = local(kBankText), .prompt = "Texto del banco:", .control = "?TEXTOBANCO",
       .tip = "El texto completo que dio el banco al importar la operación", .kind = FieldKind::Notes,
       .readOnly = true},
  };
  return decl;
}

// A half of a transfer is changed and deleted with its other half, through the transfer form.
Response UpdateOperacio(Context& context, Request request) {
  if (std::optional<Response> asTransfer = scheduled::UpdateOperacioHalf(context, request)) return *asTransfer;
  return RecordForm(context, operacioForm()).run(request);
}

}  // namespace fin::ledger
