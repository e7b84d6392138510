// SPDX-License-Identifier: GPL-3.0-or-later
// A list over a table, as a part of a window (a browse part). It shows the
// records of its table in the order of the selected tab's key, page by page
// (only the visible rows are read; the scroll bar ranges over the whole
// view), and gives a list everything lists share: the record buttons and
// their keys, mouse actions and context menu, the key locator, the search
// (Ctrl+F, F3) and search filter (Ctrl+T) through vsFind, the row shading,
// header sorting, the refresh after the table's form, the totals over the
// whole view, and the export of the rows to a CSV file ("Exportar...",
// Ctrl+E).
//
// The record actions open the table's form by default; a window that edits
// rows in place (the category lists) replaces them (setActions).
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/access/context.h"
#include "data/access/view.h"
#include "ui/find_dialog.h"
#include "ui/record_list_model.h"
#include "ui/window_decl.h"

class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QTabBar;
class QVBoxLayout;

namespace fin::ui {

class PagedTable;

class BrowsePart : public QWidget {
  Q_OBJECT
 public:
  BrowsePart(Context& context, const BrowseDecl& decl, QWidget* parent);

  // What the record buttons, keys and menu items do, and what the window
  // does after every reload; unset members keep the list's own.
  struct Actions {
    std::function<void()> insert, change, remove, view;
    std::function<bool()> endEditing;  // false: an edit in progress could not end; nothing else happens
    std::function<void()> reloaded;
  };
  void setActions(Actions actions);

  // Fills the list for a window opened with `request` (the view request
  // connects no insert, change or delete).
  void open(Request request);
  void focusList();

  // --- state ---
  const BrowseDecl& decl() const { return decl_; }
  const View& view() const { return view_; }
  int64_t firstOrdinal() const { return first_; }
  int pageSize() const { return pageSize_; }
  // The selected row of the page (-1 when the list is empty or the selected
  // record is scrolled out of the page).
  int selectedRow() const;
  // The selected record's ordinal in the view (-1 when the list is empty).
  int64_t selectedOrdinal() const { return selected_; }
  const ViewRow* selectedRecord() const;
  RecordListModel* model() const { return model_; }
  PagedTable* table() const { return table_; }
  const std::vector<int64_t>& totals() const { return view_.sums(); }
  bool actionsConnected() const { return request_ != Request::View; }
  QPushButton* button(RecordAction action) const;
  // Where a window puts buttons of its own, after the record buttons.
  QHBoxLayout* extraButtons() const { return extraButtons_; }

  // --- what windows built on lists do ---
  // Reloads the view (counts, order, totals) and shows the page again.
  void reload();
  // Shows the page again as it is, with the totals (after a window the list called).
  void refresh();
  // Selects the record at `ordinal`; the page moves only as far as it must to show it.
  void showOrdinal(int64_t ordinal);
  void showRecord(int64_t recno);
  // Makes the selected record current in the buffer; false when it is gone.
  bool fetchSelected();
  // The list's refresh rules after its form returned.
  void afterForm(Request request, Response response);
  void fillPage();
  void selectRow(int row);
  void moveSelection(int delta);
  // Calls the table's form with `request` on the selected record (or a new one).
  void callForm(Request request);
  // Runs `action` once an edit in progress has ended.
  void act(const std::function<void()>& action);
  // The keys of the list (its control hands them over); true when handled.
  bool listKey(QKeyEvent* key);
  // Enter moves the focus on from the list, as Tab does (the bank accounts).
  void setEnterMovesFocus(bool on) { enterMovesFocus_ = on; }
  // "Exportar...": asks where, then writes the rows of the view as the list
  // shows them — its order, its search filter, its columns under their
  // headers — to a CSV file, and says on the status line how many it wrote.
  void exportRows();

 private:
  void build();
  void updateButtons();
  void movePage(int direction);
  void showSelection();
  void scrollTo(int64_t first);
  void tabChanged(int index);
  void headerClicked(int column);
  void contextMenu(const QPoint& at);
  void locate(const QString& typed);
  void locateUnordered(uint16_t field, const QString& typed);
  void openSearch(bool filter);
  void search(int64_t from);
  // What the declaration says a text search passes besides, bound to this context.
  TextAlso textAlso();
  void showSearchBox(const char* title, const char* text, bool informative);
  void recomputePageSize();
  void addTotals(QVBoxLayout* layout);
  int columnSummedBy(const ListTotal& total) const;
  void scaleColumns();
  void showTotals();
  void perform(RecordAction action);
  const ListTab& currentTab() const;

  Context& context_;
  BrowseDecl decl_;
  Actions actions_;
  Request request_ = Request::None;
  View view_;
  RecordListModel* model_ = nullptr;
  PagedTable* table_ = nullptr;
  QScrollBar* scroll_ = nullptr;
  QTabBar* tabs_ = nullptr;
  QHBoxLayout* extraButtons_ = nullptr;
  std::vector<std::pair<RecordAction, QPushButton*>> buttons_;
  std::vector<QLineEdit*> totalDisplays_;
  std::vector<int> designedWidths_;
  int designedViewportWidth_ = 0;
  int64_t first_ = 0;
  int pageSize_ = 12;
  int64_t selected_ = -1;  // the selected record, by ordinal in the view
  std::optional<int> sortColumn_;
  bool sortDescending_ = false;
  bool enterMovesFocus_ = false;
  std::string criterion_;
  SearchMemory memory_;
};

}  // namespace fin::ui
