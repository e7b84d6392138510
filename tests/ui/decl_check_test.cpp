// Declarations fail where they are written: each one-character slip in a
// real declaration of the program is caught by the checks the window frame
// runs before it builds a window.
#include <gtest/gtest.h>

#include "data/tables.h"
#include "masterdata/bancos.h"
#include "masterdata/categorias.h"
#include "masterdata/cuenbanc.h"
#include "receivables/cxc.h"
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
}

}  // namespace
}  // namespace fin::ui
