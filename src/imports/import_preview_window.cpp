// SPDX-License-Identifier: GPL-3.0-or-later
#include "imports/import_preview_window.h"

#include <array>
#include <memory>

#include "data/schema/tables.h"
#include "imports/import_log.h"
#include "imports/import_writer.h"
#include "ui/counted.h"
#include "ui/data_changes.h"
#include "ui/platform.h"
#include "ui/progress_window.h"

namespace fin::imports {

using namespace fin::ui;

namespace {

// Writes `fields` of `values` over one row of the preview.
void writeRow(Context& context, int64_t recno, std::initializer_list<FieldId> fields, const Record& values) {
  std::vector<uint16_t> indices;
  for (FieldId f : fields) indices.push_back(f.index);
  FileAccess& rows = context.file(TableId::MovImportados);
  if (!rows.beginBatch()) return;  // told to the user
  if (rows.writeFields(recno, indices, values)) (void)rows.commitBatch();
  else rows.rollbackBatch();
}

void toggle(Context& context, const ViewRow& row) {
  if (row.record.text(mim::ESTADO) == row::kRefused) return;  // a refused row cannot be imported
  Record values(TableId::MovImportados);
  values.clear();
  if (!setTicked(values, !isTicked(row.record))) return;
  writeRow(context, row.recno, {mim::IMPORTAR}, values);
}

// The categories of the row's kind, by name.
QStringList categoriesFor(Context& context, bool income) {
  const TableId table = income ? TableId::CateIngr : TableId::CateEgre;
  const FieldId name = income ? cin::DESCRIPCION : ceg::DESCRIPCION;
  const KeyId key = income ? cin::KEYDESCRIPCION : ceg::KEYDESCRIPCION;
  TablesInUse open(context, {table});
  QStringList names;
  Record scratch(table);
  const std::array<uint16_t, 1> fields{name.index};
  (void)context.file(table).reader().scan(key, Direction::Forward, nullptr, false, scratch,
                                          [&](const Record& r, int64_t) {
                                            names << QString::fromStdString(r.text(name));
                                            return true;
                                          },
                                          fields);
  return names;
}

void chooseCategory(Context& context, const ViewRow& row) {
  if (row.record.text(mim::ESTADO) == row::kRefused) return;
  const bool income = row.record.text(mim::TIPO) == "INGRESO";
  QStringList items{QString::fromUtf8("(sin categoría)")};
  items << categoriesFor(context, income);
  const int current = std::max(0, static_cast<int>(items.indexOf(QString::fromStdString(row.record.text(mim::CATEGORIA)))));
  const std::optional<int> picked = platform().itemChooser->chooseItem(
      callerWindow(), QString::fromUtf8(income ? "Categoría del ingreso" : "Categoría del egreso"),
      QString::fromUtf8("Categoría:"), items, current);
  if (!picked) return;
  Record values(TableId::MovImportados);
  values.clear();
  if (*picked > 0 && !values.setText(mim::CATEGORIA, items[*picked].toStdString())) return;
  writeRow(context, row.recno, {mim::CATEGORIA}, values);
}

constexpr int kConceptColumn = 2;

class ImportPreviewWindow : public ListWindow {
 public:
  ImportPreviewWindow(Context& context, ImportSession& session)
      : ListWindow(context,
                   withImport(importPreviewList(session.importId(), session.source(), session.counts()), session)) {}

 private:
  // "Importar": the write, then the window closes with what it did. The
  // concept of a row tells the bank's whole text when it holds only a part.
  ListDecl withImport(ListDecl decl, ImportSession& session) {
    decl.browse.cellTip = [&session](Context&, const Record& row, int column) {
      const std::string* whole = column == kConceptColumn ? session.bankText(row.integer(mim::FILA)) : nullptr;
      return whole ? QString::fromUtf8("Texto del banco: ") + QString::fromStdString(*whole) : QString();
    };
    decl.buttons.insert(decl.buttons.begin(),
                        ListButton{.control = "?IMPORTAR",
                                   .caption = "&Importar",
                                   .tip = QString::fromUtf8("Escribe en el registro los movimientos marcados"),
                                   .action = [this, &session](Context& c) { importTicked(c, session); },
                                   .icon = Icon::Ok});
    return decl;
  }

  void importTicked(Context& context, ImportSession& session) {
    auto writer = std::make_shared<ImportWriter>(session);
    const bool done = runWithProgress(context, QString::fromUtf8("Importar movimientos"),
                                      QString::fromUtf8("Escribiendo en el registro..."), writer);
    if (!done && !session.isLogged()) return;  // nothing happened: the preview stays for another try
    if (done) {
      DataChanges::tell(TableId::Operacio);
      MessageArgs args;
      const ImportCounts& c = session.counts();
      args.message = (counted(c.written, "operación importada a la cuenta ", "operaciones importadas a la cuenta ") +
                      QString::fromStdString(session.source().account) + ".")
                         .toStdString();
      (void)context.messages().raise(msg::Imported, args);
    }
    finish(done ? Response::Completed : Response::Cancelled);
  }
};

}  // namespace

QString countsText(const ImportCounts& counts) {
  return counted(counts.fresh, "nueva", "nuevas") + ", " + counted(counts.duplicates, "duplicada", "duplicadas") +
         ", " + counted(counts.refused, "rechazada", "rechazadas");
}

ListDecl importPreviewList(int64_t id, const ImportSource& source, const ImportCounts& counts) {
  const QString file = QString::fromStdString(source.file.filename().string());
  const QString account = QString::fromStdString(source.account);
  return {
      .procedure = "VistaPreviaImportacion",
      .title = "Importar " + file + " a la cuenta " + account,
      .tables = {TableId::MovImportados, TableId::CateIngr, TableId::CateEgre},
      .browse = {.tip = QString::fromUtf8("Movimientos del archivo"),
                 .table = TableId::MovImportados,
                 .tabs = {{"Por orden del archivo", mim::KEYIMPORTACION}},
                 .showTabs = false,
                 .format = "46R(1)|M*~Fecha~@d6@36L(2)|M*~Tipo~@s7@150L(2)|M*~Concepto~@s40@"
                           "56R(1)|M*~Importe~@n13.2@100L(2)|M*~Beneficiario~@s30@90L(2)|M*~Categoría~@s30@"
                           "50L(2)|M*~Estado~@s10@36L(2)|M*~Importar~@s2@160L(2)|M*~Motivo~@s80@",
                 .columns = {ValueSource::of(mim::FECHA), ValueSource::of(mim::TIPO), ValueSource::of(mim::CONCEPTO),
                             ValueSource::of(mim::IMPORTE), ValueSource::of(mim::BENEFICIARIO),
                             ValueSource::of(mim::CATEGORIA), ValueSource::of(mim::ESTADO),
                             ValueSource::of(mim::IMPORTAR), ValueSource::of(mim::MOTIVO)},
                 .searchColumns = "Fecha|@d6|MIM:Fecha|Tipo|@s7|MIM:Tipo|Concepto|@s40|MIM:Concepto|"
                                  "Importe|@n13.2|MIM:Importe|Beneficiario|@s30|MIM:Beneficiario|"
                                  "Categoría|@s30|MIM:Categoria|Estado|@s10|MIM:Estado|",
                 .buttons = {},
                 .visibleRows = 18,
                 .scope = [id](const Record& r) { return r.integer(mim::IMPORTACION) == id; },
                 .scopeReads = {mim::IMPORTACION.index},
                 .scopeSeeks = {{mim::KEYIMPORTACION, std::to_string(id)}}},
      .buttons = {{.control = "?MARCAR",
                   .caption = "&Marcar o desmarcar",
                   .tip = QString::fromUtf8("Marca el movimiento para importarlo, o lo desmarca"),
                   .onSelected = toggle,
                   .icon = Icon::Change},
                  {.control = "?CATEGORIA",
                   .caption = QString::fromUtf8("&Categoría..."),
                   .tip = QString::fromUtf8("Cambia la categoría del movimiento"),
                   .onSelected = chooseCategory,
                   .icon = Icon::Change}},
      .hint = {QStringLiteral("?STRING1"), QStringLiteral("Control-F: Buscar")},
      .notice = countsText(counts),
  };
}

Response VistaPreviaImportacion(Context& context, ImportSession& session) {
  return ImportPreviewWindow(context, session).run(Request::None);
}

}  // namespace fin::imports
