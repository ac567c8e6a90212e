/*
 * Works out centred window positions and shows a window maximised with a chosen restore geometry.
 * The transition wrapper runs its action at once, before returning, so callers may capture locals
 * by reference.
 */
#include "page/component/window/window_placement.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace zv {

QPoint centredPositionForSize(QSize size) {
  QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return QPoint(0, 0);
  QRect visible = screen->availableGeometry();
  if (visible.isEmpty()) visible = screen->geometry();
  // For 1400 by 720 on a 1920 by 1040 area at the origin: 960 - 700 = 260 and 520 - 360 = 160.
  return QPoint(visible.left() + visible.width() / 2 - size.width() / 2,
                visible.top() + visible.height() / 2 - size.height() / 2);
}

void withWindowTransitionsDisabled(QWidget* /*window*/, const std::function<void()>& action) { action(); }

bool showMaximizedWithRestore(QWidget* window, const QRect& restore) {
  if (!window) return false;
  withWindowTransitionsDisabled(window, [&] {
    // Qt remembers the normal geometry set while not maximised and
    // returns to it on showNormal().
    if (window->isMaximized()) window->showNormal();
    window->setGeometry(restore);
    window->showMaximized();
  });
  return true;
}

}  // namespace zv
