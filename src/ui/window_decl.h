// SPDX-License-Identifier: GPL-3.0-or-later
// What a window declares: its name, title, tables, values of its own and
// the parts it is made of. The window frame (ui/window.h) builds the window
// from this declaration and gives it everything windows share; a window only
// declares what is its own.
//
// Parts: texts, buttons, fields (an entry, notes box, lookup drop-down,
// option box or spin box bound to a value), progress bars, groups, tab
// sheets, rows, stretches, lists (a browse part: a list over a view with its
// buttons, keys, locator, search and totals) and, for what no part covers (a
// chart, the pages of a report), a widget the window makes itself. The parts
// stand in one column, and a window may declare a second column beside it
// (a side panel).
//
// Menus: a menu on the window's menu bar ("&Archivo") or a pop-up menu that
// an entry of another menu or a button opens at the pointer. Each entry runs
// an action or opens a pop-up menu.
//
// Every control is named by its declaration ("?OPE:FECHA", "?CALENDAR:2",
// "?STRING2"); the names are checked where the declaration is built
// (ui/decl_check.h), so that a declaration that cannot work fails at once.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "data/schema/schema.h"
#include "data/schema/tables.h"
#include "data/access/view.h"
#include "ui/enter_key.h"
#include "ui/field_text.h"
#include "ui/icons.h"
#include "ui/request.h"
#include "ui/search_binding.h"
#include "ui/value_binding.h"

class QWidget;

namespace fin::ui {

class Window;

// What a button or an accepted field does; the window is at hand.
using Action = std::function<void(Window&)>;

// --- texts, buttons, progress bars ---

struct TextDecl {
  QString control;  // "?STRING1"
  QString text;
  QString buddy{};  // the control its access key ("&Dato:") moves to
};

struct ButtonDecl {
  QString control;  // "?OK"
  QString caption;  // "&Aceptar"
  std::optional<Icon> icon{};
  QString tip{};
  Action action{};           // without one the button is shown disabled
  bool isDefault = false;    // drawn as the window's default button
  bool skipsAcceptance = false;  // may take the focus without the entry left being accepted ("Cancelar")
  QString menu{};            // the pop-up menu the button opens at the pointer, in place of an action
};

struct ProgressDecl {
  QString control;  // "?PROGRESO"
};

// --- fields ---

enum class FieldKind { Entry, Notes, Lookup, Options, Spin };

// A lookup drop-down's list: a field of another table in the order of its
// key. Declared by name: {.table = TableId::Bancos, .key = ban::KEYNOMBRE, ...}.
struct LookupDecl {
  TableId table{};        // Bancos
  KeyId key{};            // BAN:KEYNOMBRE, the order of the list
  FieldId listField{};    // BAN:NOMBRE, the value taken into the form's field
  std::string format{};   // "160L(2)|M~Nombre~@s40@": the list's columns
  std::vector<ValueSource> columns{};  // what each column of the format shows (the first is listField)
  Procedure form{};       // UpdateBancos, to add an unmatched value; empty: no adding
};

struct FieldDecl {
  ValueRef field{};          // the value shown and edited
  QString prompt{};          // "&Nombre:" (for options, the group's title "&Tipo")
  QString control{};         // "?BAN:NOMBRE"
  std::string picture{};     // "@s40" (entries, lookups, spin boxes)
  QString tip{};             // tooltip and status message
  bool required = false;
  bool takesSign = false;    // a number entry takes a minus sign its picture does not show (an amount may be negative)
  bool readOnlyInView = true;
  bool history = true;
  FieldKind kind = FieldKind::Entry;
  std::optional<LookupDecl> lookup{};
  QStringList options{};     // radio texts, which are the stored values
  QString group{};           // fields with the same group stand in one group box
  QString calendar{};        // control name of the date's "Buscar fecha" button; empty: none
  QString calendarTip = QStringLiteral("Buscar fecha");
  bool masked = false;       // typed characters are not shown
  bool password = false;     // a password: the entry says once that only its first characters count
  bool readOnly = false;     // shown only: never edited, never takes the focus, never stored back
  Action accepted{};         // after the user accepted a new value (typed and left, chose a radio)
};

// --- lists ---

// A tab of a list: its caption and the key it orders by.
struct ListTab {
  QString caption;    // "Por nombre"
  KeyId key;
  bool locator = true;  // typed characters move to a record (no locator on "Por Deudor")
  QString control{};    // "?TAB:2"; by default "?TAB:" and the tab's position plus one
  // The field typed characters locate on while a header sort is in force;
  // none: the sort field itself.
  std::optional<FieldId> sortedLocator{};
};

// A read-only display of a sum over the whole view, under the list.
struct ListTotal {
  QString control;  // "?LOC:SUMA"
  QString prompt;   // "Suma:" (may be empty)
  QString tip;
  SumTerm term;
};

enum class RecordAction { Insert, Change, Delete, View };

// A record button of a list: what it does, and how it is named and shown.
struct RecordButtonDecl {
  RecordAction action;
  QString control;  // "?INSERT:3"
  QString caption;  // "Nuevo"
  Icon icon;
  QString tip;
};

// The four buttons every list window shows: "Nuevo", "Editar", "Borrar", "Ver".
std::vector<RecordButtonDecl> standardRecordButtons();

// Which rows of a list are shaded pale green.
enum class Shading { OddPageRows, OddListRows, EveryRow };

// The tooltip of a list's cell: its row's record and the column (from 0);
// an empty text shows none.
using CellTip = std::function<QString(Context& context, const Record& row, int column)>;

// A list over a table (a browse part). A window may hold several.
struct BrowseDecl {
  QString control = QStringLiteral("?BROWSE:1");
  QString tip{};                     // "Bancos registrados"
  TableId table{};
  std::vector<ListTab> tabs{};       // the first is selected on opening
  bool showTabs = true;              // false: the first tab's key orders the list, no tab sheet
  std::string format{};              // "80L(2)|M*~Nombre~@s40@"
  std::vector<ValueSource> columns{};  // the value of each column of the format
  std::string searchColumns{};       // "Nombre|@s40|ban:Nombre|"
  std::vector<NamedValue> named{};   // values known to the search besides the fields ("loc:saldo")
  Procedure form{};                  // UpdateBancos
  bool headerSort = false;
  std::vector<ListTotal> totals{};
  std::optional<TextDecl> totalsLabel{};  // "Sumas:" before the totals
  std::vector<RecordButtonDecl> buttons = standardRecordButtons();
  Shading shading = Shading::OddPageRows;
  int visibleRows = 12;              // rows at the designed size
  // Only the records `scope` passes are listed (a bank account's
  // operations); a search filter narrows them further. `scopeReads`: the
  // fields it looks at.
  View::Filter scope{};
  std::vector<uint16_t> scopeReads{};
  std::vector<ScopeSeek> scopeSeeks{};  // where the scope's records are found (View::setScope)
  // What each row adds to the running sum that a ValueSource::runningSum() column shows.
  std::optional<SumTerm> running{};
  // What a cell says when the pointer rests on it (a text longer than its column).
  CellTip cellTip{};
  // Records a search of a text column passes besides those whose text
  // matches (ui/search_binding.h), as what is kept beside them says.
  std::function<std::optional<AlsoPassed>(Context&, uint16_t field, std::string_view pattern)> textAlso{};
  // The totals leave out this subset of the table's records (View::setSumsLeaveOut).
  const KeptSubset* totalsLeaveOut = nullptr;
  // Rows drawn in a colour of their own (the transfers of the register); none:
  // every row alike. It may read only the fields the list's columns show.
  std::function<std::optional<QColor>(const Record&)> rowColour{};
};

// --- containers ---

struct Part;

struct GroupDecl {
  QString control;  // "?GROUP1"
  QString title;    // "Rango de fechas"
  std::vector<Part> parts;
};

struct PageDecl {
  QString control;  // "?TAB:1"
  QString caption;  // "Datos"
  std::vector<Part> parts;
};

struct SheetDecl {
  QString control = QStringLiteral("?CURRENTTAB");
  std::vector<PageDecl> pages;
  bool headers = true;  // false: the window moves between pages with its own buttons
};

// Parts side by side, left to right.
struct RowDecl {
  std::vector<Part> parts;
};

// Room that grows with the window, in a row or down a column.
struct StretchDecl {};

// A control no part covers (a chart, the pages of a report), made by the window itself.
struct WidgetDecl {
  QString control;
  std::function<QWidget*(Window&)> make;
  int stretch = 1;
};

struct Part : std::variant<TextDecl, ButtonDecl, FieldDecl, ProgressDecl, BrowseDecl, GroupDecl, SheetDecl, RowDecl,
                           StretchDecl, WidgetDecl> {
  using variant::variant;
};

// The row that ends a dialog: room, then "&Aceptar" (the default button,
// running `accept`) and "&Cancelar" (the window ends cancelled).
RowDecl okCancelRow(Action accept);

// --- menus ---

// An entry of a menu: it runs its action or opens the pop-up menu it names.
// One command may stand in several menus under one name ("Cambiar
// contraseña" in two), never twice in one menu.
struct MenuEntryDecl {
  QString control;  // "?CTAS", the name of the entry's action
  QString text;     // "Cuentas bancarias", "Im&primir"
  QString tip{};    // tooltip and status message
  Action action{};  // without one (and no menu) the entry is shown disabled
  QString menu{};   // the pop-up menu the entry opens at the pointer, in place of an action
};

struct MenuDecl {
  QString control;  // "menu:start", "?MENU:ARCHIVO"
  QString title{};  // the menu bar's "&Archivo"; without one, a pop-up menu
  std::vector<MenuEntryDecl> entries{};
};

// --- the window ---

struct WindowDecl {
  std::string procedure;          // "UpdatePassword": its name in the open-window registry
  QString title;                  // "Cambio de contraseña"
  std::vector<TableId> tables{};  // opened for the window's life
  std::vector<ValueDecl> locals{};  // the window's own values (LOC:), all blank or zero at opening
  std::vector<Part> parts{};
  std::vector<Part> side{};        // a column beside the parts (the main window's page)
  std::vector<MenuDecl> menus{};   // on the menu bar ("?MENUBAR") in their order, or pop-up menus
  EnterRule enter = EnterRule::Form;
  bool modal = true;       // false: blocks no other window (the main window)
  bool registers = true;   // false: open under its name any number of times
  Action opened{};         // once the window shows its values, before the user works
  QString firstFocus{};    // the control that takes the focus first (by default the first field)
  Action closeBox{};       // the close box and Esc; by default the window closes cancelled
  int minimumWidth = 0;    // in dialog units, when the window's design fixes one (142 × 59)
  int minimumHeight = 0;
  std::optional<QColor> background{};  // the window's own background colour
};

}  // namespace fin::ui
