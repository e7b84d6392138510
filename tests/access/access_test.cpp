// SPDX-License-Identifier: GPL-3.0-or-later
// Access to the books: the password kept as a hash, the access window at
// start, the password change, and the first-run decision of the main window.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "access/configuration.h"
#include "ui/globals.h"
#include "access/login.h"
#include "data/codecs/password.h"
#include "access/update_password.h"
#include "data/codecs/sealed_value.h"
#include "data/store/store_file.h"
#include "data/schema/tables.h"
#include "ledger/browse_operacio.h"
#include "support/gui_fixture.h"
#include "support/raw_db.h"
#include "ui/platform.h"

namespace fin::access {
namespace {

using ui::Globals;
using ui::globals;

TEST(Password, LetterCaseCountsTrailingSpacesDoNot) {
  const std::string stored = *hashPassword("Clave1");
  EXPECT_TRUE(stored.starts_with("$argon2id$")) << "a memory-hard hash, not the password";
  EXPECT_EQ(stored.find("Clave1"), std::string::npos);
  EXPECT_NE(*hashPassword("Clave1"), stored) << "salted: the same password never hashes the same";
  struct Case {
    const char* typed;
    bool matches;
  } cases[] = {{"Clave1", true}, {"Clave1  ", true}, {"clave1", false}, {"CLAVE1", false}, {"Clave", false},
               {"", false}};
  for (const Case& c : cases) EXPECT_EQ(passwordMatches(stored, c.typed), c.matches) << c.typed;

  const std::string empty = *hashPassword("");
  EXPECT_TRUE(passwordMatches(empty, "")) << "an empty password";
  EXPECT_TRUE(passwordMatches(empty, "        ")) << "is as good as eight spaces";
  EXPECT_FALSE(passwordMatches("", "")) << "a record without a hash opens nothing";
  EXPECT_FALSE(passwordMatches("Clave1", "Clave1")) << "a password kept in the clear is no hash of ours";
}

class Access : public test::GuiFixture {
 protected:
  void SetUp() override {
    globals() = Globals{};
    ui::setPlatform({&calendar, nullptr});
  }
  void TearDown() override { globals() = Globals{}; }

  // The program set up by a finished wizard, with this password and name.
  void setUp(const char* password, const char* name) {
    TablesInUse open(ctx, {TableId::configur});
    Configuration config(ctx);
    ASSERT_TRUE(config.read());
    ASSERT_TRUE(config.finishSetUp(password, name));
  }

  // Runs the access window, typing `password` and pressing `button`.
  ui::Response login(const char* password, const char* button = "?OK") {
    test::whenModal([=](QWidget* w) {
      auto* entry = child<QLineEdit>(w, "?PASSWORD");
      EXPECT_EQ(entry->echoMode(), QLineEdit::Password);
      QTest::keyClicks(entry, password);
      child<QPushButton>(w, button)->click();
    });
    return Login(ctx);
  }

  class Calendar : public ui::DatePicker {
   public:
    std::optional<Date> pick(QWidget*, Date) override { return *Date::fromYmd(2027, 1, 15); }
  } calendar;
};

TEST_F(Access, TheRightPasswordGrantsAccessAndAnyOtherEndsIt) {
  setUp("Clave1", "Ana María");
  EXPECT_EQ(login("Clave1"), ui::Response::Completed);
  EXPECT_EQ(globals().acceso, 1);
  EXPECT_EQ(globals().nombre, "Ana María");

  for (const char* wrong : {"clave1", "Clave", ""}) {
    globals() = Globals{};
    EXPECT_EQ(login(wrong), ui::Response::Cancelled) << wrong;
    EXPECT_EQ(globals().acceso, 0) << wrong;
    ASSERT_FALSE(presenter.boxes.empty());
    EXPECT_EQ(presenter.boxes.back().text, "Contraseña incorrecta");
  }
  presenter.boxes.clear();
  EXPECT_EQ(login("Clave1", "?CANCEL"), ui::Response::Cancelled);
  EXPECT_EQ(globals().acceso, 0) << "closed without the check";
  EXPECT_TRUE(presenter.boxes.empty()) << "and without a word";
}

TEST_F(Access, AnEmptyPasswordOpensWithTheEntryLeftEmpty) {
  setUp("", "");
  EXPECT_EQ(login(""), ui::Response::Completed);
  EXPECT_EQ(globals().acceso, 1);
}

TEST_F(Access, TheWorkingDateIsTodayOnEveryStartAndMayBePicked) {
  setUp("x", "");
  globals().fecha = *Date::fromYmd(2020, 5, 5);  // as a former start left it
  test::whenModal([&](QWidget* w) {
    auto* fecha = child<QLineEdit>(w, "?GLO:FECHA");
    EXPECT_EQ(fecha->text().toStdString(), ui::Picture::parse("@d6")->formatDate(ui::today()));
    child<QToolButton>(w, "?CALENDAR")->click();
    EXPECT_EQ(fecha->text(), "15/01/2027");
    QTest::keyClicks(child<QLineEdit>(w, "?PASSWORD"), "x");
    child<QPushButton>(w, "?OK")->click();
  });
  EXPECT_EQ(Login(ctx), ui::Response::Completed);
  EXPECT_EQ(globals().fecha, *Date::fromYmd(2027, 1, 15));
}

class PasswordChange : public Access {
 protected:
  // Types the current password, the new one and its confirmation, and presses "Aceptar".
  void change(const char* current, const char* next, const char* confirmation = nullptr) {
    test::whenModal([=](QWidget* w) {
      QTest::keyClicks(child<QLineEdit>(w, "?ANTERIOR"), current);
      QTest::keyClicks(child<QLineEdit>(w, "?NUEVA"), next);
      QTest::keyClicks(child<QLineEdit>(w, "?CONFIRMACION"), confirmation ? confirmation : next);
      child<QPushButton>(w, "?OK")->click();
      if (w->isVisible()) child<QPushButton>(w, "?CANCEL")->click();  // refused: the user gives up
    });
    (void)UpdatePassword(ctx);
  }
  bool stored(const char* password) {
    TablesInUse open(ctx, {TableId::configur});
    Configuration config(ctx);
    EXPECT_TRUE(config.read());
    return config.passwordMatches(password);
  }
};

TEST_F(PasswordChange, EachChangeIsCheckedAgainstThePasswordBeforeIt) {
  setUp("uno", "Ana");
  change("uno", "dos");
  EXPECT_EQ(presenter.boxes.back().text, "Contraseña modificada con éxito");
  change("uno", "tres");
  EXPECT_EQ(presenter.boxes.back().text, "Contraseña actual incorrecta");
  change("dos", "Tres");
  EXPECT_EQ(presenter.boxes.back().text, "Contraseña modificada con éxito");
  EXPECT_TRUE(stored("Tres"));
  EXPECT_FALSE(stored("dos"));
  EXPECT_FALSE(stored("tres"));
}

// New passwords of 9 and 17 characters keep their first 8, which the next
// start accepts typed in full; a confirmation that differs, or an empty new
// password the user did not want, stores nothing.
TEST_F(PasswordChange, ALongNewPasswordKeepsItsFirstEightAndAMismatchStoresNothing) {
  setUp("uno", "Ana");
  change("uno", "Secreto12", "Secreto1");
  EXPECT_EQ(presenter.boxes.back().text, "Contraseña modificada con éxito");
  EXPECT_TRUE(stored("Secreto1"));
  EXPECT_EQ(login("Secreto12"), ui::Response::Completed) << "the next start takes the first 8 of what is typed";

  change("Secreto1", "Otra1234567890123", "Otra12345");
  EXPECT_TRUE(stored("Otra1234"));

  presenter.clear();
  change("Otra1234", "Nueva", "Nuevo");
  ASSERT_EQ(presenter.boxes.size(), 1u);
  EXPECT_NE(presenter.boxes[0].text.find("no coinciden"), std::string::npos);
  EXPECT_TRUE(stored("Otra1234")) << "a mismatch stores nothing";

  presenter.clear();
  presenter.answer({kNo});
  change("Otra1234", "", "");
  ASSERT_EQ(presenter.boxes.size(), 1u);
  EXPECT_EQ(presenter.boxes[0].text.rfind("¿Dejar el programa sin contraseña?", 0), 0u);
  EXPECT_TRUE(stored("Otra1234")) << "no password was not wanted";
  presenter.answer({kYes});
  change("Otra1234", "", "");
  EXPECT_TRUE(stored(""));
}

// Another copy of the program holds configur's write lock: the change fails, is said, and nothing changes.
TEST_F(PasswordChange, AFailedStoreShowsTheFileErrorAndNoSuccess) {
  setUp("uno", "Ana");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    sqlite3* db = nullptr;
    sqlite3_open((dir.path() / "kovar001.tps").c_str(), &db);
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    (void)!write(ready[1], "x", 1);
    sleep(6);
    _exit(0);
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  presenter.boxes.clear();
  change("uno", "dos");
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  ASSERT_FALSE(presenter.boxes.empty());
  for (const auto& box : presenter.boxes) EXPECT_NE(box.text, "Contraseña modificada con éxito");
  EXPECT_TRUE(stored("uno"));
}

TEST_F(Access, TheMainWindowAsksForThePasswordOnceTheProgramIsSetUp) {
  // Not set up yet: the wizard, not the access window; cancelled, the main window opens all the same.
  test::whenModal([&](QWidget* w) {
    EXPECT_EQ(w->objectName(), "Wizard");
    child<QPushButton>(w, "?CANCEL")->click();
  });
  {
    ledger::MainWindow main(ctx);
    EXPECT_TRUE(main.open(ui::Request::None));
  }
  setUp("Clave1", "Ana");
  test::whenModal([&](QWidget* w) {
    EXPECT_EQ(w->objectName(), "Login");
    child<QPushButton>(w, "?CANCEL")->click();
  });
  ledger::MainWindow refused(ctx);
  EXPECT_FALSE(refused.open(ui::Request::None)) << "a closed access window ends the program";
  EXPECT_FALSE(refused.isVisible());
  test::whenModal([&](QWidget* w) {
    QTest::keyClicks(child<QLineEdit>(w, "?PASSWORD"), "Clave1");
    child<QPushButton>(w, "?OK")->click();
  });
  ledger::MainWindow admitted(ctx);
  EXPECT_TRUE(admitted.open(ui::Request::None));
}

// The protected file: a plain SQLite tool, or a look at its bytes, finds
// neither the user's name nor anything of the password.
TEST_F(Access, APlainToolReadsNeitherTheNameNorThePassword) {
  setUp("Clave1", "Ana María");
  ASSERT_TRUE(ctx.file(TableId::configur).flush());
  for (const char* name : {"kovar001.tps", "kovar001.tps-wal"}) {
    std::ifstream in(dir.path() / name, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* secret : {"Ana", "Mar", "Clave1", "argon2"})
      EXPECT_EQ(bytes.find(secret), std::string::npos) << secret << " in " << name;
  }
  test::RawDb raw(dir.path() / "kovar001.tps");
  EXPECT_EQ(raw.scalar("SELECT count(*) FROM configur"), 1) << "the one record, enciphered";
  EXPECT_EQ(raw.text("SELECT NOMBRE FROM configur").find("Ana"), std::string::npos);
}

// A value that does not decipher (a damaged file, another key) is never taken
// for "no password": the books stay shut.
TEST_F(Access, AConfigurationThatDoesNotDecipherKeepsTheBooksShut) {
  setUp("Clave1", "Ana");
  {
    test::RawDb raw(dir.path() / "kovar001.tps");
    ASSERT_EQ(raw.exec("UPDATE configur SET CONTRASENA = '" + Sealer("otra", "kovar001.tps").seal("") + "'"), 0);
  }
  Context fresh(dir.path(), messages);
  ledger::MainWindow main(fresh);
  EXPECT_FALSE(main.open(ui::Request::None)) << "neither the wizard nor the access window opens the books";
  ASSERT_FALSE(presenter.boxes.empty());
  EXPECT_NE(presenter.boxes.front().text.find("no se puede descifrar"), std::string::npos)
      << presenter.boxes.front().text;
}

// A configuration written in the clear by the earlier version is enciphered
// the first time the program opens it, its values kept.
TEST_F(Access, AConfigurationKeptInTheClearIsEncipheredOnce) {
  {
    test::RawDb raw(dir.path() / "kovar001.tps");
    ASSERT_EQ(raw.exec("CREATE TABLE \"configur\" (RECNO INTEGER PRIMARY KEY AUTOINCREMENT, \"NOMBRE\" TEXT NOT NULL "
                       "DEFAULT '' COLLATE FIN_NOCASE CHECK(length(\"NOMBRE\") <= 60), \"FECHA\" INTEGER NOT NULL "
                       "DEFAULT 0, \"CONTRASENA\" TEXT NOT NULL DEFAULT '' CHECK(length(\"CONTRASENA\") <= 8), "
                       "\"INICIADO\" INTEGER NOT NULL DEFAULT 0);"
                       "CREATE UNIQUE INDEX \"KEYNOMBRE\" ON \"configur\" (\"NOMBRE\") WHERE \"NOMBRE\" <> '';"
                       "INSERT INTO configur (NOMBRE, INICIADO) VALUES ('Ana Antigua', 0);"
                       "PRAGMA user_version = 1;"),
              0);
  }
  {
    TablesInUse open(ctx, {TableId::configur});
    Configuration config(ctx);
    ASSERT_TRUE(config.read());
    EXPECT_EQ(config.name(), "Ana Antigua");
    EXPECT_FALSE(config.started());
    ASSERT_TRUE(config.finishSetUp("nueva", "Ana Antigua"));
  }
  test::RawDb raw(dir.path() / "kovar001.tps");
  EXPECT_EQ(raw.scalar("PRAGMA user_version"), kSchemaVersion);
  EXPECT_EQ(raw.scalar("SELECT count(*) FROM sqlite_master WHERE name LIKE '%claro%' OR type = 'index'"), 0);
  std::ifstream in(dir.path() / "kovar001.tps", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes.find("Antigua"), std::string::npos) << "no plain value left on a freed page";
}

// Two copies of the program finish the wizard at once: the one configuration
// record stays one, and it is a finished one.
TEST_F(Access, TwoFirstRunsAtOnceLeaveOneConfigurationRecord) {
  std::vector<pid_t> children;
  for (const char* name : {"Uno", "Dos"}) {
    const pid_t child = fork();
    if (child == 0) {
      test::RecordedContext c(dir.path());
      TablesInUse open(c, {TableId::configur});
      Configuration config(c);
      _exit(config.read() && config.finishSetUp("x", name) ? 0 : 1);
    }
    children.push_back(child);
  }
  int finished = 0;
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    finished += WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  EXPECT_GE(finished, 1);
  TablesInUse open(ctx, {TableId::configur});
  int64_t records = 0;
  ASSERT_TRUE(ctx.file(TableId::configur).reader().countAll(records));
  EXPECT_EQ(records, 1);
  Configuration config(ctx);
  ASSERT_TRUE(config.read());
  EXPECT_TRUE(config.started());
}

}  // namespace
}  // namespace fin::access
