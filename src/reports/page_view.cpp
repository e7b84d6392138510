// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/page_view.h"

#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "reports/render.h"

namespace fin::reports {
namespace {

constexpr double kGap = 12;  // pixels around and between pages
constexpr int kTileRows = 2;  // the tile fit: two rows of whole pages fill the view's height

}  // namespace

PageView::PageView(QWidget* parent) : QAbstractScrollArea(parent) {
  setObjectName("PageView");
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setBackgroundRole(QPalette::Dark);
  viewport()->setAutoFillBackground(true);
  verticalScrollBar()->setSingleStep(20);
  horizontalScrollBar()->setSingleStep(20);
}

void PageView::setDocument(std::shared_ptr<const ReportDocument> doc) {
  doc_ = std::move(doc);
  current_ = 0;
  relayout(0);
  emit currentPageChanged(0);
}

void PageView::documentGrew() {
  if (pageCount() == shownCount_) return;
  setScrollRanges();
  viewport()->update();  // a row left short may now be filled
  emit pageCountChanged(pageCount());
}

double PageView::zoom() const {
  const double vw = viewport()->width();
  const double vh = viewport()->height();
  switch (fit_) {
    case Fit::Zoom: break;
    case Fit::PageWidth:
      return std::max(0.05, (vw - (pagesShown_ + 1) * kGap) / (pagesShown_ * paperInchesWide() * logicalDpiX()));
    case Fit::Tile: return std::max(0.05, (vh - (kTileRows + 1) * kGap) / (kTileRows * paperInchesHigh() * logicalDpiY()));
  }
  return zoomPercent_ / 100.0;
}

int PageView::zoomPercent() const { return static_cast<int>(std::lround(zoom() * 100)); }

// The document's paper; Letter until there is a document.
double PageView::paperInchesWide() const { return (doc_ ? doc_->paper() : kLetter).width / 1000.0; }

double PageView::paperInchesHigh() const { return (doc_ ? doc_->paper() : kLetter).height / 1000.0; }

double PageView::pagePixelsWide() const { return paperInchesWide() * logicalDpiX() * zoom(); }

double PageView::pagePixelsHigh() const { return paperInchesHigh() * logicalDpiY() * zoom(); }

int PageView::columns() const {
  if (fit_ != Fit::Tile) return pagesShown_;
  return std::max(1, static_cast<int>((viewport()->width() - kGap) / (pagePixelsWide() + kGap)));
}

int PageView::rows() const { return (pageCount() + columns() - 1) / columns(); }

double PageView::rowPitch() const { return pagePixelsHigh() + kGap; }

QRectF PageView::pageRect(int index) const {
  const int cols = columns();
  const double pitchX = pagePixelsWide() + kGap;
  const double contentWidth = cols * pitchX + kGap;
  const double left = std::max(0.0, (viewport()->width() - contentWidth) / 2);
  const double x = left + kGap + (index % cols) * pitchX - horizontalScrollBar()->value();
  const double y = kGap + (index / cols) * rowPitch() - verticalScrollBar()->value();
  return QRectF(x, y, pagePixelsWide(), pagePixelsHigh());
}

// Sets the scroll ranges for the zoom and rows in force and brings the row of `keepPage` to the top.
void PageView::relayout(int keepPage) {
  setScrollRanges();
  scrollToRowOf(keepPage);
}

void PageView::setScrollRanges() {
  shownCount_ = pageCount();
  const double contentWidth = columns() * (pagePixelsWide() + kGap) + kGap;
  const double contentHeight = rows() * rowPitch() + kGap;
  QScrollBar* h = horizontalScrollBar();
  QScrollBar* v = verticalScrollBar();
  h->setRange(0, std::max(0, static_cast<int>(std::ceil(contentWidth - viewport()->width()))));
  h->setPageStep(viewport()->width());
  v->setRange(0, std::max(0, static_cast<int>(std::ceil(contentHeight - viewport()->height()))));
  v->setPageStep(viewport()->height());
}

void PageView::scrollToRowOf(int index) {
  scrolling_ = true;
  verticalScrollBar()->setValue(static_cast<int>(std::lround((index / columns()) * rowPitch())));
  scrolling_ = false;
  viewport()->update();
}

void PageView::setCurrent(int index) {
  if (index == current_) return;
  current_ = index;
  emit currentPageChanged(index);
}

void PageView::goToPage(int index) {
  if (pageCount() == 0) return;
  const int page = std::clamp(index, 0, pageCount() - 1);
  scrollToRowOf(page);
  setCurrent(page);
}

void PageView::nextPage() { goToPage((current_ / columns() + 1) * columns()); }

void PageView::previousPage() { goToPage(std::max(0, (current_ / columns() - 1) * columns())); }

void PageView::setPagesShown(int count) {
  if (count != 1 && count != 2 && count != 4) return;
  pagesShown_ = count;
  if (fit_ == Fit::Tile) fit_ = Fit::Zoom;
  relayout(current_);
}

void PageView::cyclePagesShown() { setPagesShown(pagesShown_ == 1 ? 2 : pagesShown_ == 2 ? 4 : 1); }

void PageView::setZoomPercent(int percent) {
  fit_ = Fit::Zoom;
  zoomPercent_ = std::clamp(percent, 10, 400);
  relayout(current_);
}

void PageView::fitPageWidth() {
  fit_ = Fit::PageWidth;
  relayout(current_);
}

void PageView::tile() {
  fit_ = Fit::Tile;
  relayout(current_);
}

void PageView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  relayout(current_);
}

// Scrolled by the user: the current page becomes the first of the row now at the top.
void PageView::scrollContentsBy(int, int) {
  const int row = static_cast<int>(std::lround(verticalScrollBar()->value() / rowPitch()));
  if (!scrolling_ && current_ / columns() != row) setCurrent(std::min(row * columns(), std::max(0, pageCount() - 1)));
  viewport()->update();
}

void PageView::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_PageDown: nextPage(); break;
    case Qt::Key_PageUp: previousPage(); break;
    case Qt::Key_Home: goToPage(0); break;
    case Qt::Key_End: goToPage(pageCount() - 1); break;
    default: QAbstractScrollArea::keyPressEvent(event); return;
  }
}

void PageView::paintEvent(QPaintEvent* event) {
  drawn_.clear();
  if (!doc_ || pageCount() == 0) return;
  QPainter painter(viewport());
  const int cols = columns();
  const int firstRow = std::max(0, static_cast<int>(verticalScrollBar()->value() / rowPitch()));
  const int lastRow = static_cast<int>((verticalScrollBar()->value() + viewport()->height()) / rowPitch());
  const double dotsPerInch = logicalDpiX() * zoom();
  for (int row = firstRow; row <= lastRow; ++row) {
    for (int col = 0; col < cols; ++col) {
      const int index = row * cols + col;
      if (index >= pageCount()) return;
      const QRectF rect = pageRect(index);
      if (!rect.intersects(event->rect())) continue;
      painter.fillRect(rect, Qt::white);
      painter.setPen(QPen(Qt::black, 1));
      painter.drawRect(rect.adjusted(-1, -1, 0, 0));
      painter.save();
      painter.setClipRect(rect);
      painter.translate(rect.topLeft());
      paintPage(painter, *doc_, index, dotsPerInch);
      painter.restore();
      drawn_.push_back(index);
    }
  }
}

}  // namespace fin::reports
