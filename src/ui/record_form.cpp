// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/record_form.h"

#include <QKeyEvent>
#include <QToolButton>
#include <map>

namespace fin::ui {
namespace {

// History records per form, per thread, for the whole run.
std::map<std::string, Record>& histories() {
  thread_local std::map<std::string, Record> perThread;
  return perThread;
}

// The fields of the tab "Datos": fields with the same group stand in one group box.
std::vector<Part> pageParts(const std::vector<FieldDecl>& fields) {
  std::vector<Part> parts;
  GroupDecl* group = nullptr;
  int groups = 0;
  for (const FieldDecl& f : fields) {
    if (f.group.isEmpty()) {
      group = nullptr;
      parts.emplace_back(f);
      continue;
    }
    if (!group || group->title != f.group) {
      parts.emplace_back(GroupDecl{.control = "?GROUP" + QString::number(++groups), .title = f.group, .parts = {}});
      group = &std::get<GroupDecl>(parts.back());
    }
    group->parts.emplace_back(f);
  }
  // Without a notes box to take what the window grows, the room goes below the fields.
  const bool notes = std::any_of(fields.begin(), fields.end(), [](const FieldDecl& f) { return f.kind == FieldKind::Notes; });
  if (!notes) parts.emplace_back(StretchDecl{});
  return parts;
}

// The group that holds the fields shown only for a new record.
const QString kInsertGroup = QStringLiteral("?GROUP:ALTAS");

std::vector<Part> dataPage(const FormDecl& decl) {
  std::vector<Part> parts = pageParts(decl.fields);
  if (!decl.insertFields.empty())
    parts.emplace_back(GroupDecl{.control = kInsertGroup,
                                 .title = decl.insertGroup,
                                 .parts = std::vector<Part>(decl.insertFields.begin(), decl.insertFields.end())});
  return parts;
}

}  // namespace

const Record* formHistory(const std::string& procedure) {
  auto it = histories().find(procedure);
  return it == histories().end() ? nullptr : &it->second;
}

QString RecordForm::captionFor(Request request) {
  switch (request) {
    case Request::Insert: return QStringLiteral("Altas");
    case Request::Change: return QStringLiteral("Modificaciones");
    case Request::View: return QStringLiteral("Consulta");
    default: return {};
  }
}

WindowDecl formWindowDecl(const FormDecl& decl) {
  return WindowDecl{
      .procedure = decl.procedure,
      .title = decl.designedCaption,
      .tables = decl.tables.empty() ? std::vector<TableId>{decl.table} : decl.tables,
      .locals = decl.locals,
      .parts = {SheetDecl{.pages = {PageDecl{.control = "?TAB:1", .caption = "Datos", .parts = dataPage(decl)}}},
                RowDecl{{StretchDecl{},
                         ButtonDecl{.control = "?OK",
                                    .caption = "Aceptar",
                                    .icon = Icon::Ok,
                                    .tip = decl.okTip,
                                    .action = [](Window& w) { static_cast<RecordForm&>(w).save(); },
                                    .isDefault = true},
                         ButtonDecl{.control = "?CANCEL",
                                    .caption = "Cancelar",
                                    .icon = Icon::Cancel,
                                    .tip = decl.cancelTip,
                                    .action = [](Window& w) { w.reject(); },
                                    .skipsAcceptance = true}}}},
      .enter = EnterRule::Form,
  };
}

RecordForm::RecordForm(Context& context, FormDecl decl, QWidget* parent)
    : Window(context, formWindowDecl(decl), parent), form_(std::move(decl)) {}

void RecordForm::build() {
  Window::build();
  for (const auto& f : fields()) f->widget()->installEventFilter(this);  // Ctrl+H
}

void RecordForm::opened() {
  setWindowTitle(captionFor(request()));
  if (request() == Request::View) applyViewMode();
  if (!form_.insertFields.empty() && request() != Request::Insert) {
    auto* group = control(kInsertGroup);
    group->setEnabled(false);  // never read: only a new record brings these values
    group->hide();
  }
  if (form_.opened) form_.opened(*this);
  original_ = record();
}

void RecordForm::refused() {
  // Open elsewhere: the number a caller reserved for a new record is given back.
  if (request() == Request::Insert) (void)context().file(form_.table).cancelPrimed();  // a failure was reported
}

// Every field is accepted once more in screen order, so its own checks run.
bool RecordForm::acceptAllFields() {
  for (const auto& f : fields()) {
    if (!f->widget()->isEnabled()) continue;
    if (f->pendingInput() && !f->acceptPending()) {
      f->focus();
      return false;
    }
    if (!f->store(true)) {
      f->widget()->setFocus();
      return false;
    }
  }
  return true;
}

bool RecordForm::recordChanged() {
  Record current = record();
  for (const auto& f : fields()) {
    if (!f->value().isTableField()) continue;
    if (!f->read(current, f->value().index(), false)) return true;  // a text not yet accepted is a change too
  }
  return !(current == *original_);
}

void RecordForm::save() {
  if (request() == Request::View) {
    finish(Response::Cancelled);
    return;
  }
  if (!acceptAllFields()) return;
  for (const auto& f : fields()) {
    if (f->decl().required && f->isEmpty()) {
      f->focus();  // no message; nothing stored
      return;
    }
  }
  histories().insert_or_assign(form_.procedure, record());
  Relation& relation = context().relation(form_.table);
  if (request() == Request::Insert) {
    if (form_.checkInsert && !form_.checkInsert(*this)) return;
    if (!relation.insert()) {  // the file layer has shown why
      focusFirst();
      return;
    }
    if (form_.inserted && !form_.inserted(*this)) {
      (void)relation.remove();  // a failure to take it out again was told too
      focusFirst();
      return;
    }
  } else if (!(record() == *original_)) {
    for (;;) {
      Status s = relation.update();
      if (s) break;
      if (s.code() == Code::Changed) {  // the other user's version is now shown
        original_ = record();
        showValues();
        focusFirst();
        return;
      }
      if (s.code() != Code::Locked) {
        focusFirst();
        return;
      }
      const Button answer = messages().ask(msg::RetryUpdate, {}, kYes | kNo | kCancel, kCancel);
      if (answer == kYes) continue;
      if (answer == kNo) {
        finish(Response::Cancelled);
        return;
      }
      focusFirst();
      return;
    }
  }
  finish(Response::Completed);
}

void RecordForm::reject() {
  if (request() != Request::View && recordChanged() && !messages().raise(msg::CancelChanges)) {
    focusFirst();
    return;
  }
  if (request() == Request::Insert) (void)context().file(form_.table).cancelPrimed();  // a failure was reported
  finish(Response::Cancelled);
}

void RecordForm::recallHistory(FieldControl& field) {
  if (!field.decl().history || !field.widget()->isEnabled() || field.readOnly() || !field.value().isTableField())
    return;
  const Record* history = formHistory(form_.procedure);
  const Record empty(record().def());
  const Record& from = history ? *history : empty;
  const uint16_t f = field.value().index();
  if (record().def().field(f).isText())
    (void)record().setRawText(f, from.rawText(f));  // same table, same width: it fits
  else
    (void)record().setNumber(f, from.number(f));  // it came from the same field
  field.show();
  fieldAccepted(field);
}

bool RecordForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_H && key->modifiers() == Qt::ControlModifier) {
      for (const auto& f : fields())
        if (f->widget() == watched || f->widget()->isAncestorOf(qobject_cast<QWidget*>(watched))) {
          recallHistory(*f);
          return true;
        }
    }
  }
  return Window::eventFilter(watched, event);
}

void RecordForm::applyViewMode() {
  for (const auto& f : fields()) {
    if (f->decl().readOnlyInView) f->lockForViewing();
    if (f->calendar()) f->calendar()->setEnabled(false);
  }
}

Response RecordForm::deleteWithoutWindow() {
  if (!messages().raise(msg::ConfirmDelete)) return Response::Cancelled;
  return context().relation(form_.table).remove() ? Response::Completed : Response::Cancelled;
}

Response RecordForm::run(Request request) {
  if (request != Request::Delete) return Window::run(request);
  if (!admit(request)) return Response::Cancelled;
  const Response response = deleteWithoutWindow();
  release();
  return response;
}

}  // namespace fin::ui
