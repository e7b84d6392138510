// SPDX-License-Identifier: GPL-3.0-or-later
#include "budgets/budget_windows.h"

#include <QBrush>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "charts/chart_component.h"
#include "data/codecs/collation.h"
#include "data/codecs/cp1252.h"
#include "charts/qt_chart_component.h"
#include "data/rules/budget.h"
#include "ui/list_window.h"
#include "ui/picture.h"
#include "ui/platform.h"
#include "ui/window.h"

namespace fin::budgets {

using namespace fin::ui;
using budget::Kind;

namespace {

constexpr const char* kMonthLabels = "Ene|Feb|Mar|Abr|May|Jun|Jul|Ago|Sep|Oct|Nov|Dic";
const QStringList kMonths = QString::fromUtf8(kMonthLabels).split('|');
const QColor kOffBudget(255, 215, 210);  // a row off its budget
const QColor kSection(232, 232, 240);    // the "Ingresos" and "Egresos" rows, the totals

QString qs(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

// An amount as the user writes amounts: 1,234.56 or 1.234,56.
QString money(int64_t hundredths) {
  static const Picture picture = *Picture::parse("@n-15.2");
  return qs(picture.formatNumber(hundredths, 2));
}

QSpinBox* yearBox(const QString& name, int year) {
  auto* box = new QSpinBox;
  box->setObjectName(name);
  box->setRange(budget::kFirstYear, budget::kLastYear);
  box->setValue(year);
  return box;
}

QComboBox* monthBox(const QString& name, int month) {
  auto* box = new QComboBox;
  box->setObjectName(name);
  for (int m = 1; m <= 12; ++m) {
    QString text = qs(budget::monthName(m));
    text[0] = text[0].toUpper();
    box->addItem(text);
  }
  box->setCurrentIndex(month - 1);
  return box;
}

QPushButton* button(const QString& name, const QString& caption) {
  auto* b = new QPushButton(caption);
  b->setObjectName(name);
  return b;
}

QTableWidgetItem* cell(const QString& text, bool number, bool editable = false) {
  auto* item = new QTableWidgetItem(text);
  item->setTextAlignment(number ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
  if (!editable) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
  return item;
}

void shade(QTableWidget* table, int row, const QColor& colour, bool bold) {
  for (int c = 0; c < table->columnCount(); ++c) {
    QTableWidgetItem* item = table->item(row, c);
    if (!item) table->setItem(row, c, item = cell({}, false));
    item->setBackground(colour);
    QFont f = item->font();
    f.setBold(bold);
    item->setFont(f);
  }
}

// The area a chart is drawn in, with its component for the area's life.
class ChartArea : public QWidget {
 public:
  ChartArea(const QString& name, QSize size) : component_(charts::newChartComponent()), size_(size) {
    setObjectName(name);
    setMinimumSize(size);
  }
  charts::ChartComponent& component() { return *component_; }
  // Draws a chart of `series` over the twelve labels; failures leave the area empty.
  void drawBars(const std::string& caption, const std::string& labels,
                const std::vector<std::pair<std::string, std::vector<double>>>& bars,
                const std::vector<std::pair<std::string, std::vector<double>>>& lines = {}) {
    charts::ChartComponent& c = *component_;
    if (!c.createChart({.window = this, .x = 0, .y = 0, .width = size_.width(), .height = size_.height(), .style = 3}))
      return;
    (void)c.addRegion({.caption = caption, .border = 1});
    (void)c.addGrid({});
    (void)c.addLabelAxis({.labels = labels, .position = 2});
    (void)c.addDataAxis({.decimals = 2});
    for (const auto& [name, values] : bars) (void)c.addBarSeries({.values = values, .kind = 1, .name = name});
    for (const auto& [name, values] : lines) (void)c.addLineSeries({.values = values, .name = name});
    (void)c.draw();
  }

 private:
  std::unique_ptr<charts::ChartComponent> component_;
  QSize size_;
};

// ---------------------------------------------------------------- the grid

// The year's plan of every category, edited in place: a row a category
// (incomes, then expenses, each under its heading), a column a month, then
// the year's total and the "remanente" choice; the last rows total them.
class BudgetGrid : public QWidget {
 public:
  explicit BudgetGrid(Context& context) : context_(context) {
    auto* top = new QHBoxLayout;
    year_ = yearBox("?ANO", today().year());
    top->addWidget(new QLabel("&Año:"));
    qobject_cast<QLabel*>(top->itemAt(0)->widget())->setBuddy(year_);
    top->addWidget(year_);
    copy_ = button("?COPIAR", "&Copiar del año anterior");
    fill_ = button("?RELLENAR", {});
    save_ = button("?GUARDAR", "&Guardar");
    top->addWidget(copy_);
    top->addWidget(fill_);
    top->addStretch();
    top->addWidget(save_);
    table_ = new QTableWidget;
    table_->setObjectName("?REJILLA");
    table_->setColumnCount(15);
    QStringList headings{"Categoría"};
    headings << kMonths << "Total" << "Remanente";
    table_->setHorizontalHeaderLabels(headings);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    notice_ = new QLabel;
    notice_->setObjectName("?AVISO");
    auto* column = new QVBoxLayout(this);
    column->addLayout(top);
    column->addWidget(table_, 1);
    column->addWidget(notice_);
    setMinimumSize(1100, 480);
    QObject::connect(year_, &QSpinBox::valueChanged, this, [this] { load(); });
    QObject::connect(copy_, &QPushButton::clicked, this, [this] { copyYearBefore(); });
    QObject::connect(fill_, &QPushButton::clicked, this, [this] { fillWithActual(); });
    QObject::connect(save_, &QPushButton::clicked, this, [this] { save(); });
    QObject::connect(table_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) { edited(item); });
  }

  void load() {
    fill_->setText(QString("&Rellenar con lo real de %1").arg(year_->value() - 1));
    rows_.clear();
    std::map<int64_t, std::string> names[2];
    std::vector<budget::CategoryBudget> saved;
    Status s = budget::categoriesOf(context_, Kind::Income, names[0]);
    if (s) s = budget::categoriesOf(context_, Kind::Expense, names[1]);
    if (s) s = budget::loadYear(context_, year_->value(), saved);
    if (!s && !s.reported()) tell(qs(s.errorText()));
    for (Kind kind : {Kind::Income, Kind::Expense}) {
      for (const auto& [recno, name] : names[kind == Kind::Income ? 0 : 1])
        rows_.push_back({.kind = kind, .categoryId = recno, .category = name});
      for (const budget::CategoryBudget& b : saved)
        if (b.kind == kind && b.categoryDeleted) rows_.push_back(b);
    }
    for (budget::CategoryBudget& row : rows_)
      for (const budget::CategoryBudget& b : saved)
        if (b.kind == row.kind && b.categoryId == row.categoryId) row = b;
    show();
    tell(saved.empty() ? QString("No hay presupuesto para %1.").arg(year_->value()) : QString());
  }

 private:
  // Every month in the plan of its row: a budget shown month by month.
  std::array<int64_t, 12> plan(const budget::CategoryBudget& b) const {
    std::array<int64_t, 12> months{};
    for (int m = 1; m <= 12; ++m) months[m - 1] = b.planOf(m);
    return months;
  }

  void show() {
    showing_ = true;
    table_->clearContents();
    table_->setRowCount(static_cast<int>(rows_.size()) + 6);  // two headings, a blank row, three totals
    places_.assign(rows_.size(), 0);
    int r = 0;
    for (Kind kind : {Kind::Income, Kind::Expense}) {
      table_->setItem(r, 0, cell(kind == Kind::Income ? "Ingresos" : "Egresos", false));
      shade(table_, r++, kSection, true);
      for (size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].kind != kind) continue;
        places_[i] = r;
        const budget::CategoryBudget& b = rows_[i];
        table_->setItem(r, 0, cell(qs(b.category) + (b.categoryDeleted ? " (categoría borrada)" : ""), false));
        const auto months = plan(b);
        for (int m = 0; m < 12; ++m) table_->setItem(r, m + 1, cell(money(months[m]), true, true));
        auto* carry = new QTableWidgetItem;
        carry->setFlags((carry->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
        carry->setCheckState(b.carryOver ? Qt::Checked : Qt::Unchecked);
        table_->setItem(r, 14, carry);
        ++r;
      }
    }
    totalsAt_ = r;
    showing_ = false;
    totals();
    table_->resizeColumnsToContents();
  }

  void totals() {
    showing_ = true;
    std::array<int64_t, 13> income{}, expense{};
    for (size_t i = 0; i < rows_.size(); ++i) {
      const auto months = plan(rows_[i]);
      int64_t year = 0;
      for (int m = 0; m < 12; ++m) {
        year += months[m];
        (rows_[i].kind == Kind::Income ? income : expense)[m] += months[m];
      }
      (rows_[i].kind == Kind::Income ? income : expense)[12] += year;
      table_->setItem(places_[i], 13, cell(money(year), true));
    }
    const std::pair<const char*, std::array<int64_t, 13>> lines[] = {
        {"Total ingresos", income}, {"Total egresos", expense}, {"Resultado", [&] {
           std::array<int64_t, 13> result{};
           for (int m = 0; m < 13; ++m) result[m] = income[m] - expense[m];
           return result;
         }()}};
    for (int l = 0; l < 3; ++l) {
      const int r = totalsAt_ + 1 + l;
      table_->setItem(r, 0, cell(lines[l].first, false));
      for (int m = 0; m < 13; ++m) table_->setItem(r, m + 1, cell(money(lines[l].second[m]), true));
      shade(table_, r, kSection, true);
    }
    showing_ = false;
  }

  int rowAt(int tableRow) const {
    for (size_t i = 0; i < places_.size(); ++i)
      if (places_[i] == tableRow) return static_cast<int>(i);
    return -1;
  }

  // A month typed: taken when it is an amount the field holds, refused otherwise.
  void edited(QTableWidgetItem* item) {
    if (showing_) return;
    const int i = rowAt(item->row());
    if (i < 0) return;
    budget::CategoryBudget& b = rows_[static_cast<size_t>(i)];
    if (item->column() == 14) {
      b.carryOver = item->checkState() == Qt::Checked;
      return;
    }
    if (item->column() < 1 || item->column() > 12) return;
    static const Picture picture = *Picture::parse("@n12.2");
    const std::optional<int64_t> amount = picture.parseNumber(item->text().trimmed().toStdString(), 2);
    auto months = plan(b);
    if (!amount) {
      tell(QString("«%1» no es un importe de presupuesto: hasta %2, sin signo.")
               .arg(item->text(), qs(picture.largestNumber())));
    } else {
      months[static_cast<size_t>(item->column() - 1)] = *amount;
      b.months = months;
      b.period = budget::Period::PerMonth;
      if (std::all_of(months.begin(), months.end(), [&](int64_t v) { return v == months[0]; })) {
        b.period = budget::Period::Monthly;
        b.amount = months[0];
      }
      tell({});
    }
    showing_ = true;
    item->setText(money(plan(b)[static_cast<size_t>(item->column() - 1)]));
    showing_ = false;
    totals();
  }

  // Takes `other`'s plans into the rows of the same categories; the others are left as they are.
  void take(const std::vector<budget::CategoryBudget>& other) {
    for (budget::CategoryBudget& row : rows_)
      for (const budget::CategoryBudget& b : other)
        if (b.kind == row.kind && b.categoryId == row.categoryId) {
          const std::string name = row.category;
          row = b;
          row.category = name;
        }
    show();
  }

  void copyYearBefore() {
    std::vector<budget::CategoryBudget> before;
    if (!budget::loadYear(context_, year_->value() - 1, before)) return;
    if (before.empty()) return tell(QString("No hay presupuesto de %1 que copiar.").arg(year_->value() - 1));
    take(before);
    tell(QString("Copiado el presupuesto de %1; pulse Guardar para conservarlo.").arg(year_->value() - 1));
  }

  void fillWithActual() {
    std::vector<budget::CategoryBudget> actual;
    if (!budget::fromActual(context_, year_->value() - 1, actual)) return;
    if (actual.empty()) return tell(QString("No hay operaciones de %1.").arg(year_->value() - 1));
    take(actual);
    tell(QString("Rellenado con lo real de %1, redondeado a unidades; pulse Guardar para conservarlo.")
             .arg(year_->value() - 1));
  }

  // A row with no amount and no remanente has no budget.
  void save() {
    std::vector<budget::CategoryBudget> budgets;
    for (const budget::CategoryBudget& b : rows_)
      if (b.planOfYear() != 0 || b.carryOver) budgets.push_back(b);
    const Status s = budget::saveYear(context_, year_->value(), budgets);
    if (s) return tell(QString("Presupuesto de %1 guardado.").arg(year_->value()));
    if (!s.reported()) tell(qs(s.errorText()));
  }

  void tell(const QString& text) { notice_->setText(text); }

  Context& context_;
  QSpinBox* year_;
  QPushButton *copy_, *fill_, *save_;
  QTableWidget* table_;
  QLabel* notice_;
  std::vector<budget::CategoryBudget> rows_;
  std::vector<int> places_;  // each row's place in the table
  int totalsAt_ = 0;
  bool showing_ = false;  // the table is being filled: its changes are not the user's
};

// --------------------------------------------------- budget against actual

class Comparison : public QWidget {
 public:
  explicit Comparison(Context& context) : context_(context) {
    const Date now = today();
    auto* top = new QHBoxLayout;
    year_ = yearBox("?ANO", now.year());
    from_ = monthBox("?MES1", now.month());
    to_ = monthBox("?MES2", now.month());
    top->addWidget(new QLabel("Año:"));
    top->addWidget(year_);
    top->addWidget(new QLabel("Desde:"));
    top->addWidget(from_);
    top->addWidget(new QLabel("Hasta:"));
    top->addWidget(to_);
    auto* show = button("?MOSTRAR", "&Mostrar");
    auto* wholeYear = button("?ANUAL", "Todo el a&ño");
    auto* operations = button("?OPERACIONES", "&Operaciones");
    operations->setToolTip("Las operaciones de la categoría elegida (también con doble clic en su fila)");
    top->addWidget(show);
    top->addWidget(wholeYear);
    top->addWidget(operations);
    top->addStretch();
    notice_ = new QLabel;
    notice_->setObjectName("?AVISO");
    table_ = new QTableWidget;
    table_->setObjectName("?LISTA");
    table_->setColumnCount(6);
    table_->setHorizontalHeaderLabels({"Categoría", "Presupuesto", "Real", "Diferencia", "% usado", ""});
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* chartRow = new QHBoxLayout;
    of_ = new QComboBox;
    of_->setObjectName("?GRAFICADE");
    chartRow->addWidget(new QLabel("&Gráfica de:"));
    qobject_cast<QLabel*>(chartRow->itemAt(0)->widget())->setBuddy(of_);
    chartRow->addWidget(of_, 1);
    chart_ = new ChartArea("?GRAFICA", QSize(900, 300));
    auto* column = new QVBoxLayout(this);
    column->addLayout(top);
    column->addWidget(notice_);
    column->addWidget(table_, 1);
    column->addLayout(chartRow);
    column->addWidget(chart_);
    setMinimumSize(920, 760);
    QObject::connect(show, &QPushButton::clicked, this, [this] { refresh(); });
    QObject::connect(wholeYear, &QPushButton::clicked, this, [this] {
      from_->setCurrentIndex(0);
      to_->setCurrentIndex(11);
      refresh();
    });
    QObject::connect(of_, &QComboBox::currentIndexChanged, this, [this] { drawChart(); });
    QObject::connect(operations, &QPushButton::clicked, this, [this] { showOperations(table_->currentRow()); });
    QObject::connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { showOperations(row); });
  }

  void refresh() {
    if (to_->currentIndex() < from_->currentIndex()) to_->setCurrentIndex(from_->currentIndex());
    const budget::MonthRange range{year_->value(), from_->currentIndex() + 1, to_->currentIndex() + 1};
    budget::Comparison c;
    const Status s = budget::compare(context_, range, c);
    if (!s) {
      if (!s.reported()) notice_->setText(qs(s.errorText()));
      return;
    }
    notice_->setText(qs(c.notice));
    list(c);
    months(range.year);
  }

 private:
  // The operations that make the actual of the line in `row`, the main list's filtered.
  void showOperations(int row) {
    if (row < 0 || row >= static_cast<int>(lineOf_.size()) || !lineOf_[static_cast<size_t>(row)]) return;
    const budget::Line& l = *lineOf_[static_cast<size_t>(row)];
    const budget::MonthRange& r = shown_.range;
    const Date first = *Date::fromYmd(r.year, r.first, 1);
    const Date last = *Date::fromYmd(r.year, r.last, Date::daysInMonth(r.year, r.last));
    (void)ListWindow(context_, categoryOperationsList(l.kind, l.category, first, last)).run(Request::None);
  }

  void list(const budget::Comparison& c) {
    shown_ = c;
    lineOf_.clear();
    table_->clearContents();
    table_->setRowCount(0);
    auto add = [&](const QString& name, std::optional<int64_t> budget, int64_t actual, std::optional<int64_t> diff,
                   std::optional<int64_t> percent, bool off, bool total) {
      const int r = table_->rowCount();
      lineOf_.emplace_back();
      table_->insertRow(r);
      table_->setItem(r, 0, cell(name, false));
      table_->setItem(r, 1, cell(budget ? money(*budget) : QString("sin presupuesto"), true));
      table_->setItem(r, 2, cell(money(actual), true));
      table_->setItem(r, 3, cell(diff ? money(*diff) : QString(), true));
      table_->setItem(r, 4, cell(percent ? QString("%1 %").arg(*percent) : QString(), true));
      if (percent) {
        auto* bar = new QProgressBar;
        bar->setRange(0, 100);
        bar->setValue(static_cast<int>(std::clamp<int64_t>(*percent, 0, 100)));
        bar->setTextVisible(false);
        if (off) bar->setStyleSheet("QProgressBar::chunk { background: #c0392b; }");
        table_->setCellWidget(r, 5, bar);
      }
      if (off) shade(table_, r, kOffBudget, false);
      if (total) shade(table_, r, kSection, true);
    };
    for (Kind kind : {Kind::Income, Kind::Expense}) {
      const budget::Totals& t = kind == Kind::Income ? c.income : c.expense;
      bool any = false;
      for (const budget::Line& l : c.lines) {
        if (l.kind != kind) continue;
        if (!any) {
          add(kind == Kind::Income ? "Ingresos" : "Egresos", {}, 0, {}, {}, false, true);
          any = true;
        }
        QString name = l.category.empty() ? QString("(sin categoría)") : qs(l.category);
        if (l.categoryDeleted) name += " (categoría borrada)";
        add("   " + name, l.budget, l.actual, l.difference(), l.percentUsed(), l.offBudget(), false);
        lineOf_.back() = l;
      }
      if (any) {
        const int64_t diff = kind == Kind::Expense ? t.budget - t.actual : t.actual - t.budget;
        add(kind == Kind::Income ? "Total ingresos" : "Total egresos", t.budget, t.actual, diff, std::nullopt, false,
            true);
      }
    }
    if (!c.lines.empty())
      add("Resultado (ingresos − egresos)", c.budgetResult(), c.actualResult(), c.actualResult() - c.budgetResult(),
          std::nullopt, false, true);
    // The section headings show no amounts.
    for (int r = 0; r < table_->rowCount(); ++r)
      if (table_->item(r, 0)->text() == "Ingresos" || table_->item(r, 0)->text() == "Egresos")
        for (int col = 1; col < 5; ++col) table_->item(r, col)->setText({});
    table_->resizeColumnsToContents();
    table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  }

  // Each month of the year against its own budget, for the chart.
  void months(int year) {
    monthly_.clear();
    for (int m = 1; m <= 12; ++m) {
      budget::Comparison c;
      if (!budget::compare(context_, {year, m, m}, c)) return;
      monthly_.push_back(std::move(c));
    }
    const QString chosen = of_->currentText();
    of_->blockSignals(true);
    of_->clear();
    of_->addItem("Todos los egresos");
    of_->addItem("Todos los ingresos");
    std::vector<std::string> names;
    for (const budget::Comparison& c : monthly_)
      for (const budget::Line& l : c.lines) {
        const std::string label = (l.kind == Kind::Income ? "Ingreso: " : "Egreso: ") + l.category;
        if (std::find(names.begin(), names.end(), label) == names.end()) names.push_back(label);
      }
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) of_->addItem(qs(n));
    of_->setCurrentIndex(std::max(0, of_->findText(chosen)));
    of_->blockSignals(false);
    year_shown_ = year;
    drawChart();
  }

  void drawChart() {
    if (monthly_.size() != 12) return;
    std::vector<double> budgets, actuals;
    const std::string chosen = of_->currentText().toStdString();
    for (const budget::Comparison& c : monthly_) {
      int64_t b = 0, a = 0;
      if (of_->currentIndex() <= 1) {
        const budget::Totals& t = of_->currentIndex() == 0 ? c.expense : c.income;
        b = t.budget;
        a = t.actual;
      } else {
        for (const budget::Line& l : c.lines)
          if ((l.kind == Kind::Income ? "Ingreso: " : "Egreso: ") + l.category == chosen) {
            b = l.budget.value_or(0);
            a = l.actual;
          }
      }
      budgets.push_back(static_cast<double>(b) / 100.0);
      actuals.push_back(static_cast<double>(a) / 100.0);
    }
    chart_->drawBars(chosen + " " + std::to_string(year_shown_), kMonthLabels,
                     {{"Presupuesto", budgets}, {"Real", actuals}});
  }

  Context& context_;
  budget::Comparison shown_;
  std::vector<std::optional<budget::Line>> lineOf_;  // the category line each row shows, if any
  QSpinBox* year_;
  QComboBox *from_, *to_, *of_;
  QLabel* notice_;
  QTableWidget* table_;
  ChartArea* chart_;
  std::vector<budget::Comparison> monthly_;
  int year_shown_ = 0;
};

// -------------------------------------------------------- balance by month

class BalanceEvolution : public QWidget {
 public:
  explicit BalanceEvolution(Context& context) : context_(context) {
    const Date now = today();
    const int first = now.month() == 12 ? 1 : now.month() + 1;
    auto* top = new QHBoxLayout;
    fromMonth_ = monthBox("?MES1", first);
    fromYear_ = yearBox("?ANO1", now.month() == 12 ? now.year() : now.year() - 1);
    toMonth_ = monthBox("?MES2", now.month());
    toYear_ = yearBox("?ANO2", now.year());
    top->addWidget(new QLabel("Desde:"));
    top->addWidget(fromMonth_);
    top->addWidget(fromYear_);
    top->addWidget(new QLabel("Hasta:"));
    top->addWidget(toMonth_);
    top->addWidget(toYear_);
    auto* show = button("?MOSTRAR", "&Mostrar");
    top->addWidget(show);
    top->addStretch();
    notice_ = new QLabel;
    notice_->setObjectName("?AVISO");
    table_ = new QTableWidget;
    table_->setObjectName("?LISTA");
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    chart_ = new ChartArea("?GRAFICA", QSize(900, 320));
    auto* column = new QVBoxLayout(this);
    column->addLayout(top);
    column->addWidget(notice_);
    column->addWidget(table_, 1);
    column->addWidget(chart_);
    setMinimumSize(920, 720);
    QObject::connect(show, &QPushButton::clicked, this, [this] { refresh(); });
  }

  void refresh() {
    const int32_t first = fromYear_->value() * 256 + fromMonth_->currentIndex() + 1;
    const int32_t last = toYear_->value() * 256 + toMonth_->currentIndex() + 1;
    if (last < first) {
      notice_->setText("El mes final es anterior al inicial.");
      return;
    }
    if (last - first > 256 * 30) {
      notice_->setText("Elija a lo más treinta años.");
      return;
    }
    budget::Balances b;
    const Status s = budget::balances(context_, first, last, b);
    if (!s) {
      if (!s.reported()) notice_->setText(qs(s.errorText()));
      return;
    }
    notice_->setText(b.accounts.empty() ? QString("No hay cuentas bancarias registradas.") : QString());
    table_->clear();
    table_->setColumnCount(static_cast<int>(b.accounts.size()) + 2);
    QStringList headings{"Mes"};
    for (const std::string& a : b.accounts) headings << qs(a);
    headings << "Todas";
    table_->setHorizontalHeaderLabels(headings);
    table_->setRowCount(static_cast<int>(b.months.size()));
    std::string labels;
    for (size_t m = 0; m < b.months.size(); ++m) {
      const QString month = kMonths[(b.months[m] & 255) - 1] + " " + QString::number(b.months[m] >> 8);
      labels += (m ? "|" : "") + month.toStdString();
      table_->setItem(static_cast<int>(m), 0, cell(month, false));
      for (size_t a = 0; a < b.accounts.size(); ++a)
        table_->setItem(static_cast<int>(m), static_cast<int>(a) + 1, cell(money(b.balance[a][m]), true));
      table_->setItem(static_cast<int>(m), static_cast<int>(b.accounts.size()) + 1, cell(money(b.total[m]), true));
    }
    table_->resizeColumnsToContents();
    std::vector<std::pair<std::string, std::vector<double>>> lines;
    for (size_t a = 0; a < b.accounts.size(); ++a) {
      std::vector<double> values;
      for (int64_t v : b.balance[a]) values.push_back(static_cast<double>(v) / 100.0);
      lines.emplace_back(b.accounts[a], std::move(values));
    }
    std::vector<double> total;
    for (int64_t v : b.total) total.push_back(static_cast<double>(v) / 100.0);
    lines.emplace_back("Todas las cuentas", std::move(total));
    chart_->drawBars("Saldo al fin de cada mes", labels, {}, lines);
  }

 private:
  Context& context_;
  QComboBox *fromMonth_, *toMonth_;
  QSpinBox *fromYear_, *toYear_;
  QLabel* notice_;
  QTableWidget* table_;
  ChartArea* chart_;
};

}  // namespace

// The register's operations that make a line's actual: those of its
// category (letter case aside) dated in the range, found through the
// category's key, never by walking the whole register.
ListDecl categoryOperationsList(Kind kind, const std::string& category, Date first, Date last) {
  const FieldId field = kind == Kind::Income ? ope::CATING : ope::CATEGR;
  const FieldId amount = kind == Kind::Income ? ope::INGRESO : ope::EGRESO;
  const std::string stored = cp1252::fromUtf8(category).value_or(std::string());
  const QString title = QString("Operaciones de %1 (%2 a %3)")
                            .arg(category.empty() ? QString("(sin categoría)") : qs(category),
                                 qs(Picture::parse("@d6")->formatDate(first)), qs(Picture::parse("@d6")->formatDate(last)));
  const SumTerm total{{{amount.index, 1}}};
  return {
      .procedure = "BrowseOperacionesCategoria",
      .title = title,
      .tables = {TableId::Operacio},
      .browse = {.tip = title,
                 .table = TableId::Operacio,
                 .tabs = {{"Por fecha", ope::KEYFECHA}},
                 .showTabs = false,
                 .format = "46R(1)|M*~Fecha~@d6@36L(2)|M*~Forma~@s8@173L(2)|M*~Concepto~@s40@"
                           "62R(1)|M*~Importe~@n-14.2@",
                 .columns = {ValueSource::of(ope::FECHA), ValueSource::of(ope::FORMA), ValueSource::of(ope::CONCEPTO),
                             ValueSource::of(amount)},
                 .searchColumns = "Fecha|@d6|OPE:Fecha|Concepto|@s40|OPE:Concepto|",
                 .totals = {{"?LOC:SUMA", "Suma:", "Suma de las operaciones", total}},
                 .buttons = {},
                 .visibleRows = 18,
                 .scope =
                     [field, stored, first, last](const Record& r) {
                       const Date d = r.date(ope::FECHA);
                       return !d.isNull() && d >= first && d <= last &&
                              collation::compareCp1252(r.rawText(field), stored) == 0;
                     },
                 .scopeReads = {field.index, ope::FECHA.index},
                 .scopeSeeks = {{kind == Kind::Income ? ope::KEYCATING : ope::KEYCATEGR, category}}},
  };
}

WindowDecl presupuestoWindow() {
  return WindowDecl{
      .procedure = "Presupuesto",
      .title = "Presupuesto",
      .tables = {TableId::Presupuestos, TableId::CateIngr, TableId::CateEgre, TableId::Operacio},
      .parts = {WidgetDecl{"?PANEL", [](Window& w) { return new BudgetGrid(w.context()); }}},
      .opened = [](Window& w) { w.control<BudgetGrid>("?PANEL")->load(); },
  };
}

WindowDecl presupuestoContraRealWindow() {
  return WindowDecl{
      .procedure = "PresupuestoContraReal",
      .title = "Presupuesto contra real",
      .tables = {TableId::Presupuestos, TableId::CateIngr, TableId::CateEgre, TableId::Operacio},
      .parts = {WidgetDecl{"?PANEL", [](Window& w) { return new Comparison(w.context()); }}},
      .opened = [](Window& w) { w.control<Comparison>("?PANEL")->refresh(); },
  };
}

WindowDecl evolucionSaldoWindow() {
  return WindowDecl{
      .procedure = "EvolucionSaldo",
      .title = "Evolución del saldo",
      .tables = {TableId::CuenBanc, TableId::Operacio},
      .parts = {WidgetDecl{"?PANEL", [](Window& w) { return new BalanceEvolution(w.context()); }}},
      .opened = [](Window& w) { w.control<BalanceEvolution>("?PANEL")->refresh(); },
  };
}

Response Presupuesto(Context& c, Request r) { return Window(c, presupuestoWindow()).run(r); }
Response PresupuestoContraReal(Context& c, Request r) { return Window(c, presupuestoContraRealWindow()).run(r); }
Response EvolucionSaldo(Context& c, Request r) { return Window(c, evolucionSaldoWindow()).run(r); }

}  // namespace fin::budgets
