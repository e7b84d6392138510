// SPDX-License-Identifier: GPL-3.0-or-later
// A scrolling view of a report's pages, drawn by the report's render
// routine: the pages stand in rows of 1, 2 or 4 ("Cambiar presentacion") at
// a zoom (50-300 %), fitted to the view's width ("Ancho de Página"), or tiled
// as an overview of whole pages ("Organizar Páginas (Tile)": two rows of
// whole pages fill the view's height, as many to a row as its width takes). Only the pages
// inside the view are drawn; nothing is kept as a bitmap.
//
// Pages are numbered from 0 here; a window shows currentPage() + 1.
#pragma once

#include <QAbstractScrollArea>
#include <memory>
#include <vector>

#include "reports/report_document.h"

namespace fin::reports {

class PageView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  enum class Fit { Zoom, PageWidth, Tile };

  explicit PageView(QWidget* parent = nullptr);

  // Shows `doc` from its first page; the view keeps it alive.
  void setDocument(std::shared_ptr<const ReportDocument> doc);
  // The document gained pages (its walk goes on): the view takes them in
  // and stays where it is.
  void documentGrew();
  const ReportDocument* document() const { return doc_.get(); }
  int pageCount() const { return doc_ ? doc_->pageCount() : 0; }

  // The page the view is at: the one last gone to, or the first of the row at the top.
  int currentPage() const { return current_; }
  // The zoom in force, in percent (computed for the page width and tile fits).
  int zoomPercent() const;
  Fit fit() const { return fit_; }
  // Pages in a row outside the tile fit: 1, 2 or 4.
  int pagesShown() const { return pagesShown_; }
  // The pages drawn by the last paint, for the tests.
  const std::vector<int>& pagesDrawn() const { return drawn_; }

 public slots:
  // The first page of the next or previous row.
  void nextPage();
  void previousPage();
  // Scrolls page `index` (clamped to the document) to the top.
  void goToPage(int index);
  // 1, 2 or 4 pages in a row; other counts are refused.
  void setPagesShown(int count);
  // 1 -> 2 -> 4 -> 1 pages in a row.
  void cyclePagesShown();
  void setZoomPercent(int percent);
  void fitPageWidth();
  void tile();

 signals:
  void currentPageChanged(int index);
  // The number of pages shown changed: the document grew.
  void pageCountChanged(int count);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Page size in device pixels at the zoom in force, and pages in a row.
  double zoom() const;
  double paperInchesWide() const;
  double paperInchesHigh() const;
  double pagePixelsWide() const;
  double pagePixelsHigh() const;
  int columns() const;
  int rows() const;
  double rowPitch() const;
  QRectF pageRect(int index) const;
  void relayout(int keepPage);
  void setScrollRanges();
  void scrollToRowOf(int index);
  void setCurrent(int index);

  std::shared_ptr<const ReportDocument> doc_;
  Fit fit_ = Fit::Zoom;
  int zoomPercent_ = 100;
  int pagesShown_ = 1;
  int current_ = 0;
  bool scrolling_ = false;  // the view scrolls itself; the current page is already set
  std::vector<int> drawn_;
  int shownCount_ = 0;  // the document's pages when the scroll ranges were last set
};

}  // namespace fin::reports
