// SPDX-License-Identifier: GPL-3.0-or-later
// What tells the income charts from the expense charts: the operations they
// take, the fields they add up and their texts. Every chart is written once
// and given one of these two declarations. Both leave out transfers between
// the user's accounts and opening balances, which are neither income nor
// expense (OPE:FORMA "TRASPASO", "APERTURA"), and their captions say so.
#pragma once

#include <string_view>

#include "data/schema/tables.h"

namespace fin::charts {

struct ChartDecl {
  std::string_view tipo;           // OPE:TIPO of the operations taken
  FieldId category;                // the category of such an operation
  FieldId amount;                  // the amount added
  std::string_view topTenCaption;  // caption of the category chart
  std::string_view axisWord;       // the annual chart's axis reads it, a space and the year
  std::string_view monthsCaption;  // caption of the annual chart's region
};

inline constexpr ChartDecl kIncomeCharts{
    .tipo = "INGRESO",
    .category = ope::CATING,
    .amount = ope::INGRESO,
    .topTenCaption = "Se muestran las 10 categorías con más ingresos (sin traspasos)",
    .axisWord = "Ingresos",
    .monthsCaption = "Sin traspasos",
};

inline constexpr ChartDecl kExpenseCharts{
    .tipo = "EGRESO",
    .category = ope::CATEGR,
    .amount = ope::EGRESO,
    .topTenCaption = "Se muestran las 10 categorías con más egresos (sin traspasos)",
    .axisWord = "Egresos",
    .monthsCaption = "Meses (sin traspasos)",
};

}  // namespace fin::charts
