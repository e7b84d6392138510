// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/totals_row.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <algorithm>

namespace fin::ui {

TotalsRow::TotalsRow(QTableView* table, QWidget* parent) : QWidget(parent), table_(table) {
  QHeaderView* header = table->horizontalHeader();
  connect(header, &QHeaderView::sectionResized, this, &TotalsRow::place);
  connect(header, &QHeaderView::sectionMoved, this, &TotalsRow::place);
  connect(header, &QHeaderView::geometriesChanged, this, &TotalsRow::place);
  connect(table->horizontalScrollBar(), &QScrollBar::valueChanged, this, &TotalsRow::place);
}

void TotalsRow::add(QLineEdit* display, QLabel* prompt, int column) {
  display->setParent(this);
  if (prompt) prompt->setParent(this);
  sums_.push_back({display, prompt, column});
  setMinimumHeight(std::max(minimumHeight(), display->sizeHint().height()));
  place();
}

void TotalsRow::setLabel(QLabel* label) {
  label->setParent(this);
  label_ = label;
  place();
}

void TotalsRow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

void TotalsRow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  place();
}

void TotalsRow::placeBefore(QLabel* label, int x) {
  const int width = label->sizeHint().width();
  const int gap = label->fontMetrics().averageCharWidth();
  label->setGeometry(std::max(0, x - gap - width), 0, width, height());
}

void TotalsRow::place() {
  const QHeaderView* header = table_->horizontalHeader();
  int firstX = width();
  for (const Sum& s : sums_) {
    // The column's left edge in the row's coordinates; a hidden column hides its sum.
    const QPoint left(header->sectionViewportPosition(s.column), 0);
    const int x = mapFromGlobal(table_->viewport()->mapToGlobal(left)).x();
    const bool shown = !header->isSectionHidden(s.column);
    s.display->setVisible(shown);
    if (s.prompt) s.prompt->setVisible(shown);
    if (!shown) continue;
    s.display->setGeometry(x, 0, header->sectionSize(s.column), height());
    if (s.prompt) placeBefore(s.prompt, x);
    firstX = std::min(firstX, s.prompt ? s.prompt->x() : x);
  }
  if (label_) placeBefore(label_, firstX);
}

}  // namespace fin::ui
