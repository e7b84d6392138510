// SPDX-License-Identifier: GPL-3.0-or-later
// Termination signals close the program as "Salir" does: in this process,
// with a form open and a list started on its own beside the main window;
// and the real program, killed in the middle of a form before and ended by
// SIGTERM now.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDate>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <set>
#include <thread>

#include "app/close_on_signals.h"
#include "ui/globals.h"
#include "data/recovery/backup.h"
#include "data/schema/tables.h"
#include "ledger/browse_operacio.h"
#include "support/demo_books.h"
#include "support/gui_fixture.h"
#include "support/raw_db.h"

namespace fin {
namespace {

class CloseOnSignalsTest : public test::GuiFixture, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    ui::globals().fecha = *Date::fromYmd(2026, 12, 11);
    ui::globals().acceso = 1;  // let in by the access window
  }
  void TearDown() override { ui::globals() = ui::Globals{}; }
};

TEST_P(CloseOnSignalsTest, ASignalCancelsTheOpenFormAndClosesEveryWindow) {
  app::CloseOnSignals closeOnSignals;
  bool formOpen = false;
  QTimer::singleShot(50, [&] {
    auto* main = qobject_cast<ledger::MainWindow*>(topLevel("BrowseOperacio"));
    ASSERT_NE(main, nullptr);
    for (QAction* a : main->menu("data")->actions())
      if (a->text() == "Bancos") a->trigger();
    ASSERT_NE(topLevel("BrowseBancos"), nullptr);
    test::whenModal([&](QWidget* form) {
      formOpen = true;
      // A changed record: "Cancelar" would ask first; the signal does not.
      child<QLineEdit>(form, "?OPE:CONCEPTO")->setText("a medio escribir");
      kill(getpid(), GetParam());
    });
    QApplication::setActiveWindow(main);
    child<QPushButton>(main, "?INSERT:3")->click();
  });
  EXPECT_EQ(ledger::BrowseOperacio(ctx), ui::Response::Cancelled);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(formOpen);
  EXPECT_EQ(closeOnSignals.received(), GetParam());
  for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
  EXPECT_TRUE(presenter.boxes.empty()) << "no question on the way out";
  TablesInUse open(ctx, {TableId::Operacio});
  int64_t n = -1;
  ASSERT_TRUE(ctx.file(TableId::Operacio).reader().countAll(n));
  EXPECT_EQ(n, 0) << "the form's reserved number was given back";
}

INSTANTIATE_TEST_SUITE_P(TerminationSignals, CloseOnSignalsTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP));

int waitWithin(pid_t pid, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -2;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

pid_t startProgram(const std::filesystem::path& dir) {
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    execl(FINANZAS_PROGRAM, FINANZAS_PROGRAM, "--data-dir", dir.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

bool appears(const std::filesystem::path& file, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!std::filesystem::exists(file)) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

TEST(TheProgram, KilledWithAFormOpenLeavesNothingOnceStartedAgainAndClosesOnSIGTERM) {
  test::TempDir dir;
  {
    // A program killed while "Nuevo" was open: its reservation stays behind.
    const pid_t killed = fork();
    if (killed == 0) {
      test::RecordedContext c(dir.path());
      TablesInUse open(c, {TableId::Operacio});
      if (!c.file(TableId::Operacio).prime()) _exit(2);
      raise(SIGKILL);
    }
    int status = 0;
    waitpid(killed, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    test::RawDb raw(dir / "kovar07.tps");
    ASSERT_EQ(raw.scalar("SELECT count(*) FROM Operacio"), 1);
  }
  const pid_t program = startProgram(dir.path());
  // A program this test could not end is ended here, whatever failed.
  struct EndOnExit {
    pid_t pid;
    ~EndOnExit() {
      if (waitpid(pid, nullptr, WNOHANG) != 0) return;  // ended and reaped already
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  } endOnExit{program};
  // Not set up yet: the program reads its configuration and shows the
  // first-run wizard; the signal closes it, then the main window that
  // follows it, which has read the register meanwhile.
  ASSERT_TRUE(appears(dir / "kovar001.tps-shm", std::chrono::seconds(30))) << "the program read its configuration";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  kill(program, SIGTERM);
  EXPECT_EQ(waitWithin(program, std::chrono::seconds(60)), 0) << "closed as \"Salir\" closes it";

  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    EXPECT_FALSE(e.path().string().ends_with("-wal")) << "every file closed: " << e.path();
  test::RawDb raw(dir / "kovar07.tps");
  EXPECT_EQ(raw.scalar("SELECT count(*) FROM Operacio"), 0) << "the start removed the dead program's reservation";
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir / "respaldos", ec))
    EXPECT_TRUE(!e.path().filename().string().starts_with(".") || e.path().filename() == backup::kLock)
        << "no half-written backup left: " << e.path();
}

std::set<std::string> entries(const std::filesystem::path& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) names.insert(e.path().filename().string());
  return names;
}

// Whether a backup is being written into `root` within `limit`.
bool backupUnderWay(const std::filesystem::path& root, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    for (const std::string& name : entries(root))
      if (name.find(".parcial-") != std::string::npos) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// The day's backup is made while the program runs; "Salir" (here SIGTERM)
// in the middle of it ends the program without waiting for it and adds no
// backup, and the next start removes what it wrote and makes it whole.
TEST(TheProgram, EndedWhileTheDaysBackupRunsLeavesNoTraceAndTheNextStartMakesIt) {
  test::TempDir dir;
  constexpr int64_t operations = 60000;
  ASSERT_TRUE(test::writeDemoRegister(dir.path(), operations));
  const auto root = dir / "respaldos";
  const pid_t first = startProgram(dir.path());
  ASSERT_TRUE(backupUnderWay(root, std::chrono::seconds(60)));
  kill(first, SIGTERM);
  EXPECT_EQ(waitWithin(first, std::chrono::seconds(60)), 0);
  // What the stopped backup wrote: renamed at once, or left as it was when
  // the stop did not wait for its thread; either goes at the next backup.
  for (const std::string& name : entries(root))
    EXPECT_TRUE(name.find(".detenido-") != std::string::npos || name.find(".parcial-") != std::string::npos ||
                name == backup::kLock)
        << name << ": neither a backup nor one being written";

  const pid_t second = startProgram(dir.path());
  const auto today = root / QDate::currentDate().toString(Qt::ISODate).toStdString();
  const bool made = appears(today, std::chrono::seconds(120));
  kill(second, SIGTERM);
  EXPECT_EQ(waitWithin(second, std::chrono::seconds(60)), 0);
  ASSERT_TRUE(made) << "made while the program ran";
  EXPECT_EQ(entries(root), (std::set<std::string>{backup::kLock, today.filename().string()}))
      << "the stopped one's folder removed";
  test::RawDb copy(today / "kovar07.tps");
  EXPECT_EQ(copy.text("PRAGMA integrity_check"), "ok");
  // The register as the program left it: the demonstration's monthly templates post what fell due at start.
  const int64_t registered = test::RawDb(dir.path() / "kovar07.tps").scalar("SELECT count(*) FROM Operacio");
  EXPECT_GE(registered, operations);
  EXPECT_EQ(copy.scalar("SELECT count(*) FROM Operacio"), registered);
}

}  // namespace
}  // namespace fin
