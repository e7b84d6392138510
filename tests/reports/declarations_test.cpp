// SPDX-License-Identifier: GPL-3.0-or-later
// Report declarations: the nine of the program are sound, and the checker
// names each kind of fault a declaration can hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "data/schema/tables.h"
#include "reports/declarations.h"
#include "reports/paginator.h"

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

// A record of `table` whose every field holds a value of its own, none blank.
Record everyFieldFilled(TableId table) {
  Record r(table);
  const TableDef& def = tableDef(table);
  for (uint16_t i = 0; i < def.fields.size(); ++i) {
    const FieldDef& f = def.fields[i];
    if (f.isText())
      EXPECT_TRUE(r.setText(i, std::string(std::min<size_t>(f.capacity(), 3), char('A' + i % 26)))) << f.name;
    else if (f.type == FieldType::Date)
      r.setDate(i, *Date::fromYmd(2026, 1 + i % 12, 1 + i % 28));
    else
      EXPECT_TRUE(r.setNumber(i, 10 + i)) << f.name;
  }
  return r;
}

// What a report lays out of `record` (and, in a group header, `lookup`): one detail, its totals.
std::vector<DrawnItem> laidOut(const ReportDecl& decl, const Record& record, const Record& lookup) {
  Paginator layout(std::make_shared<ReportPlan>(decl), {.nombre = "Ana", .fecha = *Date::fromYmd(2026, 3, 15)});
  if (decl.group) layout.groupHeader(lookup);
  layout.detail(record);
  if (decl.group) layout.groupFooter();
  layout.totals();
  return layout.finish()->items(0);
}

// The walk decodes only fieldsRead(): a record holding nothing else prints
// exactly what the whole record prints, in every band of every report, and
// the fields its rules test and groups by are read too.
TEST(ReportDeclarations, AReportPrintsTheSameFromTheFieldsItReadsAsFromTheWholeRecord) {
  for (Report report : kAllReports) {
    const ReportDecl& decl = declOf(report);
    const Record whole = everyFieldFilled(decl.table);
    const Record lookup = decl.group ? everyFieldFilled(decl.group->lookupKey.table) : Record(decl.table);
    Record narrow(decl.table);
    const std::vector<uint16_t> read = fieldsRead(decl);
    for (uint16_t f : read) {
      if (narrow.def().field(f).isText())
        ASSERT_TRUE(narrow.setRawText(f, whole.rawText(f)));
      else
        ASSERT_TRUE(narrow.setNumber(f, whole.number(f)));
    }
    const std::vector<DrawnItem> expected = laidOut(decl, whole, lookup);
    const std::vector<DrawnItem> got = laidOut(decl, narrow, lookup);
    ASSERT_EQ(got.size(), expected.size()) << decl.procedure;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].text, expected[i].text) << decl.procedure << " item " << i;
    auto reads = [&](std::optional<FieldId> f) { return !f || std::find(read.begin(), read.end(), f->index) != read.end(); };
    EXPECT_TRUE(reads(decl.prints.dateInRange)) << decl.procedure;
    EXPECT_TRUE(reads(decl.prints.nonZero)) << decl.procedure;
    EXPECT_TRUE(reads(decl.group ? std::optional(decl.group->by) : std::nullopt)) << decl.procedure;
    EXPECT_TRUE(reads(FieldId{decl.table, keyDef(decl.key).components[0].field})) << decl.procedure;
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
