// SPDX-License-Identifier: GPL-3.0-or-later
#include "imports/imports_list.h"

#include "data/schema/tables.h"
#include "imports/import_log.h"
#include "imports/unfinished_imports.h"
#include "imports/import_undo.h"
#include "ui/counted.h"
#include "ui/data_changes.h"

namespace fin::imports {

using namespace fin::ui;

void undoWithQuestion(Context& context, const Record& import) {
  const std::string state = import.text(imp::ESTADO);
  if (state != state::kDone && state != state::kUndoing) {
    context.messages().tell("Deshacer Importación",
                            "Esta importación no se puede deshacer: está " + state + ".", MessageIcon::Exclamation);
    return;
  }
  MessageArgs question;
  question.file = import.text(imp::ARCHIVO);
  question.message = (counted(import.integer(imp::ESCRITAS), "operación escrita.", "operaciones escritas.")).toStdString();
  if (!context.messages().raise(msg::UndoImport, question)) return;
  UndoCounts counts;
  Status s = settleUnfinishedImports(context);
  if (s) s = undoImport(context, import.integer(imp::ID), counts);
  if (counts.removed > 0) DataChanges::tell(TableId::Operacio);
  if (!s) {
    if (!s.reported())
      context.messages().tell("Deshacer Importación", "No se pudo deshacer: " + s.errorText() + ".",
                              MessageIcon::Exclamation);
    return;
  }
  MessageArgs said;
  QString text = counted(counts.removed, "operación quitada del registro", "operaciones quitadas del registro");
  if (counts.kept > 0)
    text += "; " + counted(counts.kept, "cambiada después se queda", "cambiadas después se quedan");
  said.message = (text + ".").toStdString();
  (void)context.messages().raise(msg::ImportUndone, said);
}

ListDecl importsList() {
  return {
      .procedure = "BrowseImportaciones",
      .title = "Importaciones",
      .tables = {TableId::Importaciones, TableId::MovImportados, TableId::Operacio},
      .browse = {.tip = "Importaciones de extractos bancarios",
                 .table = TableId::Importaciones,
                 .tabs = {{"Por número", imp::KEYID}},
                 .showTabs = false,
                 .format = "30R(1)|M*~Núm.~@n6@46R(1)|M*~Fecha~@d6@150L(2)|M*~Archivo~@s80@24L(2)|M*~Tipo~@s3@"
                           "60L(2)|M*~Cuenta~@s15@36R(1)|M*~Filas~@n9@36R(1)|M*~Nuevas~@n9@"
                           "40R(1)|M*~Duplicadas~@n9@40R(1)|M*~Rechazadas~@n9@36R(1)|M*~Escritas~@n9@"
                           "40R(1)|M*~Deshechas~@n9@50L(2)|M*~Estado~@s12@",
                 .columns = {ValueSource::of(imp::ID), ValueSource::of(imp::FECHA), ValueSource::of(imp::ARCHIVO),
                             ValueSource::of(imp::FORMATO), ValueSource::of(imp::CUENTA), ValueSource::of(imp::FILAS),
                             ValueSource::of(imp::NUEVAS), ValueSource::of(imp::DUPLICADAS),
                             ValueSource::of(imp::RECHAZADAS), ValueSource::of(imp::ESCRITAS),
                             ValueSource::of(imp::DESHECHAS), ValueSource::of(imp::ESTADO)},
                 .searchColumns = "Fecha|@d6|IMP:Fecha|Archivo|@s80|IMP:Archivo|Cuenta|@s15|IMP:Cuenta|"
                                  "Estado|@s12|IMP:Estado|",
                 .buttons = {},
                 .visibleRows = 12,
                 // A preview still open only reserves its number: it is no import yet.
                 .scope = [](const Record& r) { return !r.isEmpty(imp::ESTADO.index); },
                 .scopeReads = {imp::ESTADO.index}},
      .buttons = {{.control = "?DESHACER",
                   .caption = "&Deshacer",
                   .tip = QString::fromUtf8("Quita del registro las operaciones de la importación"),
                   .onSelected = [](Context& c, const ViewRow& row) { undoWithQuestion(c, row.record); },
                   .icon = Icon::Delete}},
  };
}

Response BrowseImportaciones(Context& context, Request request) {
  (void)settleUnfinishedImports(context);
  return ListWindow(context, importsList()).run(request);
}

}  // namespace fin::imports
