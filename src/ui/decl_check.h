// SPDX-License-Identifier: GPL-3.0-or-later
// Declarations are checked where they are written. A window whose
// declaration cannot work — an unreadable list format or picture, a column
// without its value or a value without its column, a search name that
// resolves to nothing, a lookup whose list does not read its table, two
// controls of one name, a menu entry or a button that opens a menu that is
// not there, a pop-up menu nothing opens — is refused when it is built,
// with the list of what is wrong, never shown with a silent fallback (an
// empty column list, a text picture in place of an unreadable one).
//
// The window frame runs checkWindow() on every declaration it builds and
// ends the program on a problem; a test walks every declaration of the
// program through it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ui/window_decl.h"

namespace fin::ui {

class DeclProblems {
 public:
  explicit DeclProblems(std::string where) : where_(std::move(where)) {}
  void add(std::string problem) { problems_.push_back(std::move(problem)); }
  void require(bool ok, std::string problem) {
    if (!ok) add(std::move(problem));
  }
  bool empty() const { return problems_.empty(); }
  const std::vector<std::string>& list() const { return problems_; }
  // "BrowseBancos: ..." one problem a line.
  std::string text() const;
  // Ends the program with the problems, when there are any.
  void failIfAny() const;

 private:
  std::string where_;
  std::vector<std::string> problems_;
};

// Everything a window declaration names: its parts, pictures, list formats,
// search column lists, lookups, values, menus and control names.
DeclProblems checkWindow(const WindowDecl& decl);

// The pieces, for the declarations that are not whole windows.
void checkListColumns(DeclProblems& problems, std::string_view format, const std::vector<ValueSource>& values,
                      const TableDef& table, std::string_view what);
void checkSearchColumns(DeclProblems& problems, std::string_view list, const TableDef& table,
                        const std::vector<NamedValue>& named);
void checkLookup(DeclProblems& problems, const LookupDecl& lookup, std::string_view what);

}  // namespace fin::ui
