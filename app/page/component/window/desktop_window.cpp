/*
 * Gives the one top-level window its splash, login and main shapes by driving WindowManager.
 * Splash and login share a routine that unlocks the window, leaves the maximised state, sets
 * minimum, position and size, then locks it again. The main shape stays unlocked and opens
 * maximised. Each change of shape also writes the file-level maximisable flag, which can be set
 * directly too.
 */
#include "page/component/window/desktop_window.h"

#include "page/component/window/window_manager.h"
#include "page/component/window/window_placement.h"

#include <QRect>
#include <QWidget>

#include <cmath>

namespace zv {

namespace {
bool g_maximizable = false;
}  // namespace

bool DesktopWindow::sizeMatches(QSize current, QSize shape) {
  return std::abs(current.width() - shape.width()) < 1 && std::abs(current.height() - shape.height()) < 1;
}

void DesktopWindow::apply(QSize size) {
  WindowManager& wm = WindowManager::instance();
  wm.setResizable(true);
  withWindowTransitionsDisabled(wm.window(), [&] {
    if (wm.isMaximized()) wm.unmaximize();
    // The minimum goes before the size: coming from the main shape, the old minimum of 1400 by 720
    // would otherwise hold the window wider than the login width of 1280.
    wm.setMinimumSize(size);
    wm.setPosition(centredPositionForSize(size));
    wm.setSize(size);
  });
  wm.setResizable(false);
  g_maximizable = false;
}

void DesktopWindow::applySplash() { apply(kSplashSize); }
void DesktopWindow::applyLogin() { apply(kLoginSize); }
bool DesktopWindow::matchesSplashSize() { return sizeMatches(WindowManager::instance().size(), kSplashSize); }
bool DesktopWindow::matchesLoginSize() { return sizeMatches(WindowManager::instance().size(), kLoginSize); }
bool DesktopWindow::isMaximizable() { return g_maximizable; }
void DesktopWindow::setMaximizable(bool maximizable) { g_maximizable = maximizable; }

void DesktopWindow::enterMainFromSplash() {
  WindowManager& wm = WindowManager::instance();
  wm.setResizable(true);
  g_maximizable = true;
  wm.setMaximumSize(kMainMaximumSize);
  const QRect restore(centredPositionForSize(kMainRestoreSize), kMainRestoreSize);
  if (!showMaximizedWithRestore(wm.window(), restore) && !wm.isMaximized()) wm.maximize();
  wm.setMinimumSize(kMainRestoreSize);
}

}  // namespace zv
