// A second start of the program brings the running window back as it was.
#include "main/app_main.h"

#include "controller/main_controller.h"
#include "page/component/window/desktop_window.h"
#include "page/component/window/window_manager.h"

#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(ActivateMainWindow, AMaximisedWindowInTheTaskBarComesBackMaximised) {
  QWidget window;
  window.resize(800, 600);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  WindowManager::instance().bind(&window);
  DesktopWindow::setMaximizable(true);
  MainController::ensureRegistered();
  MainController::find()->setMaximized(true);

  // Minimised from the maximised state, as the task bar does.
  window.setWindowState(Qt::WindowMinimized | Qt::WindowMaximized);
  activateMainWindow();
  EXPECT_FALSE(window.isMinimized());
  EXPECT_TRUE(window.isMaximized());

  // Some window managers drop the maximised flag while minimised: the
  // shell's own flag still brings it back maximised.
  window.setWindowState(Qt::WindowMinimized);
  activateMainWindow();
  EXPECT_FALSE(window.isMinimized());
  EXPECT_TRUE(window.isMaximized());

  // A window the user had restored comes back restored.
  window.setWindowState(Qt::WindowNoState);
  MainController::find()->setMaximized(false);
  window.setWindowState(Qt::WindowMinimized);
  activateMainWindow();
  EXPECT_FALSE(window.isMinimized());
  EXPECT_FALSE(window.isMaximized());
  DesktopWindow::setMaximizable(false);
}

}  // namespace
}  // namespace zv
