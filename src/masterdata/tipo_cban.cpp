// SPDX-License-Identifier: GPL-3.0-or-later
#include "masterdata/tipo_cban.h"

#include "data/schema/tables.h"

namespace fin::masterdata {

using namespace fin::ui;

FormDecl tipoCbanForm() {
  return {.procedure = "UpdateTipoCban",
          .designedCaption = "Form TipoCban",
          .table = TableId::TipoCban,
          .fields = {
              {.field = tcb::DESCRIPCION, .prompt = "&Descripción:", .control = "?TCB:DESCRIPCION", .picture = "@s30",
               .tip = "Descripción del tipo de cuenta", .required = true},
          }};
}

Response UpdateTipoCban(Context& context, Request request) { return RecordForm(context, tipoCbanForm()).run(request); }

ListDecl tipoCbanList() {
  return {.procedure = "BrowseTipoCban",
          .title = "Tipos de cuentas bancarias",
          .browse = {.tip = "Tipos de cuentas",
                     .table = TableId::TipoCban,
                     .tabs = {{"Por Descripción", tcb::KEYDESCRIPCION}},
                     .format = "80L(2)|M*~Descripción~@s30@",
                     .columns = {ValueSource::of(tcb::DESCRIPCION)},
                     .searchColumns = "Descripción|@s30|tcb:Descripcion|",
                     .form = UpdateTipoCban}};
}

Response BrowseTipoCban(Context& context, Request request) { return ListWindow(context, tipoCbanList()).run(request); }

bool StartBrowseTipoCban(const std::filesystem::path& dataDir, Messages& messages) {
  return ListWindow::startOnItsOwn(std::make_unique<Context>(dataDir, messages), tipoCbanList());
}

}  // namespace fin::masterdata
