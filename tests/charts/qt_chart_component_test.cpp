// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt Charts component: what a chart holds after the calls the chart
// windows make (series, slices, bars, labels, axes), read from the QChart
// objects, and how charts are placed, replaced and removed.
#include <gtest/gtest.h>

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QLegendMarker>
#include <QPieSeries>
#include <QPieSlice>
#include <QValueAxis>
#include <QWidget>
#include <array>
#include <string>

#include "charts/qt_chart_component.h"

namespace fin::charts {
namespace {

class QtChartTest : public ::testing::Test {
 protected:
  QtChartTest() { window.resize(1000, 560); }

  QChart* chart() {
    QChartView* view = component.view(kChartId);
    return view ? view->chart() : nullptr;
  }
  template <typename T>
  T* only() {
    EXPECT_NE(chart(), nullptr);
    if (!chart() || chart()->series().size() != 1) return nullptr;
    return qobject_cast<T*>(chart()->series().front());
  }
  QStringList legendLabels() {
    QStringList labels;
    for (QLegendMarker* m : chart()->legend()->markers()) labels << m->label().trimmed();
    return labels;
  }

  QWidget window;
  QtChartComponent component;
};

TEST_F(QtChartTest, APieHasASliceForEachNonZeroValueNamedByTheLegend) {
  const std::array<double, 10> values = {1500.5, 800, 0, -200, 40, 25, 0, 0, 0, 0};
  ASSERT_TRUE(component.createChart({.window = &window, .x = 12, .y = 12, .width = 950, .height = 500}));
  ASSERT_TRUE(component.addRegion({.caption = "Se muestran las 10 categorías con más ingresos"}));
  ASSERT_TRUE(component.addGridlessSeries(
      {.values = values, .count = 10, .kind = 53, .explode = -2, .valueLabels = 1, .labelPosition = 1}));
  ASSERT_TRUE(component.addLegend({.labels = "Sueldo*Honorarios*Nada*Devoluciones*Intereses**", .alignment = 15}));
  ASSERT_TRUE(component.draw());

  EXPECT_EQ(chart()->title(), "Se muestran las 10 categorías con más ingresos");
  auto* pie = only<QPieSeries>();
  ASSERT_NE(pie, nullptr);
  ASSERT_EQ(pie->count(), 5);
  // A blank category keeps its empty label (not the amount its slice shows).
  EXPECT_EQ(legendLabels(), (QStringList{"Sueldo", "Honorarios", "Devoluciones", "Intereses", ""}));
  const QList<QPieSlice*> slices = pie->slices();
  EXPECT_DOUBLE_EQ(slices[0]->value(), 1500.5);
  EXPECT_EQ(slices[0]->label(), "1,500.50");
  // A negative total: the size of its magnitude, hatched, its amount signed.
  EXPECT_DOUBLE_EQ(slices[2]->value(), 200);
  EXPECT_EQ(slices[2]->label(), "-200.00");
  EXPECT_EQ(slices[2]->brush().style(), Qt::BDiagPattern);
  EXPECT_EQ(slices[0]->brush().style(), Qt::SolidPattern);
  EXPECT_TRUE(chart()->legend()->isVisible());
}

TEST_F(QtChartTest, BarsStandOnTheMonthLabelsAndTheValueAxisScalesItself) {
  const std::array<double, 12> values = {100, 2500.25, 0, -300, 0, 0, 0, 0, 0, 0, 0, 12};
  ASSERT_TRUE(component.createChart({.window = &window, .x = 10, .y = 12, .width = 950, .height = 509, .style = 3}));
  ASSERT_TRUE(component.addRegion({.caption = "Meses", .border = 1}));
  ASSERT_TRUE(component.addGrid({}));
  ASSERT_TRUE(component.addLabelAxis(
      {.labels = "Ene|Feb|Mar|Abr|May|Jun|Jul|Ago|Sep|Oct|Nov|Dic", .position = 2, .axisText = "Egresos 2014"}));
  ASSERT_TRUE(component.addDataAxis({.decimals = 2}));
  ASSERT_TRUE(component.addBarSeries({.values = values, .kind = 1, .style = 7, .lucent = 1, .valueLabels = 2}));
  ASSERT_TRUE(component.draw());

  EXPECT_EQ(chart()->title(), "Meses");
  auto* bars = only<QBarSeries>();
  ASSERT_NE(bars, nullptr);
  ASSERT_EQ(bars->barSets().size(), 1);
  const QBarSet* set = bars->barSets().front();
  ASSERT_EQ(set->count(), 12);
  EXPECT_DOUBLE_EQ(set->at(1), 2500.25);
  EXPECT_DOUBLE_EQ(set->at(3), -300);
  EXPECT_EQ(set->selectedBars(), QList<int>{3});  // the bar below zero stands out

  auto* months = qobject_cast<QBarCategoryAxis*>(chart()->axes(Qt::Horizontal).value(0));
  ASSERT_NE(months, nullptr);
  EXPECT_EQ(months->categories(),
            (QStringList{"Ene", "Feb", "Mar", "Abr", "May", "Jun", "Jul", "Ago", "Sep", "Oct", "Nov", "Dic"}));
  EXPECT_EQ(months->titleText(), "Egresos 2014");
  auto* amounts = qobject_cast<QValueAxis*>(chart()->axes(Qt::Vertical).value(0));
  ASSERT_NE(amounts, nullptr);
  EXPECT_LE(amounts->min(), -300);
  EXPECT_GE(amounts->max(), 2500.25);
  EXPECT_EQ(amounts->labelFormat(), "%.2f");
  EXPECT_TRUE(amounts->isGridLineVisible());
  EXPECT_FALSE(chart()->legend()->isVisible());
}

TEST_F(QtChartTest, ABarAxisOfZerosStillHasARange) {
  const std::array<double, 12> zeros{};
  ASSERT_TRUE(component.createChart({.window = &window, .x = 10, .y = 12, .width = 950, .height = 509, .style = 3}));
  ASSERT_TRUE(component.addRegion({.border = 1}));
  ASSERT_TRUE(component.addDataAxis({.decimals = 2}));
  ASSERT_TRUE(component.addBarSeries({.values = zeros, .kind = 1, .style = 7, .lucent = 1, .valueLabels = 2}));
  ASSERT_TRUE(component.draw());
  auto* amounts = qobject_cast<QValueAxis*>(chart()->axes(Qt::Vertical).value(0));
  ASSERT_NE(amounts, nullptr);
  EXPECT_LT(amounts->min(), amounts->max());
}

// The chart sits at its rectangle in the window, shows nothing until drawn,
// is replaced by a later chart of its identifier and removed by deleteChart.
TEST_F(QtChartTest, ChartsArePlacedReplacedAndRemovedInTheirWindow) {
  ASSERT_TRUE(component.createChart({.window = &window, .x = 2, .y = 2, .width = 784, .height = 448, .style = 3}));
  QChartView* view = component.view(kChartId);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->parentWidget(), &window);
  EXPECT_EQ(view->geometry(), QRect(2, 2, 784, 448));
  EXPECT_NE(view->frameShape(), QFrame::NoFrame);
  ASSERT_TRUE(component.addRegion({.border = 1}));
  ASSERT_TRUE(component.addGrid({}));
  EXPECT_TRUE(view->chart()->series().isEmpty());
  EXPECT_TRUE(view->chart()->title().isEmpty());

  ASSERT_TRUE(component.deleteChart());
  EXPECT_EQ(component.view(kChartId), nullptr);
  EXPECT_TRUE(window.findChildren<QChartView*>().isEmpty());

  ASSERT_TRUE(component.createChart({.window = &window, .x = 12, .y = 12, .width = 950, .height = 500}));
  ASSERT_TRUE(component.createChart({.window = &window, .x = 10, .y = 12, .width = 950, .height = 509, .style = 3}));
  ASSERT_EQ(window.findChildren<QChartView*>().size(), 1);
  EXPECT_EQ(component.view(kChartId)->geometry(), QRect(10, 12, 950, 509));
}

// Each refusal says what it is and names what it did not find.
TEST_F(QtChartTest, CallsThatNameNothingAreRefused) {
  const std::array<double, 2> values = {1, 2};
  const auto refused = [](const Status& s, Code code, const std::string& text) {
    EXPECT_EQ(s.code(), code) << s.errorText();
    EXPECT_EQ(s.errorText(), text);
  };
  refused(component.addRegion({}), Code::NotFound, "No hay gráfica 10");
  refused(component.draw(), Code::NotFound, "No hay gráfica 10");
  refused(component.deleteChart(), Code::NotFound, "No hay gráfica 10");
  refused(component.createChart({.width = 10, .height = 10}), Code::Invalid, "No hay ventana para la gráfica");
  refused(component.createChart({.window = &window, .width = -1, .height = 10}), Code::Invalid,
          "Tamaño negativo de la gráfica");
  ASSERT_TRUE(component.createChart({.window = &window, .width = 100, .height = 100}));
  refused(component.addGrid({}), Code::NotFound, "La gráfica 10 no tiene región 1");
  ASSERT_TRUE(component.addRegion({}));
  refused(component.addRegion({}), Code::Invalid, "Una sola región por gráfica");
  refused(component.addGridlessSeries({.region = 2, .values = values, .kind = 53, .explode = -2}), Code::NotFound,
          "La gráfica 10 no tiene región 2");
  refused(component.addBarSeries({.values = values, .count = 3, .kind = 1, .style = 7}), Code::Invalid,
          "Menos valores que los contados");
  refused(component.addDataAxis({.minimum = 2, .maximum = 1}), Code::Invalid, "El mínimo del eje pasa del máximo");
  refused(component.addRegion({.chart = 11}), Code::NotFound, "No hay gráfica 11");
}

TEST_F(QtChartTest, DeletingTheComponentRemovesItsCharts) {
  auto own = std::make_unique<QtChartComponent>();
  ASSERT_TRUE(own->createChart({.window = &window, .width = 100, .height = 100}));
  EXPECT_EQ(window.findChildren<QChartView*>().size(), 1);
  own.reset();
  EXPECT_TRUE(window.findChildren<QChartView*>().isEmpty());
}

}  // namespace
}  // namespace fin::charts
