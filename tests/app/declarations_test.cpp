// SPDX-License-Identifier: GPL-3.0-or-later
// Every window the program declares can work, and shows its title exactly
// as declared.
#include <gtest/gtest.h>

#include "app/declarations.h"
#include "support/gui_fixture.h"
#include "ui/decl_check.h"
#include "ui/window.h"

namespace fin::app {
namespace {

class Declarations : public test::GuiFixture {};

TEST_F(Declarations, EveryWindowOfTheProgramCanWork) {
  const std::vector<DeclaredWindow> windows = programWindows();
  ASSERT_FALSE(windows.empty());
  for (const DeclaredWindow& w : windows) {
    SCOPED_TRACE(w.procedure);
    const ui::WindowDecl decl = w.decl();
    EXPECT_EQ(decl.procedure, w.procedure);
    const ui::DeclProblems problems = ui::checkWindow(decl);
    EXPECT_TRUE(problems.empty()) << problems.text();
    if (!problems.empty()) continue;
    ui::Window window(ctx, decl, nullptr);
    EXPECT_EQ(window.windowTitle(), decl.title) << "the title reads once, as declared";
  }
}

}  // namespace
}  // namespace fin::app
