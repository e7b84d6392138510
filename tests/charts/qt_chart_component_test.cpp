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
  ASSERT_EQ(component.createChart(&window, kChartId, 12, 12, 950, 500, 0, 0, 0, "", ""), kChartOk);
  ASSERT_EQ(component.addRegion(kChartId, 0, 0, 0, 0, "Se muestran las 10 categorías con más ingresos", 0), kChartOk);
  ASSERT_EQ(component.addGridlessSeries(kChartId, 1, values, 10, 0, 0, 53, 0, -2, 1, 1, 0), kChartOk);
  ASSERT_EQ(component.addLegend(kChartId, 1, "Sueldo*Honorarios*Nada*Devoluciones*Intereses**", 15, 0, 0, 0, 0, 0),
            kChartOk);
  ASSERT_EQ(component.draw(kChartId), kChartOk);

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
  ASSERT_EQ(component.createChart(&window, kChartId, 10, 12, 950, 509, 0, 3, 0, "", ""), kChartOk);
  ASSERT_EQ(component.addRegion(kChartId, 0, 0, 0, 0, "Meses", 1), kChartOk);
  ASSERT_EQ(component.addGrid(kChartId, 1, 0, 0, 0, 0, 0, 0), kChartOk);
  ASSERT_EQ(component.addLabelAxis(kChartId, 1, "Ene|Feb|Mar|Abr|May|Jun|Jul|Ago|Sep|Oct|Nov|Dic", 2, 0, 0, 0, 0, 0,
                                   0, 0, "Egresos 2014"),
            kChartOk);
  ASSERT_EQ(component.addDataAxis(kChartId, 1, 0, 0.0, 0.0, 0, 0, 0, 0, 0, 2, "", ""), kChartOk);
  ASSERT_EQ(component.addBarSeries(kChartId, 1, values, 12, 1, 7, 1, 0, 0, 0, 2, 0, 0), kChartOk);
  ASSERT_EQ(component.draw(kChartId), kChartOk);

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
  ASSERT_EQ(component.createChart(&window, kChartId, 10, 12, 950, 509, 0, 3, 0, "", ""), kChartOk);
  ASSERT_EQ(component.addRegion(kChartId, 0, 0, 0, 0, "", 1), kChartOk);
  ASSERT_EQ(component.addDataAxis(kChartId, 1, 0, 0.0, 0.0, 0, 0, 0, 0, 0, 2, "", ""), kChartOk);
  ASSERT_EQ(component.addBarSeries(kChartId, 1, zeros, 12, 1, 7, 1, 0, 0, 0, 2, 0, 0), kChartOk);
  ASSERT_EQ(component.draw(kChartId), kChartOk);
  auto* amounts = qobject_cast<QValueAxis*>(chart()->axes(Qt::Vertical).value(0));
  ASSERT_NE(amounts, nullptr);
  EXPECT_LT(amounts->min(), amounts->max());
}

// The chart sits at its rectangle in the window, shows nothing until drawn,
// is replaced by a later chart of its identifier and removed by deleteChart.
TEST_F(QtChartTest, ChartsArePlacedReplacedAndRemovedInTheirWindow) {
  ASSERT_EQ(component.createChart(&window, kChartId, 2, 2, 784, 448, 0, 3, 0, "", ""), kChartOk);
  QChartView* view = component.view(kChartId);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->parentWidget(), &window);
  EXPECT_EQ(view->geometry(), QRect(2, 2, 784, 448));
  EXPECT_NE(view->frameShape(), QFrame::NoFrame);
  ASSERT_EQ(component.addRegion(kChartId, 0, 0, 0, 0, "", 1), kChartOk);
  ASSERT_EQ(component.addGrid(kChartId, 1, 0, 0, 0, 0, 0, 0), kChartOk);
  EXPECT_TRUE(view->chart()->series().isEmpty());
  EXPECT_TRUE(view->chart()->title().isEmpty());

  ASSERT_EQ(component.deleteChart(kChartId), kChartOk);
  EXPECT_EQ(component.view(kChartId), nullptr);
  EXPECT_TRUE(window.findChildren<QChartView*>().isEmpty());

  ASSERT_EQ(component.createChart(&window, kChartId, 12, 12, 950, 500, 0, 0, 0, "", ""), kChartOk);
  ASSERT_EQ(component.createChart(&window, kChartId, 10, 12, 950, 509, 0, 3, 0, "", ""), kChartOk);
  ASSERT_EQ(window.findChildren<QChartView*>().size(), 1);
  EXPECT_EQ(component.view(kChartId)->geometry(), QRect(10, 12, 950, 509));
}

TEST_F(QtChartTest, CallsThatNameNothingAreRefused) {
  const std::array<double, 2> values = {1, 2};
  EXPECT_EQ(component.addRegion(kChartId, 0, 0, 0, 0, "", 0), kNoSuchChart);
  EXPECT_EQ(component.draw(kChartId), kNoSuchChart);
  EXPECT_EQ(component.deleteChart(kChartId), kNoSuchChart);
  EXPECT_EQ(component.createChart(nullptr, kChartId, 0, 0, 10, 10, 0, 0, 0, "", ""), kBadArgument);
  ASSERT_EQ(component.createChart(&window, kChartId, 0, 0, 100, 100, 0, 0, 0, "", ""), kChartOk);
  EXPECT_EQ(component.addGrid(kChartId, 1, 0, 0, 0, 0, 0, 0), kNoSuchRegion);
  ASSERT_EQ(component.addRegion(kChartId, 0, 0, 0, 0, "", 0), kChartOk);
  EXPECT_EQ(component.addRegion(kChartId, 0, 0, 0, 0, "", 0), kBadArgument);
  EXPECT_EQ(component.addGridlessSeries(kChartId, 2, values, 2, 0, 0, 53, 0, -2, 1, 1, 0), kNoSuchRegion);
  EXPECT_EQ(component.addBarSeries(kChartId, 1, values, 3, 1, 7, 1, 0, 0, 0, 2, 0, 0), kBadArgument);
}

TEST_F(QtChartTest, DeletingTheComponentRemovesItsCharts) {
  auto own = std::make_unique<QtChartComponent>();
  ASSERT_EQ(own->createChart(&window, kChartId, 0, 0, 100, 100, 0, 0, 0, "", ""), kChartOk);
  EXPECT_EQ(window.findChildren<QChartView*>().size(), 1);
  own.reset();
  EXPECT_TRUE(window.findChildren<QChartView*>().isEmpty());
}

}  // namespace
}  // namespace fin::charts
