// SPDX-License-Identifier: GPL-3.0-or-later
#include "charts/chart_windows.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <cstdint>

#include "charts/annual_chart.h"
#include "charts/category_chart.h"
#include "charts/qt_chart_component.h"
#include "ui/job_runner.h"
#include "ui/platform.h"
#include "ui/window.h"

namespace fin::charts {

using namespace fin::ui;

namespace {

// The window's background, red 245, green 245, blue 205.
const QColor kChartWindowColour(245, 245, 205);

// The area a chart is drawn in, with its component for the window's life.
class ChartArea : public QWidget {
 public:
  // `size`: the pixels the largest chart of the window takes.
  explicit ChartArea(QSize size) : component_(newChartComponent()) { setMinimumSize(size); }
  ChartComponent& component() { return *component_; }

 private:
  std::unique_ptr<ChartComponent> component_;
};

// Until a period is charted, the empty frame says what to do.
class CategoryChartArea : public ChartArea {
 public:
  CategoryChartArea(Context& context, const ChartDecl& decl)
      : ChartArea(QSize(12 + 950 + 12, 12 + 500 + 12)),
        chart(context, component(), this, decl),
        hint_(new QLabel("Elija el periodo y pulse Graficar", this)) {
    hint_->setObjectName("?AYUDA");
    hint_->setAlignment(Qt::AlignCenter);
    QFont larger = hint_->font();
    larger.setPointSizeF(larger.pointSizeF() * 1.4);
    hint_->setFont(larger);
    const CategoryChart::Frame f = CategoryChart::kFrame;
    hint_->setGeometry(f.x, f.y, f.width, f.height);  // in the middle of the empty frame
  }
  // Over whatever the component drew, or gone once a chart is drawn.
  void showHint(bool shown) {
    hint_->setVisible(shown);
    if (shown) hint_->raise();
  }
  bool hintShown() const { return !hint_->isHidden(); }
  CategoryChart chart;

 private:
  QLabel* hint_;
};

class AnnualChartArea : public ChartArea {
 public:
  AnnualChartArea(Context& context, const ChartDecl& decl)
      : ChartArea(QSize(10 + 950 + 10, 12 + 509 + 12)), chart(context, component(), this, decl) {}
  AnnualChart chart;
};

// The button that cancels a chart being made, shown only while one is.
ButtonDecl cancelButton() { return {.control = "?CANCELAR", .caption = "Cancelar", .tip = "Cancela la gráfica"}; }

// A control that keeps its place in its row while it is hidden, hidden.
void hideInPlace(QWidget* control) {
  QSizePolicy keepsItsPlace = control->sizePolicy();
  keepsItsPlace.setRetainSizeWhenHidden(true);
  control->setSizePolicy(keepsItsPlace);
  control->hide();
}

// "Graficar": the period typed (or picked) is charted; ?PRO1 shows each
// pass, "Cancelar" abandons the chart and leaves the one before.
void chartPeriod(Window& w) {
  w.storeValues();
  w.runner().cancel();  // a chart still being made gives way to this one
  auto* area = w.control<CategoryChartArea>("?GRAFICO");
  const bool hinted = area->hintShown();
  area->showHint(false);
  w.runner().start(area->chart.makeJob(w.local("FECHA1").date(), w.local("FECHA2").date()),
                   {.bar = "?PRO1", .cancel = "?CANCELAR", .cancelHiddenWhenIdle = true},
                   [area, hinted](JobRunner::End end) {
                     // A failure has been shown through the message table.
                     if (end == JobRunner::End::Cancelled && hinted) area->showHint(true);  // nothing drawn over it
                   });
}

WindowDecl categoryWindow(const char* procedure, const char* title, const ChartDecl& decl) {
  return WindowDecl{
      .procedure = procedure,
      .title = title,
      .tables = {TableId::Operacio, TableId::GrafIngresosCateg},
      .locals = {{"FECHA1", FieldType::Date}, {"FECHA2", FieldType::Date}},
      .parts = {WidgetDecl{"?GRAFICO", [&decl](Window& w) { return new CategoryChartArea(w.context(), decl); }},
                RowDecl{{FieldDecl{.field = local("FECHA1"), .prompt = "&Desde:", .control = "?LOC:FECHA1",
                                   .picture = "@d6", .tip = "Fecha inicial", .calendar = "?CALENDAR"},
                         FieldDecl{.field = local("FECHA2"), .prompt = "Hasta:", .control = "?LOC:FECHA2",
                                   .picture = "@d6", .tip = "Fecha final", .calendar = "?CALENDAR:2"},
                         ButtonDecl{.control = "?GRAFICAR", .caption = "Graficar", .tip = "Generar la gráfica",
                                    .action = chartPeriod},
                         ProgressDecl{"?PRO1"}, cancelButton()}}},
      // At opening the chart is only its empty frame; nothing is drawn until
      // "Graficar", and the progress bar stands hidden until then.
      .opened =
          [](Window& w) {
            auto* area = w.control<CategoryChartArea>("?GRAFICO");
            area->chart.open();
            area->showHint(true);
            hideInPlace(w.control<QProgressBar>("?PRO1"));
            hideInPlace(w.control<QPushButton>("?CANCELAR"));
          },
      .minimumWidth = 654,
      .minimumHeight = 350,
      .background = kChartWindowColour,
  };
}

// The year in ?LOC:ANO is charted; "Generando gráfico..." shows in
// ?LOC:AVISO meanwhile, and "Cancelar" leaves the chart before. A year
// changed while one is being charted is charted instead.
void chartYear(Window& w) {
  (void)w.field("?LOC:ANO")->store(true);
  const JobDisplay display{.notice = "?LOC:AVISO",
                           .noticeText = QString::fromUtf8(kGeneratingNotice.data(),
                                                           static_cast<qsizetype>(kGeneratingNotice.size())),
                           .cancel = "?CANCELAR",
                           .cancelHiddenWhenIdle = true};
  auto* area = w.control<AnnualChartArea>("?PANEL1");
  w.runner().start(area->chart.makeJob(static_cast<int>(w.local("ANO").number())), display, {});
}

// The window opens on the current year, charted at once.
void openOnThisYear(Window& w) {
  (void)w.local("ANO").setNumber(today().year());  // four digits hold every year of the calendar in use
  w.showValues();
  hideInPlace(w.control<QPushButton>("?CANCELAR"));
  chartYear(w);
}

// When an annual chart is drawn again besides "Graficar".
enum class YearRedraw : uint8_t {
  OnButtonOnly,    // a year changed waits for "Graficar"
  OnYearAccepted,  // a year changed by the arrows, or typed and accepted, is charted at once
};

WindowDecl annualWindow(const char* procedure, const char* title, const ChartDecl& decl, YearRedraw redraw) {
  return WindowDecl{
      .procedure = procedure,
      .title = title,
      .tables = {TableId::Operacio},
      .locals = {{"ANO", FieldType::Decimal, 4, 0}},
      .parts = {WidgetDecl{"?PANEL1", [&decl](Window& w) { return new AnnualChartArea(w.context(), decl); }},
                RowDecl{{FieldDecl{.field = local("ANO"), .prompt = "&Año:", .control = "?LOC:ANO", .picture = "@n_4",
                                   .tip = "Año a graficar", .kind = FieldKind::Spin,
                                   .accepted = redraw == YearRedraw::OnYearAccepted ? Action(chartYear) : Action()},
                         ButtonDecl{.control = "?BUTTON1", .caption = "&Graficar", .tip = "Generar gráfico",
                                    .action = chartYear},
                         TextDecl{"?LOC:AVISO", ""}, cancelButton(), StretchDecl{}}}},
      .opened = openOnThisYear,
      .minimumWidth = 650,
      .minimumHeight = 350,
      .background = kChartWindowColour,
  };
}

}  // namespace

WindowDecl ingresosCategoriaWindow() {
  return categoryWindow("GraficaIngresosCategoria", "Gráfico de ingresos por categoría", kIncomeCharts);
}
WindowDecl egresosCategoriaWindow() {
  return categoryWindow("GraficaEgresosCategoria", "Gráfico de egresos por categoría", kExpenseCharts);
}
// Only the expense chart redraws when its year changes by the arrows or a typed year is accepted.
WindowDecl ingresosAnualWindow() {
  return annualWindow("GraficaIngresosAnual", "Gráfico de ingresos anual", kIncomeCharts, YearRedraw::OnButtonOnly);
}
WindowDecl egresosAnualWindow() {
  return annualWindow("GraficaEgresosAnual", "Gráfico de egresos anual", kExpenseCharts, YearRedraw::OnYearAccepted);
}

Response GraficaIngresosCategoria(Context& c, Request r) { return Window(c, ingresosCategoriaWindow()).run(r); }
Response GraficaEgresosCategoria(Context& c, Request r) { return Window(c, egresosCategoriaWindow()).run(r); }
Response GraficaIngresosAnual(Context& c, Request r) { return Window(c, ingresosAnualWindow()).run(r); }
Response GraficaEgresosAnual(Context& c, Request r) { return Window(c, egresosAnualWindow()).run(r); }

}  // namespace fin::charts
