// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/browse_part.h"

#include "ui/data_changes.h"

#include <QApplication>
#include <QFile>
#include <algorithm>
#include <memory>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QVBoxLayout>

#include "data/codecs/collation.h"
#include "data/codecs/cp1252.h"
#include "ui/export_window.h"
#include "ui/list_format.h"
#include "ui/number_convention.h"
#include "ui/paged_table.h"
#include "ui/status_line.h"
#include "ui/totals_row.h"

namespace fin::ui {

std::vector<RecordButtonDecl> standardRecordButtons() {
  return {
      {RecordAction::Insert, "?INSERT:3", "Nuevo", Icon::Insert, "Agregar un nuevo registro"},
      {RecordAction::Change, "?CHANGE:3", "Editar", Icon::Change, "Editar el registro seleccionado"},
      {RecordAction::Delete, "?DELETE:3", "Borrar", Icon::Delete, "Eliminar el registro seleccionado"},
      {RecordAction::View, "?VIEW:2", "Ver", Icon::View, "Consultar el registro seleccionado"},
  };
}

namespace {

// Draws a cell with its column's indent.
class IndentDelegate : public QStyledItemDelegate {
 public:
  IndentDelegate(std::vector<int> indents, QObject* parent) : QStyledItemDelegate(parent), indents_(std::move(indents)) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem o(option);
    const int indent = index.column() < static_cast<int>(indents_.size()) ? indents_[index.column()] : 0;
    o.rect.adjust(indent, 0, -indent, 0);
    // The background spans the whole cell; only the text moves in.
    if (auto bg = index.data(Qt::BackgroundRole); bg.isValid() && !(option.state & QStyle::State_Selected))
      painter->fillRect(option.rect, bg.value<QColor>());
    QStyledItemDelegate::paint(painter, o, index);
  }

 private:
  std::vector<int> indents_;
};

// The width a column needs to show its header and a full value of its
// picture in this font; the designed width in dialog units assumed a
// narrower font than the desktop's.
int legibleWidth(const ListColumn& column, const Picture& picture, const QFontMetrics& fm) {
  const int padding = 14;
  int needed = fm.horizontalAdvance(QString::fromStdString(column.header)) + padding;
  switch (picture.kind()) {
    case Picture::Kind::Date: needed = std::max(needed, fm.horizontalAdvance("00/00/0000") + padding); break;
    case Picture::Kind::Text: {
      // A short code (upper case) or a number of up to 15 characters is shown whole; a long text may be cut.
      const int upper = fm.horizontalAdvance(QString(std::min(picture.width(), 10), 'N'));
      const int digits = fm.horizontalAdvance(QString(std::min(picture.width(), 15), '0'));
      needed = std::max(needed, std::max(upper, digits) + padding);
      break;
    }
    default:  // numbers: as many digits as the picture is wide
      needed = std::max(needed, fm.horizontalAdvance(QString(std::min(picture.width(), 15), '0')) + padding);
      break;
  }
  return needed;
}

// Does `text` begin with `typed`, under the case rule?
bool beginsWith(const std::string& text, const std::string& typed) {
  auto a = cp1252::fromUtf8(text);
  auto b = cp1252::fromUtf8(typed);
  if (!a || !b || b->empty() || a->size() < b->size()) return false;
  return collation::compareCp1252(a->substr(0, b->size()), *b) == 0;
}

}  // namespace

BrowsePart::BrowsePart(Context& context, const BrowseDecl& decl, QWidget* parent)
    : QWidget(parent), context_(context), decl_(decl), view_(context.file(decl_.table), decl_.tabs.front().key) {
  std::vector<SumTerm> terms;
  for (const ListTotal& t : decl_.totals) terms.push_back(t.term);
  view_.setSums(std::move(terms));
  view_.setSumsLeaveOut(decl_.totalsLeaveOut);
  if (decl_.scope) view_.setScope(decl_.scope, decl_.scopeReads, decl_.scopeSeeks);
  if (decl_.running) view_.setRunning(*decl_.running);
  build();
  connect(&DataChanges::instance(), &DataChanges::written, this, [this](TableId table) {
    if (table == decl_.table) reload();
  });
}

void BrowsePart::setActions(Actions actions) { actions_ = std::move(actions); }

void BrowsePart::build() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (decl_.showTabs) {
    tabs_ = new QTabBar(this);
    tabs_->setObjectName("?CURRENTTAB");
    tabs_->setExpanding(false);
    for (size_t i = 0; i < decl_.tabs.size(); ++i) {
      const ListTab& t = decl_.tabs[i];
      tabs_->addTab(t.caption);
      tabs_->setTabData(static_cast<int>(i), t.control.isEmpty() ? "?TAB:" + QString::number(i + 2) : t.control);
    }
    layout->addWidget(tabs_);
  }

  // The declaration was checked: every column reads and shows its value.
  std::vector<ModelColumn> columns;
  std::vector<int> indents;
  const int avg = fontMetrics().averageCharWidth();
  const std::vector<ListColumn> formats = *parseListFormat(decl_.format);
  for (size_t i = 0; i < formats.size(); ++i) {
    const Picture picture = *Picture::parse(formats[i].picture);
    columns.push_back(ModelColumn{formats[i], picture, decl_.columns[i]});
    designedWidths_.push_back(
        std::max(dialogUnitsToPixels(formats[i].width, avg), legibleWidth(formats[i], picture, fontMetrics())));
    indents.push_back(dialogUnitsToPixels(formats[i].indent, avg));
  }
  model_ = new RecordListModel(std::move(columns), this);
  model_->setShading(decl_.shading);
  if (decl_.cellTip)
    model_->setCellTip([this](const Record& row, int column) { return decl_.cellTip(context_, row, column); });
  if (decl_.rowColour) model_->setRowColour(decl_.rowColour);
  table_ = new PagedTable(this);
  table_->setObjectName(decl_.control);
  table_->setToolTip(decl_.tip);
  table_->setModel(model_);
  table_->setItemDelegate(new IndentDelegate(indents, table_));
  QHeaderView* header = table_->horizontalHeader();
  header->setHighlightSections(false);
  header->setSectionsClickable(decl_.headerSort);
  header->setSortIndicatorShown(false);
  header->setStretchLastSection(false);
  for (size_t i = 0; i < designedWidths_.size(); ++i) {
    header->setSectionResizeMode(static_cast<int>(i), model_->columns()[i].format.resizable ? QHeaderView::Interactive
                                                                                             : QHeaderView::Fixed);
    table_->setColumnWidth(static_cast<int>(i), designedWidths_[i]);
  }
  for (int w : designedWidths_) designedViewportWidth_ += w;
  const int rowHeight = table_->verticalHeader()->defaultSectionSize();
  table_->setMinimumSize(designedViewportWidth_ + 2 * table_->frameWidth() + 2,
                         header->sizeHint().height() + rowHeight * decl_.visibleRows + 2 * table_->frameWidth());
  scroll_ = new QScrollBar(Qt::Vertical, this);
  scroll_->setObjectName(decl_.control + ":SCROLL");
  auto* listRow = new QHBoxLayout;
  listRow->setSpacing(0);
  listRow->addWidget(table_, 1);
  listRow->addWidget(scroll_);
  layout->addLayout(listRow, 1);

  auto* buttons = new QHBoxLayout;
  for (const RecordButtonDecl& d : decl_.buttons) {
    auto* b = new QPushButton(icon(d.icon), d.caption, this);
    b->setObjectName(d.control);
    b->setToolTip(d.tip);
    b->setStatusTip(d.tip);
    b->setAutoDefault(false);
    buttons->addWidget(b);
    buttons_.emplace_back(d.action, b);
    connect(b, &QPushButton::clicked, this, [this, action = d.action] { act([this, action] { perform(action); }); });
  }
  extraButtons_ = new QHBoxLayout;
  buttons->addLayout(extraButtons_);
  buttons->addStretch();
  layout->addLayout(buttons);

  if (!decl_.totals.empty()) addTotals(layout);

  if (tabs_) connect(tabs_, &QTabBar::currentChanged, this, &BrowsePart::tabChanged);
  connect(header, &QHeaderView::sectionClicked, this, &BrowsePart::headerClicked);
  connect(scroll_, &QScrollBar::valueChanged, this, [this](int v) {
    if (v != first_) scrollTo(v);
  });
  connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& now) {
    if (now.isValid()) selected_ = first_ + now.row();
  });

  PagedTable::Handlers h;
  h.key = [this](QKeyEvent* e) { return listKey(e); };
  h.wheel = [this](int steps) { scrollTo(first_ + steps); };
  h.clicked = [this](int row) { selectRow(row); };
  h.doubleClicked = [this](int row) {
    QPushButton* change = button(RecordAction::Change);
    if (!actionsConnected() || !change || !change->isEnabled() || !model_->row(row)) return;
    selectRow(row);
    act([this] { perform(RecordAction::Change); });
  };
  h.contextMenu = [this](const QPoint& at, int row) {
    if (row >= 0) selectRow(row);
    contextMenu(at);
  };
  h.resized = [this] {
    recomputePageSize();
    scaleColumns();
  };
  table_->setHandlers(std::move(h));
  updateButtons();
}

QPushButton* BrowsePart::button(RecordAction action) const {
  for (const auto& [a, b] : buttons_)
    if (a == action) return b;
  return nullptr;
}

const ListTab& BrowsePart::currentTab() const {
  const int i = tabs_ ? tabs_->currentIndex() : 0;
  return decl_.tabs[static_cast<size_t>(std::max(0, i))];
}

void BrowsePart::open(Request request) {
  request_ = request;
  reload();
}

void BrowsePart::focusList() { table_->setFocus(); }

void BrowsePart::updateButtons() {
  const bool connected = actionsConnected();
  const bool any = model_ && model_->rowCount() > 0;
  for (const auto& [action, b] : buttons_) {
    switch (action) {
      case RecordAction::Insert: b->setEnabled(connected); break;
      case RecordAction::Change:
      case RecordAction::Delete: b->setEnabled(connected && any); break;
      case RecordAction::View: b->setEnabled(any); break;
    }
  }
}

// A new page size keeps the selected record selected and in sight; only the page moves around it.
void BrowsePart::recomputePageSize() {
  const int fit = table_->rowsThatFit();
  if (fit == pageSize_) return;
  const bool inSight = selectedRow() >= 0;
  pageSize_ = fit;
  if (inSight)
    showOrdinal(selected_);
  else
    fillPage();
}

void BrowsePart::scaleColumns() {
  const int available = table_->viewport()->width();
  if (designedViewportWidth_ <= 0 || available <= 0) return;
  for (size_t i = 0; i < designedWidths_.size(); ++i)
    table_->setColumnWidth(static_cast<int>(i),
                           static_cast<int>(static_cast<int64_t>(designedWidths_[i]) * available / designedViewportWidth_));
}

void BrowsePart::act(const std::function<void()>& action) {
  if (!actions_.endEditing || actions_.endEditing()) action();
}

void BrowsePart::perform(RecordAction action) {
  switch (action) {
    case RecordAction::Insert: actions_.insert ? actions_.insert() : callForm(Request::Insert); break;
    case RecordAction::Change: actions_.change ? actions_.change() : callForm(Request::Change); break;
    case RecordAction::Delete: actions_.remove ? actions_.remove() : callForm(Request::Delete); break;
    case RecordAction::View: actions_.view ? actions_.view() : callForm(Request::View); break;
  }
}

int BrowsePart::selectedRow() const {
  if (!model_ || selected_ < first_ || selected_ >= first_ + model_->rowCount()) return -1;
  return static_cast<int>(selected_ - first_);
}

const ViewRow* BrowsePart::selectedRecord() const { return model_ ? model_->row(selectedRow()) : nullptr; }

void BrowsePart::fillPage() {
  if (!model_) return;
  const int64_t maxFirst = std::max<int64_t>(0, view_.count() - pageSize_);
  first_ = std::clamp<int64_t>(first_, 0, maxFirst);
  std::vector<ViewRow> rows;
  (void)view_.page(first_, pageSize_, rows);  // a failed read was reported; the page shows what was read
  model_->setFirstOrdinal(first_);
  model_->setRows(std::move(rows));
  {
    QSignalBlocker block(scroll_);
    scroll_->setRange(0, static_cast<int>(std::min<int64_t>(maxFirst, INT32_MAX)));
    scroll_->setPageStep(pageSize_);
    scroll_->setValue(static_cast<int>(std::min<int64_t>(first_, INT32_MAX)));
  }
  // The selection is a record of the view (by ordinal), not a row of the page.
  selected_ = view_.count() == 0 ? -1 : std::clamp<int64_t>(selected_, 0, view_.count() - 1);
  showSelection();
  updateButtons();
}

void BrowsePart::showSelection() {
  QSignalBlocker block(table_->selectionModel());
  const int row = selectedRow();
  if (row >= 0)
    table_->selectionModel()->setCurrentIndex(model_->index(row, 0),
                                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  else
    table_->selectionModel()->clear();
}

void BrowsePart::selectRow(int row) {
  if (!model_->row(row)) return;
  selected_ = first_ + row;
  showSelection();
}

void BrowsePart::scrollTo(int64_t first) {
  first_ = first;
  fillPage();
}

void BrowsePart::moveSelection(int delta) {
  if (view_.count() == 0) return;
  showOrdinal(std::clamp<int64_t>(std::max<int64_t>(selected_, 0) + delta, 0, view_.count() - 1));
}

// Page Up and Page Down move the page and the selection with it, keeping its row.
void BrowsePart::movePage(int direction) {
  if (view_.count() == 0) return;
  const int64_t maxFirst = std::max<int64_t>(0, view_.count() - pageSize_);
  const int64_t first = std::clamp<int64_t>(first_ + direction * pageSize_, 0, maxFirst);
  const int row = std::max(0, selectedRow());
  if (first == first_) {
    showOrdinal(direction < 0 ? 0 : view_.count() - 1);
    return;
  }
  first_ = first;
  selected_ = first_ + row;
  fillPage();
}

void BrowsePart::showOrdinal(int64_t ordinal) {
  if (view_.count() == 0) {
    first_ = 0;
    selected_ = -1;
    fillPage();
    return;
  }
  ordinal = std::clamp<int64_t>(ordinal, 0, view_.count() - 1);
  if (ordinal < first_) first_ = ordinal;
  if (ordinal >= first_ + pageSize_) first_ = ordinal - pageSize_ + 1;
  selected_ = ordinal;
  fillPage();
}

void BrowsePart::showRecord(int64_t recno) {
  FileAccess& file = context_.file(decl_.table);
  Record r(file.def());
  if (!file.reader().read(recno, r)) {
    fillPage();
    return;
  }
  int64_t ordinal = -1;
  if (view_.ordinalOf(r, recno, ordinal) && ordinal >= 0)
    showOrdinal(ordinal);
  else
    fillPage();
}

void BrowsePart::reload() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  Status s = view_.reload();
  QApplication::restoreOverrideCursor();
  (void)s;  // reported by the file layer; the list shows what could be read
  fillPage();
  showTotals();
}

void BrowsePart::refresh() {
  fillPage();
  showTotals();
}

// The column whose values a total sums, or -1.
int BrowsePart::columnSummedBy(const ListTotal& total) const {
  for (size_t i = 0; i < decl_.columns.size(); ++i)
    if (decl_.columns[i].term().fields == total.term.fields && decl_.columns[i].term().name == total.term.name)
      return static_cast<int>(i);
  return -1;
}

// Each total under the column it sums; a list with a total of no column
// (the main window's balance) shows its totals in a row at the right.
void BrowsePart::addTotals(QVBoxLayout* layout) {
  const bool underColumns = std::all_of(decl_.totals.begin(), decl_.totals.end(),
                                        [this](const ListTotal& t) { return columnSummedBy(t) >= 0; });
  TotalsRow* aligned = underColumns ? new TotalsRow(table_, this) : nullptr;
  auto row = std::make_unique<QHBoxLayout>();  // the totals' row when they stand under no column
  row->addStretch();
  if (decl_.totalsLabel) {
    auto* label = new QLabel(decl_.totalsLabel->text, this);
    label->setObjectName(decl_.totalsLabel->control);
    if (aligned) aligned->setLabel(label);
    else row->addWidget(label);
  }
  for (const ListTotal& t : decl_.totals) {
    auto* display = new QLineEdit(this);
    display->setObjectName(t.control);
    display->setReadOnly(true);
    display->setFocusPolicy(Qt::NoFocus);
    display->setAlignment(Qt::AlignRight);
    display->setToolTip(t.tip);
    display->setStatusTip(t.tip);
    display->setMinimumWidth(fontMetrics().averageCharWidth() * 16);
    QLabel* prompt = nullptr;
    if (!t.prompt.isEmpty()) {
      prompt = new QLabel(t.prompt, this);
      prompt->setObjectName(t.control + ":PROMPT");
      prompt->setBuddy(display);
    }
    if (aligned) {
      display->setMinimumWidth(0);
      aligned->add(display, prompt, columnSummedBy(t));
    } else {
      if (prompt) row->addWidget(prompt);
      row->addWidget(display);
    }
    totalDisplays_.push_back(display);
  }
  if (aligned) layout->addWidget(aligned);
  else layout->addLayout(row.release());
}

void BrowsePart::showTotals() {
  const std::vector<int64_t>& sums = view_.sums();
  const Picture picture = *Picture::parse("@n-14.2");
  for (size_t i = 0; i < totalDisplays_.size() && i < sums.size(); ++i)
    totalDisplays_[i]->setText(QString::fromStdString(formatNumber(sums[i], 2, picture)).trimmed());
  if (actions_.reloaded) actions_.reloaded();
}

bool BrowsePart::fetchSelected() {
  // A selection scrolled out of sight is still the record acted on: its page comes back first.
  if (selected_ >= 0 && selectedRow() < 0) showOrdinal(selected_);
  const ViewRow* row = selectedRecord();
  if (!row) return false;
  Status s = context_.file(decl_.table).fetchRecno(row->recno);
  if (s) return true;
  if (s.code() == Code::NotFound) {
    MessageArgs args;
    args.file = std::string(context_.file(decl_.table).name());
    args.errorText = kRecordGoneText;
    (void)context_.messages().raise(msg::RecordGone, args);
    reload();
  }
  return false;
}

void BrowsePart::callForm(Request request) {
  if (!actionsConnected() || !decl_.form) return;
  if (request == Request::Insert) {
    if (!context_.file(decl_.table).prime()) return;
  } else if (!fetchSelected()) {
    return;
  }
  const Response response = decl_.form(context_, request);
  afterForm(request, response);
}

void BrowsePart::afterForm(Request request, Response response) {
  FileAccess& file = context_.file(decl_.table);
  if (response == Response::Completed && request != Request::View) {
    const int64_t recno = file.currentRecno();
    reload();
    if (request == Request::Insert || request == Request::Change) showRecord(recno);
  } else {
    refresh();
  }
  table_->setFocus();
}

void BrowsePart::tabChanged(int index) {
  if (index < 0 || index >= static_cast<int>(decl_.tabs.size())) return;
  sortColumn_.reset();
  table_->horizontalHeader()->setSortIndicatorShown(false);
  view_.setKey(decl_.tabs[static_cast<size_t>(index)].key);
  first_ = 0;
  selected_ = 0;
  reload();
}

void BrowsePart::headerClicked(int column) {
  if (!decl_.headerSort || column < 0 || column >= static_cast<int>(model_->columns().size())) return;
  const ValueSource& source = model_->columns()[static_cast<size_t>(column)].value;
  if (!source.field) return;  // a computed column has no order
  sortDescending_ = sortColumn_ == column ? !sortDescending_ : false;
  sortColumn_ = column;
  view_.sortByField(*source.field, sortDescending_);
  QHeaderView* header = table_->horizontalHeader();
  header->setSortIndicatorShown(true);
  header->setSortIndicator(column, sortDescending_ ? Qt::DescendingOrder : Qt::AscendingOrder);
  first_ = 0;
  selected_ = 0;
  reload();
}

void BrowsePart::contextMenu(const QPoint& at) {
  QMenu menu(this);
  menu.setObjectName("contextMenu");
  for (RecordAction action : {RecordAction::Insert, RecordAction::Change, RecordAction::Delete, RecordAction::View}) {
    QPushButton* b = button(action);
    if (!b || (!actionsConnected() && action != RecordAction::View)) continue;
    QAction* a = menu.addAction(b->icon(), b->text());
    a->setEnabled(b->isEnabled());
    connect(a, &QAction::triggered, b, &QPushButton::click);
  }
  if (!menu.isEmpty()) menu.addSeparator();
  QAction* exporting = menu.addAction("Exportar...");
  exporting->setObjectName("?EXPORTAR");
  exporting->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));  // shown beside the item; the list hears the key
  exporting->setShortcutVisibleInContextMenu(true);
  exporting->setStatusTip("Exporta las filas de la lista a un archivo CSV");
  connect(exporting, &QAction::triggered, this, [this] { act([this] { exportRows(); }); });
  menu.exec(at);
}

void BrowsePart::exportRows() {
  const std::optional<std::filesystem::path> path = askCsvPath(window(), window()->windowTitle());
  if (!path) {
    table_->setFocus();
    return;
  }
  std::vector<ExportColumn> columns;
  for (const ModelColumn& c : model_->columns()) columns.push_back({c.format.header, c.value, c.picture});
  // The export window is modal: the view stays as it is until the export ends.
  const auto job = runCsvExport(context_, std::make_unique<ViewRows>(view_, std::move(columns)), *path);
  if (job->outcome() == CsvExport::Outcome::Written) {
    const QString file = QFile::decodeName(path->filename().c_str());
    const int64_t rows = job->rowsWritten();
    StatusLine::notify(table_, rows == 1 ? "Se exportó 1 fila a " + file
                                         : QString("Se exportaron %1 filas a %2")
                                               .arg(numberLocale().toString(static_cast<qlonglong>(rows)), file));
  }
  table_->setFocus();
}

void BrowsePart::locate(const QString& typed) {
  if (model_->rowCount() == 0) return;
  const ListTab& tab = currentTab();
  if (sortColumn_ && tab.sortedLocator) return locateUnordered(tab.sortedLocator->index, typed);
  if (!sortColumn_ && !tab.locator) return;  // this order has no locator
  moveSelection(1);
  const ViewRow* row = selectedRecord();
  const uint16_t field = view_.orderField();
  const FieldDef& def = context_.file(decl_.table).def().field(field);
  if (!row || !def.isText()) return;
  const std::string text = typed.toStdString();
  if (beginsWith(row->record.text(field), text)) return;
  int64_t ordinal = 0;
  if (!view_.locate(KeyValue{true, 0, text}, ordinal)) return;
  showOrdinal(std::min(ordinal, view_.count() - 1));
}

// The locator on a field the list is not ordered by (a header sort is in
// force): the next row that begins with the character, else the first record
// that does, else the first whose field is equal or greater. Typing one
// character again and again still steps through the records that begin with it.
void BrowsePart::locateUnordered(uint16_t field, const QString& typed) {
  moveSelection(1);
  const ViewRow* row = selectedRecord();
  const FieldDef& def = context_.file(decl_.table).def().field(field);
  if (!row || !def.isText()) return;
  const std::string text = typed.toStdString();
  if (beginsWith(row->record.text(field), text)) return;
  const auto typedBytes = cp1252::fromUtf8(text);
  if (!typedBytes) return;
  int64_t found = -1;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  (void)view_.find(0, [&](const Record& r) { return beginsWith(r.text(field), text); }, found);  // reported
  if (found < 0)
    (void)view_.find(0, [&](const Record& r) {
      const auto bytes = cp1252::fromUtf8(r.text(field));
      return bytes && collation::compareCp1252(*bytes, *typedBytes) >= 0;
    }, found);
  QApplication::restoreOverrideCursor();
  if (found >= 0) showOrdinal(found);
}

void BrowsePart::showSearchBox(const char* title, const char* text, bool informative) {
  context_.messages().tell(title, text, informative ? MessageIcon::Information : MessageIcon::None);
}

TextAlso BrowsePart::textAlso() {
  if (!decl_.textAlso) return {};
  return [this](uint16_t field, std::string_view pattern) { return decl_.textAlso(context_, field, pattern); };
}

void BrowsePart::search(int64_t from) {
  if (criterion_.empty()) {
    showSearchBox("Error", "No hay nada que buscar: pulse Control-F y escriba qué buscar.", false);
    table_->setFocus();
    return;
  }
  auto filter = compileCriterion(criterion_, context_.file(decl_.table).def(), decl_.named,
                                 parseSearchColumns(decl_.searchColumns), textAlso());
  int64_t found = -1;
  if (filter) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    (void)view_.find(from, filter->filter, found, filter->reads, filter->probeOrNull());  // a failed read was reported
    QApplication::restoreOverrideCursor();
  }
  if (found >= 0)
    showOrdinal(found);
  else
    showSearchBox("Búsqueda", "No hay más coincidencias.", true);
  table_->setFocus();
}

void BrowsePart::openSearch(bool asFilter) {
  bool next = false;
  criterion_ = vsFind(context_, decl_.searchColumns, memory_, next, window());
  if (!asFilter) {
    search(next && selected_ >= 0 ? selected_ + 1 : 0);
    return;
  }
  std::optional<CompiledCriterion> filter;
  if (next && !criterion_.empty())
    filter = compileCriterion(criterion_, context_.file(decl_.table).def(), decl_.named,
                              parseSearchColumns(decl_.searchColumns), textAlso());
  if (filter)
    view_.setFilter(std::move(filter->filter), std::move(filter->reads), std::move(filter->probe));
  else
    view_.setFilter({});
  first_ = 0;
  selected_ = 0;
  reload();
  table_->setFocus();
}

bool BrowsePart::listKey(QKeyEvent* key) {
  const auto mods = key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
  const bool any = model_->rowCount() > 0;
  const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
  auto press = [&](RecordAction action) {
    QPushButton* b = button(action);
    if (b && b->isVisible() && b->isEnabled() && (any || action == RecordAction::Insert))
      act([&] { perform(action); });
    return true;
  };
  // The list's commands take their key whatever comes of them.
  if (mods == Qt::ControlModifier && key->key() == Qt::Key_F) {
    openSearch(false);
    return true;
  }
  if (mods == Qt::ControlModifier && key->key() == Qt::Key_T) {  // the search that filters the list
    openSearch(true);
    return true;
  }
  if (mods == Qt::ControlModifier && key->key() == Qt::Key_E) {
    act([this] { exportRows(); });
    return true;
  }
  if (mods == Qt::NoModifier && key->key() == Qt::Key_F3) {
    search(std::max<int64_t>(0, selected_) + 1);
    return true;
  }
  if (key->key() == Qt::Key_Insert && mods == Qt::NoModifier) return press(RecordAction::Insert);
  if (key->key() == Qt::Key_Delete && mods == Qt::NoModifier) return press(RecordAction::Delete);
  if (enter && mods == Qt::ControlModifier) return press(RecordAction::Change);
  if (enter && mods == Qt::ShiftModifier) return press(RecordAction::View);
  if (enter) return !enterMovesFocus_;  // the list keeps Enter unless the window moves the focus with it
  switch (key->key()) {
    case Qt::Key_Up: moveSelection(-1); return true;
    case Qt::Key_Down: moveSelection(1); return true;
    case Qt::Key_PageUp: movePage(-1); return true;
    case Qt::Key_PageDown: movePage(1); return true;
    case Qt::Key_Home: showOrdinal(0); return true;
    case Qt::Key_End: showOrdinal(view_.count() - 1); return true;
    default: break;
  }
  const QString text = key->text();
  if (mods == Qt::NoModifier || mods == Qt::ShiftModifier) {
    if (!text.isEmpty() && text.at(0).isPrint() && !text.at(0).isSpace()) {
      locate(text.left(1));
      return true;
    }
  }
  return false;
}

}  // namespace fin::ui
