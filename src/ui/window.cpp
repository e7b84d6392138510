// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/window.h"

#include <cstdlib>

#include <QCursor>
#include <QEventLoop>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/browse_part.h"
#include "ui/decl_check.h"
#include "ui/enter_key.h"
#include "ui/focus_marker.h"
#include "ui/job_runner.h"
#include "ui/list_format.h"
#include "ui/picture_edit.h"
#include "ui/platform.h"
#include "ui/status_line.h"
#include "ui/teardown.h"

namespace fin::ui {
namespace {

constexpr const char* kBuddyName = "finBuddy";

// The definition of a window's local values; the declaration was checked.
std::unique_ptr<TableDef> localsDef(const WindowDecl& decl) {
  checkWindow(decl).failIfAny();
  return std::make_unique<TableDef>(*valueSetDef("LOC", decl.locals));
}

}  // namespace

Window::Window(Context& context, WindowDecl decl, QWidget* parent)
    : QDialog(parent),
      context_(context),
      decl_(std::move(decl)),
      localsDef_(localsDef(decl_)),
      locals_(*localsDef_) {
  setObjectName(QString::fromStdString(decl_.procedure));
  setWindowTitle(decl_.title);
  setWindowModality(decl_.modal ? Qt::WindowModal : Qt::NonModal);
  setSizeGripEnabled(true);
}

Window::~Window() {
  runner_.reset();  // a job still running goes while the controls and tables it uses are there
  detachChildren(this);
  fields_.clear();
  // The controls go before the tables and the context they read from.
  for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete child;
  release();
}

std::unique_ptr<ValueBinding> Window::bind(const ValueRef& value) {
  if (const FieldId* f = value.tableField()) return std::make_unique<RecordBinding>(context_.buffer(f->table), f->index, true);
  if (const LocalName* l = value.localName()) {
    const int i = locals_.def().findField(l->name);
    Q_ASSERT_X(i >= 0, "Window::bind", l->name.c_str());  // the declaration check saw it
    return std::make_unique<RecordBinding>(locals_, static_cast<uint16_t>(i), false);
  }
  return value.shared()->bind();
}

FieldControl* Window::field(const QString& control) const {
  for (const auto& f : fields_)
    if (f->decl().control == control) return f.get();
  return nullptr;
}

BrowsePart* Window::browse(const QString& control) const {
  for (BrowsePart* b : browses_)
    if (b->decl().control == control) return b;
  return nullptr;
}

QMenu* Window::menu(const QString& control) const { return this->control<QMenu>(control); }

void Window::popUpMenu(const QString& control) { menu(control)->popup(QCursor::pos()); }

Window::Local Window::local(std::string_view name) {
  const int i = locals_.def().findField(name);
  Q_ASSERT_X(i >= 0, "Window::local", std::string(name).c_str());
  if (i < 0) std::abort();  // a value the window never declared: the window cannot work
  return Local(locals_, static_cast<uint16_t>(i));
}

void Window::storeValues() {
  for (const auto& f : fields_)
    if (!f->decl().readOnly) (void)f->store(false);  // a text a field cannot take keeps its value
}

void Window::showValues() {
  for (const auto& f : fields_) f->show();
}

void Window::enableControl(const QString& control, bool enabled) {
  if (FieldControl* f = field(control)) {
    f->setEnabled(enabled);
    return;
  }
  if (QWidget* w = findChild<QWidget*>(control)) w->setEnabled(enabled);
}

JobRunner& Window::runner() {
  if (!runner_) runner_ = std::make_unique<JobRunner>(this);
  return *runner_;
}

void Window::finish(Response response) {
  response_ = response;
  if (response == Response::Completed)
    QDialog::accept();
  else
    QDialog::reject();
}

void Window::reject() {
  if (!endEditing()) return;
  if (decl_.closeBox)
    decl_.closeBox(*this);
  else
    finish(Response::Cancelled);
}

void Window::opened() {
  if (decl_.opened) decl_.opened(*this);
}

void Window::fieldAccepted(FieldControl& field) {
  if (field.decl().accepted) field.decl().accepted(*this);
}

void Window::focusFirst() {
  if (!decl_.firstFocus.isEmpty()) {
    control(decl_.firstFocus)->setFocus(Qt::OtherFocusReason);
    return;
  }
  for (const auto& f : fields_) {
    if (!f->widget()->isEnabled() || f->decl().readOnly) continue;
    f->focus();
    return;
  }
  for (BrowsePart* b : browses_) {
    b->focusList();
    return;
  }
}

std::function<void()> Window::command(const Action& action, const QString& menu) {
  if (!menu.isEmpty()) return [this, menu] { popUpMenu(menu); };
  if (!action) return {};
  return [this, action] {
    if (endEditing()) action(*this);
  };
}

QWidget* Window::makeButton(QWidget* parent, const ButtonDecl& decl) {
  auto* b = new QPushButton(decl.caption, parent);
  b->setObjectName(decl.control);
  if (decl.icon) b->setIcon(icon(*decl.icon));
  b->setToolTip(decl.tip);
  b->setStatusTip(decl.tip);
  b->setAutoDefault(false);
  b->setDefault(decl.isDefault);
  if (decl.skipsAcceptance) b->setProperty(PictureEdit::kSkipsAcceptance, true);
  std::function<void()> press = command(decl.action, decl.menu);
  b->setEnabled(static_cast<bool>(press));
  if (press) connect(b, &QPushButton::clicked, this, std::move(press));
  return b;
}

// The pop-up menus are the window's own; the others stand on its menu bar.
void Window::addMenus() {
  QMenuBar* bar = nullptr;
  for (const MenuDecl& m : decl_.menus) {
    QMenu* menu = nullptr;
    if (m.title.isEmpty()) {
      menu = new QMenu(this);
    } else {
      if (!bar) {
        bar = new QMenuBar(this);
        bar->setObjectName("?MENUBAR");
        outer_->setMenuBar(bar);
      }
      menu = bar->addMenu(m.title);
    }
    menu->setObjectName(m.control);
    for (const MenuEntryDecl& e : m.entries) {
      QAction* a = menu->addAction(e.text);
      a->setObjectName(e.control);
      if (!e.tip.isEmpty()) {
        a->setToolTip(e.tip);
        a->setStatusTip(e.tip);
      }
      std::function<void()> run = command(e.action, e.menu);
      a->setEnabled(static_cast<bool>(run));
      if (run) connect(a, &QAction::triggered, this, std::move(run));
    }
  }
}

// A "Buscar fecha" button beside a date: the calendar opens on the date, and a picked one replaces it.
void Window::addCalendar(FieldControl& field, QWidget* parent, QHBoxLayout* row) {
  auto* calendar = new QToolButton(parent);
  calendar->setObjectName(field.decl().calendar);
  calendar->setIcon(icon(Icon::Search));
  calendar->setToolTip(field.decl().calendarTip);
  calendar->setStatusTip(field.decl().calendarTip);
  connect(calendar, &QToolButton::clicked, this, [this, &field] {
    (void)field.store(true);  // what was typed counts first; a refused text keeps the date it had
    ValueBinding& value = field.value();
    Record& record = value.record();
    if (auto picked = platform().datePicker->pick(this, record.date(value.index()))) {
      record.setDate(value.index(), *picked);
      value.commit();
      field.show();
      fieldAccepted(field);
    }
  });
  row->addWidget(calendar);
  field.setCalendar(calendar);
}

void Window::addField(QBoxLayout* layout, QWidget* parent, const FieldDecl& decl, QFormLayout*& form) {
  std::unique_ptr<FieldControl> made = makeFieldControl(context_, decl, bind(decl.field), parent);
  FieldControl& field = *made;
  fields_.push_back(std::move(made));
  QWidget* w = field.widget();
  w->setObjectName(decl.control);
  w->setToolTip(decl.tip);
  w->setStatusTip(decl.tip);
  if (decl.readOnly) {
    field.lockForViewing();
    w->setFocusPolicy(Qt::NoFocus);
  }
  field.onAccepted = [this, &field] {
    if (request_ == Request::View) return;  // nothing done in view mode is stored or acted upon
    if (field.store(false)) fieldAccepted(field);
  };
  QLabel* prompt = nullptr;
  if (decl.kind != FieldKind::Options) {
    prompt = new QLabel(decl.prompt, parent);
    prompt->setObjectName(decl.control + ":PROMPT");
    prompt->setBuddy(w);
    field.setPrompt(prompt);
  }
  auto* row = new QHBoxLayout;
  row->addWidget(w, decl.kind == FieldKind::Entry && decl.calendar.isEmpty() ? 1 : 0);
  if (!decl.calendar.isEmpty()) addCalendar(field, parent, row);
  if (decl.kind != FieldKind::Entry || !decl.calendar.isEmpty()) row->addStretch();
  if (decl.kind == FieldKind::Notes || decl.kind == FieldKind::Lookup) row->setStretch(0, 1);
  // In a column the fields line up as prompts and controls; in a row they stand side by side.
  if (layout->direction() == QBoxLayout::LeftToRight) {
    if (prompt && decl.prompt.isEmpty()) prompt->hide();  // an empty prompt takes no room in a row
    if (prompt) layout->addWidget(prompt);
    if (!decl.readOnly) layout->addSpacing(fontMetrics().averageCharWidth() * 3);  // room for the focus marker's "»"
    layout->addLayout(row);
    return;
  }
  if (!form) {
    form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setHorizontalSpacing(fontMetrics().averageCharWidth() * 4);  // room for the focus marker's "»"
    layout->addLayout(form, decl.kind == FieldKind::Notes ? 1 : 0);
  }
  if (prompt)
    form->addRow(prompt, row);
  else
    form->addRow(row);
}

void Window::addPart(QBoxLayout* layout, QWidget* parent, const Part& part) {
  if (const auto* d = std::get_if<TextDecl>(&part)) {
    auto* label = new QLabel(d->text, parent);
    label->setObjectName(d->control);
    label->setWordWrap(layout->direction() != QBoxLayout::LeftToRight);
    if (!d->buddy.isEmpty()) label->setProperty(kBuddyName, d->buddy);  // found once every part is made
    layout->addWidget(label);
  } else if (const auto* d = std::get_if<ButtonDecl>(&part)) {
    layout->addWidget(makeButton(parent, *d));
  } else if (const auto* d = std::get_if<ProgressDecl>(&part)) {
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(d->control);
    bar->setTextVisible(false);
    layout->addWidget(bar);
  } else if (const auto* d = std::get_if<BrowseDecl>(&part)) {
    auto* browse = new BrowsePart(context_, *d, parent);
    browses_.push_back(browse);
    layout->addWidget(browse, 1);
  } else if (const auto* d = std::get_if<GroupDecl>(&part)) {
    auto* box = new QGroupBox(d->title, parent);
    box->setObjectName(d->control);
    auto* inner = new QVBoxLayout(box);
    addParts(inner, box, d->parts);
    layout->addWidget(box);
  } else if (const auto* d = std::get_if<SheetDecl>(&part)) {
    auto* sheet = new QTabWidget(parent);
    sheet->setObjectName(d->control);
    for (const PageDecl& p : d->pages) {
      auto* page = new QWidget(sheet);
      page->setObjectName(p.control);
      auto* inner = new QVBoxLayout(page);
      addParts(inner, page, p.parts);
      sheet->addTab(page, p.caption);
    }
    if (!d->headers) sheet->tabBar()->hide();
    layout->addWidget(sheet, 1);
  } else if (const auto* d = std::get_if<RowDecl>(&part)) {
    auto* row = new QHBoxLayout;
    addParts(row, parent, d->parts);
    layout->addLayout(row);
  } else if (std::holds_alternative<StretchDecl>(part)) {
    layout->addStretch();
  } else if (const auto* d = std::get_if<WidgetDecl>(&part)) {
    QWidget* w = d->make(*this);
    w->setObjectName(d->control);
    layout->addWidget(w, d->stretch);
  }
}

void Window::addParts(QBoxLayout* layout, QWidget* parent, const std::vector<Part>& parts) {
  QFormLayout* form = nullptr;  // the fields that follow one another share their prompts' column
  for (const Part& part : parts) {
    if (const auto* f = std::get_if<FieldDecl>(&part)) {
      addField(layout, parent, *f, form);
      continue;
    }
    form = nullptr;
    addPart(layout, parent, part);
  }
}

void Window::build() {
  if (decl_.background) {
    QPalette colours = palette();
    colours.setColor(QPalette::Window, *decl_.background);
    setPalette(colours);
    setAutoFillBackground(true);
  }
  outer_ = new QHBoxLayout(this);
  column_ = new QVBoxLayout;
  outer_->addLayout(column_, 1);
  addParts(column_, this, decl_.parts);
  if (!decl_.side.empty()) {
    auto* side = new QVBoxLayout;
    addParts(side, this, decl_.side);
    outer_->addLayout(side);
  }
  addMenus();
  for (QLabel* label : findChildren<QLabel*>())
    if (QVariant buddy = label->property(kBuddyName); buddy.isValid()) label->setBuddy(control(buddy.toString()));
  column_->addWidget(new StatusLine(this));
  enterKey_ = EnterKey::install(this, decl_.enter);
  FocusMarker::install(this);
}

bool Window::admit(Request request) {
  registered_ = std::make_unique<RegisteredWindow>(decl_.procedure, request == Request::Select || !decl_.registers);
  if (!registered_->admitted()) {
    registered_.reset();
    return false;
  }
  registered_->attach(this);
  request_ = request;
  tables_.emplace(context_, decl_.tables);
  return true;
}

bool Window::open(Request request) {
  if (!admit(request)) return false;
  if (!mayOpen()) {
    release();
    return false;
  }
  build();
  for (const auto& f : fields_) f->prepare();
  showValues();
  for (BrowsePart* b : browses_) b->open(request);
  opened();
  adjustSize();
  const QFontMetrics fm = fontMetrics();
  // A declared size is in dialog units: a quarter of the average character across, an eighth of its height down.
  QSize least = size().expandedTo(
      QSize(dialogUnitsToPixels(decl_.minimumWidth, fm.averageCharWidth()), (decl_.minimumHeight * fm.height() + 4) / 8));
  resize(least);
  setMinimumSize(least);
  return true;
}

void Window::release() {
  tables_.reset();
  registered_.reset();
}

Response Window::run(Request request) {
  if (!open(request)) {
    refused();
    return Response::Cancelled;
  }
  focusFirst();
  if (decl_.modal) {
    exec();
  } else {
    // Waits like exec() without blocking the other windows (the lists started on their own).
    show();
    QEventLoop loop;
    connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
    loop.exec();
  }
  release();
  return response_;
}

bool Window::startOnItsOwn(std::unique_ptr<Context> context,
                           const std::function<std::unique_ptr<Window>(Context&)>& make) {
  Context& ctx = *context;
  // A window of its own (made without a parent), blocking none; it deletes itself.
  Window* window = make(ctx).release();
  window->ownContext_ = std::move(context);
  window->setWindowModality(Qt::NonModal);
  if (!window->open(Request::None)) {
    delete window;
    return false;
  }
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->show();
  window->focusFirst();
  return true;
}

RowDecl okCancelRow(Action accept) {
  return RowDecl{{StretchDecl{},
                  ButtonDecl{.control = "?OK", .caption = "&Aceptar", .icon = Icon::Ok, .tip = "Acepta la operacion",
                             .action = std::move(accept), .isDefault = true},
                  ButtonDecl{.control = "?CANCEL", .caption = "&Cancelar", .icon = Icon::Cancel,
                             .tip = "Cancela la operacion",
                             .action = [](Window& w) { w.finish(Response::Cancelled); },
                             .skipsAcceptance = true}}};
}

}  // namespace fin::ui
