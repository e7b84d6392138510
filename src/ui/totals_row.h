// SPDX-License-Identifier: GPL-3.0-or-later
// The sums of a list, each standing under the column it sums and as wide as
// it, with the row's label ("Sumas:") and each sum's own prompt to its left.
// The row follows the columns: a column resized, scrolled sideways or
// widened with the window moves its sum with it.
#pragma once

#include <QWidget>
#include <vector>

class QLabel;
class QLineEdit;
class QTableView;

namespace fin::ui {

class TotalsRow : public QWidget {
 public:
  TotalsRow(QTableView* table, QWidget* parent);

  // `display` stands under the table's column `column`; `prompt` (may be null) before it.
  void add(QLineEdit* display, QLabel* prompt, int column);
  // The row's label, before the first sum.
  void setLabel(QLabel* label);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  struct Sum {
    QLineEdit* display;
    QLabel* prompt;
    int column;
  };
  void place();
  // Puts `label` just left of `x`, or at the row's left edge when there is no room.
  void placeBefore(QLabel* label, int x);

  QTableView* table_;
  QLabel* label_ = nullptr;
  std::vector<Sum> sums_;
};

}  // namespace fin::ui
