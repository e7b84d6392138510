// SPDX-License-Identifier: GPL-3.0-or-later
// A register on disk for the chart tests: a fresh data directory with its
// context, a recording presenter for the message boxes, a recording chart
// component and a window to host the chart; operations are written through
// the store, and the scratch table is read back as it stands on disk.
#pragma once

#include <gtest/gtest.h>

#include <QWidget>
#include <string>
#include <vector>

#include "charts/annual_chart.h"
#include "charts/category_chart.h"
#include "data/access/context.h"
#include "data/schema/tables.h"
#include "support/recording_chart.h"
#include "support/recorded_context.h"
#include "support/recording_presenter.h"
#include "support/temp_dir.h"

namespace fin::test {

inline Date day(int year, int month, int d) { return *Date::fromYmd(year, month, d); }

// An operation as the tests write it: an income takes its category and
// amount into the income fields, an expense into the expense fields.
struct Op {
  Date date;
  bool income = true;
  std::string category;
  int64_t amount = 0;  // hundredths
  std::string forma{};
};

// The same operation with another form of payment ("TRASPASO", "APERTURA").
inline Op paidAs(Op op, std::string forma) {
  op.forma = std::move(forma);
  return op;
}

inline Op income(Date date, std::string category, int64_t amount) {
  return {.date = date, .income = true, .category = std::move(category), .amount = amount};
}
inline Op expense(Date date, std::string category, int64_t amount) {
  return {.date = date, .income = false, .category = std::move(category), .amount = amount};
}

struct ScratchRow {
  std::string category;
  int64_t total = 0;
  friend bool operator==(const ScratchRow&, const ScratchRow&) = default;
  friend std::ostream& operator<<(std::ostream& os, const ScratchRow& r) {
    return os << "{\"" << r.category << "\", " << r.total << "}";
  }
};

class ChartRegister {
 public:
  ChartRegister() : ctx(dir.path()) {}

  // Writes the operations in one batch, numbered from 1 in the order given.
  void add(const std::vector<Op>& ops) {
    TablesInUse open(ctx, {TableId::Operacio});
    FileAccess& f = ctx.file(TableId::Operacio);
    ASSERT_TRUE(f.beginBatch());
    for (const Op& op : ops) {
      Record& r = f.buffer();
      r.clear();
      ASSERT_TRUE(r.setInteger(ope::ID, ++lastId_));
      r.setDate(ope::FECHA, op.date);
      ASSERT_TRUE(r.setText(ope::TIPO, op.income ? "INGRESO" : "EGRESO"));
      ASSERT_TRUE(r.setText(ope::FORMA, op.forma));
      ASSERT_TRUE(r.setText(op.income ? ope::CATING : ope::CATEGR, op.category));
      ASSERT_TRUE(r.setDecimal(op.income ? ope::INGRESO : ope::EGRESO, op.amount));
      ASSERT_TRUE(f.insert());
    }
    ASSERT_TRUE(f.commitBatch());
  }

  // The rows of GrafIngresosCateg in file order.
  std::vector<ScratchRow> scratchRows() {
    TablesInUse open(ctx, {TableId::GrafIngresosCateg});
    std::vector<ScratchRow> rows;
    Record row(TableId::GrafIngresosCateg);
    EXPECT_TRUE(ctx.file(TableId::GrafIngresosCateg).reader().scanRecords(row, [&](const Record& r, int64_t) {
      rows.push_back({.category = r.text(gic::CATEGORIA), .total = r.decimal(gic::TOTAL)});
      return true;
    }));
    return rows;
  }

  TempDir dir;
  test::RecordedContext ctx;
  test::RecordingPresenter& presenter = ctx.presenter;
  Messages& messages = ctx.messages();
  RecordingChart component;
  QWidget window;

 private:
  int64_t lastId_ = 0;
};

// The calls of a category chart window's opening.
inline std::vector<std::string> openingCalls() {
  return {R"(createChart(window, 10, 2, 2, 784, 448, 0, 3, 0, "", ""))", R"(addRegion(10, 0, 0, 0, 0, "", 1))",
          "addGrid(10, 1, 0, 0, 0, 0, 0, 0)"};
}

// The calls that draw a category chart, `values` and `legend` as the
// recording double writes them.
inline std::vector<std::string> topTenCalls(const std::string& values, const std::string& legend,
                                            const std::string& caption) {
  return {R"(createChart(window, 10, 12, 12, 950, 500, 0, 0, 0, "", ""))",
          R"(addRegion(10, 0, 0, 0, 0, ")" + caption + R"(", 0))",
          "addGridlessSeries(10, 1, " + values + ", 10, 0, 0, 53, 0, -2, 1, 1, 0)",
          R"(addLegend(10, 1, ")" + legend + R"(", 15, 0, 0, 0, 0, 0))", "draw(10)"};
}

inline const std::string kIncomeCaption = "Se muestran las 10 categorías con más ingresos (sin traspasos)";
inline const std::string kExpenseCaption = "Se muestran las 10 categorías con más egresos (sin traspasos)";

inline std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace fin::test
