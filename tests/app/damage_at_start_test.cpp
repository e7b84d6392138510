// SPDX-License-Identifier: GPL-3.0-or-later
// A damaged page of the register, whatever page it is, is mended the day it
// is found with nobody doing anything about it: the program is started as a
// user starts it (the access window answered), the main window left as it
// is while the day's check runs, every box answered with its default
// button; once the repair is told, "Salir". The file then passes its
// checks, holds every record of its intact pages, and takes a new operation.
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <memory>

#include "access/configuration.h"
#include "app/startup.h"
#include "data/access/repair_service.h"
#include "data/recovery/repair_marks.h"
#include "data/schema/tables.h"
#include "support/demo_books.h"
#include "support/gui_fixture.h"
#include "support/raw_db.h"
#include "ui/globals.h"

namespace fin::app {
namespace {

using test::RawDb;
using ui::Globals;
using ui::globals;

// Enough operations for the table's tree to have interior pages below its root.
constexpr int64_t kOperations = 40000;

// What the user does while the program runs: the password typed into the
// access window, every box answered with its default button (its number
// and text kept), and "Salir" once `done` holds for what was told (or
// `limit` passed).
class User : public QObject {
 public:
  using Done = std::function<bool(const std::vector<int>& told)>;
  User(Done done, std::chrono::seconds limit)
      : done_(std::move(done)), deadline_(std::chrono::steady_clock::now() + limit) {
    connect(&timer_, &QTimer::timeout, this, [this] { look(); });
    timer_.start(20);
  }
  std::vector<int> told;
  std::vector<QString> texts;
  bool gaveUp = false;

 private:
  void look() {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      told.push_back(box->objectName().mid(QStringLiteral("message").size()).toInt());
      texts.push_back(box->text());
      if (QAbstractButton* b = box->defaultButton()) b->click();
      else box->accept();
      return;
    }
    if (modal && modal->objectName() == "Login") {
      if (auto* password = modal->findChild<QLineEdit*>("?PASSWORD"); password && password->text().isEmpty()) {
        QTest::keyClicks(password, "Clave1");
        modal->findChild<QPushButton*>("?OK")->click();
      }
      return;
    }
    // Any other window the start opens (what scheduled operations wait for)
    // is left as a user who came for something else leaves it: closed.
    if (auto* window = qobject_cast<QDialog*>(modal)) {
      window->reject();
      return;
    }
    QWidget* main = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "BrowseOperacio" && w->isVisible()) main = w;
    if (!main || modal != nullptr) return;
    const bool late = std::chrono::steady_clock::now() > deadline_;
    if (!done_(told) && !late) return;
    gaveUp = late;
    timer_.stop();
    main->close();  // "Salir"
  }

  Done done_;
  std::chrono::steady_clock::time_point deadline_;
  QTimer timer_;
};

bool isRepairTold(int n) { return n == msg::KeysRepaired || n == msg::Salvaged; }

class DamageAtStart : public test::GuiFixture {
 protected:
  static void SetUpTestSuite() {
    original_ = std::make_unique<test::TempDir>();
    ASSERT_TRUE(test::writeDemoRegister(original_->path(), kOperations));
    // Without the demonstration's scheduled operations the start posts
    // nothing: the counts below are the register's own.
    std::filesystem::remove(original_->path() / tableDef(TableId::Programadas).diskName);
    test::RecordingPresenter p;
    Messages m(p);
    Context c(original_->path(), m);
    TablesInUse open(c, {TableId::configur});
    access::Configuration config(c);
    ASSERT_TRUE(config.read());
    ASSERT_TRUE(config.finishSetUp("Clave1", "Ana"));
  }
  static void TearDownTestSuite() { original_.reset(); }
  void SetUp() override { globals() = Globals{}; }
  void TearDown() override { globals() = Globals{}; }

  std::filesystem::path operacio() const { return dir / "kovar07.tps"; }
  void freshCopy() {
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) std::filesystem::remove_all(e.path());
    std::filesystem::copy(original_->path(), dir.path(), std::filesystem::copy_options::recursive);
  }

  static std::unique_ptr<test::TempDir> original_;
};

std::unique_ptr<test::TempDir> DamageAtStart::original_;

TEST_F(DamageAtStart, AnyDamagedPageIsMendedTheDayItIsFoundWithNoUserAction) {
  const std::filesystem::path file = original_->path() / "kovar07.tps";
  const test::LeafPage leaf = test::leafPage(file, "Operacio", 100);
  const int64_t interior = test::interiorPage(file, "Operacio");
  ASSERT_GT(interior, 0) << "a tree deep enough to have one";
  struct Case {
    const char* what;
    int64_t page;
    int64_t kept;  // the records the file holds afterwards
  } cases[] = {
      {"a leaf of the table", leaf.page, kOperations - leaf.cells},
      {"an interior page of the table", interior, kOperations},
      {"the table's root", test::rootPage(file, "Operacio"), kOperations},
      {"page 1, the file's header", 1, kOperations},
      {"a page of the text index's data", test::leafPage(file, "Operacio_texto_data", 20).page, kOperations},
      {"the kept sums' page", test::leafPage(file, "Operacio_sumas", 0).page, kOperations},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    freshCopy();
    test::overwritePage(operacio(), c.page);
    // Done once the repair was told and nothing is left to repair.
    User user(
        [&](const std::vector<int>& told) {
          RepairService* service = RepairService::find(dir.path());
          return std::any_of(told.begin(), told.end(), isRepairTold) && service && !service->busy() &&
                 !repair_marks::pending(operacio());
        },
        std::chrono::seconds(180));
    Arguments args;
    args.dataDir = dir.path();
    ASSERT_EQ(runProgram(args), 0);
    EXPECT_FALSE(user.gaveUp) << "the repair was never told";
    EXPECT_EQ(std::count_if(user.told.begin(), user.told.end(), isRepairTold), 1) << "told once";
    for (int n : user.told) EXPECT_TRUE(isRepairTold(n) || n == msg::RepairUnderWay) << "message " << n;
    for (const QString& text : user.texts)
      for (const char* internal : {"***", "btree", "(11)", "SQLITE", "database"})
        EXPECT_FALSE(text.contains(internal)) << text.toStdString();
    EXPECT_FALSE(repair_marks::pending(operacio()));

    {
      RawDb raw(operacio());
      EXPECT_EQ(raw.text("PRAGMA integrity_check"), "ok");
      EXPECT_EQ(raw.exec("INSERT INTO Operacio_texto(Operacio_texto, rank) VALUES('integrity-check', 1)"), 0);
      EXPECT_EQ(raw.scalar("SELECT count(*) FROM Operacio"), c.kept);
      EXPECT_EQ(raw.text("SELECT CUENTA || ' ' || INGRESO || ' ' || EGRESO FROM Operacio_sumas WHERE CONJUNTO = ''"),
                raw.text("SELECT count(*) || ' ' || sum(INGRESO) || ' ' || sum(EGRESO) FROM Operacio"));
    }
    {
      TablesInUse open(ctx, {TableId::Operacio});
      FileAccess& f = ctx.file(TableId::Operacio);
      ASSERT_TRUE(f.prime());
      f.buffer().setDate(ope::FECHA, *Date::fromYmd(2026, 12, 11));
      ASSERT_TRUE(f.buffer().setText(ope::CONCEPTO, "Después de la reparación"));
      ASSERT_TRUE(f.buffer().setDecimal(ope::INGRESO, 12345));
      ASSERT_TRUE(f.insert()) << "a new operation is added";
    }
    EXPECT_EQ(RawDb(operacio()).scalar("SELECT count(*) FROM Operacio"), c.kept + 1);
    EXPECT_TRUE(presenter.boxes.empty()) << "nothing to tell afterwards";
  }
}

}  // namespace
}  // namespace fin::app
