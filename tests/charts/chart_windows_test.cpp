// The four chart windows driven as a user would, offscreen, with the
// recording chart component in place of Qt Charts: what each window calls
// at opening, on "Graficar" and when the year changes.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

#include "charts/chart_fixture.h"
#include "charts/chart_windows.h"
#include "charts/qt_chart_component.h"
#include "support/fixed_date.h"
#include "support/modal.h"
#include "ui/platform.h"

namespace fin::charts {
namespace {

using test::day;
using test::expense;
using test::income;

using test::FixedDate;

class ChartWindows : public ::testing::Test, public test::ChartRegister {
 protected:
  void SetUp() override {
    setChartComponentFactory([this] {
      auto made = std::make_unique<test::RecordingChart>();
      recorder = made.get();
      return made;
    });
    ui::setPlatform({&calendar, nullptr});
  }
  void TearDown() override { setChartComponentFactory({}); }

  // Runs a chart window, acting on it while it is open, then closes it.
  void run(ui::Response (*procedure)(Context&, ui::Request), std::function<void(QWidget*)> act) {
    test::whenModal([act](QWidget* w) {
      act(w);
      w->close();
    });
    EXPECT_EQ(procedure(ctx, ui::Request::None), ui::Response::Cancelled);
  }
  // Every call so far, a line each.
  std::string calls() const {
    std::string s;
    for (const std::string& c : recorder->calls()) s += c + "\n";
    return s;
  }
  template <typename T = QWidget>
  static T* child(QWidget* w, const char* name) {
    T* found = w->findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
  }

  test::RecordingChart* recorder = nullptr;
  FixedDate calendar;
};

TEST_F(ChartWindows, TheCategoryChartOpensEmptyAndChartsThePeriodTyped) {
  add({income(day(2026, 3, 1), "Sueldo", 1500000), income(day(2026, 3, 20), "Ventas", 250000),
       income(day(2026, 4, 2), "Ventas", 100000), expense(day(2026, 3, 5), "Renta", 900000)});
  run(GraficaIngresosCategoria, [&](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), "Gráfico de ingresos por categoría");
    EXPECT_EQ(w->palette().color(QPalette::Window), QColor(245, 245, 205));
    ASSERT_EQ(recorder->calls().size(), 3u) << "only the empty frame at opening";
    auto* hint = child<QLabel>(w, "?AYUDA");
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->text(), "Elija el periodo y pulse Graficar");
    EXPECT_FALSE(child<QProgressBar>(w, "?PRO1")->isVisible()) << "no unlabelled bar before Graficar";
    EXPECT_EQ(recorder->calls()[0], "createChart(window, 10, 2, 2, 784, 448, 0, 3, 0, \"\", \"\")");
    recorder->clear();
    auto* desde = child<QLineEdit>(w, "?LOC:FECHA1");
    desde->setFocus();
    QTest::keyClicks(desde, "01/03/2026");
    calendar.answer = day(2026, 3, 31);
    child<QToolButton>(w, "?CALENDAR:2")->click();
    EXPECT_EQ(child<QLineEdit>(w, "?LOC:FECHA2")->text(), "31/03/2026");
    child<QPushButton>(w, "?GRAFICAR")->click();
    ASSERT_FALSE(recorder->calls().empty());
    const std::string all = calls();
    EXPECT_NE(all.find("addGridlessSeries(10, 1, [15000.0, 2500.0, 0.0"), std::string::npos) << all;
    EXPECT_NE(all.find("\"Sueldo*Ventas*\""), std::string::npos) << "April and expenses are left out\n" << all;
    EXPECT_NE(all.find("Se muestran las 10 categorías con más ingresos"), std::string::npos) << all;
    EXPECT_EQ(recorder->calls().back(), "draw(10)");
    EXPECT_GT(child<QProgressBar>(w, "?PRO1")->maximum(), 0) << "the bar showed the passes";
    EXPECT_TRUE(child<QProgressBar>(w, "?PRO1")->isVisible());
    EXPECT_FALSE(hint->isVisible()) << "the chart replaced the hint";
  });
}

TEST_F(ChartWindows, TheAnnualChartsOpenOnThisYearAndOnlyTheExpenseChartRedrawsOnTheArrows) {
  const int year = ui::today().year();
  add({income(day(year, 1, 15), "Sueldo", 100000), expense(day(year, 12, 31), "Renta", 50000)});
  run(GraficaEgresosAnual, [&](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), "Gráfico de egresos anual");
    EXPECT_EQ(child<QSpinBox>(w, "?LOC:ANO")->value(), year);
    EXPECT_EQ(recorder->calls().back(), "draw(10)") << "drawn at once";
    EXPECT_EQ(child<QLabel>(w, "?LOC:AVISO")->text(), "") << "the notice is gone once the chart is drawn";
    recorder->clear();
    child<QSpinBox>(w, "?LOC:ANO")->stepUp();
    ASSERT_FALSE(recorder->calls().empty()) << "the arrows redraw the expense chart";
    EXPECT_NE(calls().find("\"Egresos " + std::to_string(year + 1) + "\")"), std::string::npos) << calls();
  });
  run(GraficaIngresosAnual, [&](QWidget* w) {
    EXPECT_EQ(recorder->calls().back(), "draw(10)");
    recorder->clear();
    child<QSpinBox>(w, "?LOC:ANO")->stepDown();
    EXPECT_TRUE(recorder->calls().empty()) << "the income chart waits for \"&Graficar\"";
    child<QPushButton>(w, "?BUTTON1")->click();
    ASSERT_FALSE(recorder->calls().empty());
    EXPECT_NE(calls().find("\"Ingresos " + std::to_string(year - 1) + "\")"), std::string::npos) << calls();
  });
}

}  // namespace
}  // namespace fin::charts
