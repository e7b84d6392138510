// SPDX-License-Identifier: GPL-3.0-or-later
// A fixture for window tests: a fresh data directory, a context on it and a
// message presenter that records the boxes and answers from a script.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include "data/access/context.h"
#include "support/modal.h"
#include "support/qt_print.h"
#include "support/recorded_context.h"
#include "support/recording_presenter.h"
#include "support/temp_dir.h"
#include "ui/list_window.h"
#include "ui/platform.h"

namespace fin::test {

// Types `text` a character at a time, as a keyboard layout that has every
// character would (QTest's own typing knows only Latin-1 keys).
inline void typeText(QWidget* target, const QString& text) {
  for (QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(target, &release);
  }
}

class GuiFixture : public ::testing::Test {
 protected:
  GuiFixture() : ctx(dir.path()) {}
  // Closes what a test left open, and puts back the platform services it
  // replaced with doubles of its own (they die with the test).
  ~GuiFixture() override {
    closeAllWindows();
    ui::platform() = platformBefore_;
  }

  // The open top-level window with this object name, or nullptr.
  static QWidget* topLevel(const QString& name) {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == name && w->isVisible()) return w;
    return nullptr;
  }

  template <typename T = QWidget>
  static T* child(QWidget* parent, const QString& name) {
    T* found = parent ? parent->findChild<T*>(name) : nullptr;
    EXPECT_NE(found, nullptr) << name.toStdString();
    return found;
  }

  // Runs the list procedure `open` while `act` works in its window, then
  // closes it with "Volver".
  static void withList(const std::function<void()>& open, const std::function<void(ui::ListWindow*)>& act) {
    whenModal([&](QWidget* w) {
      act(qobject_cast<ui::ListWindow*>(w));
      child<QPushButton>(w, "?CLOSE")->click();
    });
    open();
  }

  // Presses `button` of a list while `act` works in the form it opens.
  static void withForm(QWidget* list, const char* button, const std::function<void(QWidget*)>& act) {
    whenModal(act, list);
    child<QPushButton>(list, button)->click();
  }

  static void closeAllWindows() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible()) w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }

  // Adds records with one text field set, through the store.
  void addNames(TableId table, FieldId field, std::initializer_list<const char*> names) {
    TablesInUse open(ctx, {table});
    FileAccess& f = ctx.file(table);
    for (const char* n : names) {
      f.buffer().clear();
      ASSERT_TRUE(f.buffer().setText(field, n));
      ASSERT_TRUE(f.insert());
    }
  }

  TempDir dir;
  test::RecordedContext ctx;
  test::RecordingPresenter& presenter = ctx.presenter;
  Messages& messages = ctx.messages();

 private:
  ui::Platform platformBefore_ = ui::platform();
};

}  // namespace fin::test
