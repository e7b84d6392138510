// SPDX-License-Identifier: GPL-3.0-or-later
// The four chart windows: incomes and expenses by category in a period
// ("Gráfico de ingresos por categoría", "Gráfico de egresos por categoría")
// and by month of a year ("Gráfico de ingresos anual", "Gráfico de egresos
// anual"). Each is a declaration on the window frame around the chart logic
// (charts/category_chart.h, charts/annual_chart.h).
#pragma once

#include "data/access/context.h"
#include "ui/window_decl.h"

namespace fin::charts {

ui::Response GraficaIngresosCategoria(Context& context, ui::Request request = ui::Request::None);
ui::Response GraficaEgresosCategoria(Context& context, ui::Request request = ui::Request::None);
ui::Response GraficaIngresosAnual(Context& context, ui::Request request = ui::Request::None);
ui::Response GraficaEgresosAnual(Context& context, ui::Request request = ui::Request::None);

ui::WindowDecl ingresosCategoriaWindow();
ui::WindowDecl egresosCategoriaWindow();
ui::WindowDecl ingresosAnualWindow();
ui::WindowDecl egresosAnualWindow();

}  // namespace fin::charts
