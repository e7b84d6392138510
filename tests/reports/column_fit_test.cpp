// SPDX-License-Identifier: GPL-3.0-or-later
// Report columns hold what they print: the widest text of each item, the
// face sized down until they all fit, and — measured on laid-out pages with
// the face's own metrics — no text of a column reaching into the next.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "data/rules/demo_register.h"
#include "reports/column_fit.h"
#include "reports/render.h"
#include "reports/report_fixture.h"

namespace fin::test {
namespace {

using reports::BandKind;
using reports::DrawnItem;
using reports::FieldItem;
using reports::Report;
using reports::ReportDecl;
using reports::ReportPlan;
using reports::TextItem;
using reports::recordField;

// A face whose characters are all half its size wide, but for a wider "7".
double halfSizeCharacters(std::string_view utf8, int size) {
  double w = 0;
  for (char c : utf8) w += c == '7' ? size / 2.0 + 1 : size / 2.0;
  return w;
}

constexpr std::array<std::string_view, 2> kTwoValues{"EGRESO", "INGRESO"};
constexpr std::array<std::string_view, 1> kTwelve{"DOCE LETRAS!"};

// A report of one detail band holding `items`, each field titled for the export as the checker asks.
ReportDecl detailOf(std::vector<reports::Item> items) {
  for (reports::Item& item : items)
    if (auto* field = std::get_if<FieldItem>(&item); field && field->heading.empty()) field->heading = "Columna";
  ReportDecl d{.procedure = "Prueba",
               .table = TableId::Operacio,
               .key = ope::KEYFECHA,
               .pageHeader = {.height = 500, .items = {}},
               .detail = {.height = 250, .items = std::move(items)}};
  EXPECT_EQ(reports::problems(d), std::vector<std::string>{});
  return d;
}

TEST(ColumnFit, TheWidestTextOfEachPictureIsWrittenWithTheWidestDigit) {
  struct Case {
    FieldItem field;
    std::optional<std::string> widest;
  };
  const std::vector<Case> cases = {
      {{.value = recordField(ope::EGRESO), .picture = "@n-14.2"}, "-77,777,777.77"},
      {{.value = recordField(ope::EGRESO), .picture = "@n12.2b"}, "7,777,777.77"},
      {{.value = recordField(ope::FECHA), .picture = "@d6"}, "77/77/7777"},
      {{.value = reports::PageNumber{}, .picture = "@N3"}, "777"},
      {{.value = reports::PageNumber{}, .picture = "@p<<#p"}, "777"},
      {{.value = recordField(ope::TIPO), .picture = "@s7", .values = kTwoValues}, "INGRESO"},
      {{.value = recordField(ope::CONCEPTO), .picture = "@s40"}, std::nullopt},  // free: elided at its width
  };
  for (const Case& c : cases) {
    const ReportDecl decl = detailOf({c.field});
    const ReportPlan plan(decl);
    EXPECT_EQ(reports::widestText(plan.band(BandKind::Detail)->items[0], 100, halfSizeCharacters), c.widest)
        << c.field.picture;
  }
}

TEST(ColumnFit, TheFaceShrinksUntilTheWidestTextsFitAndNoFurther) {
  struct Case {
    const char* what;
    std::vector<reports::Item> items;
    int size;  // the face the report gets
  };
  const std::vector<Case> cases = {
      {"room to spare",
       {FieldItem{.value = recordField(ope::TIPO), .picture = "@s7", .values = kTwoValues},
        TextItem{.text = "X", .x = 1000}},
       reports::kFontSize},
      // Twelve characters in the 600 up to "X", less the gap: 6 x size <= 600 - gap.
      {"known values wider than their column",
       {FieldItem{.value = recordField(ope::FORMA), .picture = "@s12", .values = kTwelve},
        TextItem{.text = "X", .x = 600}},
       (600 - reports::kColumnGap) / 6},
      // "ABCDEFGHIJ" ends at 5 x size; "7,777" ends at 810 and starts 2.5 x size + 4 before it:
      // 7.5 x size + 4 + gap <= 810.
      {"a right-aligned number meeting the text before it",
       {TextItem{.text = "ABCDEFGHIJ"}, FieldItem{.value = recordField(ope::EGRESO), .picture = "@n5", .x = 500}},
       (806 - reports::kColumnGap) * 2 / 15},
      {"a free text is elided, never shrunk for",
       {FieldItem{.value = recordField(ope::CONCEPTO), .picture = "@s40"}, TextItem{.text = "X", .x = 300}},
       reports::kFontSize},
      {"too wide at any size", {TextItem{.text = "CUARENTA LETRAS"}, TextItem{.text = "X", .x = 100}},
       reports::kSmallestFontSize},
  };
  for (const Case& c : cases) {
    const ReportDecl decl = detailOf(c.items);
    const ReportPlan plan(decl, halfSizeCharacters);
    EXPECT_EQ(plan.fontSize(), c.size) << c.what;
    const bool fits = c.size > reports::kSmallestFontSize;
    EXPECT_EQ(reports::clashes(plan, plan.fontSize(), halfSizeCharacters).empty(), fits) << c.what;
    if (c.size < reports::kFontSize) {
      EXPECT_FALSE(reports::clashes(plan, c.size + 1, halfSizeCharacters).empty()) << c.what << ": one size larger";
    }
  }
  const ReportDecl tight = detailOf(cases.back().items);
  const auto found = reports::clashes(ReportPlan(tight), reports::kFontSize, halfSizeCharacters);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].rfind("Prueba, detail: \"CUARENTA LETRAS\" (0 to ", 0), 0u) << found[0];
}

TEST(ColumnFit, EveryReportsColumnsHoldTheirWidestTextsInTheFace) {
  for (Report report : reports::kAllReports) {
    const ReportDecl& decl = reports::declOf(report);
    const ReportPlan plan(decl, reports::reportTextWidth);
    EXPECT_EQ(reports::clashes(plan, plan.fontSize(), reports::reportTextWidth), std::vector<std::string>{})
        << decl.procedure;
    EXPECT_GE(plan.fontSize(), 7 * 1000 / 72) << decl.procedure << " needs a face below 7 points";
  }
}

// What a laid-out page draws, measured as paintPage draws it.
class ColumnsOnThePage : public ReportFixture {
 protected:
  struct Ink {
    std::string shown;
    double left, right;
    int top, bottom;
  };

  // The texts of every band on `page`, band by band, with the room their characters take.
  static std::vector<std::vector<Ink>> inkByBand(const reports::ReportDocument& doc, int page) {
    const QFontMetricsF metrics(reports::reportFont(doc.plan().fontSize()));
    std::vector<std::vector<Ink>> bands;
    int bandTop = -1;
    for (const DrawnItem& item : doc.items(page)) {
      if (item.bandTop != bandTop) bands.emplace_back();
      bandTop = item.bandTop;
      if (item.kind != DrawnItem::Kind::Text || item.text.empty()) continue;
      const QString shown = reports::shownText(item, metrics);
      const double w = metrics.horizontalAdvance(shown);
      double left = item.x;
      if (item.align == reports::Align::Right) left = item.x + item.width - w;
      if (item.align == reports::Align::Center) left = item.x + (item.width - w) / 2;
      const int top = item.y + static_cast<int>((item.height - metrics.height()) / 2);  // centred, as drawn
      bands.back().push_back({shown.toStdString(), left, left + w, top, top + static_cast<int>(metrics.height())});
    }
    return bands;
  }

  // Every pair of texts on one line of a band that come closer than the gap.
  static std::vector<std::string> crowded(const reports::ReportDocument& doc) {
    std::vector<std::string> out;
    for (int p = 0; p < doc.pageCount(); ++p)
      for (const auto& band : inkByBand(doc, p))
        for (size_t i = 0; i < band.size(); ++i)
          for (size_t j = i + 1; j < band.size(); ++j) {
            const Ink& a = band[i];
            const Ink& b = band[j];
            const bool oneLine = a.top < b.bottom && b.top < a.bottom;
            const bool apart = a.right + reports::kColumnGap <= b.left || b.right + reports::kColumnGap <= a.left;
            if (oneLine && !apart) out.push_back("\"" + a.shown + "\" and \"" + b.shown + "\"");
          }
    return out;
  }

  static std::vector<std::string> shownTexts(const reports::ReportDocument& doc) {
    std::vector<std::string> out;
    for (const auto& band : inkByBand(doc, 0))
      for (const Ink& ink : band) out.push_back(ink.shown);
    return out;
  }
};

TEST_F(ColumnsOnThePage, EveryTypeAndFormOfPaymentStandsWholeBesideTheNextColumn) {
  int n = 0;
  for (std::string_view tipo : ope::kTipos)
    for (std::string_view forma : ope::kFormas)
      add(TableId::Operacio, [&](Record& r) {
        r.setDate(ope::FECHA, day(2026, 12, 28));
        ASSERT_TRUE(r.setText(ope::TIPO, tipo));
        ASSERT_TRUE(r.setText(ope::FORMA, forma));
        ASSERT_TRUE(r.setText(ope::CONCEPTO, std::string(40, 'W')));
        ASSERT_TRUE(r.setDecimal(tipo == "INGRESO" ? ope::INGRESO : ope::EGRESO, 999999999 - n++));
      });
  const ReportRun r = run(Report::ReporteOperaciones, {day(2026, 1, 1), day(2026, 12, 31)});
  ASSERT_EQ(r.outcome, reports::ReportJob::Outcome::Ready);
  EXPECT_EQ(crowded(*r.doc), std::vector<std::string>{});
  const std::vector<std::string> shown = shownTexts(*r.doc);
  for (std::string_view v : {"INGRESO", "EGRESO", "EFECTIVO", "CHEQUE", "DEPOSITO", "TC", "9,999,999.99"})
    EXPECT_NE(std::find(shown.begin(), shown.end(), v), shown.end()) << v << " is shown whole";
  // Forty W's do not fit in 2500: the concept is elided, not cut mid-letter.
  const auto elided = std::find_if(shown.begin(), shown.end(), [](const std::string& s) { return s[0] == 'W'; });
  ASSERT_NE(elided, shown.end());
  EXPECT_LT(elided->size(), 40u);
  EXPECT_EQ(elided->substr(elided->size() - 3), "…");
}

TEST_F(ColumnsOnThePage, TheReceivablesListingKeepsItsColumnsApartWithTheLongestValues) {
  add(TableId::cxc, [&](Record& r) {
    r.setDate(cxc::FECHA, day(2026, 12, 28));
    r.setDate(cxc::VENCIMIENTO, day(2027, 12, 28));
    ASSERT_TRUE(r.setText(cxc::REFERENCIA, std::string(20, 'M')));
    ASSERT_TRUE(r.setText(cxc::DEUDOR, std::string(30, 'W')));
    ASSERT_TRUE(r.setText(cxc::CONCEPTO, std::string(40, 'M')));
    ASSERT_TRUE(r.setText(cxc::NOFACTURA, std::string(10, 'W')));
    ASSERT_TRUE(r.setDecimal(cxc::IMPORTE, 999999999));
    ASSERT_TRUE(r.setDecimal(cxc::ABONOS, 9999999999));
  });
  const ReportRun r = run(Report::ReporteCXC);
  ASSERT_EQ(r.outcome, reports::ReportJob::Outcome::Ready);
  EXPECT_EQ(crowded(*r.doc), std::vector<std::string>{});
  const std::vector<std::string> shown = shownTexts(*r.doc);
  for (std::string_view v : {"9,999,999.99", "99,999,999.99", "-90,000,000.00", "28/12/2026", "Cuentas por cobrar"})
    EXPECT_NE(std::find(shown.begin(), shown.end(), v), shown.end()) << v << " is shown whole";
}

// Every report over a demonstration register, on Letter and on A4: each
// page's columns apart, and everything it draws on the paper with at least
// 0.2 inches to spare at every edge.
TEST_F(ColumnsOnThePage, EveryReportFitsLetterAndA4) {
  DemoSize size;
  size.operations = 150;
  size.receivables = 30;
  size.payables = 30;
  size.years = 1;
  ASSERT_TRUE(generateDemoRegister(ctx, size));
  constexpr int kMargin = 200;
  for (const reports::Paper& paper : {reports::kLetter, reports::kA4})
    for (Report report : reports::kAllReports) {
      const std::string_view name = reports::declOf(report).procedure;
      const ReportRun r = run(report, {day(2026, 1, 1), day(2026, 12, 31)}, paper);
      ASSERT_EQ(r.outcome, reports::ReportJob::Outcome::Ready) << name;
      EXPECT_EQ(crowded(*r.doc), std::vector<std::string>{}) << name;
      const double scale = paper.scale();
      for (int p = 0; p < r.doc->pageCount(); ++p)
        for (const DrawnItem& item : r.doc->items(p)) {
          EXPECT_GE(item.x * scale, kMargin) << name << " \"" << item.text << "\"";
          EXPECT_GE(item.y * scale, kMargin) << name << " \"" << item.text << "\"";
          EXPECT_LE((item.x + item.width) * scale, paper.width - kMargin) << name << " \"" << item.text << "\"";
          EXPECT_LE((item.y + item.height) * scale, paper.height - kMargin) << name << " \"" << item.text << "\"";
        }
    }
}

}  // namespace
}  // namespace fin::test
