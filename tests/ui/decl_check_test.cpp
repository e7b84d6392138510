// SPDX-License-Identifier: GPL-3.0-or-later
// Declarations fail where they are written: each one-character slip in a
// real declaration of the program is caught by the checks the window frame
// runs before it builds a window.
#include <gtest/gtest.h>

#include "data/schema/tables.h"
#include "ledger/browse_operacio.h"
#include "masterdata/bancos.h"
#include "masterdata/categorias.h"
#include "masterdata/cuenbanc.h"
#include "receivables/cxc.h"
#include "reports/report_windows.h"
#include "ui/decl_check.h"
#include "ui/list_window.h"
#include "ui/record_form.h"

namespace fin::ui {
namespace {

struct Slip {
  const char* what;
  std::function<WindowDecl()> decl;
  const char* caught;  // part of the problem reported
};

FormDecl accountFormWith(const std::function<void(FormDecl&)>& slip) {
  FormDecl d = masterdata::cuenBancForm();
  slip(d);
  return d;
}

ListDecl listWith(ListDecl d, const std::function<void(ListDecl&)>& slip) {
  slip(d);
  return d;
}

// The main window's declaration with one slip in its menus or its row over the list.
WindowDecl mainWindowWith(const std::function<void(ListDecl&)>& slip) {
  return listWindowDecl(listWith(ledger::operacioList(), slip));
}

WindowDecl previewWith(const std::function<void(WindowDecl&)>& slip) {
  WindowDecl d = reports::previewWindowDecl();
  slip(d);
  return d;
}

ButtonDecl& inicio(ListDecl& d) { return std::get<ButtonDecl>(std::get<RowDecl>(d.above[0]).parts[0]); }

TEST(DeclarationChecks, EachSlipInADeclarationIsCaught) {
  const Slip slips[] = {
      {"a list format that lost its last @",
       [] { return listWindowDecl(listWith(masterdata::bancosList(), [](ListDecl& d) { d.browse.format = "80L(2)|M*~Nombre~@s40"; })); },
       "list format \"80L(2)|M*~Nombre~@s40\" is unreadable"},
      {"an unknown name in a search column list",
       [] { return listWindowDecl(listWith(masterdata::bancosList(), [](ListDecl& d) { d.browse.searchColumns = "Nombre|@s40|ban:Nombr|"; })); },
       "names ban:Nombr, which is no field of Bancos"},
      {"a broken lookup format",
       [] { return formWindowDecl(accountFormWith([](FormDecl& d) { d.fields[1].lookup->format = "160L(2|M~Nombre~@s40@"; })); },
       "?CBA:BANCO drop-down: the list format"},
      {"a picture with a letter for a digit",
       [] { return formWindowDecl(accountFormWith([](FormDecl& d) { d.fields[0].picture = "@s1S"; })); },
       "picture \"@s1S\" is unreadable"},
      {"two controls of one name",
       [] { return formWindowDecl(accountFormWith([](FormDecl& d) { d.fields[2].control = "?CBA:BANCO"; })); },
       "two controls are named ?CBA:BANCO"},
      {"a column without its value",
       [] { return listWindowDecl(listWith(masterdata::cateIngrList(), [](ListDecl& d) { d.browse.columns.pop_back(); })); },
       "2 columns for 1 values"},
      {"a list whose values were left out",
       [] { return listWindowDecl(listWith(masterdata::bancosList(), [](ListDecl& d) { d.browse.columns.clear(); })); },
       "1 columns for 0 values"},
      {"a column whose picture cannot show its value",
       [] { return listWindowDecl(listWith(masterdata::cuenBancList(), [](ListDecl& d) { d.browse.columns[0] = ValueSource::of(cba::DEBE); })); },
       "the column \"Número\" cannot show its value"},
      {"a search column list that lost a bar",
       [] { return listWindowDecl(listWith(masterdata::bancosList(), [](ListDecl& d) { d.browse.searchColumns = "Nombre|@s40|ban:Nombre"; })); },
       "is not header|picture|name| for each column"},
      {"an entry that takes more than its field holds",
       [] { return formWindowDecl(accountFormWith([](FormDecl& d) { d.fields[0].picture = "@s16"; })); },
       "the picture takes 16 characters, the value holds 15"},
      {"a calendar beside no date",
       [] { return formWindowDecl(accountFormWith([](FormDecl& d) { d.fields[0].calendar = "?CALENDAR"; })); },
       "a calendar for no date"},
      {"a sign for a text entry",
       [] { return formWindowDecl(accountFormWith([](FormDecl& d) { d.fields[0].takesSign = true; })); },
       "a sign for an entry that takes no number"},
      {"a locator for header sorts in a list that has none",
       [] { return listWindowDecl(listWith(receivables::cxcList(), [](ListDecl& d) { d.browse.headerSort = false; })); },
       "locates while sorted"},
      {"a local value that is not declared",
       [] {
         return WindowDecl{.procedure = "Prueba",
                           .title = "Prueba",
                           .locals = {{"ANTERIOR", FieldType::Text, 8}},
                           .parts = {FieldDecl{.field = local("NUEVA"), .prompt = "Nueva:", .control = "?NUEVA", .picture = "@s8"}}};
       },
       "no local value is named NUEVA"},
      {"an entry that opens a menu of a misspelt name",
       [] { return mainWindowWith([](ListDecl& d) { d.menus[0].entries[0].menu = "menu:report"; }); },
       "opens menu:report, which is no pop-up menu"},
      {"a button that opens a menu of the menu bar",
       [] {
         return previewWith([](WindowDecl& d) {
           d.parts.push_back(ButtonDecl{.control = "?MENU", .caption = "Menú", .menu = "?MENU:ZOOM"});
         });
       },
       "the button \"Menú\" opens ?MENU:ZOOM, which is no pop-up menu"},
      {"a pop-up menu that lost the entry opening it",
       [] { return mainWindowWith([](ListDecl& d) { d.menus[0].entries.erase(d.menus[0].entries.begin() + 1); }); },
       "the pop-up menu menu:charts is opened by no entry or button"},
      {"the button of the first menu naming another",
       [] { return mainWindowWith([](ListDecl& d) { inicio(d).menu = "menu:star"; }); },
       "the pop-up menu menu:start is opened by no entry or button"},
      {"a button that both acts and opens a menu",
       [] { return mainWindowWith([](ListDecl& d) { inicio(d).action = [](Window&) {}; }); },
       "both acts and opens a menu"},
      {"one command twice in one menu",
       [] { return previewWith([](WindowDecl& d) { d.menus[0].entries[1].control = "?PRINTPAGES"; }); },
       "holds ?PRINTPAGES twice"},
      {"an entry named as another control",
       [] { return previewWith([](WindowDecl& d) { d.menus[1].entries[0].control = "?PREVIEW"; }); },
       "two controls are named ?PREVIEW"},
      {"an entry without a name",
       [] { return previewWith([](WindowDecl& d) { d.menus[2].entries[0].control.clear(); }); },
       "the entry \"Organizar Páginas (Tile)\" of the menu \"&Zoom\" has no name"},
      {"a menu without entries",
       [] { return previewWith([](WindowDecl& d) { d.menus[1].entries.clear(); }); },
       "the menu \"&Ver\" has no entries"},
  };
  for (const Slip& s : slips) {
    const DeclProblems problems = checkWindow(s.decl());
    EXPECT_NE(problems.text().find(s.caught), std::string::npos)
        << s.what << ": expected \"" << s.caught << "\" among\n" << problems.text();
  }
}

TEST(DeclarationChecks, ASoundDeclarationHasNoProblem) {
  EXPECT_TRUE(checkWindow(formWindowDecl(masterdata::cuenBancForm())).empty());
  EXPECT_TRUE(checkWindow(listWindowDecl(masterdata::cuenBancList())).empty());
  EXPECT_TRUE(checkWindow(listWindowDecl(ledger::operacioList())).empty())
      << checkWindow(listWindowDecl(ledger::operacioList())).text();
  EXPECT_TRUE(checkWindow(reports::previewWindowDecl()).empty());
}

}  // namespace
}  // namespace fin::ui
