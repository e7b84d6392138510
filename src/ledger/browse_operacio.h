// SPDX-License-Identifier: GPL-3.0-or-later
// Folder ledger/: the main window, the operation form and "Acerca de". It
// may include every folder but app/ (the main window reaches every window).
//
// The main window, "Finanzas personales - Operaciones registradas": the
// register of operations by date with its income, expense and balance
// totals (without transfers and opening balances, whose rows are blue), the user's name, the "Inicio" menus that reach every other window
// and a page of the program's own. The program lasts as long as this window.
//
// All of it is declared (operacioList()): the list, the row over it with
// "Inicio" and the user's name, the page beside it and the four pop-up
// menus; the window adds only the access decision, what it does once open,
// and that Esc does not close it.
#pragma once

#include <QMenu>
#include <string>

#include "data/access/context.h"
#include "data/codecs/date.h"
#include "ui/list_window.h"
#include "ui/request.h"

class QTextBrowser;

namespace fin::ledger {

// The page of the program shown in the window.
extern const char* const kHomePage;

class MainWindow : public ui::ListWindow {
  Q_OBJECT
 public:
  explicit MainWindow(Context& context);

  // The four pop-up menus by their short names: "start", "data", "reports", "charts".
  QMenu* menu(const std::string& which) const;
  QTextBrowser* webView() const;

 protected:
  // The access decision (access/admission.h): the wizard while the program
  // is not set up, else the access window, whose failure ends the program
  // before anything shows.
  bool mayOpen() override;
  void opened() override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // The scheduled operations due today posted, once a day: at opening and
  // on the first check after midnight; what waits for the user is listed
  // in "Pendientes".
  void postScheduled();
  Date postedOn_{};
};

ui::Response BrowseOperacio(Context& context, ui::Request request = ui::Request::None);

ui::ListDecl operacioList();

}  // namespace fin::ledger
