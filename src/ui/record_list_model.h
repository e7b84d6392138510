// SPDX-License-Identifier: GPL-3.0-or-later
// The rows of the visible page of a list window, formatted by the columns
// of its list format. Rows are shaded pale green by the list's rule: at odd
// positions of the page (first, third, ...: the shading follows the page,
// not the records), at odd positions of the whole list, or every row.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "data/access/view.h"
#include "ui/field_text.h"
#include "ui/list_format.h"
#include "ui/picture.h"
#include "ui/window_decl.h"

namespace fin::ui {

// Windows colour 0xE7F2D5: red 0xD5, green 0xF2, blue 0xE7.
inline const QColor kShading(0xD5, 0xF2, 0xE7);

struct ModelColumn {
  ListColumn format;
  Picture picture;
  ValueSource value;
};

class RecordListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit RecordListModel(std::vector<ModelColumn> columns, QObject* parent = nullptr);

  void setRows(std::vector<ViewRow> rows);
  void setShading(Shading shading) { shading_ = shading; }
  // What a cell's tooltip says (BrowseDecl::cellTip); none: no tooltip.
  using TipOf = std::function<QString(const Record& row, int column)>;
  void setCellTip(TipOf tip) { cellTip_ = std::move(tip); }
  // The ordinal in the view of the page's first row (for shading by the whole list).
  void setFirstOrdinal(int64_t first) { first_ = first; }
  const std::vector<ViewRow>& rows() const { return rows_; }
  const ViewRow* row(int i) const;
  const std::vector<ModelColumn>& columns() const { return columns_; }
  // Columns drawn in grey text (a total column while a row is edited in place).
  void setGreyed(std::set<int> columns);
  // The text colour of a row of its own (BrowseDecl::rowColour); a grey column stays grey.
  void setRowColour(std::function<std::optional<QColor>(const Record&)> colour) { rowColour_ = std::move(colour); }
  // Replaces one row's record (in-place editing shows what is typed).
  void setRecord(int row, const Record& record);
  void insertBlankRow(int at, const Record& record);
  void removeRowAt(int at);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  bool isShaded(int row) const;
  std::vector<ModelColumn> columns_;
  std::vector<ViewRow> rows_;
  std::set<int> greyed_;
  std::function<std::optional<QColor>(const Record&)> rowColour_;
  Shading shading_ = Shading::OddPageRows;
  int64_t first_ = 0;
  TipOf cellTip_;
};

}  // namespace fin::ui
