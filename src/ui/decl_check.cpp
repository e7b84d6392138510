// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/decl_check.h"

#include <QtGlobal>
#include <algorithm>
#include <set>

#include "ui/list_format.h"
#include "ui/picture.h"

namespace fin::ui {
namespace {

std::string str(const QString& s) { return s.toStdString(); }

bool pictureFits(const Picture& picture, const FieldDef& field) {
  switch (picture.kind()) {
    case Picture::Kind::Text: return field.isText();
    case Picture::Kind::Date: return field.type == FieldType::Date;
    case Picture::Kind::Number:
    case Picture::Kind::Pattern: return !field.isText() && field.type != FieldType::Date;
  }
  return false;
}

// Whether `picture` can show `value`, a field of `table` or a value computed from its numbers.
bool pictureFits(const Picture& picture, const ValueSource& value, const TableDef& table) {
  if (!value.field) return picture.kind() == Picture::Kind::Number;
  return *value.field < table.fields.size() && pictureFits(picture, table.field(*value.field));
}

std::optional<Picture> readPicture(DeclProblems& problems, std::string_view written, std::string_view what) {
  auto picture = Picture::parse(written);
  if (!picture) problems.add(std::string(what) + ": picture \"" + std::string(written) + "\" is unreadable");
  return picture;
}

// The control names of one window, each of which must be there and be its own.
class ControlNames {
 public:
  explicit ControlNames(DeclProblems& problems) : problems_(problems) {}
  void add(const QString& name, std::string_view what) {
    if (name.isEmpty()) {
      problems_.add(std::string(what) + ": a control without a name");
      return;
    }
    if (!names_.insert(str(name)).second) problems_.add("two controls are named " + str(name));
  }
  bool has(const QString& name) const { return names_.count(str(name)) > 0; }

 private:
  DeclProblems& problems_;
  std::set<std::string> names_;
};

// What an entry's picture lets the user type must fit its field.
void checkEntryPicture(DeclProblems& problems, const Picture& picture, const FieldDef& field, const std::string& what) {
  if (picture.kind() == Picture::Kind::Text && picture.width() > field.capacity())
    problems.add(what + ": the picture takes " + std::to_string(picture.width()) + " characters, the value holds " +
                 std::to_string(field.capacity()));
  if (picture.kind() == Picture::Kind::Number && field.type == FieldType::Decimal &&
      (picture.decimals() > field.places || picture.integerDigits() > field.size - field.places))
    problems.add(what + ": the picture takes more digits than the value holds");
}

class WindowChecker {
 public:
  WindowChecker(const WindowDecl& decl, DeclProblems& problems) : decl_(decl), problems_(problems), names_(problems) {}

  void parts(const std::vector<Part>& parts) {
    for (const Part& p : parts) std::visit([this](const auto& d) { part(d); }, static_cast<const Part::variant&>(p));
  }
  void menus(const std::vector<MenuDecl>& menus);
  // What the parts and menus name besides themselves: a text's buddy, the
  // first focus, the menu an entry or a button opens.
  void references() {
    for (const QString& buddy : buddies_)
      problems_.require(names_.has(buddy), "a text's access key goes to " + str(buddy) + ", which is no control");
    if (!decl_.firstFocus.isEmpty())
      problems_.require(names_.has(decl_.firstFocus), "the first focus goes to " + str(decl_.firstFocus) +
                                                          ", which is no control");
    std::set<std::string> opened;
    for (const auto& [menu, what] : opens_) {
      opened.insert(str(menu));
      const bool popUp = std::any_of(decl_.menus.begin(), decl_.menus.end(),
                                     [&](const MenuDecl& m) { return m.control == menu && m.title.isEmpty(); });
      problems_.require(popUp, what + " opens " + str(menu) + ", which is no pop-up menu");
    }
    for (const MenuDecl& m : decl_.menus)
      if (m.title.isEmpty())
        problems_.require(opened.count(str(m.control)) > 0,
                          "the pop-up menu " + str(m.control) + " is opened by no entry or button");
  }

 private:
  void part(const TextDecl& d) {
    names_.add(d.control, "a text \"" + str(d.text) + "\"");
    if (!d.buddy.isEmpty()) buddies_.push_back(d.buddy);
  }
  void part(const ButtonDecl& d) {
    const std::string what = "the button \"" + str(d.caption) + "\"";
    names_.add(d.control, what);
    if (d.menu.isEmpty()) return;
    opens_.emplace_back(d.menu, what);
    problems_.require(!d.action, what + " both acts and opens a menu");
  }
  void part(const ProgressDecl& d) { names_.add(d.control, "a progress bar"); }
  void part(const StretchDecl&) {}
  void part(const WidgetDecl& d) {
    names_.add(d.control, "a widget");
    problems_.require(static_cast<bool>(d.make), str(d.control) + ": nothing makes the widget");
  }
  void part(const GroupDecl& d) {
    names_.add(d.control, "a group \"" + str(d.title) + "\"");
    parts(d.parts);
  }
  void part(const RowDecl& d) { parts(d.parts); }
  void part(const SheetDecl& d) {
    names_.add(d.control, "a tab sheet");
    problems_.require(!d.pages.empty(), str(d.control) + ": a tab sheet without pages");
    for (const PageDecl& page : d.pages) {
      names_.add(page.control, "the tab \"" + str(page.caption) + "\"");
      parts(page.parts);
    }
  }
  void part(const FieldDecl& d);
  void part(const BrowseDecl& d);

  // The definition of the value a field shows; nullptr (and a problem) when it names none.
  const FieldDef* valueDef(const ValueRef& value, const std::string& what);

  const WindowDecl& decl_;
  DeclProblems& problems_;
  ControlNames names_;
  std::optional<TableDef> locals_ = valueSetDef("LOC", decl_.locals);
  std::vector<std::unique_ptr<ValueBinding>> shared_;  // bindings made to learn a shared value's type
  std::vector<QString> buddies_;
  std::vector<std::pair<QString, std::string>> opens_;  // a menu, and what opens it
};

void WindowChecker::menus(const std::vector<MenuDecl>& menus) {
  if (std::any_of(menus.begin(), menus.end(), [](const MenuDecl& m) { return !m.title.isEmpty(); }))
    names_.add(QStringLiteral("?MENUBAR"), "the menu bar");
  std::set<std::string> commands;  // an entry's name may stand in several menus
  for (const MenuDecl& m : menus) {
    const std::string menu = m.title.isEmpty() ? "the pop-up menu " + str(m.control) : "the menu \"" + str(m.title) + "\"";
    names_.add(m.control, menu);
    problems_.require(!m.entries.empty(), menu + " has no entries");
    std::set<std::string> inMenu;
    for (const MenuEntryDecl& e : m.entries) {
      const std::string what = "the entry \"" + str(e.text) + "\" of " + menu;
      if (e.control.isEmpty()) {
        problems_.add(what + " has no name");
        continue;
      }
      problems_.require(inMenu.insert(str(e.control)).second, menu + " holds " + str(e.control) + " twice");
      if (commands.insert(str(e.control)).second) names_.add(e.control, what);
      if (e.menu.isEmpty()) continue;
      opens_.emplace_back(e.menu, what);
      problems_.require(!e.action, what + " both acts and opens a menu");
    }
  }
}

const FieldDef* WindowChecker::valueDef(const ValueRef& value, const std::string& what) {
  if (const FieldId* f = value.tableField()) return &fieldDef(*f);
  if (const LocalName* l = value.localName()) {
    const int i = locals_ ? locals_->findField(l->name) : -1;
    if (i < 0) {
      problems_.add(what + ": no local value is named " + l->name);
      return nullptr;
    }
    return &locals_->field(static_cast<uint16_t>(i));
  }
  if (const SharedValue* s = value.shared()) {
    shared_.push_back(s->bind());
    return &shared_.back()->def();
  }
  problems_.add(what + ": the field shows no value");
  return nullptr;
}

void WindowChecker::part(const FieldDecl& d) {
  const std::string what = str(d.control);
  names_.add(d.control, "a field");
  if (d.kind != FieldKind::Options) names_.add(d.control + ":PROMPT", "the prompt of " + what);
  for (int i = 0; d.kind == FieldKind::Options && i < d.options.size(); ++i)
    names_.add(d.control + ":" + QString::number(i + 1), "a radio of " + what);
  if (!d.calendar.isEmpty()) names_.add(d.calendar, "the calendar of " + what);
  const FieldDef* def = valueDef(d.field, what);
  if (!def) return;
  switch (d.kind) {
    case FieldKind::Entry:
    case FieldKind::Spin:
      if (auto picture = readPicture(problems_, d.picture, what)) {
        if (!pictureFits(*picture, *def))
          problems_.add(what + ": the picture " + d.picture + " cannot show " + d.field.describe());
        else
          checkEntryPicture(problems_, *picture, *def, what);
      }
      break;
    case FieldKind::Lookup:
      if (!d.lookup)
        problems_.add(what + ": a drop-down without its list");
      else
        checkLookup(problems_, *d.lookup, what);
      if (!d.picture.empty()) (void)readPicture(problems_, d.picture, what);
      problems_.require(def->isText(), what + ": a drop-down takes a text");
      break;
    case FieldKind::Options:
      problems_.require(!d.options.isEmpty(), what + ": an option box without options");
      problems_.require(def->isText(), what + ": options store a text");
      break;
    case FieldKind::Notes: problems_.require(def->isText(), what + ": a notes box takes a text"); break;
  }
  if (d.kind != FieldKind::Lookup) problems_.require(!d.lookup, what + ": a list on a field that is no drop-down");
  if (!d.calendar.isEmpty()) problems_.require(def->type == FieldType::Date, what + ": a calendar for no date");
  if (d.takesSign)
    problems_.require(d.kind == FieldKind::Entry && Picture::parse(d.picture).has_value() &&
                          Picture::parse(d.picture)->kind() == Picture::Kind::Number,
                      what + ": a sign for an entry that takes no number");
}

void WindowChecker::part(const BrowseDecl& d) {
  const std::string what = str(d.control);
  names_.add(d.control, "a list");
  names_.add(d.control + ":SCROLL", "the scroll bar of " + what);
  if (d.showTabs) {
    names_.add(QStringLiteral("?CURRENTTAB"), "the tabs of " + what);
    for (size_t i = 0; i < d.tabs.size(); ++i) {
      const QString tab = d.tabs[i].control.isEmpty() ? "?TAB:" + QString::number(i + 2) : d.tabs[i].control;
      names_.add(tab, "a tab of " + what);
    }
  }
  const TableDef& table = tableDef(d.table);
  problems_.require(!d.tabs.empty(), what + ": a list without a key to order it");
  for (const ListTab& t : d.tabs) {
    problems_.require(t.key.table == d.table, what + ": the tab \"" + str(t.caption) + "\" orders another table");
    if (t.sortedLocator)
      problems_.require(d.headerSort && t.sortedLocator->table == d.table,
                        what + ": the tab \"" + str(t.caption) +
                            "\" locates while sorted, on another table or in a list without header sorting");
  }
  checkListColumns(problems_, d.format, d.columns, table, what);
  checkSearchColumns(problems_, d.searchColumns, table, d.named);
  for (const RecordButtonDecl& b : d.buttons) names_.add(b.control, "a record button of " + what);
  for (const ListTotal& t : d.totals) {
    names_.add(t.control, "a total of " + what);
    if (!t.prompt.isEmpty()) names_.add(t.control + ":PROMPT", "the prompt of " + str(t.control));
    for (const auto& [field, sign] : t.term.fields)
      problems_.require(field < table.fields.size() && !table.field(field).isText() &&
                            table.field(field).type != FieldType::Date,
                        str(t.control) + ": a total of something that is no number");
  }
  if (d.totalsLabel) names_.add(d.totalsLabel->control, "the label of the totals of " + what);
}

}  // namespace

std::string DeclProblems::text() const {
  std::string out;
  for (const std::string& p : problems_) out += where_ + ": " + p + "\n";
  return out;
}

void DeclProblems::failIfAny() const {
  if (!problems_.empty()) qFatal("A window declaration cannot work:\n%s", text().c_str());
}

void checkListColumns(DeclProblems& problems, std::string_view format, const std::vector<ValueSource>& values,
                      const TableDef& table, std::string_view what) {
  const std::string where(what);
  auto columns = parseListFormat(format);
  if (!columns) {
    problems.add(where + ": the list format \"" + std::string(format) + "\" is unreadable");
    return;
  }
  if (columns->empty()) problems.add(where + ": a list format without columns");
  if (columns->size() != values.size())
    problems.add(where + ": " + std::to_string(columns->size()) + " columns for " + std::to_string(values.size()) +
                 " values");
  for (size_t i = 0; i < columns->size() && i < values.size(); ++i) {
    const ListColumn& c = (*columns)[i];
    auto picture = readPicture(problems, c.picture, where + " column \"" + c.header + "\"");
    if (picture && !pictureFits(*picture, values[i], table))
      problems.add(where + ": the column \"" + c.header + "\" cannot show its value through " + c.picture);
  }
}

void checkSearchColumns(DeclProblems& problems, std::string_view list, const TableDef& table,
                        const std::vector<NamedValue>& named) {
  if (list.empty()) {
    problems.add("no column to search in");
    return;
  }
  const size_t bars = static_cast<size_t>(std::count(list.begin(), list.end(), '|'));
  if (list.back() != '|' || bars % 3 != 0)
    problems.add("the search column list \"" + std::string(list) + "\" is not header|picture|name| for each column");
  for (const SearchColumn& c : parseSearchColumns(list)) {
    const std::string what = "the search column \"" + c.header + "\"";
    problems.require(!c.header.empty(), what + " has no header");
    auto picture = readPicture(problems, c.picture, what);
    std::optional<ValueSource> value;
    const int field = table.findField(c.name);
    if (field >= 0) value = ValueSource{static_cast<uint16_t>(field), {}, table.field(field).places};
    for (const NamedValue& n : named)
      if (namesEqual(n.name, c.name)) value = n.source;
    if (!value) {
      problems.add(what + " names " + c.name + ", which is no field of " + std::string(table.label) +
                   " nor a value of the list");
      continue;
    }
    if (picture && !pictureFits(*picture, *value, table))
      problems.add(what + " cannot show " + c.name + " through " + c.picture);
  }
}

void checkLookup(DeclProblems& problems, const LookupDecl& lookup, std::string_view what) {
  const std::string where = std::string(what) + " drop-down";
  problems.require(lookup.key.table == lookup.table, where + ": its key orders another table");
  problems.require(lookup.listField.table == lookup.table, where + ": it takes a field of another table");
  problems.require(!lookup.columns.empty() && lookup.columns.front().field == lookup.listField.index,
                   where + ": its first column must show the value it takes");
  checkListColumns(problems, lookup.format, lookup.columns, tableDef(lookup.table), where);
}

DeclProblems checkWindow(const WindowDecl& decl) {
  DeclProblems problems(decl.procedure.empty() ? std::string("(a window without a name)") : decl.procedure);
  problems.require(!decl.procedure.empty() || !decl.registers, "a window without a procedure name");
  if (!valueSetDef("LOC", decl.locals)) problems.add("its local values are not one name each, or one is a memo");
  WindowChecker checker(decl, problems);
  checker.parts(decl.parts);
  checker.parts(decl.side);
  checker.menus(decl.menus);
  checker.references();
  return problems;
}

}  // namespace fin::ui
