// SPDX-License-Identifier: GPL-3.0-or-later
// The window "Cálculo de saldos": what it shows, its bar, and the list
// window it gives way to; the procedure returns when that list closes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <memory>

#include "data/codecs/date.h"
#include "recalc/recalc_window.h"
#include "support/gui_fixture.h"
#include "ui/window_registry.h"

namespace fin::test {
namespace {

using recalc::Recalculation;

class RecalcWindow : public GuiFixture {
 protected:
  // Three income categories with stale totals; four operations, one without a date.
  void SetUp() override {
    for (const char* name : {"Sueldo", "Renta", "Otros"}) {
      TablesInUse open(ctx, {TableId::CateIngr});
      FileAccess& f = ctx.file(TableId::CateIngr);
      f.buffer().clear();
      ASSERT_TRUE(f.buffer().setText(cin::DESCRIPCION, name));
      ASSERT_TRUE(f.buffer().setDecimal(cin::TOTALINGRESOS, 999));
      ASSERT_TRUE(f.insert());
    }
    TablesInUse open(ctx, {TableId::Operacio});
    FileAccess& f = ctx.file(TableId::Operacio);
    const struct {
      bool dated;
      const char* category;
      int64_t amount;
    } ops[] = {{true, "Sueldo", 100000}, {true, "sueldo", 2550}, {false, "Sueldo", 7000}, {true, "Renta", 500}};
    int32_t id = 0;
    for (const auto& op : ops) {
      f.buffer().clear();
      ASSERT_TRUE(f.buffer().setInteger(ope::ID, ++id));
      if (op.dated) f.buffer().setDate(ope::FECHA, *Date::fromYmd(2024, 2, 2));
      ASSERT_TRUE(f.buffer().setText(ope::CATING, op.category));
      ASSERT_TRUE(f.buffer().setDecimal(ope::INGRESO, op.amount));
      ASSERT_TRUE(f.insert());
    }
  }

  int64_t total(const char* category) {
    TablesInUse open(ctx, {TableId::CateIngr});
    FileAccess& f = ctx.file(TableId::CateIngr);
    EXPECT_TRUE(f.buffer().setText(cin::DESCRIPCION, category));
    EXPECT_TRUE(f.fetch(cin::KEYDESCRIPCION));
    return f.buffer().decimal(cin::TOTALINGRESOS);
  }

  // Records the bar's upper bounds as the window shows them, looking at
  // every turn of the event loop (the window moves its bar between slices).
  void watchBounds() {
    auto* watch = new QTimer(qApp);
    QObject::connect(watch, &QTimer::timeout, [this] {
      QWidget* w = topLevelEvenHidden("CalcCatIng");
      auto* bar = w ? w->findChild<QProgressBar*>("?PROGRESO") : nullptr;
      if (bar && bar->value() >= 0 && (bounds.empty() || bounds.back() != bar->maximum()))
        bounds.push_back(bar->maximum());
    });
    watch->start(0);
    watch_.reset(watch);
  }

  static QWidget* topLevelEvenHidden(const QString& name) {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == name) return w;
    return nullptr;
  }

  std::vector<int> bounds;
  std::unique_ptr<QTimer> watch_;
};

TEST_F(RecalcWindow, ShowsItsProgressThenGivesWayToTheListAndReturnsWhenItCloses) {
  watchBounds();
  bool listed = false;
  const ui::Response response =
      recalc::recalculate(ctx, Recalculation::IncomeCategories, [&](Context& c, ui::Request request) {
        listed = true;
        EXPECT_EQ(&c, &ctx);
        EXPECT_EQ(request, ui::Request::None);
        QWidget* w = topLevelEvenHidden("CalcCatIng");
        EXPECT_NE(w, nullptr);
        if (!w) return ui::Response::Cancelled;
        EXPECT_FALSE(w->isVisible()) << "it has stepped aside for the list";
        EXPECT_EQ(w->windowTitle(), QString::fromUtf8("Cálculo de saldos"));
        EXPECT_EQ(child<QLabel>(w, "?STRING1")->text(), "Calculando...");
        EXPECT_TRUE(w->findChildren<QPushButton*>().isEmpty()) << "no buttons";
        auto* bar = child<QProgressBar>(w, "?PROGRESO");
        EXPECT_EQ(bar->maximum(), 4) << "every operation";
        EXPECT_EQ(bar->value(), 3) << "the dated ones read";
        EXPECT_TRUE(ui::WindowRegistry::instance().isOpen("CalcCatIng")) << "registered until the list closes";
        EXPECT_EQ(total("Sueldo"), 102550) << "the list opens on the rebuilt totals";
        return ui::Response::Completed;
      });
  EXPECT_TRUE(listed);
  EXPECT_EQ(response, ui::Response::Completed);
  EXPECT_EQ(bounds, (std::vector<int>{3, 4})) << "the categories, then the register";
  EXPECT_FALSE(ui::WindowRegistry::instance().isOpen("CalcCatIng"));
  EXPECT_EQ(topLevelEvenHidden("CalcCatIng"), nullptr);
  EXPECT_EQ(total("Renta"), 500);
  EXPECT_EQ(total("Otros"), 0);
  EXPECT_TRUE(presenter.boxes.empty());
}

// Closes the list window `name` once it is open.
void closeWhenOpen(const QString& name, QString* title) {
  auto* timer = new QTimer(qApp);
  QObject::connect(timer, &QTimer::timeout, [timer, name, title] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->objectName() != name || !w->isVisible()) continue;
      timer->stop();
      timer->deleteLater();
      *title = w->windowTitle();
      if (auto* close = w->findChild<QPushButton*>("?CLOSE")) close->click();
      return;
    }
  });
  timer->start(10);
}

TEST_F(RecalcWindow, TheReportsMenuProceduresOpenTheCategoryLists) {
  QString title;
  closeWhenOpen("BrowseCateIngr", &title);
  recalc::CalcCatIng(ctx);
  EXPECT_EQ(title, QString::fromUtf8("Categorías de ingresos"));
  EXPECT_EQ(total("Sueldo"), 102550);

  closeWhenOpen("BrowseCateEgre", &title);
  recalc::CalcCatEgr(ctx);
  EXPECT_EQ(title, QString::fromUtf8("Categorías de egresos"));
}

TEST_F(RecalcWindow, WhenTheTableIsLockedTheUserIsToldAndTheListShowsTheAmountsAsTheyWere) {
  int locked[2];
  ASSERT_EQ(pipe(locked), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    sqlite3* db = nullptr;
    char ok = sqlite3_open((dir / "CATEINGR").c_str(), &db) == SQLITE_OK &&
              sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (write(locked[1], &ok, 1) != 1) _exit(2);
    pause();
    _exit(0);
  }
  char ok = 0;
  ASSERT_EQ(read(locked[0], &ok, 1), 1);
  ASSERT_EQ(ok, 1);
  int64_t shown = -1;
  recalc::recalculate(ctx, Recalculation::IncomeCategories, [&](Context&, ui::Request) {
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    shown = total("Sueldo");
    return ui::Response::Completed;
  });
  EXPECT_EQ(presenter.numbers(), (std::vector<uint16_t>{msg::TransactionError, msg::AmountsNotRebuilt}));
  EXPECT_EQ(shown, 999) << "as it was";
}

}  // namespace
}  // namespace fin::test
