// SPDX-License-Identifier: GPL-3.0-or-later
// The record form: a window of the frame (ui/window.h) that edits the record
// buffer of its table, is opened with a request (insert, change, delete,
// view) and returns completed or cancelled.
//
//   insert  caption "Altas"; the caller prepared the buffer (prime)
//   change  caption "Modificaciones"; the record is current in the buffer
//   view    caption "Consulta"; entries read-only, nothing is ever stored
//   delete  no window: "Confirmar Borrado", then the deletion
//
// A form declares only its fields (FormDecl); this class puts them on the
// tab "Datos" with a prompt each (a label whose buddy is the control), adds
// "Aceptar" and "Cancelar", field history with Ctrl+H, required fields and
// the questions on saving and cancelling. A form with behaviour of its own
// (the operation form) declares it as actions: when it has opened, when a
// field was accepted.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "data/access/context.h"
#include "ui/window.h"

namespace fin::ui {

struct FormDecl {
  std::string procedure;            // "UpdateBancos"
  QString designedCaption;          // "Form Bancos"
  TableId table;
  std::vector<TableId> tables{};    // opened for the form's life (the table itself when empty)
  std::vector<FieldDecl> fields{};  // on the tab "Datos", in tab order
  QString okTip = QStringLiteral("Acepta y guarda los datos");
  QString cancelTip = QStringLiteral("Cancela la operación");
  Action opened{};                  // once the controls show the record, before the user works

  // A new record may bring more with it (a new account its opening balance):
  // fields of the form's own values, shown in a group only for "Altas".
  std::vector<ValueDecl> locals{};
  QString insertGroup{};             // the group's title ("Saldo inicial")
  std::vector<FieldDecl> insertFields{};
  // Before a new record is stored: false stores nothing and keeps the form open.
  std::function<bool(Window&)> checkInsert{};
  // After it is stored: what it brings with it. A failure (told to the user)
  // takes the new record out again and keeps the form open, so that nothing
  // is left half-written.
  std::function<Status(Window&)> inserted{};
};

// The window a form declaration makes (for the declaration checks).
WindowDecl formWindowDecl(const FormDecl& decl);

class RecordForm : public Window {
  Q_OBJECT
 public:
  // The form is modal to `parent`, by default the window that calls it.
  RecordForm(Context& context, FormDecl decl, QWidget* parent = callerWindow());

  // Runs the form for `request`; see the header comment.
  Response run(Request request);

  // The caption for a request ("Altas", "Modificaciones", "Consulta").
  static QString captionFor(Request request);

  // "Aceptar": every field accepted once more, the required ones filled, the record stored.
  void save();
  // "Cancelar" and the close box: a changed record asks before it is left.
  void reject() override;

 protected:
  void build() override;
  void opened() override;
  void refused() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Record& record() { return context().buffer(form_.table); }
  void applyViewMode();
  bool acceptAllFields();
  bool recordChanged();
  void recallHistory(FieldControl& field);
  Response deleteWithoutWindow();

  FormDecl form_;
  std::optional<Record> original_;
};

// The history record of a form on this thread: the record last accepted with
// "Aceptar" in that form during this run (nullptr before any).
const Record* formHistory(const std::string& procedure);

}  // namespace fin::ui
