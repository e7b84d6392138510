// SPDX-License-Identifier: GPL-3.0-or-later
// The seven listings through the page model: what each draws on its first
// and last page — page header, detail rows in key order at their places,
// the totals line once after the last detail — and the amounts, dates and
// texts as their pictures show them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "reports/report_fixture.h"

namespace fin::test {
namespace {

using reports::BandKind;
using reports::Report;
using ::testing::UnorderedElementsAreArray;

std::string numbered(const char* format, int i) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, i);
  return buf;
}

// What a listing must draw, as its layout gives it (positions within each band).
struct ListingCase {
  Report report;
  TableId table;
  int headerHeight;
  int detailHeight;
  std::vector<Placed> header;  // besides the user's name, with the page number of page 1
  std::function<void(Record&, int)> fill{};
  std::string (*keyText)(int) = nullptr;             // what the first text of record i's row shows
  std::vector<Placed> firstRow{};                    // record 0
  std::function<std::vector<Placed>(int)> totals{};  // over n records; empty when there is none
};

// Debts and credits of record i in the amount listings: debit (i+1) x 123.45, credit i x 10.00.
int64_t debe(int i) { return 12345LL * (i + 1); }
int64_t haber(int i) { return 1000LL * i; }
int64_t sumDebe(int n) { return 12345LL * n * (n + 1) / 2; }
int64_t sumHaber(int n) { return 1000LL * n * (n - 1) / 2; }
// Category totals: i x 25.50 - 5.00 (the first is negative).
int64_t categoryTotal(int i) { return 2550LL * i - 500; }
int64_t sumCategories(int n) { return 2550LL * n * (n - 1) / 2 - 500LL * n; }
// Documents: amount (i+1) x 100.00, paid i x 25.00, dated 1 January 2026 + i.
int64_t importe(int i) { return 10000LL * (i + 1); }
int64_t abonos(int i) { return 2500LL * i; }
Date documentDate(int i) { return Date::fromDayCount(Date::fromYmd(2026, 1, 1)->dayCount() + i); }
std::string documentDay(int i) {
  const Date d = documentDate(i);
  return numbered("%02d/", d.day()) + numbered("%02d/", d.month()) + std::to_string(d.year());
}

ListingCase names(Report report, TableId table, FieldId nombre, FieldId debeField, FieldId haberField,
                  std::vector<Placed> header, std::array<int, 3> amountX, bool totals) {
  static std::string (*key)(int) = [](int i) { return numbered("Nombre %03d", i); };
  ListingCase c{.report = report, .table = table, .headerHeight = 604, .detailHeight = 250, .header = std::move(header)};
  c.fill = [=](Record& r, int i) {
    ASSERT_TRUE(r.setText(nombre, key(i)));
    ASSERT_TRUE(r.setDecimal(debeField, debe(i)));
    ASSERT_TRUE(r.setDecimal(haberField, haber(i)));
  };
  c.keyText = key;
  c.firstRow = {{"Nombre 000", 50, 42}, {"123.45", amountX[0], 42}, {"0.00", amountX[1], 42}, {"123.45", amountX[2], 42}};
  if (totals)
    c.totals = [=](int n) {
      return std::vector<Placed>{{"Sumas:", 4125, 42},
                                 {money(sumDebe(n)), amountX[0], 42},
                                 {money(sumHaber(n)), amountX[1], 42},
                                 {money(sumDebe(n) - sumHaber(n)), amountX[2], 42}};
    };
  return c;
}

ListingCase categories(Report report, TableId table, FieldId descripcion, FieldId total, const char* title,
                       const char* heading) {
  ListingCase c{.report = report,
                .table = table,
                .headerHeight = 1000,
                .detailHeight = 250,
                .header = {{title, 3440, 344}, {"1", 6950, 0}, {"Descripción", 2510, 765}, {heading, 4800, 765}}};
  c.fill = [=](Record& r, int i) {
    ASSERT_TRUE(r.setText(descripcion, numbered("Categoría %03d", i)));
    ASSERT_TRUE(r.setDecimal(total, categoryTotal(i)));
  };
  c.keyText = [](int i) { return numbered("Categoría %03d", i); };
  c.firstRow = {{"Categoría 000", 2510, 42}, {"-5.00", 4656, 42}};
  c.totals = [](int n) { return std::vector<Placed>{{"Suma:", 4094, 42}, {money(sumCategories(n)), 4656, 42}}; };
  return c;
}

struct DocumentFields {
  FieldId referencia, party, fecha, vencimiento, nofactura, concepto, importe, abonos;
};

ListingCase documents(Report report, TableId table, const char* title, const char* party, DocumentFields f) {
  ListingCase c{.report = report,
                .table = table,
                .headerHeight = 771,
                .detailHeight = 479,
                .header = {{title, 3540, 188},        {"1", 7708, 0},           {"Fecha", 104, 396},
                           {party, 1469, 396},        {"Fecha", 3510, 396},     {"Referencia", 104, 583},
                           {"Concepto", 1469, 583},   {"No. Factura", 3510, 583}, {"Vencimiento", 4385, 583},
                           {"Importe", 5760, 583},    {"Abonos", 6688, 583},    {"Saldo", 7677, 583}}};
  c.fill = [=](Record& r, int i) {
    ASSERT_TRUE(r.setText(f.referencia, numbered("R%03d", i)));
    ASSERT_TRUE(r.setText(f.party, numbered("Persona %d", i)));
    r.setDate(f.fecha, documentDate(i));
    r.setDate(f.vencimiento, documentDate(i + 30));
    ASSERT_TRUE(r.setText(f.nofactura, numbered("F%d", i)));
    ASSERT_TRUE(r.setText(f.concepto, numbered("Concepto %d", i)));
    ASSERT_TRUE(r.setDecimal(f.importe, importe(i)));
    ASSERT_TRUE(r.setDecimal(f.abonos, abonos(i)));
  };
  c.keyText = documentDay;
  // The document's date is printed twice on the first row, under both "Fecha" headings.
  c.firstRow = {{"01/01/2026", 104, 21}, {"Persona 0", 1469, 21}, {"01/01/2026", 3510, 21}, {"31/01/2026", 4375, 21},
                {"100.00", 5417, 21},    {"0.00", 6250, 21},      {"100.00", 7146, 21},     {"R000", 104, 208},
                {"Concepto 0", 1469, 208}, {"F0", 3510, 188}};
  c.totals = [](int n) {
    int64_t imp = 0, abo = 0;
    for (int i = 0; i < n; ++i) imp += importe(i), abo += abonos(i);
    return std::vector<Placed>{
        {"Sumas:", 4969, 57}, {money(imp), 5417, 57}, {money(abo), 6250, 57}, {money(imp - abo), 7146, 57}};
  };
  return c;
}

std::vector<ListingCase> listings() {
  return {
      names(Report::ReporteAcreedores, TableId::Acree, acr::NOMBRE, acr::DEBE, acr::HABER,
            {{"Reporte de acreedores", 3438, 167}, {"1", 7625, 0}, {"Nombre", 50, 396}, {"Debe", 5281, 396},
             {"Haber", 6448, 396}, {"Saldo", 7583, 396}},
            {4719, 5917, 7031}, true),
      names(Report::ReporteDeudores, TableId::Deudores, deu::NOMBRE, deu::DEBE, deu::HABER,
            {{"Reporte de deudores", 3479, 188}, {"1", 7625, 0}, {"Nombre", 50, 396}, {"Debe", 4979, 396},
             {"Haber", 6281, 396}, {"Saldo", 7635, 396}},
            {4417, 5750, 7083}, false),
      [] {
        ListingCase c{.report = Report::ReporteCuentasBancarias,
                      .table = TableId::CuenBanc,
                      .headerHeight = 771,
                      .detailHeight = 198,
                      .header = {{"1", 7688, 0}, {"Cuentas bancarias", 3542, 313}, {"Número", 104, 542},
                                 {"Banco", 1198, 542}, {"Cuenta", 3229, 542}, {"Debe", 5802, 542},
                                 {"Haber", 6688, 542}, {"Saldo", 7656, 542}}};
        c.fill = [](Record& r, int i) {
          ASSERT_TRUE(r.setText(cba::NUMERO, numbered("C-%03d", i)));
          ASSERT_TRUE(r.setText(cba::BANCO, numbered("Banco %d", i)));
          ASSERT_TRUE(r.setText(cba::TIPO, "Ahorro"));
          ASSERT_TRUE(r.setDecimal(cba::DEBE, debe(i)));
          ASSERT_TRUE(r.setDecimal(cba::HABER, haber(i)));
        };
        c.keyText = [](int i) { return numbered("C-%03d", i); };
        c.firstRow = {{"C-000", 104, 16}, {"Banco 0", 1198, 16}, {"Ahorro", 3229, 16},
                      {"123.45", 5260, 16}, {"0.00", 6177, 16}, {"123.45", 7125, 16}};
        c.totals = [](int n) {
          return std::vector<Placed>{{"Sumas:", 4708, 83},
                                     {money(sumDebe(n)), 5260, 83},
                                     {money(sumHaber(n)), 6177, 83},
                                     {money(sumDebe(n) - sumHaber(n)), 7125, 83}};
        };
        return c;
      }(),
      categories(Report::ReporteCatIngresos, TableId::CateIngr, cin::DESCRIPCION, cin::TOTALINGRESOS,
                 "Categorías de ingresos", "Total Ingresos"),
      categories(Report::ReporteCatEgresos, TableId::CateEgre, ceg::DESCRIPCION, ceg::TOTALEGRESOS,
                 "Categorías de egresos", "Total Egresos"),
      documents(Report::ReporteCXC, TableId::cxc, "Cuentas por cobrar", "Deudor",
                {cxc::REFERENCIA, cxc::DEUDOR, cxc::FECHA, cxc::VENCIMIENTO, cxc::NOFACTURA, cxc::CONCEPTO,
                 cxc::IMPORTE, cxc::ABONOS}),
      documents(Report::ReporteCuentaporpagar, TableId::cxp, "Cuentas por pagar", "Acreedor",
                {cxp::REFERENCIA, cxp::ACREEDOR, cxp::FECHA, cxp::VENCIMIENTO, cxp::NOFACTURA, cxp::CONCEPTO,
                 cxp::IMPORTE, cxp::ABONOS}),
  };
}

class Listings : public ReportFixture {};

// Each listing over one page and three rows more: both pages' bands, texts and places.
TEST_F(Listings, EachDrawsItsBandsInPlaceOnTheFirstAndLastPage) {
  const Placed user{"Ana María Pérez", 1813, 0};
  for (const ListingCase& c : listings()) {
    SCOPED_TRACE(std::string(reports::declOf(c.report).procedure));
    const int perPage = (10750 - 250 - c.headerHeight) / c.detailHeight;
    const int n = perPage + 3;
    addMany(c.table, n, c.fill);
    const ReportRun r = run(c.report);
    ASSERT_EQ(r.outcome, reports::ReportJob::Outcome::Ready);
    ASSERT_EQ(r.doc->pageCount(), 2);

    const int firstTop = 250 + c.headerHeight;
    for (int page = 0; page < 2; ++page) {
      const std::vector<BandOnPage> b = bands(*r.doc, page);
      ASSERT_EQ(b[0].kind, BandKind::PageHeader);
      EXPECT_EQ(b[0].top, 250);
      std::vector<Placed> header = c.header;
      header.push_back(user);
      for (Placed& p : header)
        if (p.text == "1") p.text = std::to_string(page + 1);
      EXPECT_THAT(b[0].texts, UnorderedElementsAreArray(header)) << "page " << page + 1;
      const int details = page == 0 ? perPage : 3;
      for (int k = 0; k < details; ++k) {
        ASSERT_EQ(b[1 + k].kind, BandKind::Detail);
        EXPECT_EQ(b[1 + k].top, firstTop + k * c.detailHeight);
      }
      EXPECT_EQ(b.size(), static_cast<size_t>(1 + details + (page == 1 && c.totals ? 1 : 0)));
    }
    EXPECT_THAT(bands(*r.doc, 0)[1].texts, UnorderedElementsAreArray(c.firstRow));

    // Every record once, in the order of the key.
    const auto all = rows(*r.doc);
    ASSERT_EQ(all.size(), static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) EXPECT_EQ(all[static_cast<size_t>(i)].front(), c.keyText(i)) << "row " << i;

    // The totals line once, directly below the last detail of the last page.
    const std::vector<BandOnPage> totals = bandsOfKind(*r.doc, BandKind::Totals);
    if (!c.totals) {
      EXPECT_TRUE(totals.empty());
      continue;
    }
    ASSERT_EQ(totals.size(), 1u);
    EXPECT_EQ(totals[0].top, firstTop + 3 * c.detailHeight);
    EXPECT_THAT(totals[0].texts, UnorderedElementsAreArray(c.totals(n)));
  }
}

TEST_F(Listings, NegativeAmountsShowALeadingMinusAndZeroShowsAsZero) {
  add(TableId::Acree, [](Record& r) {
    ASSERT_TRUE(r.setText(acr::NOMBRE, "Proveedor"));
    ASSERT_TRUE(r.setDecimal(acr::HABER, 123456789));
  });
  add(TableId::cxc, [](Record& r) {
    ASSERT_TRUE(r.setText(cxc::REFERENCIA, "N1"));
    ASSERT_TRUE(r.setDecimal(cxc::IMPORTE, -5000));  // a credit note: the unsigned picture keeps its minus
  });
  const ReportRun acree = run(Report::ReporteAcreedores);
  ASSERT_EQ(acree.outcome, reports::ReportJob::Outcome::Ready);
  EXPECT_EQ(rows(*acree.doc), (std::vector<std::vector<std::string>>{{"Proveedor", "0.00", "1,234,567.89", "-1,234,567.89"}}));
  // Amounts stand against the right edge of their picture's width.
  for (const reports::DrawnItem& item : acree.doc->items(0))
    if (item.text == "-1,234,567.89") {
      EXPECT_EQ(item.align, reports::Align::Right);
      EXPECT_EQ(item.width, 14 * reports::kCharWidth);
    }
  const ReportRun cxc = run(Report::ReporteCXC);
  ASSERT_EQ(cxc.outcome, reports::ReportJob::Outcome::Ready);
  EXPECT_EQ(rows(*cxc.doc)[0][4], "-50.00");
  EXPECT_EQ(bandsOfKind(*cxc.doc, BandKind::Totals)[0].texts[1], (Placed{"-50.00", 5417, 57}));
}

TEST_F(Listings, TheDocumentDateIsPrintedUnderBothFechaHeadings) {
  add(TableId::cxp, [](Record& r) {
    ASSERT_TRUE(r.setText(cxp::REFERENCIA, "P-7"));
    r.setDate(cxp::FECHA, day(2026, 7, 4));
  });
  const ReportRun r = run(Report::ReporteCuentaporpagar);
  ASSERT_EQ(r.outcome, reports::ReportJob::Outcome::Ready);
  const BandOnPage detail = bandsOfKind(*r.doc, BandKind::Detail)[0];
  EXPECT_TRUE(detail.has({"04/07/2026", 104, 21}));
  EXPECT_TRUE(detail.has({"04/07/2026", 3510, 21}));
}

// The key that orders a listing decides what it holds: names skip blanks, document dates keep them first.
TEST_F(Listings, BlankNamesAreLeftOutAndUndatedDocumentsComeFirst) {
  addMany(TableId::Deudores, 2, [](Record& r, int) { ASSERT_TRUE(r.setDecimal(deu::DEBE, 100)); });
  add(TableId::Deudores, [](Record& r) { ASSERT_TRUE(r.setText(deu::NOMBRE, "Único")); });
  const ReportRun deudores = run(Report::ReporteDeudores);
  ASSERT_EQ(deudores.outcome, reports::ReportJob::Outcome::Ready);
  EXPECT_EQ(rows(*deudores.doc).size(), 1u);

  add(TableId::cxc, [](Record& r) {
    ASSERT_TRUE(r.setText(cxc::REFERENCIA, "Fechado"));
    r.setDate(cxc::FECHA, day(2025, 5, 1));
  });
  add(TableId::cxc, [](Record& r) { ASSERT_TRUE(r.setText(cxc::REFERENCIA, "Sin fecha")); });
  const ReportRun docs = run(Report::ReporteCXC);
  ASSERT_EQ(docs.outcome, reports::ReportJob::Outcome::Ready);
  const auto printed = rows(*docs.doc);
  ASSERT_EQ(printed.size(), 2u);
  EXPECT_NE(std::find(printed[0].begin(), printed[0].end(), "Sin fecha"), printed[0].end());
  EXPECT_NE(std::find(printed[1].begin(), printed[1].end(), "Fechado"), printed[1].end());
}

TEST_F(Listings, RulesAndBoxesStandWhereTheLayoutPutsThem) {
  add(TableId::Acree, [](Record& r) { ASSERT_TRUE(r.setText(acr::NOMBRE, "Uno")); });
  const ReportRun r = run(Report::ReporteAcreedores);
  ASSERT_EQ(r.outcome, reports::ReportJob::Outcome::Ready);
  struct Shape {
    reports::DrawnItem::Kind kind;
    int x, y, width, height;
    bool operator==(const Shape&) const = default;
  };
  std::vector<Shape> shapes;
  for (const reports::DrawnItem& i : r.doc->items(0))
    if (i.kind != reports::DrawnItem::Kind::Text) shapes.push_back({i.kind, i.x, i.y, i.width, i.height});
  using K = reports::DrawnItem::Kind;
  const int header = 250, detail = 250 + 604;
  const std::vector<Shape> expected{
      {K::Box, 250, header + 354, 7990, 250},     {K::Line, 250 + 4531, header + 354, 0, 250},
      {K::Line, 250 + 5708, header + 354, 0, 250}, {K::Line, 250 + 6875, header + 354, 0, 250},
      {K::Line, 250, detail, 0, 250},              {K::Line, 250 + 4531, detail, 0, 250},
      {K::Line, 250 + 5708, detail, 0, 250},       {K::Line, 250 + 6875, detail, 0, 250},
      {K::Line, 250 + 7990, detail, 0, 250},       {K::Line, 250, detail + 250, 7990, 0}};
  EXPECT_TRUE(shapes == expected);
}

// A text is cut at its declared width or, without one, a gap short of where
// the next item on its line begins, so that it never runs into the next column.
TEST_F(Listings, ATextIsCutAtItsWidthOrWhereTheNextColumnBegins) {
  add(TableId::cxc, [](Record& r) {
    ASSERT_TRUE(r.setText(cxc::REFERENCIA, "L"));
    ASSERT_TRUE(r.setText(cxc::DEUDOR, std::string(30, 'M')));
    ASSERT_TRUE(r.setText(cxc::CONCEPTO, std::string(40, 'W')));
  });
  add(TableId::Acree, [](Record& r) { ASSERT_TRUE(r.setText(acr::NOMBRE, std::string(40, 'M'))); });
  std::map<std::string, std::pair<bool, int>> cuts;  // text -> (cut, width)
  for (Report report : {Report::ReporteCXC, Report::ReporteAcreedores}) {
    const ReportRun r = run(report);
    ASSERT_EQ(r.outcome, reports::ReportJob::Outcome::Ready);
    for (const reports::DrawnItem& i : r.doc->items(0)) cuts[i.text] = {i.cut, i.width};
  }
  EXPECT_EQ(cuts[std::string(40, 'W')], std::make_pair(true, 1927));         // declared: "@s40, 1927 wide"
  constexpr int gap = reports::kColumnGap;
  EXPECT_EQ(cuts[std::string(30, 'M')], std::make_pair(true, 3510 - gap - 1469));  // up to the second "Fecha"
  EXPECT_EQ(cuts["Cuentas por cobrar"].first, false);                             // literal texts are never cut
  EXPECT_EQ(cuts[std::string(40, 'M')], std::make_pair(true, 4531 - gap - 50));  // up to the rule of "Debe"
}

}  // namespace
}  // namespace fin::test
