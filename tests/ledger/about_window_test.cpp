// SPDX-License-Identifier: GPL-3.0-or-later
// "Acerca de": opened from the main window's "Inicio" as a user opens it,
// it says the program's name, the version it was built as, its licence, that
// it comes with no warranty and the copyright the package's copyright file
// states; its licence address opens in the browser.
#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <fstream>
#include <map>
#include <string>

#include "ledger/browse_operacio.h"
#include "support/gui_fixture.h"
#include "ui/globals.h"
#include "ui/platform.h"

namespace fin {
namespace {

using namespace fin::ui;

class RecordingBrowser : public UrlOpener {
 public:
  bool open(const QString& url) override {
    opened << url;
    return true;
  }
  QStringList opened;
};

// The copyright holders the package's DEP-5 copyright file names for every file.
QString packagedCopyright() {
  std::ifstream in(std::string(FINANZAS_SOURCE_DIR) + "/packaging/copyright");
  bool everyFile = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("Files:", 0) == 0) everyFile = line == "Files: *";
    if (everyFile && line.rfind("Copyright: ", 0) == 0) return QString::fromUtf8(line.substr(11));
  }
  return {};
}

class AboutWindowTest : public test::GuiFixture {
 protected:
  void SetUp() override {
    setPlatform({nullptr, &browser});
    ui::globals().acceso = 1;  // let in by the access window
  }
  void TearDown() override { ui::globals() = ui::Globals{}; }

  RecordingBrowser browser;
};

TEST_F(AboutWindowTest, TheStartMenuOpensItWithTheProgramsLicenceAndVersion) {
  ledger::MainWindow main(ctx);
  ASSERT_TRUE(main.open(Request::None));
  main.show();
  QAction* about = nullptr;
  for (QAction* a : main.menu("start")->actions())
    if (a->text() == "Acerca de") about = a;
  ASSERT_NE(about, nullptr);

  QString title;
  std::map<QString, QString> texts;
  test::whenModal([&](QWidget* w) {
    title = w->windowTitle();
    for (const char* name : {"?NOMBRE", "?VERSION", "?DESCRIPCION", "?LICENCIA", "?GARANTIA", "?COPYRIGHT"})
      if (auto* label = child<QLabel>(w, name)) texts[name] = label->text();
    if (auto* link = child<QLabel>(w, "?LICENCIA:TEXTO")) {  // the user clicks the address it shows
      const QString href = QRegularExpression("href=\"([^\"]*)\"").match(link->text()).captured(1);
      emit link->linkActivated(href);
    }
    child<QPushButton>(w, "?CLOSE")->click();
  });
  about->trigger();

  EXPECT_EQ(title, "Acerca de Finanzas personales");
  EXPECT_EQ(texts["?NOMBRE"], "Finanzas personales");
  EXPECT_EQ(texts["?VERSION"], QString("Versión ") + FINANZAS_PROJECT_VERSION);
  EXPECT_FALSE(texts["?DESCRIPCION"].isEmpty());
  EXPECT_EQ(texts["?LICENCIA"], "Licencia: GNU GPL versión 3 o posterior");
  EXPECT_TRUE(texts["?GARANTIA"].contains("SIN NINGUNA GARANTÍA")) << texts["?GARANTIA"].toStdString();
  const QString holders = packagedCopyright();
  ASSERT_FALSE(holders.isEmpty()) << "packaging/copyright names no Copyright for Files: *";
  EXPECT_EQ(texts["?COPYRIGHT"], "Copyright © " + holders);
  EXPECT_EQ(browser.opened, QStringList{"https://www.gnu.org/licenses/gpl-3.0.html"});
  EXPECT_TRUE(main.isVisible()) << "closing it leaves the main window open";
}

}  // namespace
}  // namespace fin
