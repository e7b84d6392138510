// SPDX-License-Identifier: GPL-3.0-or-later
#include "imports/import_session.h"

#include "data/schema/tables.h"
#include "imports/import_log.h"

namespace fin::imports {

ImportSession::ImportSession(Context& context, ImportSource source)
    : context_(context),
      source_(std::move(source)),
      open_(context, {TableId::Operacio, TableId::Importaciones, TableId::MovImportados, TableId::TextosBanco}) {}

ImportSession::~ImportSession() { giveUp(); }

void ImportSession::giveUp() {
  if (logged_ || importId_ == 0) return;
  FileAccess& rows = context_.file(TableId::MovImportados);
  if (rows.beginBatch()) {
    if (removeRowsOfImport(context_, importId_)) (void)rows.commitBatch();
    else rows.rollbackBatch();
  }
  (void)context_.file(TableId::Importaciones).cancelPrimed();
  importId_ = 0;
}

}  // namespace fin::imports
