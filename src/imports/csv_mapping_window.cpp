// SPDX-License-Identifier: GPL-3.0-or-later
#include "imports/csv_mapping_window.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>

#include "ui/window.h"

namespace fin::imports {

using namespace fin::ui;
using statements::CsvLayout;
using statements::DateOrder;
using statements::DecimalMark;

namespace {

// The column combos: the control, its label and the layout's member.
struct ColumnRole {
  const char* control;
  const char* label;
  int CsvLayout::*column;
};
const ColumnRole kRoles[] = {
    {"?FECHA", "&Fecha:", &CsvLayout::dateColumn},
    {"?CONCEPTO", "&Concepto:", &CsvLayout::conceptColumn},
    {"?IMPORTE", "&Importe (con signo):", &CsvLayout::amountColumn},
    {"?INGRESOS", "Importe de &entradas:", &CsvLayout::incomeColumn},
    {"?EGRESOS", "Importe de &salidas:", &CsvLayout::expenseColumn},
    {"?REFERENCIA", "&Referencia:", &CsvLayout::referenceColumn},
    {"?BENEFICIARIO", "&Beneficiario:", &CsvLayout::payeeColumn},
};

const char* const kNoColumn = "(ninguna)";

QWidget* sampleTable(Window& w, const statements::CsvSample& sample) {
  auto* table = new QTableWidget(static_cast<int>(sample.rows.size()), static_cast<int>(sample.columnNames.size()), &w);
  QStringList headers;
  for (const std::string& name : sample.columnNames) headers << QString::fromStdString(name);
  table->setHorizontalHeaderLabels(headers);
  for (size_t r = 0; r < sample.rows.size(); ++r)
    for (size_t c = 0; c < sample.rows[r].size() && c < sample.columnNames.size(); ++c)
      table->setItem(static_cast<int>(r), static_cast<int>(c),
                     new QTableWidgetItem(QString::fromStdString(sample.rows[r][c])));
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  table->setMinimumHeight(w.fontMetrics().height() * 10);
  return table;
}

QComboBox* combo(Window& w, const char* name, const QStringList& items, int current) {
  auto* box = new QComboBox(&w);
  box->setObjectName(name);
  box->addItems(items);
  box->setCurrentIndex(current);
  return box;
}

// What the whole file says of the date and amount columns the user picked.
// An order remembered for the account stands when the dates cannot tell.
void showConventions(Window& w, const statements::CsvSurvey& survey, const CsvLayout& layout, bool remembered) {
  const statements::CsvConventions found = survey.conventionsFor(layout);
  auto* order = w.control<QComboBox>("?ORDENFECHA");
  auto* note = w.control<QLabel>("?AVISOFECHA");
  if (found.dateOrder.ambiguous && remembered) {
    order->setCurrentIndex(1 + static_cast<int>(layout.dateOrder));
    note->setText(QString::fromUtf8("Todas las fechas pueden leerse de las dos maneras: se usa el orden de la última vez."));
  } else if (found.dateOrder.ambiguous) {
    order->setCurrentIndex(0);  // "(elija)": the user must say
    note->setText(QString::fromUtf8("Todas las fechas pueden leerse de las dos maneras: elija el orden."));
  } else {
    if (found.dateOrder.order) order->setCurrentIndex(1 + static_cast<int>(*found.dateOrder.order));
    note->setText(found.dateOrder.conflicting ? QString::fromUtf8("Algunas fechas no siguen el orden de las demás.")
                                              : QString());
  }
  if (found.decimals.mark) w.control<QComboBox>("?DECIMALES")->setCurrentIndex(static_cast<int>(*found.decimals.mark));
}

// The layout as the window's controls now say it.
CsvLayout layoutShown(const Window& w, const CsvLayout& framing) {
  CsvLayout layout = framing;
  for (const ColumnRole& role : kRoles)
    layout.*role.column = w.control<QComboBox>(role.control)->currentIndex() - 1;  // "(ninguna)" is -1
  const int order = w.control<QComboBox>("?ORDENFECHA")->currentIndex();
  if (order > 0) layout.dateOrder = static_cast<DateOrder>(order - 1);
  layout.decimals = static_cast<DecimalMark>(w.control<QComboBox>("?DECIMALES")->currentIndex());
  return layout;
}

QWidget* columnChoices(Window& w, const statements::CsvSample& sample, const statements::CsvSurvey& survey,
                       const CsvLayout& proposed, bool remembered) {
  auto* panel = new QWidget(&w);
  auto* form = new QFormLayout(panel);
  QStringList columns{QString::fromUtf8(kNoColumn)};
  for (const std::string& name : sample.columnNames) columns << QString::fromStdString(name);
  for (const ColumnRole& role : kRoles) {
    QComboBox* box = combo(w, role.control, columns, proposed.*role.column + 1);
    form->addRow(QString::fromUtf8(role.label), box);
  }
  form->addRow(QString::fromUtf8("&Orden de las fechas:"),
               combo(w, "?ORDENFECHA",
                     {QString::fromUtf8("(elija)"), QString::fromUtf8("día/mes/año"), QString::fromUtf8("mes/día/año"),
                      QString::fromUtf8("año-mes-día")},
                     1 + static_cast<int>(proposed.dateOrder)));
  auto* note = new QLabel(panel);
  note->setObjectName("?AVISOFECHA");
  form->addRow(QString(), note);
  form->addRow(QString::fromUtf8("&Decimales:"),
               combo(w, "?DECIMALES", {QString::fromUtf8("1.234,56"), QString::fromUtf8("1,234.56")},
                     static_cast<int>(proposed.decimals)));
  for (const char* watched : {"?FECHA", "?IMPORTE", "?INGRESOS", "?EGRESOS"})
    QObject::connect(w.control<QComboBox>(watched), &QComboBox::currentIndexChanged, &w,
                     [&w, &survey, proposed, remembered] {
                       showConventions(w, survey, layoutShown(w, proposed), remembered);
                     });
  return panel;
}

}  // namespace

WindowDecl csvMappingWindow(const statements::CsvSample& sample, const statements::CsvSurvey& survey,
                            const CsvLayout& proposed, bool remembered, std::optional<CsvLayout>& chosen) {
  return WindowDecl{
      .procedure = "ColumnasCsv",
      .title = QString::fromUtf8("Columnas del archivo"),
      .parts = {TextDecl{"?STRING1", QString::fromUtf8("Indique qué columna del archivo tiene cada dato.")},
                WidgetDecl{"?MUESTRA", [&sample](Window& w) { return sampleTable(w, sample); }},
                WidgetDecl{"?COLUMNAS",
                           [&sample, &survey, proposed, remembered](Window& w) {
                             return columnChoices(w, sample, survey, proposed, remembered);
                           },
                           0},
                okCancelRow([&chosen, proposed](Window& w) {
                  const CsvLayout layout = layoutShown(w, proposed);
                  std::string problem = layout.problem();
                  if (problem.empty() && w.control<QComboBox>("?ORDENFECHA")->currentIndex() == 0)
                    problem = "Elija el orden de las fechas: todas pueden leerse de las dos maneras.";
                  if (!problem.empty()) {
                    w.context().messages().tell("Columnas del archivo", problem, MessageIcon::Exclamation);
                    return;
                  }
                  chosen = layout;
                  w.finish(Response::Completed);
                })},
      .opened = [&survey, proposed, remembered](Window& w) {
        showConventions(w, survey, layoutShown(w, proposed), remembered);
      },
  };
}

std::optional<CsvLayout> ColumnasCsv(Context& context, const statements::CsvSample& sample,
                                     const statements::CsvSurvey& survey, const CsvLayout& proposed, bool remembered) {
  std::optional<CsvLayout> chosen;
  Window(context, csvMappingWindow(sample, survey, proposed, remembered, chosen)).run();
  return chosen;
}

}  // namespace fin::imports
