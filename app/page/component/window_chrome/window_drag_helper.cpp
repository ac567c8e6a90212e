/*
 * Turns press, move and release events into a window drag. A press only records the pointer's
 * position. A move past the drag distance starts the drag once, by the system move or else by
 * hand, and the release clears the state and tells whether a drag took place.
 */
#include "page/component/window_chrome/window_drag_helper.h"

#include <QApplication>
#include <QWindow>

namespace zv {

WindowDragHelper::WindowDragHelper(QWidget* area) : QObject(area), area_(area) {}

bool WindowDragHelper::startSystemMove(QWidget* window) {
  if (!window || !window->windowHandle()) return false;
  return window->windowHandle()->startSystemMove();
}

bool WindowDragHelper::handlePress(const QPointF& globalPos) {
  pressed_ = true;
  moving_ = false;
  manual_ = false;
  pressGlobal_ = globalPos;
  return false;
}

bool WindowDragHelper::handleMove(const QPointF& globalPos, Qt::MouseButtons buttons) {
  if (!pressed_ || !(buttons & Qt::LeftButton) || !area_) return false;
  QWidget* window = area_->window();
  if (!moving_) {
    if ((globalPos - pressGlobal_).manhattanLength() < QApplication::startDragDistance()) return false;
    moving_ = true;
    emit moveStarted();
    if (window->isMaximized()) return true;  // a maximised window stays put
    if (startSystemMove(window)) return true;
    manual_ = true;
    windowStart_ = window->pos();
  }
  // The offset counts from the press point, not the last move, so rounding errors do not add up.
  if (manual_) window->move(windowStart_ + (globalPos - pressGlobal_).toPoint());
  return true;
}

bool WindowDragHelper::handleRelease() {
  const bool wasMoving = moving_;
  pressed_ = false;
  moving_ = false;
  manual_ = false;
  return wasMoving;
}

}  // namespace zv

#include "moc_window_drag_helper.cpp"
