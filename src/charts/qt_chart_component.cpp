// SPDX-License-Identifier: GPL-3.0-or-later
#include "charts/qt_chart_component.h"

#include "ui/number_convention.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QPen>
#include <QCursor>
#include <QLegendMarker>
#include <QLocale>
#include <QPieSeries>
#include <QPieSlice>
#include <QToolTip>
#include <QValueAxis>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace fin::charts {
namespace {

// Calm colours that stay apart from one another, for the slices in order.
const QColor kSliceColours[] = {QColor(0x3E, 0x7C, 0xB1), QColor(0xE0, 0x91, 0x3A), QColor(0x5A, 0xA4, 0x69),
                                QColor(0xC8, 0x55, 0x3D), QColor(0x7A, 0x6F, 0xB0), QColor(0x3F, 0xA7, 0xA3),
                                QColor(0xD4, 0xB4, 0x3A), QColor(0xB5, 0x6B, 0x8F), QColor(0x8A, 0x7B, 0x66),
                                QColor(0x7F, 0x8C, 0x99)};
const QColor kBarColour(0x3E, 0x7C, 0xB1);
const QColor kNegativeBarColour(0xC8, 0x55, 0x3D);
const QColor kChartBackground(0xFF, 0xFF, 0xFF);
const QColor kBorderColour(0xB8, 0xB8, 0xA8);
const QColor kGridColour(0xDD, 0xDD, 0xD5);
const QColor kTextColour(0x33, 0x33, 0x33);

// A slice shows its amount only when it is at least this share of the pie.
constexpr double kLabelledShare = 0.03;

// Numbers as the program writes them: "1,234.56".
using ui::numberLocale;  // amounts in the labels as everywhere else

QString fromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// A Windows colour value (0x00BBGGRR), or `fallback` for 0.
QColor windowsColour(int value, const QColor& fallback) {
  if (value == 0) return fallback;
  return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

// "A*B*C*" -> {"A", "B", "C"}; a last label cut short keeps what is left of it.
QStringList legendLabels(std::string_view text) {
  QStringList labels = fromUtf8(text).split(QLatin1Char('*'));
  if (!labels.isEmpty() && labels.last().isEmpty()) labels.removeLast();
  return labels;
}

Status noSuchChart(int chart) {
  return Status::error(Code::NotFound, "No hay gráfica " + std::to_string(chart));
}

Status badArgument(std::string_view what) { return Status::error(Code::Invalid, std::string(what)); }

QFont sized(QFont font, int points, bool bold = false) {
  font.setPointSize(points);
  font.setBold(bold);
  return font;
}

}  // namespace

struct QtChartComponent::Region {
  QString caption{};
  bool border = false;
  bool grid = false;
  QColor gridBackground{};  // invalid: the chart's own
  QColor gridLine = kGridColour;
  std::optional<std::vector<double>> pie{};
  QStringList legend{};
  bool hasLegend = false;
  struct Series {
    QString name;
    std::vector<double> values;
    QColor colour;  // invalid: the component's
  };
  std::vector<Series> bars{};
  std::vector<Series> lines{};
  QStringList categories{};
  QString categoryTitle{};
  double minimum = 0;
  double maximum = 0;
  int decimals = 2;
  QString unit{};
  QString valueTitle{};
};

struct QtChartComponent::Chart {
  QPointer<QChartView> view;
  QColor background = kChartBackground;
  QFont font;
  std::vector<Region> regions;
};

namespace {

void styleAxis(QAbstractAxis* axis, const QFont& font, const QColor& gridLine, bool grid) {
  axis->setLabelsFont(sized(font, 9));
  axis->setLabelsColor(kTextColour);
  axis->setTitleFont(sized(font, 10, true));
  axis->setTitleBrush(kTextColour);
  axis->setLinePenColor(kBorderColour);
  axis->setGridLineVisible(grid);
  axis->setGridLineColor(gridLine);
}

// One slice for each value that is not zero, labelled by the legend in order.
void addPie(QChart* chart, const QtChartComponent::Region& region, const QFont& font) {
  auto* series = new QPieSeries;
  series->setPieSize(0.68);
  series->setHorizontalPosition(0.42);
  const QLocale locale = numberLocale();
  std::vector<QString> names;
  for (size_t i = 0; i < region.pie->size(); ++i) {
    const double value = (*region.pie)[i];
    if (value == 0.0) continue;
    const QColor colour = kSliceColours[i % std::size(kSliceColours)];
    QPieSlice* slice = series->append(locale.toString(value, 'f', 2), std::abs(value));
    slice->setBrush(value < 0 ? QBrush(colour, Qt::BDiagPattern) : QBrush(colour));
    slice->setBorderColor(value < 0 ? colour : kChartBackground);
    slice->setLabelFont(sized(font, 9));
    slice->setLabelColor(kTextColour);
    slice->setLabelArmLengthFactor(0.12);
    slice->setLabelPosition(QPieSlice::LabelOutside);
    QString name = i < static_cast<size_t>(region.legend.size()) ? region.legend[static_cast<qsizetype>(i)] : QString();
    // An empty label would give the marker back the slice's own text; a blank one stays blank.
    names.push_back(name.isEmpty() ? QStringLiteral(" ") : name);
  }
  chart->addSeries(series);
  for (QPieSlice* slice : series->slices()) slice->setLabelVisible(slice->percentage() >= kLabelledShare);
  // The legend names the categories; the slices carry the amounts.
  const QList<QLegendMarker*> markers = chart->legend()->markers(series);
  for (qsizetype i = 0; i < markers.size() && i < static_cast<qsizetype>(names.size()); ++i)
    markers[i]->setLabel(names[static_cast<size_t>(i)]);
  chart->legend()->setVisible(region.hasLegend);
  chart->legend()->setAlignment(Qt::AlignRight);
  chart->legend()->setFont(sized(font, 10));
  chart->legend()->setLabelColor(kTextColour);
}

// The axis of values over [lo, hi]: the bounds given, or the values' own
// range with zero in it when both bounds are 0.0.
QValueAxis* valueAxis(const QtChartComponent::Region& region, const std::vector<double>& values) {
  const bool scaled = region.minimum == 0.0 && region.maximum == 0.0;
  double lo = region.minimum;
  double hi = region.maximum;
  if (scaled) {
    for (double v : values) {
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    if (lo == hi) hi = 1.0;  // all zero: an axis from 0 to 1
  }
  auto* axis = new QValueAxis;
  axis->setRange(lo, hi);
  if (scaled) axis->applyNiceNumbers();
  axis->setLabelFormat(QStringLiteral("%.%1f").arg(std::clamp(region.decimals, 0, 9)) + region.unit);
  axis->setTitleText(region.valueTitle);
  return axis;
}

// The colours of a region's second and later series, after kBarColour.
const QColor kSeriesColours[] = {QColor(220, 120, 40), QColor(60, 150, 80), QColor(150, 70, 160), QColor(200, 60, 60),
                                 QColor(90, 90, 90), QColor(40, 160, 170)};

QColor seriesColour(const QtChartComponent::Region::Series& s, size_t i) {
  if (s.colour.isValid()) return s.colour;
  return i == 0 ? kBarColour : kSeriesColours[(i - 1) % std::size(kSeriesColours)];
}

// Every value of the region's series, for the value axis's range.
std::vector<double> allValues(const QtChartComponent::Region& region) {
  std::vector<double> values;
  for (const auto* list : {&region.bars, &region.lines})
    for (const auto& s : *list) values.insert(values.end(), s.values.begin(), s.values.end());
  return values;
}

size_t longest(const QtChartComponent::Region& region) {
  size_t n = 0;
  for (const auto* list : {&region.bars, &region.lines})
    for (const auto& s : *list) n = std::max(n, s.values.size());
  return n;
}

// The label axis under the series and the value axis beside them, attached to each.
void addAxes(QChart* chart, const QtChartComponent::Region& region, const QFont& font,
             const std::vector<QAbstractSeries*>& series) {
  auto* labels = new QBarCategoryAxis;
  QStringList categories = region.categories;
  while (categories.size() < static_cast<qsizetype>(longest(region))) categories.append(QString());
  labels->append(categories);
  labels->setTitleText(region.categoryTitle);
  styleAxis(labels, font, region.gridLine, false);
  chart->addAxis(labels, Qt::AlignBottom);
  QValueAxis* amounts = valueAxis(region, allValues(region));
  styleAxis(amounts, font, region.gridLine, region.grid);
  chart->addAxis(amounts, Qt::AlignLeft);
  for (QAbstractSeries* s : series) {
    s->attachAxis(labels);
    s->attachAxis(amounts);
  }
  const bool several = region.bars.size() + region.lines.size() > 1;
  chart->legend()->setVisible(several);
  if (several) {
    chart->legend()->setFont(sized(font, 9));
    chart->legend()->setAlignment(Qt::AlignBottom);
  }
}

QBarSeries* barSeries(QChart* chart, const QtChartComponent::Region& region) {
  auto* series = new QBarSeries;
  series->setBarWidth(region.bars.size() > 1 ? 0.8 : 0.6);
  for (size_t i = 0; i < region.bars.size(); ++i) {
    const auto& s = region.bars[i];
    auto* set = new QBarSet(s.name.isEmpty() ? region.categoryTitle : s.name);
    const QColor colour = seriesColour(s, i);
    set->setColor(colour);
    set->setBorderColor(colour.darker(115));
    set->setSelectedColor(kNegativeBarColour);  // marks the bars below zero
    for (double v : s.values) set->append(v);
    for (size_t j = 0; j < s.values.size(); ++j)
      if (s.values[j] < 0) set->selectBar(static_cast<int>(j));
    series->append(set);
  }
  chart->addSeries(series);
  const QLocale locale = numberLocale();
  QObject::connect(series, &QBarSeries::hovered, chart, [locale](bool over, int index, QBarSet* set) {
    if (over && set && index >= 0 && index < set->count())
      QToolTip::showText(QCursor::pos(), set->label() + ": " + locale.toString(set->at(index), 'f', 2));
    else
      QToolTip::hideText();
  });
  return series;
}

void addSeries(QChart* chart, const QtChartComponent::Region& region, const QFont& font) {
  std::vector<QAbstractSeries*> series;
  if (!region.bars.empty()) series.push_back(barSeries(chart, region));
  for (size_t i = 0; i < region.lines.size(); ++i) {
    const auto& s = region.lines[i];
    auto* line = new QLineSeries;
    line->setName(s.name);
    QPen pen(seriesColour(s, region.bars.size() + i));
    pen.setWidth(2);
    line->setPen(pen);
    for (size_t j = 0; j < s.values.size(); ++j) line->append(static_cast<double>(j), s.values[j]);
    chart->addSeries(line);
    series.push_back(line);
  }
  addAxes(chart, region, font, series);
}

QChart* buildChart(const QtChartComponent::Chart& c) {
  auto* chart = new QChart;
  chart->setLocalizeNumbers(true);
  chart->setLocale(numberLocale());
  chart->setBackgroundBrush(c.background);
  chart->setBackgroundRoundness(6);
  chart->setBackgroundPen(Qt::NoPen);
  chart->setDropShadowEnabled(false);
  chart->setTitleFont(sized(c.font, 12, true));
  chart->setTitleBrush(kTextColour);
  chart->legend()->setVisible(false);
  if (c.regions.empty()) return chart;
  const QtChartComponent::Region& region = c.regions.front();
  chart->setTitle(region.caption);
  if (region.border) chart->setBackgroundPen(QPen(kBorderColour, 1));
  if (region.gridBackground.isValid()) {
    chart->setPlotAreaBackgroundBrush(region.gridBackground);
    chart->setPlotAreaBackgroundVisible(true);
  }
  if (region.pie) addPie(chart, region, c.font);
  if (!region.bars.empty() || !region.lines.empty()) addSeries(chart, region, c.font);
  return chart;
}

// A chart with nothing in it, showing the window's background through it.
QChart* emptyChart() {
  auto* chart = new QChart;
  chart->setBackgroundVisible(false);
  chart->legend()->setVisible(false);
  return chart;
}

std::function<std::unique_ptr<ChartComponent>()>& factory() {
  static std::function<std::unique_ptr<ChartComponent>()> f;
  return f;
}

}  // namespace

QtChartComponent::QtChartComponent() = default;

QtChartComponent::~QtChartComponent() {
  for (auto& [id, chart] : charts_) delete chart->view.data();
}

QtChartComponent::Chart* QtChartComponent::find(int chart) const {
  auto it = charts_.find(chart);
  return it == charts_.end() ? nullptr : it->second.get();
}

QtChartComponent::Region* QtChartComponent::findRegion(int chart, int region, Status& missing) const {
  Chart* c = find(chart);
  if (!c) {
    missing = noSuchChart(chart);
    return nullptr;
  }
  if (region < 1 || static_cast<size_t>(region) > c->regions.size()) {
    missing = Status::error(Code::NotFound,
                            "La gráfica " + std::to_string(chart) + " no tiene región " + std::to_string(region));
    return nullptr;
  }
  return &c->regions[static_cast<size_t>(region - 1)];
}

QChartView* QtChartComponent::view(int chart) const {
  const Chart* c = find(chart);
  return c ? c->view.data() : nullptr;
}

Status QtChartComponent::createChart(const ChartFrame& f) {
  if (!f.window) return badArgument("No hay ventana para la gráfica");
  if (f.width < 0 || f.height < 0) return badArgument("Tamaño negativo de la gráfica");
  (void)deleteChart(f.chart);  // a chart of the same identifier still standing is replaced
  auto c = std::make_unique<Chart>();
  c->background = windowsColour(f.backColor, kChartBackground);
  c->font = f.window->font();
  if (!f.fontName.empty()) c->font.setFamily(fromUtf8(f.fontName));
  auto* view = new QChartView(emptyChart(), f.window);
  view->setObjectName(QStringLiteral("chart:%1").arg(f.chart));
  view->setRenderHint(QPainter::Antialiasing);
  view->setFrameShape(f.style == 0 ? QFrame::NoFrame : QFrame::StyledPanel);
  view->setFrameShadow(QFrame::Sunken);
  // The window's own background shows around the chart (and alone before it is drawn).
  view->setBackgroundBrush(Qt::NoBrush);
  view->viewport()->setAutoFillBackground(false);
  view->setGeometry(f.x, f.y, f.width, f.height);
  view->show();
  c->view = view;
  charts_[f.chart] = std::move(c);
  return Status::ok();
}

Status QtChartComponent::addRegion(const ChartRegion& region) {
  Chart* c = find(region.chart);
  if (!c) return noSuchChart(region.chart);
  if (!c->regions.empty()) return badArgument("Una sola región por gráfica");  // the whole chart
  c->regions.push_back(Region{.caption = fromUtf8(region.caption), .border = region.border != 0});
  return Status::ok();
}

Status QtChartComponent::addGrid(const ChartGrid& grid) {
  Status missing;
  Region* r = findRegion(grid.chart, grid.region, missing);
  if (!r) return missing;
  r->grid = true;
  if (grid.backColor != 0) r->gridBackground = windowsColour(grid.backColor, {});
  r->gridLine = windowsColour(grid.lineColor, kGridColour);
  return Status::ok();
}

Status QtChartComponent::addGridlessSeries(const GridlessSeries& series) {
  Status missing;
  Region* r = findRegion(series.chart, series.region, missing);
  if (!r) return missing;
  const int count = series.counted();
  if (static_cast<size_t>(count) > series.values.size()) return badArgument("Menos valores que los contados");
  r->pie.emplace(series.values.begin(), series.values.begin() + count);
  return Status::ok();
}

Status QtChartComponent::addLegend(const ChartLegend& legend) {
  Status missing;
  Region* r = findRegion(legend.chart, legend.region, missing);
  if (!r) return missing;
  r->legend = legendLabels(legend.labels);
  r->hasLegend = true;
  return Status::ok();
}

Status QtChartComponent::addLabelAxis(const LabelAxis& axis) {
  Status missing;
  Region* r = findRegion(axis.chart, axis.region, missing);
  if (!r) return missing;
  r->categories = fromUtf8(axis.labels).split(QLatin1Char('|'));
  r->categoryTitle = fromUtf8(axis.axisText);
  return Status::ok();
}

Status QtChartComponent::addDataAxis(const DataAxis& axis) {
  Status missing;
  Region* r = findRegion(axis.chart, axis.region, missing);
  if (!r) return missing;
  if (axis.minimum > axis.maximum) return badArgument("El mínimo del eje pasa del máximo");
  if (axis.decimals < 0) return badArgument("Decimales negativos");
  r->minimum = axis.minimum;
  r->maximum = axis.maximum;
  r->decimals = axis.decimals;
  r->unit = fromUtf8(axis.unit);
  r->valueTitle = fromUtf8(axis.axisText);
  return Status::ok();
}

Status QtChartComponent::addBarSeries(const BarSeries& series) {
  Status missing;
  Region* r = findRegion(series.chart, series.region, missing);
  if (!r) return missing;
  const int count = series.counted();
  if (static_cast<size_t>(count) > series.values.size()) return badArgument("Menos valores que los contados");
  r->bars.push_back({fromUtf8(series.name), std::vector<double>(series.values.begin(), series.values.begin() + count),
                     series.color ? windowsColour(series.color, QColor()) : QColor()});
  return Status::ok();
}

Status QtChartComponent::addLineSeries(const LineSeries& series) {
  Status missing;
  Region* r = findRegion(series.chart, series.region, missing);
  if (!r) return missing;
  const int count = series.counted();
  if (count < 0 || static_cast<size_t>(count) > series.values.size()) return badArgument("Menos valores que los contados");
  r->lines.push_back({fromUtf8(series.name), std::vector<double>(series.values.begin(), series.values.begin() + count),
                      series.color ? windowsColour(series.color, QColor()) : QColor()});
  return Status::ok();
}

Status QtChartComponent::draw(int chart) {
  Chart* c = find(chart);
  if (!c || !c->view) return noSuchChart(chart);
  QChart* previous = c->view->chart();
  c->view->setChart(buildChart(*c));
  delete previous;  // the view gives the old chart back to us
  return Status::ok();
}

Status QtChartComponent::deleteChart(int chart) {
  auto it = charts_.find(chart);
  if (it == charts_.end()) return noSuchChart(chart);
  delete it->second->view.data();
  charts_.erase(it);
  return Status::ok();
}

std::unique_ptr<ChartComponent> newChartComponent() {
  if (factory()) return factory()();
  return std::make_unique<QtChartComponent>();
}

void setChartComponentFactory(std::function<std::unique_ptr<ChartComponent>()> f) { factory() = std::move(f); }

}  // namespace fin::charts
