// SPDX-License-Identifier: GPL-3.0-or-later
// The page view: navigation by page and by row, the pages in a row, the
// zooms and fits, and only the pages in sight drawn.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "data/schema/tables.h"
#include "reports/page_view.h"
#include "reports/paginator.h"

namespace fin::reports {
namespace {

// A document of `pages` pages: one band as tall as a page's body on each.
std::shared_ptr<const ReportDocument> pagesOf(int pages) {
  static const ReportDecl decl{
      .procedure = "Prueba",
      .table = TableId::Bancos,
      .key = ban::KEYNOMBRE,
      .pageHeader = {.height = 500, .items = {FieldItem{.value = PageNumber{}, .picture = "@N3", .x = 7000}}},
      .detail = {.height = 9000, .items = {FieldItem{.value = recordField(ban::NOMBRE), .picture = "@s40", .y = 100}}}};
  Paginator layout(std::make_shared<ReportPlan>(decl), {});
  Record r(TableId::Bancos);
  for (int i = 0; i < pages; ++i) {
    EXPECT_TRUE(r.setText(ban::NOMBRE, "Banco " + std::to_string(i)));
    layout.detail(r);
  }
  return layout.finish();
}

class PageViewTest : public ::testing::Test {
 protected:
  PageViewTest() {
    view.resize(900, 700);
    view.setDocument(pagesOf(30));
    view.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
  }

  // Paints the view now and returns the pages drawn.
  std::vector<int> drawn() {
    (void)view.grab();
    return view.pagesDrawn();
  }

  PageView view;
};

TEST_F(PageViewTest, OpensAtTheFirstPageAtAHundredPercentAndDrawsOnlyWhatIsInSight) {
  EXPECT_EQ(view.pageCount(), 30);
  EXPECT_EQ(view.currentPage(), 0);
  EXPECT_EQ(view.zoomPercent(), 100);
  EXPECT_EQ(view.pagesShown(), 1);
  EXPECT_EQ(drawn(), std::vector<int>{0});
  view.goToPage(20);
  EXPECT_EQ(drawn(), std::vector<int>{20});
}

TEST_F(PageViewTest, MovesByPageAndStaysWithinTheDocument) {
  QSignalSpy changed(&view, &PageView::currentPageChanged);
  view.nextPage();
  view.nextPage();
  EXPECT_EQ(view.currentPage(), 2);
  view.previousPage();
  EXPECT_EQ(view.currentPage(), 1);
  view.goToPage(99);
  EXPECT_EQ(view.currentPage(), 29);
  view.nextPage();
  EXPECT_EQ(view.currentPage(), 29);
  view.goToPage(-5);
  EXPECT_EQ(view.currentPage(), 0);
  view.previousPage();
  EXPECT_EQ(view.currentPage(), 0);
  std::vector<int> signalled;
  for (const QList<QVariant>& args : changed) signalled.push_back(args[0].toInt());
  EXPECT_EQ(signalled, (std::vector<int>{1, 2, 1, 29, 0}));
  QTest::keyClick(&view, Qt::Key_PageDown);
  EXPECT_EQ(view.currentPage(), 1);
  QTest::keyClick(&view, Qt::Key_End);
  EXPECT_EQ(view.currentPage(), 29);
}

TEST_F(PageViewTest, ScrollingByHandMakesTheRowAtTheTopCurrent) {
  view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
  EXPECT_GT(view.currentPage(), 25);
  view.verticalScrollBar()->setValue(0);
  EXPECT_EQ(view.currentPage(), 0);
}

TEST_F(PageViewTest, RowsOfTwoAndFourPagesMoveARowAtATime) {
  view.setZoomPercent(50);
  view.cyclePagesShown();
  EXPECT_EQ(view.pagesShown(), 2);
  view.goToPage(9);
  view.nextPage();
  EXPECT_EQ(view.currentPage(), 10);  // the first page of the next row
  const std::vector<int> two = drawn();
  ASSERT_GE(two.size(), 2u);
  EXPECT_EQ(std::vector<int>(two.begin(), two.begin() + 2), (std::vector<int>{10, 11}));
  view.cyclePagesShown();
  EXPECT_EQ(view.pagesShown(), 4);
  view.fitPageWidth();  // four across the view
  view.previousPage();
  EXPECT_EQ(view.currentPage(), 4);
  const std::vector<int> four = drawn();
  ASSERT_GE(four.size(), 4u);
  EXPECT_EQ(std::vector<int>(four.begin(), four.begin() + 4), (std::vector<int>{4, 5, 6, 7}));
  EXPECT_LT(four.size(), 30u);
  view.cyclePagesShown();
  EXPECT_EQ(view.pagesShown(), 1);
  view.setPagesShown(3);  // refused
  EXPECT_EQ(view.pagesShown(), 1);
}

TEST_F(PageViewTest, ZoomsAndFitsKeepTheCurrentPage) {
  view.goToPage(7);
  for (int percent : {50, 75, 100, 200, 300}) {
    view.setZoomPercent(percent);
    EXPECT_EQ(view.zoomPercent(), percent);
    EXPECT_EQ(view.currentPage(), 7);
    EXPECT_EQ(drawn().front(), 7);
  }
  EXPECT_GT(view.horizontalScrollBar()->maximum(), 0);  // at 300 % a page is wider than the view

  view.fitPageWidth();
  EXPECT_EQ(view.fit(), PageView::Fit::PageWidth);
  EXPECT_EQ(view.horizontalScrollBar()->maximum(), 0);
  EXPECT_EQ(view.currentPage(), 7);

  view.tile();
  EXPECT_EQ(view.fit(), PageView::Fit::Tile);
  EXPECT_LT(view.zoomPercent(), 100);
  EXPECT_EQ(view.horizontalScrollBar()->maximum(), 0);
  EXPECT_GE(drawn().size(), 4u);  // whole pages side by side, two rows of them
}

}  // namespace
}  // namespace fin::reports
