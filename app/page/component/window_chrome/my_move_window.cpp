/*
 * Turns mouse input on an empty strip into window moves and, if allowed, maximise toggles. Left
 * presses, moves and releases are fed to a WindowDragHelper, which tracks the drag. Every handler
 * accepts its event, so it does not travel on to a parent widget that might handle the same drag
 * again.
 */
#include "page/component/window_chrome/my_move_window.h"

#include <QMouseEvent>

#include "page/component/window_chrome/window_drag_helper.h"

namespace zv {

MyMoveWindow::MyMoveWindow(bool allowDoubleClickMaximize, QWidget* parent)
    : QWidget(parent), allowMaximize_(allowDoubleClickMaximize), drag_(new WindowDragHelper(this)) {
  setFixedHeight(40);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAttribute(Qt::WA_TranslucentBackground);
}

void MyMoveWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) drag_->handlePress(event->globalPosition());
  event->accept();
}

void MyMoveWindow::mouseMoveEvent(QMouseEvent* event) {
  drag_->handleMove(event->globalPosition(), event->buttons());
  event->accept();
}

void MyMoveWindow::mouseReleaseEvent(QMouseEvent* event) {
  drag_->handleRelease();
  event->accept();
}

void MyMoveWindow::mouseDoubleClickEvent(QMouseEvent* event) {
  event->accept();
  if (!allowMaximize_ || event->button() != Qt::LeftButton) return;
  // The state is changed on the enclosing top-level window, not on the strip.
  QWidget* w = window();
  if (w->isMaximized()) w->showNormal();
  else w->showMaximized();
}

}  // namespace zv

#include "moc_my_move_window.cpp"
