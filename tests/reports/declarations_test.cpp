// Report declarations: the nine of the program are sound, and the checker
// names each kind of fault a declaration can hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "data/tables.h"
#include "reports/declarations.h"

namespace fin::reports {
namespace {

// The title names the report to the user where the PDF and "Salvar como" do, so it is the one its page header prints.
bool headerPrints(const ReportDecl& decl, std::string_view text) {
  return std::any_of(decl.pageHeader.items.begin(), decl.pageHeader.items.end(), [&](const Item& item) {
    const auto* t = std::get_if<TextItem>(&item);
    return t && t->text == text;
  });
}

TEST(ReportDeclarations, EveryReportOfTheProgramIsSoundAndPrintsItsTitle) {
  const std::array<std::string_view, kAllReports.size()> names{
      "ReporteAcreedores", "ReporteDeudores", "ReporteCuentasBancarias", "ReporteCatIngresos", "ReporteCatEgresos",
      "ReporteCXC",        "ReporteCuentaporpagar", "ReporteOperaciones", "ReporteOperacionesEgresos"};
  const std::array<std::string_view, kAllReports.size()> titles{
      "Reporte de acreedores", "Reporte de deudores", "Cuentas bancarias",      "Categorías de ingresos",
      "Categorías de egresos", "Cuentas por cobrar",  "Cuentas por pagar",      "Reporte de operaciones",
      "Reporte de egresos"};
  for (size_t i = 0; i < kAllReports.size(); ++i) {
    const ReportDecl& decl = declOf(kAllReports[i]);
    EXPECT_EQ(decl.procedure, names[i]);
    EXPECT_EQ(decl.title, titles[i]);
    EXPECT_TRUE(headerPrints(decl, decl.title)) << names[i];
    EXPECT_EQ(problems(decl), std::vector<std::string>{}) << names[i];
    EXPECT_EQ(decl.key.table, decl.table) << names[i];
  }
}

// A small sound declaration that each case below breaks in one way.
ReportDecl sound() {
  return {.procedure = "Prueba",
          .table = TableId::cxc,
          .key = cxc::KEYFECHA,
          .pageHeader = {.height = 500, .items = {TextItem{.text = "Título", .x = 100, .y = 0},
                                                  FieldItem{.value = PageNumber{}, .picture = "@N3", .x = 7000}}},
          .detail = {.height = 250,
                     .items = {FieldItem{.value = recordField(cxc::FECHA), .picture = "@d6", .x = 0, .y = 40,
                                         .heading = "Fecha"},
                               FieldItem{.value = recordField(cxc::IMPORTE), .picture = "@n12.2", .x = 5000, .y = 40,
                                         .heading = "Importe"},
                               // The date again: exported once, so it needs no heading of its own.
                               FieldItem{.value = recordField(cxc::FECHA), .picture = "@d6", .x = 2000, .y = 40}}},
          .totals = Band{.height = 250,
                         .items = {FieldItem{.value = sumOf(cxc::IMPORTE), .picture = "@n12.2", .x = 5000, .y = 40}}}};
}

constexpr std::array<std::string_view, 2> kForms{"TC", "EFECTIVO"};

TEST(ReportDeclarations, TheCheckerNamesEveryFault) {
  struct Case {
    const char* fault;
    std::function<void(ReportDecl&)> breakIt;
    const char* named;  // part of the sentence that must name it
  };
  auto detailField = [](ReportDecl& d) -> FieldItem& { return std::get<FieldItem>(d.detail.items[0]); };
  const std::vector<Case> cases = {
      {"unreadable picture", [&](ReportDecl& d) { detailField(d).picture = "@x12"; }, "unreadable picture \"@x12\""},
      {"date through a number picture", [&](ReportDecl& d) { detailField(d).picture = "@n12.2"; }, "another kind"},
      {"text summed",
       [](ReportDecl& d) { std::get<FieldItem>(d.totals->items[0]).value = sumOf(cxc::CONCEPTO); },
       "not a number"},
      {"date summed", [](ReportDecl& d) { std::get<FieldItem>(d.totals->items[0]).value = sumOf(cxc::FECHA); },
       "not a number"},
      {"item below its band", [&](ReportDecl& d) { detailField(d).y = 100; }, "outside the band"},
      {"item beyond the page's right edge",
       [](ReportDecl& d) { d.pageHeader.items.push_back(LineItem{.x = 104, .y = 10, .width = 8200}); },
       "outside the band"},
      {"box taller than its band",
       [](ReportDecl& d) { d.pageHeader.items.push_back(BoxItem{.x = 0, .y = 300, .width = 100, .height = 201}); },
       "outside the band"},
      {"record value in the page header",
       [](ReportDecl& d) {
         d.pageHeader.items.push_back(FieldItem{.value = recordField(cxc::DEUDOR), .picture = "@s30"});
       },
       "outside the detail band"},
      {"running sum in the detail",
       [](ReportDecl& d) { d.detail.items.push_back(FieldItem{.value = sumOf(cxc::IMPORTE), .picture = "@n12.2"}); },
       "running sum outside"},
      {"group sum in the totals",
       [](ReportDecl& d) {
         std::get<FieldItem>(d.totals->items[0]).value = sumOf(cxc::IMPORTE, SumScope::Group);
       },
       "running sum outside"},
      {"looked-up field without a group",
       [](ReportDecl& d) {
         d.detail.items.push_back(FieldItem{.value = LookupValue{ceg::DESCRIPCION}, .picture = "@s30"});
       },
       "looked-up field"},
      {"field of another table",
       [&](ReportDecl& d) { detailField(d).value = recordField(ope::FECHA); },
       "not a field or a difference of numbers of the table"},
      {"difference of texts", [&](ReportDecl& d) { detailField(d).value = recordDifference(cxc::DEUDOR, cxc::CONCEPTO); },
       "not a field or a difference of numbers of the table"},
      {"walk over another table's key", [](ReportDecl& d) { d.key = ope::KEYFECHA; }, "key of another table"},
      {"range over a text", [](ReportDecl& d) { d.prints.dateInRange = cxc::CONCEPTO; }, "not a date"},
      {"band without height", [](ReportDecl& d) { d.totals->height = 0; }, "has no height"},
      {"known values on a date", [&](ReportDecl& d) { detailField(d).values = kForms; }, "cannot hold"},
      {"exported field without a heading", [&](ReportDecl& d) { detailField(d).heading = {}; },
       "detail: exports a field without a heading"},
      {"the same field through another picture is another column",
       [](ReportDecl& d) {
         d.detail.items.push_back(FieldItem{.value = recordField(cxc::IMPORTE), .picture = "@n-14.2", .x = 6000, .y = 40});
       },
       "exports a field without a heading"},
      {"known value longer than its picture",
       [](ReportDecl& d) {
         d.detail.items.push_back(FieldItem{.value = recordField(cxc::NOFACTURA), .picture = "@s7", .values = kForms});
       },
       "the value \"EFECTIVO\", which the picture \"@s7\" cannot hold"},
  };
  ASSERT_TRUE(problems(sound()).empty());
  for (const Case& c : cases) {
    ReportDecl d = sound();
    c.breakIt(d);
    const std::vector<std::string> found = problems(d);
    ASSERT_FALSE(found.empty()) << c.fault;
    EXPECT_NE(found[0].find(c.named), std::string::npos) << c.fault << ": " << found[0];
    for (const std::string& f : found) EXPECT_EQ(f.rfind("Prueba", 0), 0u) << f;
  }
}

TEST(ReportDeclarationsDeathTest, AFaultyDeclarationEndsTheProgramWhereItIsWritten) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ReportDecl d = sound();
  std::get<FieldItem>(d.detail.items[0]).picture = "@q";
  EXPECT_DEATH((void)requireSound(d), "Prueba, detail: has the unreadable picture");
}

}  // namespace
}  // namespace fin::reports
