// SPDX-License-Identifier: GPL-3.0-or-later
// The layout routine: bands one below the other from the page header down,
// a new page (with its header) when the next band does not fit above the
// bottom margin, the totals once after the last detail, groups kept with
// their first detail and their sums restarted.
#include <gtest/gtest.h>

#include "data/schema/tables.h"
#include "reports/paginator.h"

namespace fin::reports {
namespace {

constexpr int kHeader = 1000;
constexpr int kDetail = 2500;  // three to a page: 250 + 1000 + 3 x 2500 = 8750 of 10750
constexpr int kTotals = 3000;

ReportDecl tall(std::optional<GroupDecl> group = {}) {
  ReportDecl d{.procedure = "Prueba",
               .table = TableId::Operacio,
               .key = ope::KEYCATEGR,
               .pageHeader = {.height = kHeader,
                              .items = {FieldItem{.value = PageNumber{}, .picture = "@N3", .x = 7000}}},
               .detail = {.height = kDetail,
                          .items = {FieldItem{.value = recordField(ope::CONCEPTO), .picture = "@s40",
                                              .heading = "Concepto"},
                                    FieldItem{.value = recordField(ope::EGRESO), .picture = "@n12.2", .x = 6000,
                                              .heading = "Egresos"}}},
               .totals = Band{.height = kTotals,
                              .items = {TextItem{.text = "TOTAL:"},
                                        FieldItem{.value = sumOf(ope::EGRESO), .picture = "@n12.2", .x = 6000}}},
               .group = std::move(group)};
  EXPECT_EQ(problems(d), std::vector<std::string>{});
  return d;
}

GroupDecl byCategory() {
  return {.by = ope::CATEGR,
          .lookupKey = ceg::KEYDESCRIPCION,
          .header = {.height = 400, .items = {FieldItem{.value = LookupValue{ceg::DESCRIPCION}, .picture = "@s30",
                                                       .heading = "Categoría"}}},
          .footer = {.height = 300,
                     .items = {FieldItem{.value = sumOf(ope::EGRESO, SumScope::Group), .picture = "@n12.2", .x = 6000},
                               FieldItem{.value = sumOf(ope::EGRESO), .picture = "@n12.2", .x = 7000}}}};
}

Record operation(const std::string& text, int64_t egreso) {
  Record r(TableId::Operacio);
  EXPECT_TRUE(r.setText(ope::CONCEPTO, text));
  EXPECT_TRUE(r.setDecimal(ope::EGRESO, egreso));
  return r;
}

Record category(const std::string& name) {
  Record r(TableId::CateEgre);
  EXPECT_TRUE(r.setText(ceg::DESCRIPCION, name));
  return r;
}

// (band, top) of every band placed on a page.
std::vector<std::pair<BandKind, int>> placements(const ReportDocument& doc, int page) {
  std::vector<std::pair<BandKind, int>> out;
  for (const DrawnItem& item : doc.items(page))
    if (out.empty() || out.back() != std::make_pair(item.band, item.bandTop)) out.emplace_back(item.band, item.bandTop);
  return out;
}

std::vector<std::string> textsOf(const ReportDocument& doc, int page, BandKind band) {
  std::vector<std::string> out;
  for (const DrawnItem& item : doc.items(page))
    if (item.band == band && item.kind == DrawnItem::Kind::Text) out.push_back(item.text);
  return out;
}

using P = std::vector<std::pair<BandKind, int>>;
constexpr BandKind H = BandKind::PageHeader, D = BandKind::Detail, T = BandKind::Totals, GH = BandKind::GroupHeader,
                   GF = BandKind::GroupFooter;

TEST(Paginator, BandsFollowEachOtherAndBreakWhenTheNextDoesNotFit) {
  const ReportDecl decl = tall();
  Paginator layout(std::make_shared<ReportPlan>(decl), {});
  for (int i = 0; i < 7; ++i) layout.detail(operation("op " + std::to_string(i), 100));
  layout.totals();
  const auto doc = layout.finish();
  ASSERT_EQ(doc->pageCount(), 3);
  const P full{{H, 250}, {D, 1250}, {D, 3750}, {D, 6250}};
  EXPECT_EQ(placements(*doc, 0), full);
  EXPECT_EQ(placements(*doc, 1), full);
  EXPECT_EQ(placements(*doc, 2), (P{{H, 250}, {D, 1250}, {T, 3750}}));  // the totals directly below the last detail
  for (int p = 0; p < 3; ++p) EXPECT_EQ(textsOf(*doc, p, H), std::vector<std::string>{std::to_string(p + 1)});
  EXPECT_EQ(textsOf(*doc, 2, T), (std::vector<std::string>{"TOTAL:", "7.00"}));
}

TEST(Paginator, TotalsThatDoNotFitGoToAPageOfTheirOwnUnderItsHeader) {
  const ReportDecl decl = tall();
  Paginator layout(std::make_shared<ReportPlan>(decl), {});
  for (int i = 0; i < 3; ++i) layout.detail(operation("op", -250));
  layout.totals();
  const auto doc = layout.finish();
  ASSERT_EQ(doc->pageCount(), 2);
  EXPECT_EQ(placements(*doc, 1), (P{{H, 250}, {T, 1250}}));
  EXPECT_EQ(textsOf(*doc, 1, T), (std::vector<std::string>{"TOTAL:", "-7.50"}));
}

TEST(Paginator, AGroupHeaderStaysWithItsFirstDetailAndGroupSumsRestart) {
  const ReportDecl decl = tall(byCategory());
  Paginator layout(std::make_shared<ReportPlan>(decl), {});
  // Page 1: header "A" (400) and three details reach 250 + 1000 + 400 + 7500 = 9150.
  layout.groupHeader(category("Comida"));
  for (int i = 0; i < 3; ++i) layout.detail(operation("a", 100));
  layout.groupFooter();  // 9150 + 300 = 9450
  // A header would fit (9850) but not with its first detail: both go to page 2.
  layout.groupHeader(category("Renta"));
  layout.detail(operation("b", 5000));
  layout.groupFooter();
  layout.totals();
  const auto doc = layout.finish();
  ASSERT_EQ(doc->pageCount(), 2);
  EXPECT_EQ(placements(*doc, 0), (P{{H, 250}, {GH, 1250}, {D, 1650}, {D, 4150}, {D, 6650}, {GF, 9150}}));
  EXPECT_EQ(placements(*doc, 1), (P{{H, 250}, {GH, 1250}, {D, 1650}, {GF, 4150}, {T, 4450}}));
  EXPECT_EQ(textsOf(*doc, 0, GH), std::vector<std::string>{"Comida"});
  EXPECT_EQ(textsOf(*doc, 0, GF), (std::vector<std::string>{"3.00", "3.00"}));   // group sum, report sum so far
  EXPECT_EQ(textsOf(*doc, 1, GF), (std::vector<std::string>{"50.00", "53.00"}));  // restarted; running on
  EXPECT_EQ(textsOf(*doc, 1, T), (std::vector<std::string>{"TOTAL:", "53.00"}));
  EXPECT_EQ(layout.detailsPrinted(), 4);
}

TEST(Paginator, PagesKeepTheFormattedValuesNotTheRecords) {
  const ReportDecl decl = tall();
  Paginator layout(std::make_shared<ReportPlan>(decl), {});
  Record r = operation("primero", 123456);
  layout.detail(r);
  ASSERT_TRUE(r.setText(ope::CONCEPTO, "cambiado después"));  // the walk's buffer moves on
  const auto doc = layout.finish();
  EXPECT_EQ(textsOf(*doc, 0, D), (std::vector<std::string>{"primero", "1,234.56"}));
}

}  // namespace
}  // namespace fin::reports
