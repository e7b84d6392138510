// SPDX-License-Identifier: GPL-3.0-or-later
#include "masterdata/bancos.h"

#include "data/schema/tables.h"

namespace fin::masterdata {

using namespace fin::ui;

FormDecl bancosForm() {
  return {.procedure = "UpdateBancos",
          .designedCaption = "Form Bancos",
          .table = TableId::Bancos,
          .fields = {
              {.field = ban::NOMBRE, .prompt = "&Nombre:", .control = "?BAN:NOMBRE", .picture = "@s40",
               .tip = "Nombre del banco", .required = true},
              {.field = ban::NOTAS, .prompt = "&Notas:", .control = "?BAN:NOTAS", .tip = "Notas o comentarios",
               .readOnlyInView = false, .kind = FieldKind::Notes},
          }};
}

Response UpdateBancos(Context& context, Request request) { return RecordForm(context, bancosForm()).run(request); }

ListDecl bancosList() {
  return {.procedure = "BrowseBancos",
          .title = "Bancos registrados",
          .browse = {.tip = "Bancos registrados",
                     .table = TableId::Bancos,
                     .tabs = {{"Por nombre", ban::KEYNOMBRE}},
                     .format = "80L(2)|M*~Nombre~@s40@",
                     .columns = {ValueSource::of(ban::NOMBRE)},
                     .searchColumns = "Nombre|@s40|ban:Nombre|",
                     .form = UpdateBancos}};
}

Response BrowseBancos(Context& context, Request request) { return ListWindow(context, bancosList()).run(request); }

bool StartBrowseBancos(const std::filesystem::path& dataDir, Messages& messages) {
  return ListWindow::startOnItsOwn(std::make_unique<Context>(dataDir, messages), bancosList());
}

}  // namespace fin::masterdata
