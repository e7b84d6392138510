// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/list_window.h"

#include <QHBoxLayout>
#include <QPushButton>

#include "ui/enter_key.h"
#include "ui/paged_table.h"
#include "ui/status_line.h"

namespace fin::ui {

WindowDecl listWindowDecl(const ListDecl& decl) {
  std::vector<Part> bottom;
  if (!decl.hint.control.isEmpty()) bottom.emplace_back(decl.hint);
  bottom.emplace_back(StretchDecl{});
  bottom.emplace_back(ButtonDecl{.control = "?CLOSE",
                                 .caption = "Volver",
                                 .icon = Icon::Close,
                                 .tip = "Volver",
                                 .action = [](Window& w) { w.finish(Response::Cancelled); }});
  std::vector<Part> parts = decl.above;
  parts.emplace_back(decl.browse);
  parts.emplace_back(RowDecl{std::move(bottom)});
  return WindowDecl{
      .procedure = decl.procedure,
      .title = decl.title,
      .tables = decl.tables.empty() ? std::vector<TableId>{decl.browse.table} : decl.tables,
      .parts = std::move(parts),
      .side = decl.side,
      .menus = decl.menus,
      .enter = EnterRule::Next,
      .modal = decl.modal,
      .opened = decl.notice.isEmpty() ? Action{}
                                      : Action{[notice = decl.notice](Window& w) { StatusLine::notify(&w, notice); }},
  };
}

ListWindow::ListWindow(Context& context, ListDecl decl, QWidget* parent)
    : Window(context, listWindowDecl(decl), parent), listDecl_(std::move(decl)) {}

QPushButton* ListWindow::closeButton() const { return control<QPushButton>("?CLOSE"); }

void ListWindow::build() {
  Window::build();
  list_ = browse(listDecl_.browse.control);
  list_->setActions({.insert = [this] { insertRecord(); },
                     .change = [this] { changeRecord(); },
                     .remove = [this] { deleteRecord(); },
                     .view = [this] { viewRecord(); },
                     .endEditing = [this] { return endEditing(); },
                     .reloaded = {}});
  for (const ListButton& lb : listDecl_.buttons) {
    auto* b = new QPushButton(icon(lb.icon), lb.caption, this);
    b->setObjectName(lb.control);
    b->setToolTip(lb.tip);
    b->setStatusTip(lb.tip);
    b->setAutoDefault(false);
    b->setEnabled(lb.action || lb.onSelected);
    list_->extraButtons()->addWidget(b);
    connect(b, &QPushButton::clicked, this, [this, action = lb.action, onSelected = lb.onSelected] {
      list_->act([&] {
        if (onSelected) {
          const ViewRow* row = list_->selectedRecord();
          if (!row) return;
          onSelected(context(), *row);
        } else {
          action(context());
        }
        list_->reload();  // the action may have added or removed records (the holidays of a year)
        list_->focusList();
      });
    });
  }
  list_->setEnterMovesFocus(listDecl_.enterMovesFocus);
  if (!listDecl_.enterMovesFocus) {
    enterKey()->exempt(list_->table());
    for (QPushButton* b : findChildren<QPushButton*>()) enterKey()->exempt(b);
  }
  if (!listDecl_.closeShown) closeButton()->hide();
}

bool ListWindow::startOnItsOwn(std::unique_ptr<Context> context, ListDecl decl) {
  return Window::startOnItsOwn(std::move(context), [&decl](Context& c) {
    return std::make_unique<ListWindow>(c, std::move(decl), nullptr);
  });
}

}  // namespace fin::ui
