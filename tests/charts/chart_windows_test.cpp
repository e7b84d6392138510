// SPDX-License-Identifier: GPL-3.0-or-later
// The four chart windows driven as a user would, offscreen, with the
// recording chart component in place of Qt Charts: what each window calls
// at opening, on "Graficar" and when the year changes, what it shows while
// a chart is made, and "Cancelar".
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
#include "ui/job_runner.h"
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
  // Lets the chart being made in `w` come to its end (at most 20 s).
  static void settle(QWidget* w) {
    auto* runner = w->findChild<ui::JobRunner*>();
    for (int i = 0; runner && runner->running() && i < 4000; ++i) QTest::qWait(5);
    EXPECT_TRUE(runner && !runner->running());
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
    settle(w);
    ASSERT_FALSE(recorder->calls().empty());
    const std::string all = calls();
    EXPECT_NE(all.find("addGridlessSeries(10, 1, [15000.0, 2500.0, 0.0"), std::string::npos) << all;
    EXPECT_NE(all.find("\"Sueldo*Ventas*\""), std::string::npos) << "April and expenses are left out\n" << all;
    EXPECT_NE(all.find("Se muestran las 10 categorías con más ingresos (sin traspasos)"), std::string::npos) << all;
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
    settle(w);
    EXPECT_EQ(recorder->calls().back(), "draw(10)") << "drawn at once";
    EXPECT_EQ(child<QLabel>(w, "?LOC:AVISO")->text(), "") << "the notice is gone once the chart is drawn";
    recorder->clear();
    child<QSpinBox>(w, "?LOC:ANO")->stepUp();
    settle(w);
    ASSERT_FALSE(recorder->calls().empty()) << "the arrows redraw the expense chart";
    EXPECT_NE(calls().find("\"Egresos " + std::to_string(year + 1) + "\")"), std::string::npos) << calls();
  });
  run(GraficaIngresosAnual, [&](QWidget* w) {
    settle(w);
    EXPECT_EQ(recorder->calls().back(), "draw(10)");
    recorder->clear();
    child<QSpinBox>(w, "?LOC:ANO")->stepDown();
    QTest::qWait(50);
    EXPECT_TRUE(recorder->calls().empty()) << "the income chart waits for \"&Graficar\"";
    child<QPushButton>(w, "?BUTTON1")->click();
    settle(w);
    ASSERT_FALSE(recorder->calls().empty());
    EXPECT_NE(calls().find("\"Ingresos " + std::to_string(year - 1) + "\")"), std::string::npos) << calls();
  });
}

// While the year is read the notice says so and "Cancelar" stands beside
// it; once the chart is drawn both are gone.
TEST_F(ChartWindows, TheAnnualChartSaysItIsBeingMadeUntilItIsDrawn) {
  const int year = ui::today().year();
  add({expense(day(year, 2, 1), "Renta", 50000)});
  struct Seen {
    QString notice;
    bool cancelShown;
  };
  std::vector<Seen> seen;
  run(GraficaEgresosAnual, [&](QWidget* w) {
    auto* notice = child<QLabel>(w, "?LOC:AVISO");
    auto* cancel = child<QPushButton>(w, "?CANCELAR");
    auto* runner = w->findChild<ui::JobRunner*>();
    ASSERT_NE(runner, nullptr);
    QObject::connect(runner, &ui::JobRunner::stepped, w, [&, notice, cancel] {
      seen.push_back({notice->text(), cancel->isVisible()});
    });
    settle(w);
    recorder->clear();
    seen.clear();
    child<QPushButton>(w, "?BUTTON1")->click();
    EXPECT_EQ(notice->text(), "Generando gráfico...");
    EXPECT_TRUE(cancel->isVisible());
    settle(w);
    EXPECT_EQ(recorder->calls().back(), "draw(10)");
    EXPECT_EQ(notice->text(), "");
    EXPECT_FALSE(cancel->isVisible());
  });
  ASSERT_GE(seen.size(), 2u) << "the slice that begins, and the read";
  for (size_t i = 0; i + 1 < seen.size(); ++i) {
    EXPECT_EQ(seen[i].notice, "Generando gráfico...") << i;
    EXPECT_TRUE(seen[i].cancelShown) << i;
  }
}

// A chart of a long period over a generated register, cancelled after its
// first slice: nothing is drawn over the chart before, its rows stay in the
// scratch table, the window stays open and the next "Graficar" is made.
TEST_F(ChartWindows, ACategoryChartCancelledAfterItsFirstSliceLeavesTheChartBefore) {
  std::vector<test::Op> ops;
  for (int i = 0; i < 20000; ++i)
    ops.push_back(income(day(2025 + i % 2, 1 + i % 12, 1 + i % 28), i % 3 ? "Sueldo" : "Ventas", 100 + i % 1000));
  add(ops);
  run(GraficaIngresosCategoria, [&](QWidget* w) {
    auto* desde = child<QLineEdit>(w, "?LOC:FECHA1");
    auto* hasta = child<QLineEdit>(w, "?LOC:FECHA2");
    auto* cancel = child<QPushButton>(w, "?CANCELAR");
    EXPECT_FALSE(cancel->isVisible()) << "nothing to cancel yet";
    desde->setFocus();
    QTest::keyClicks(desde, "01/01/2025");
    QTest::keyClicks(hasta, "31/01/2025");
    child<QPushButton>(w, "?GRAFICAR")->click();
    settle(w);
    const std::vector<test::ScratchRow> january = scratchRows();
    ASSERT_FALSE(january.empty());
    recorder->clear();

    hasta->clear();
    QTest::keyClicks(hasta, "31/12/2026");
    auto* runner = w->findChild<ui::JobRunner*>();
    int slices = 0;
    const auto once = QObject::connect(runner, &ui::JobRunner::stepped, w, [&, cancel](const Step& step) {
      ++slices;
      EXPECT_TRUE(step.running());
      EXPECT_TRUE(cancel->isVisible());
      cancel->click();
    });
    child<QPushButton>(w, "?GRAFICAR")->click();
    settle(w);
    QObject::disconnect(once);
    EXPECT_EQ(slices, 1);
    EXPECT_TRUE(recorder->calls().empty()) << calls();
    EXPECT_FALSE(cancel->isVisible());
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(presenter.boxes.empty());
    EXPECT_EQ(scratchRows(), january);

    child<QPushButton>(w, "?GRAFICAR")->click();
    settle(w);
    ASSERT_FALSE(recorder->calls().empty());
    EXPECT_EQ(recorder->calls().back(), "draw(10)");
    EXPECT_NE(scratchRows(), january);
  });
}

}  // namespace
}  // namespace fin::charts
