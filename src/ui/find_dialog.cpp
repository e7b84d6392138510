// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/find_dialog.h"

#include <QComboBox>
#include <QLabel>

#include "data/rules/criterion.h"
#include "data/schema/messages.h"
#include "ui/picture_edit.h"
#include "ui/search_binding.h"
#include "ui/window.h"

namespace fin::ui {
namespace {

// The working value: a text column's value without wildcards is looked for anywhere in the text.
std::string workingValue(const std::string& typed, const Picture& current) {
  const bool wildcards = typed.find_first_of("*?") != std::string::npos;
  const bool textColumn = current.written().find('s') != std::string::npos || current.written().find('S') != std::string::npos;
  if (wildcards || !textColumn) return typed;
  std::string trimmed = typed;
  while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
  return "*" + trimmed + "*";
}

// What the search window works with while it is open.
struct Search {
  std::vector<SearchColumn> columns;
  SearchMemory& memory;
  bool& nextMatch;
  Picture current = Picture::text(60);  // the remembered column's picture, else the last column's
  Picture entry = Picture::text(60);
  std::string criterion{};

  static QComboBox* fields(Window& w) { return w.control<QComboBox>("?SEARCHFIELDS"); }
  static PictureEdit* value(Window& w) { return w.control<PictureEdit>("?SEARCHVALUE"); }

  void rebuild(Window& w) {
    const int i = fields(w)->currentIndex();
    criterion = i < 0 ? std::string()
                      : Criterion::build(columns[static_cast<size_t>(i)].name,
                                         workingValue(value(w)->text().toStdString(), current));
    w.control<QLabel>("?MATCHCRITERIA")->setText(QString::fromStdString(criterion));
  }

  // "Cancelar", Esc and the close box: no search.
  void cancel(Window& w) {
    criterion.clear();
    w.finish(Response::Cancelled);
  }

  void leave(Window& w, bool next) {
    if (!value(w)->acceptInput()) return;
    rebuild(w);
    if (fields(w)->currentIndex() < 0) {
      w.messages().tell("Error", "Elija primero la columna en la que buscar.", MessageIcon::None);
      return;
    }
    memory.column = fields(w)->currentText().toStdString();
    memory.value = value(w)->acceptedText();
    if (next) nextMatch = true;
    w.finish(Response::Completed);
  }
};

WindowDecl searchWindow(Search& search) {
  auto makeFields = [&search](Window&) {
    auto* combo = new QComboBox;
    for (const SearchColumn& c : search.columns) combo->addItem(QString::fromStdString(c.header));
    for (size_t i = 0; i < search.columns.size(); ++i)
      if (!search.memory.column.empty() && search.columns[i].header == search.memory.column)
        combo->setCurrentIndex(static_cast<int>(i));
    return combo;
  };
  auto makeValue = [&search](Window&) {
    auto* value = new PictureEdit(search.entry);
    value->setToolTip("Busque este valor (admite comodines)\n(p. ej. *banco*, Banco, Ba??o)");
    value->setStatusTip("Valor a buscar (admite * y ?)");
    value->setMinimumWidth(value->fontMetrics().averageCharWidth() * 40);
    if (!search.memory.value.empty()) value->showValue(QString::fromStdString(search.memory.value));
    return value;
  };
  auto hidden = [](Window&) {
    auto* label = new QLabel;
    label->hide();
    return label;
  };
  return WindowDecl{
      .procedure = "vsFind",
      .title = "Buscar:",
      .parts = {RowDecl{{TextDecl{"?SEARCHFIELDS:PROMPT", "&Buscar en la columna:", "?SEARCHFIELDS"},
                         WidgetDecl{"?SEARCHFIELDS", makeFields}}},
                RowDecl{{TextDecl{"?SEARCHVALUE:PROMPT", "&Dato:", "?SEARCHVALUE"}, WidgetDecl{"?SEARCHVALUE", makeValue}}},
                WidgetDecl{"?MATCHCRITERIA", hidden, 0},
                RowDecl{{StretchDecl{},
                         ButtonDecl{.control = "?FIND",
                                    .caption = "&Encontrar",
                                    .action = [&search](Window& w) { search.leave(w, false); },
                                    .isDefault = true},
                         ButtonDecl{.control = "?FINDNEXT",
                                    .caption = "&Siguiente",
                                    .action = [&search](Window& w) { search.leave(w, true); }},
                         ButtonDecl{.control = "?CANCEL",
                                    .caption = "Cancelar",
                                    .action = [&search](Window& w) { search.cancel(w); },
                                    .skipsAcceptance = true}}}},
      .enter = EnterRule::Next,
      // The criterion follows the column and the value as they change.
      .opened =
          [&search](Window& w) {
            search.rebuild(w);
            QObject::connect(Search::value(w), &QLineEdit::textChanged, &w, [&search, &w] { search.rebuild(w); });
            QObject::connect(Search::fields(w), &QComboBox::currentIndexChanged, &w,
                             [&search, &w] { search.rebuild(w); });
          },
      .firstFocus = "?SEARCHVALUE",
      .closeBox = [&search](Window& w) { search.cancel(w); },
  };
}

}  // namespace

WindowDecl searchWindowDecl() {
  static SearchMemory memory;
  static bool next = false;
  static Search search{parseSearchColumns("Nombre|@s40|ban:Nombre|"), memory, next};
  return searchWindow(search);
}

std::string vsFind(Context& context, const std::string& columnList, SearchMemory& memory, bool& nextMatch,
                   QWidget* parent) {
  Search search{parseSearchColumns(columnList), memory, nextMatch};
  if (!search.columns.empty()) search.current = Picture::parse(search.columns.back().picture).value_or(search.current);
  for (const SearchColumn& c : search.columns) {
    if (memory.column.empty() || c.header != memory.column) continue;
    search.current = Picture::parse(c.picture).value_or(search.current);
    search.entry = search.current;
  }
  Window window(context, searchWindow(search), parent);
  (void)window.run();  // refused when another search window is open: the criterion stays empty
  return search.criterion;
}

}  // namespace fin::ui
