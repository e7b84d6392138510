// SPDX-License-Identifier: GPL-3.0-or-later
// The list window: a window of the frame (ui/window.h) holding one list
// (ui/browse_part.h), with the hint "Control-F: Buscar", the close button
// "Volver" and the buttons of its own (a print button). A list window
// declares only what is its own (ListDecl): title, the list (tabs and keys,
// list format and the value of each column, the search column list, the
// form, totals), its buttons. Enter moves the focus on, except in the list
// and on the buttons (in the bank accounts list, everywhere).
//
// A list window may declare more of the frame's parts: a row over the list,
// a side panel and menus (the main window, ledger/browse_operacio.h).
// Windows that differ override a hook: the category lists edit rows in
// place (masterdata/category_list.h).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/access/context.h"
#include "ui/browse_part.h"
#include "ui/window.h"

class QPushButton;

namespace fin::ui {

// A button of the window's own (a print button), after the record buttons.
// Without an action it is shown disabled (its window comes later).
struct ListButton {
  QString control;  // "?BUTTON6"
  QString caption;  // "Im&primir"
  QString tip;
  std::function<void(Context&)> action{};  // called modally; the list refreshes afterwards
  // In place of `action`: acts on the selected record (an account's
  // register); nothing happens while no record is selected.
  std::function<void(Context&, const ViewRow&)> onSelected{};
  Icon icon = Icon::Print;
};

struct ListDecl {
  std::string procedure;             // "BrowseBancos"
  QString title;                     // "Bancos registrados"
  std::vector<TableId> tables{};     // opened for the window's life (the list's table when empty)
  BrowseDecl browse{};
  std::vector<ListButton> buttons{};
  TextDecl hint{QStringLiteral("?STRING1"), QStringLiteral("Control-F: Buscar")};
  bool enterMovesFocus = false;      // Enter moves on from the list and the buttons too
  bool modal = true;                 // false: the main window, which blocks no other window
  bool closeShown = true;            // false: "Volver" is hidden (the window closes by a menu or its close box)
  std::vector<Part> above{};         // parts over the list
  std::vector<Part> side{};          // a column beside the list
  std::vector<MenuDecl> menus{};
  QString notice{};                  // said once on the status line when the window opens
};

// The window a list declaration makes (for the declaration checks).
WindowDecl listWindowDecl(const ListDecl& decl);

class ListWindow : public Window {
  Q_OBJECT
 public:
  // The window is modal to `parent`, by default the window that calls it.
  ListWindow(Context& context, ListDecl decl, QWidget* parent = callerWindow());

  // Shows the list without waiting, with a data context of its own; false
  // (nothing shown) when it was open already and was brought to the front.
  static bool startOnItsOwn(std::unique_ptr<Context> context, ListDecl decl);

  BrowsePart& list() const { return *list_; }
  // --- the list's state, for the windows built on this class and for tests ---
  const View& view() const { return list_->view(); }
  int64_t firstOrdinal() const { return list_->firstOrdinal(); }
  int pageSize() const { return list_->pageSize(); }
  int selectedRow() const { return list_->selectedRow(); }
  int64_t selectedOrdinal() const { return list_->selectedOrdinal(); }
  const ViewRow* selectedRecord() const { return list_->selectedRecord(); }
  RecordListModel* model() const { return list_->model(); }
  const std::vector<int64_t>& totals() const { return list_->totals(); }

 protected:
  // The record actions; by default they open the table's form.
  virtual void insertRecord() { list_->callForm(Request::Insert); }
  virtual void changeRecord() { list_->callForm(Request::Change); }
  virtual void deleteRecord() { list_->callForm(Request::Delete); }
  virtual void viewRecord() { list_->callForm(Request::View); }
  void build() override;
  const ListDecl& listDecl() const { return listDecl_; }
  QPushButton* closeButton() const;

 private:
  ListDecl listDecl_;
  BrowsePart* list_ = nullptr;
};

}  // namespace fin::ui
